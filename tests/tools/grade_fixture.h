#pragma once

// The fixtures of the tests of scuttel grade, shared by its test files: a
// scratch folder with submissions and suites, and the grade run there.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/files.h"
#include "tests/support/program.h"

namespace grade_test {

class ScuttelGrade : public ::testing::Test {
protected:
    // A submission folder with a shell script as its controller.
    std::string folder(const std::string& name, const std::string& body) {
        std::filesystem::create_directories(dir / name);
        script(name + "/controller", body);
        return name;
    }
    // @DIR@ in body stands for the scratch folder: a run works in a copy of
    // its submission, and what it leaves for the test goes there.
    std::string script(const std::string& name, std::string body) {
        for (size_t at; (at = body.find("@DIR@")) != std::string::npos;)
            body.replace(at, 5, dir.string());
        write_script(dir / name, body);
        return name;
    }
    void file(const std::string& name, const std::string& text) { write_file(dir / name, text); }
    // Runs a shell command line in the scratch folder.
    Ran shell(const std::string& line) { return run_shell(line, dir.string()); }
    // Runs scuttel there, after env (assignments, or a command and &&).
    Ran scuttel(const std::string& args, const std::string& env = "") {
        return shell(env + " '" SCUTTEL_BIN "/scuttel' " + args);
    }
    nlohmann::json json(const std::string& name) {
        nlohmann::json j = nlohmann::json::parse(read_file(dir / name), nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << name;
        return j;
    }
    // The runs of a --json document by "submission/case".
    std::map<std::string, nlohmann::json> runs(const nlohmann::json& doc) {
        std::map<std::string, nlohmann::json> by;
        for (const auto& r : doc["runs"])
            by[r["submission"].get<std::string>() + "/" + r["case"].get<std::string>()] = r;
        return by;
    }
    ScratchFolder scratch{"grade"};
    const std::filesystem::path dir = scratch.path();
};

// The sandbox, where this machine lets scuttel grade make one.
class GradeSandbox : public ScuttelGrade {
protected:
    void SetUp() override {
        ScuttelGrade::SetUp();
        if (std::system("command -v bwrap >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "bubblewrap (bwrap) is not installed: the sandbox is not tested";
        // As root the sandbox runs as nobody, who must be able to make user
        // namespaces: the grade's own try tells.
        folder("sandbox-try", "printf 'd 0\\n'; read r\n");
        file("sandbox-try.toml", "[[case]]\nname = \"a\"\ngenerate = { size = \"5x5\" }\n");
        const Ran tried = scuttel("grade --sandbox sandbox-try.toml sandbox-try");
        if (tried.status == 2)
            GTEST_SKIP() << "no sandbox can be made on this machine (" << tried.err << "): the sandbox is not tested";
        std::filesystem::remove_all(dir / "sandbox-try");
        std::filesystem::remove(dir / "sandbox-try.toml");
    }
};

}  // namespace grade_test
