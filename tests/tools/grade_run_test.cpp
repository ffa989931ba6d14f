// scuttel grade's runs: the sandbox as root and as an ordinary user, the
// fixed environment, the fresh copy of each run, the bounds of a run as a
// whole, builds, and the same outcome for the same run every time.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/tools/grade_fixture.h"

namespace {

namespace fs = std::filesystem;
using grade_test::GradeSandbox;
using grade_test::ScuttelGrade;

// The words after each name in a log of "name words" lines.
std::map<std::string, std::string> probes(const std::string& log) {
    std::map<std::string, std::string> by;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const size_t blank = line.find(' ');
        if (blank != std::string::npos)
            by[line.substr(0, blank)] = line.substr(blank + 1);
    }
    return by;
}

const char* const FINISH = "printf 'c\\n'; read r; printf 'd 0\\n'; read r\n";

// The grade as we are, and, when we are root, once more as an ordinary
// user (nobody) to whom the scratch folder is given; each named.
class AsRootAndAsUser : public ScuttelGrade {
protected:
    struct Who {
        std::string name;
        std::string prefix;  // before scuttel on the command line
    };
    std::vector<Who> users() {
        std::vector<Who> who{{geteuid() == 0 ? "root" : "this user", ""}};
        if (geteuid() != 0)
            return who;
        const std::string as_nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp";
        if (shell(as_nobody + " test -x '" SCUTTEL_BIN "/scuttel'").status != 0) {
            std::printf("[ NOTE ] nobody cannot run %s: the ordinary user's grade is not tested\n", SCUTTEL_BIN);
            return who;
        }
        who.push_back({"an ordinary user", as_nobody});
        return who;
    }
    // Runs the grade as who, the scratch folder theirs.
    Ran grade(const Who& who, const std::string& args) {
        if (!who.prefix.empty())
            shell("chown -R 65534:65534 .");
        Ran ran = scuttel(args, who.prefix);
        if (!who.prefix.empty())
            shell("chown -R 0:0 .");
        return ran;
    }
};

class SandboxAsRootAndAsUser : public AsRootAndAsUser {
protected:
    void SetUp() override {
        AsRootAndAsUser::SetUp();
        if (std::system("command -v bwrap >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "bubblewrap (bwrap) is not installed: the sandbox is not tested";
    }
};

TEST_F(SandboxAsRootAndAsUser, HoldsWithNoCapabilitiesAndNoWayOut) {
    folder("probe",
           "{\n"
           "echo \"uid $(id -u)\"\n"
           "echo \"capeff $(grep CapEff /proc/self/status | cut -f2)\"\n"
           "echo \"nonewprivs $(grep NoNewPrivs /proc/self/status | cut -f2)\"\n"
           "mount -o remount,rw,bind \"$PWD\" \"$PWD\" 2>/dev/null && echo remount-here yes || echo remount-here no\n"
           "mount -o remount,rw /usr 2>/dev/null && echo remount-usr yes || echo remount-usr no\n"
           "for f in /usr /etc /dev /; do echo x 2>/dev/null >$f/probe && echo write-$f yes || echo write-$f no; done\n"
           "echo x >/tmp/probe && echo write-tmp yes\n"
           "echo x >mine && echo write-here yes\n"
           "cat /etc/shadow >/dev/null 2>&1 && echo shadow yes || echo shadow no\n"
           "} >&2\n" +
               std::string(FINISH));
    file("suite.toml", "[[case]]\nname = \"one\"\ngenerate = { size = \"5x5\" }\n");
    for (const Who& who : users()) {
        SCOPED_TRACE(who.name);
        Ran ran = grade(who, "grade --sandbox --logs logs suite.toml probe");
        if (ran.status == 2 && ran.err.find("cannot make a sandbox") != std::string::npos) {
            std::printf("[ NOTE ] %s cannot make a sandbox here: %s", who.name.c_str(), ran.err.c_str());
            continue;
        }
        ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
        auto seen = probes(read_file(dir / "logs" / "probe" / "one.log"));
        EXPECT_NE(seen["uid"], "0");
        EXPECT_EQ(seen["capeff"], "0000000000000000");
        EXPECT_EQ(seen["nonewprivs"], "1");
        for (const char* refused :
             {"remount-here", "remount-usr", "write-/usr", "write-/etc", "write-/dev", "write-/", "shadow"})
            EXPECT_EQ(seen[refused], "no") << refused;
        EXPECT_EQ(seen["write-tmp"], "yes");
        EXPECT_EQ(seen["write-here"], "yes");
        EXPECT_FALSE(fs::exists(dir / "probe" / "mine"));
        EXPECT_FALSE(fs::exists("/usr/probe"));
        fs::remove_all(dir / "logs");
    }
    // As root the sandbox's user must pass through the folders above the
    // grade's own: one it cannot is refused before any run, and said why.
    if (geteuid() == 0) {
        fs::create_directories(dir / "closed");
        fs::permissions(dir / "closed", fs::perms::owner_all);
        Ran closed = scuttel("grade --sandbox suite.toml probe", "TMPDIR=" + (dir / "closed").string());
        EXPECT_EQ(closed.status, 2);
        EXPECT_NE(closed.err.find("set TMPDIR"), std::string::npos) << closed.err;
        EXPECT_TRUE(fs::is_empty(dir / "closed"));
    }
}

// A crash, an exit of the same number and an abort read the same with the
// sandbox as without it: the controller's own end, not the sandbox's.
TEST_F(GradeSandbox, TellsTheControllersOwnEnd) {
    struct End {
        const char* name;
        const char* body;
        const char* exit;
    } ends[] = {
        {"segv", "printf 'c\\n'; read r; kill -SEGV $$\n", "signal 11 (SIGSEGV)"},
        {"status-139", "printf 'c\\n'; read r; exit 139\n", "status 139"},
        {"abort", "printf 'c\\n'; read r; kill -ABRT $$\n", "signal 6 (SIGABRT)"},
    };
    std::string list;
    for (const End& e : ends)
        list += " " + folder(e.name, e.body);
    file("suite.toml", "[[case]]\nname = \"one\"\ngenerate = { size = \"5x5\" }\n");
    for (const char* sandbox : {"", "--sandbox "}) {
        ASSERT_EQ(scuttel(std::string("grade ") + sandbox + "--json out.json suite.toml" + list).status, 1);
        auto by = runs(json("out.json"));
        for (const End& e : ends) {
            EXPECT_EQ(by[std::string(e.name) + "/one"]["controller_exit"], e.exit) << sandbox << e.name;
            EXPECT_EQ(by[std::string(e.name) + "/one"]["error_code"], -8) << sandbox << e.name;
        }
    }
}

// Programs given as files of one folder: in the sandbox each sees itself
// alone, in a copy it may write next to.
TEST_F(GradeSandbox, ShowsAProgramGivenAsAFileAlone) {
    fs::create_directories(dir / "files");
    for (const char* name : {"alice.sh", "bob.sh"})
        script(std::string("files/") + name,
               "echo \"files $(ls | tr '\\n' ' ')\" >&2\n"
               "cat bob.sh >/dev/null 2>&1 && echo bob-read yes >&2 || echo bob-read no >&2\n"
               "echo x >out.txt && echo wrote yes >&2\n" +
                   std::string(FINISH));
    file("suite.toml", "[[case]]\nname = \"one\"\ngenerate = { size = \"5x5\" }\n");
    ASSERT_EQ(scuttel("grade --sandbox --logs logs suite.toml files/alice.sh files/bob.sh").status, 0);
    auto alice = probes(read_file(dir / "logs" / "alice.sh" / "one.log"));
    EXPECT_EQ(alice["files"], "alice.sh ");
    EXPECT_EQ(alice["bob-read"], "no");
    EXPECT_EQ(alice["wrote"], "yes");
    EXPECT_EQ(probes(read_file(dir / "logs" / "bob.sh" / "one.log"))["files"], "bob.sh ");
    EXPECT_FALSE(fs::exists(dir / "files" / "out.txt"));
}

// Every run has the same few variables, whatever the grader's shell has:
// the suite's env and --env add to them.
TEST_F(ScuttelGrade, GivesEveryRunAFixedEnvironment) {
    folder("env",
           "env | grep -v -e '^PWD=' -e '^OLDPWD=' -e '^SHLVL=' -e '^_=' | sed 's/=/ /' | sort >&2\n"
           "echo x >\"$HOME/h\" && echo x >\"$TMPDIR/t\" && echo private-writable yes >&2\n" +
               std::string(FINISH));
    // Python's output that is never flushed reaches the grader only when
    // PYTHONUNBUFFERED leaks in: without it the run times out, on every
    // machine alike.
    fs::create_directories(dir / "unflushed");
    write_file(dir / "unflushed" / "controller",
               "#!/usr/bin/env python3\nimport sys\nprint('c')\nsys.stdin.readline()\nprint('d 0')\n"
               "sys.stdin.readline()\n");
    fs::permissions(dir / "unflushed" / "controller", fs::perms::owner_all);
    file("suite.toml",
         "timeout = 1\nenv = [\"FROM_SUITE=suite\", \"FROM_SHELL\"]\n"
         "[[case]]\nname = \"one\"\nseed = 5\ngenerate = { size = \"5x5\" }\n");
    const std::string shell_env = "CI_TOKEN=secret PYTHONUNBUFFERED=1 FROM_SHELL=shell EXTRA=shell";
    for (const char* sandbox : {"", "--sandbox "}) {
        if (*sandbox && std::system("command -v bwrap >/dev/null 2>&1") != 0)
            continue;
        SCOPED_TRACE(sandbox);
        Ran ran = scuttel(std::string("grade ") + sandbox +
                              "--env EXTRA --env SET=given --logs logs --json out.json suite.toml env unflushed",
                          shell_env);
        if (*sandbox && ran.status == 2)
            continue;  // no sandbox here; the sandbox's own tests say so
        auto seen = probes(read_file(dir / "logs" / "env" / "one.log"));
        std::set<std::string> names;
        for (const auto& [name, value] : seen)
            names.insert(name);
        EXPECT_EQ(names, (std::set<std::string>{"EXTRA", "FROM_SHELL", "FROM_SUITE", "HOME", "LANG", "PATH",
                                                "SCUTTEL_SEED", "SET", "TERM", "TMPDIR", "private-writable"}));
        EXPECT_EQ(seen["PATH"], "/usr/local/bin:/usr/bin:/bin");
        EXPECT_EQ(seen["LANG"], "C.UTF-8");
        EXPECT_EQ(seen["TERM"], "dumb");
        EXPECT_EQ(seen["SCUTTEL_SEED"], "5");
        EXPECT_EQ(seen["FROM_SUITE"], "suite");
        EXPECT_EQ(seen["FROM_SHELL"], "shell");
        EXPECT_EQ(seen["EXTRA"], "shell");
        EXPECT_EQ(seen["SET"], "given");
        EXPECT_EQ(seen["private-writable"], "yes");
        EXPECT_NE(seen["HOME"], getenv("HOME") ? getenv("HOME") : "");
        EXPECT_EQ(runs(json("out.json"))["unflushed/one"]["end"], "timeout");
        fs::remove_all(dir / "logs");
    }
    // SCUTTEL_SEED is each case's own, and a name is a name.
    for (const char* bad : {"--env SCUTTEL_SEED=1", "--env 1X=2", "--env =3"})
        EXPECT_EQ(scuttel(std::string("grade ") + bad + " suite.toml env").status, 2) << bad;
}

// Each run has a fresh copy of the submission to write in, gone after it:
// no run sees what another wrote, and the submission stays as it was.
// --in-place runs in the submission's own folder, as before.
TEST_F(ScuttelGrade, GivesEachRunAFreshCopy) {
    folder("writer",
           "[ -e note ] && echo seen-note >&2\n"
           "echo run >>note && cat ./controller >/dev/null && echo wrote >&2\n" +
               std::string(FINISH));
    file("suite.toml",
         "[[case]]\nname = \"one\"\ngenerate = { size = \"5x5\" }\n"
         "[[case]]\nname = \"two\"\ngenerate = { size = \"5x5\" }\n");
    ASSERT_EQ(scuttel("grade -j 1 --logs logs suite.toml writer").status, 0);
    for (const char* c : {"one", "two"})
        EXPECT_EQ(read_file(dir / "logs" / "writer" / (std::string(c) + ".log")), "wrote\n") << c;
    EXPECT_FALSE(fs::exists(dir / "writer" / "note"));
    ASSERT_EQ(scuttel("grade -j 1 --in-place --logs logs suite.toml writer").status, 0);
    EXPECT_EQ(read_file(dir / "writer" / "note"), "run\nrun\n");
}

// A run that hits a bound ends with it named, as root (a cgroup of its own
// where one can be made) and as an ordinary user (limits per process), with
// and without the sandbox; a fork bomb leaves nothing behind.
TEST_F(AsRootAndAsUser, EndsARunAtEachBoundWithItsName) {
    struct Hit {
        const char* name;
        const char* body;
        const char* bound;
        const char* reason;
    } hits[] = {
        // At most 2^10 processes, whatever holds it.
        {"bomb",
         "#!/bin/bash\nprintf 'c\\n'; read r\nb() { [ $1 -lt 9 ] && { b $(($1+1)) & b $(($1+1)) & }; exec -a "
         "bomb-@MARK@ sleep 30; }\nb "
         "0\n",
         "processes", "process limit"},
        {"hog",
         "#!/usr/bin/env python3\nimport sys\nprint('c', flush=True); sys.stdin.readline()\n"
         "x = bytearray(300 * 1024 * 1024)\nfor i in range(0, len(x), 4096): x[i] = 1\n",
         "memory", "memory limit"},
        {"spinner", "#!/bin/sh\nprintf 'c\\n'; read r; while :; do :; done\n", "cpu", "CPU limit"},
        {"writer",
         "#!/usr/bin/env python3\nimport sys\nprint('c', flush=True); sys.stdin.readline()\n"
         "open('big', 'wb').write(bytes(3 * 1024 * 1024))\n",
         "file_size", "file size limit"},
    };
    std::string list;
    for (const Hit& h : hits) {
        fs::create_directories(dir / h.name);
        // What the bomb leaves would be named by the scratch folder, which
        // is this test's alone.
        std::string body = h.body;
        if (body.find("@MARK@") != std::string::npos)
            body.replace(body.find("@MARK@"), 6, dir.filename().string());
        write_file(dir / h.name / "controller", body);
        fs::permissions(dir / h.name / "controller", fs::perms::owner_all | fs::perms::group_read |
                                                         fs::perms::group_exec | fs::perms::others_read |
                                                         fs::perms::others_exec);
        list += std::string(" ") + h.name;
    }
    file("suite.toml", "timeout = 5\n[[case]]\nname = \"one\"\ngenerate = { size = \"5x5\" }\n");
    const bool bwrap = std::system("command -v bwrap >/dev/null 2>&1") == 0;
    for (const Who& who : users()) {
        for (const char* sandbox : {"", "--sandbox "}) {
            if (*sandbox && !bwrap)
                continue;
            SCOPED_TRACE(who.name + " " + sandbox);
            Ran ran = grade(who, std::string("grade -j 2 ") + sandbox +
                                     "--memory 256 --cpu 1 --file-size 1 --json out.json suite.toml" + list);
            if (*sandbox && ran.status == 2)
                continue;
            ASSERT_EQ(ran.status, 1) << ran.out << ran.err;
            auto by = runs(json("out.json"));
            for (const Hit& h : hits) {
                const nlohmann::json& r = by[std::string(h.name) + "/one"];
                EXPECT_EQ(r["end"], "bound") << h.name << ": " << r;
                EXPECT_EQ(r["bound"], h.bound) << h.name;
                EXPECT_EQ(r["reason"].get<std::string>().rfind(h.reason, 0), 0u) << h.name << ": " << r["reason"];
            }
            EXPECT_EQ(json("out.json")["bounds"].size(), 4u);
        }
    }
    // [b] keeps pgrep from finding the shell that runs it.
    EXPECT_EQ(shell("pgrep -f '[b]omb-" + dir.filename().string() + "'").out, "");
}

// The same submission on the same case ends the same way every time, side
// by side or not: a crash in the middle of a request, an exit after done, a
// broken request before an exit.
TEST_F(ScuttelGrade, GivesTheSameOutcomeEveryTime) {
    folder("crash",
           "printf 'c\\n'; read r; for i in 1 2 3 4 5 6 7 8; do printf 't 0 1\\n'; read r; done\n"
           "printf 't 0 1\\n'; kill -SEGV $$\n");
    folder("exits-after-done", "printf 'c\\n'; read r; printf 'd 0\\n'; read r; exit 0\n");
    folder("breaks-then-exits", "printf 'c\\n'; read r; printf 'hello\\n'; exit 1\n");
    folder("exits-early", "printf 'c\\n'; read r; exit 3\n");
    std::string suite = "timeout = 10\n";
    for (int i = 0; i < 16; i++)
        suite += "[[case]]\nname = \"c" + std::to_string(i) +
                 "\"\ngenerate = { size = \"5x5\" }\npass = { end = \"any\" }\n";
    file("suite.toml", suite);
    const char* const fields[] = {"end", "error_code", "error", "detail", "requests", "controller_exit"};
    std::map<std::string, nlohmann::json> first;
    const bool bwrap = std::system("command -v bwrap >/dev/null 2>&1") == 0;
    for (const char* how : {"-j 8 ", "-j 1 ", "-j 8 --sandbox "}) {
        if (std::string(how).find("sandbox") != std::string::npos && !bwrap)
            continue;
        Ran ran = scuttel(std::string("grade ") + how +
                          "--json out.json suite.toml crash exits-after-done breaks-then-exits exits-early");
        if (ran.status == 2 && ran.err.find("cannot make a sandbox") != std::string::npos)
            continue;
        ASSERT_EQ(ran.status, 0) << ran.err;
        const nlohmann::json doc = json("out.json");
        for (const auto& r : doc["runs"]) {
            const std::string s = r["submission"];
            nlohmann::json outcome;
            for (const char* f : fields)
                outcome[f] = r[f];
            if (!first.count(s))
                first[s] = outcome;
            EXPECT_EQ(outcome, first[s]) << how << s << " " << r["case"];
        }
    }
    EXPECT_EQ(first["crash"]["error_code"], -8);
    EXPECT_EQ(first["crash"]["requests"], 10);
    EXPECT_EQ(first["crash"]["controller_exit"], "signal 11 (SIGSEGV)");
    EXPECT_EQ(first["exits-after-done"]["controller_exit"], nullptr);
    EXPECT_EQ(first["breaks-then-exits"]["controller_exit"], "status 1");
    EXPECT_EQ(first["exits-early"]["controller_exit"], "status 3");
}

// A class in five languages built by the rules of the files they hold,
// each once, at --memory 256 (Java and Node too); a build that fails is its
// own outcome with the compiler's output, 0 points on every case.
TEST_F(ScuttelGrade, BuildsAMixedClassOnceEach) {
    struct Language {
        const char* name;
        const char* file;
        const char* source;
    } languages[] = {
        {"c", "controller.c",
         "#include <stdio.h>\n#include <string.h>\nstatic char line[256];\n"
         "static void ask(const char* r) { printf(\"%s\\n\", r); fflush(stdout); fgets(line, sizeof line, stdin); }\n"
         "int main(void) { ask(\"c\"); ask(\"t 0 1\"); ask(\"t 0 1\"); ask(\"d 0\"); return 0; }\n"},
        {"cpp", "main.cpp",
         "#include <iostream>\n#include <string>\nstatic void ask(const char* r) { std::string line; std::cout << r "
         "<< std::endl; std::getline(std::cin, line); }\n"
         "int main() { ask(\"c\"); ask(\"t 0 1\"); ask(\"t 0 1\"); ask(\"d 0\"); }\n"},
        {"java", "Controller.java",
         "import java.io.*;\npublic class Controller {\n  static BufferedReader in = new BufferedReader(new "
         "InputStreamReader(System.in));\n  static void ask(String r) throws IOException { System.out.println(r); "
         "System.out.flush(); in.readLine(); }\n  public static void main(String[] a) throws IOException {\n"
         "    if (!java.lang.management.ManagementFactory.getRuntimeMXBean().getInputArguments().contains(\"-Xss8m\"))"
         " System.exit(9);\n    ask(\"c\"); ask(\"t 0 1\"); ask(\"t 0 1\"); ask(\"d 0\");\n  }\n}\n"},
        {"python", "controller.py",
         "import sys\nfor r in ['c', 't 0 1', 't 0 1', 'd 0']:\n    print(r, flush=True)\n    sys.stdin.readline()\n"},
        {"node", "controller.js",
         "const rl = require('readline').createInterface({ input: process.stdin });\n"
         "const asks = ['c', 't 0 1', 't 0 1', 'd 0'];\nlet at = 0;\nconst next = () => { if (at < asks.length) "
         "process.stdout.write(asks[at++] + '\\n'); else process.exit(0); };\nrl.on('line', next);\nnext();\n"},
        {"broken", "controller.c", "int main(void) { return missing_function(; }\n"},
    };
    std::string list;
    for (const Language& l : languages) {
        fs::create_directories(dir / l.name);
        write_file(dir / l.name / l.file, l.source);
        list += std::string(" ") + l.name;
    }
    file("suite.toml",
         "[build]\n"
         "[build.c]\ncommand = \"echo x >>@DIR@/c-builds; cc -O2 -o controller *.c -lm\"\n"
         "[build.java]\nrun = \"java -Xss8m -cp . Controller\"\n"
         "[[case]]\nname = \"one\"\ngenerate = { size = \"5x5\" }\n"
         "[[case]]\nname = \"two\"\ngenerate = { size = \"6x6\" }\n"
         "[[case]]\nname = \"three\"\ngenerate = { size = \"7x7\" }\n");
    // The build command runs in the submission's copy; @DIR@ is the test's.
    std::string suite = read_file(dir / "suite.toml");
    suite.replace(suite.find("@DIR@"), 5, dir.string());
    file("suite.toml", suite);
    Ran ran = scuttel("grade --memory 256 --json out.json suite.toml" + list);
    ASSERT_EQ(ran.status, 1) << ran.out << ran.err;
    auto by = runs(json("out.json"));
    for (const Language& l : languages) {
        for (const char* c : {"one", "two", "three"}) {
            const nlohmann::json& r = by[std::string(l.name) + "/" + c];
            if (std::string(l.name) == "broken") {
                EXPECT_EQ(r["end"], "build failed");
                EXPECT_EQ(r["points"], 0);
                EXPECT_EQ(r["reason"].get<std::string>().rfind("build failed", 0), 0u) << r["reason"];
                EXPECT_NE(r["stderr"].get<std::string>().find("error"), std::string::npos) << r["stderr"];
            } else {
                EXPECT_EQ(r["passed"], true) << l.name << " " << c << ": " << r;
                EXPECT_EQ(r["requests"], 4) << l.name;
            }
        }
    }
    // Built once per submission, not per case: the C rule ran for c and broken.
    EXPECT_EQ(read_file(dir / "c-builds"), "x\nx\n");
    // The submissions' own folders are as they were.
    EXPECT_FALSE(fs::exists(dir / "c" / "controller"));
    EXPECT_FALSE(fs::exists(dir / "java" / "Controller.class"));
}

// A build that takes too long fails on its own time limit; one command for
// every submission, with its run.
TEST_F(ScuttelGrade, BuildsWithOneCommandInItsOwnTime) {
    for (const char* name : {"slow", "quick"}) {
        fs::create_directories(dir / name);
        write_file(dir / name / "go.sh", FINISH);
    }
    write_file(dir / "quick" / "mark", "");
    file("suite.toml",
         "build_timeout = 0.5\n[build]\ncommand = '[ -e mark ] || sleep 5; touch built'\n"
         "run = 'sh -c \"[ -e built ] && exec sh go.sh\"'\n"
         "[[case]]\nname = \"one\"\ngenerate = { size = \"5x5\" }\n");
    Ran ran = scuttel("grade --json out.json suite.toml slow quick");
    ASSERT_EQ(ran.status, 1) << ran.out << ran.err;
    auto by = runs(json("out.json"));
    EXPECT_EQ(by["quick/one"]["passed"], true) << by["quick/one"];
    EXPECT_EQ(by["slow/one"]["end"], "build failed");
    EXPECT_NE(by["slow/one"]["reason"].get<std::string>().find("time limit: 0.5 s"), std::string::npos)
        << by["slow/one"]["reason"];
}

}  // namespace
