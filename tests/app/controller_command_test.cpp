// The controller as the settings keep it: a program, or a command with its
// arguments.

#include "session/controller_command.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/files.h"

namespace {

using Words = std::vector<std::string>;

TEST(ControllerCommand, ThePathWholeOrTheWords) {
    ScratchFolder folder("controller");
    const std::string dir = folder.path().string();
    // The script has to be on disk before controller_argv runs, since the case that gives its name
    // bare is about a path that exists despite the blank.
    const std::string spaced = write_script(folder.file("my bot"), "exit 0\n");
    struct Case {
        std::string controller;
        Words argv;  // empty when refused
    };
    const Case cases[] = {
        {"cscuttel", {"cscuttel"}},
        {spaced, {spaced}},  // a file that is there, blanks and all
        {"'" + spaced + "'", {spaced}},
        {"sh " + dir + "/run.sh 'two words'", {"sh", dir + "/run.sh", "two words"}},
        {"java -Xss8m -cp . Controller", {"java", "-Xss8m", "-cp", ".", "Controller"}},
        // A path not there, with a blank: still one path, told of at the start.
        {"/opt/learner/my scuttel", {"/opt/learner/my scuttel"}},
        {"", {}},
        {"sh 'x", {}},
        {"sh x | tee", {}},
    };
    for (const Case& c : cases) {
        // The stale word shows that a success replaces argv: for "cscuttel", appending would give
        // {"left", "cscuttel"} and fail the comparison.
        Words argv{"left"};
        std::string why;
        const bool ok = controller_argv(c.controller, argv, why);
        // An empty argv in the table doubles as the expected refusal, so "", the open quote and
        // the pipe must return false.
        EXPECT_EQ(ok, !c.argv.empty()) << c.controller;
        if (ok)
            EXPECT_EQ(argv, c.argv) << c.controller;
        else
            EXPECT_FALSE(why.empty()) << c.controller;
    }
}

TEST(ControllerCommand, WhatIsGivenIsKeptWithAbsoluteNames) {
    ScratchFolder folder("controller");
    const std::string dir = folder.path().string();
    const std::string script = write_script(folder.file("mine.py"), "exit 0\n");
    write_script(folder.file("my bot"), "exit 0\n");
    struct Case {
        std::string given;
        std::string kept;
        std::string name;  // as the tool bar shows it
    };
    // A word that names a file in dir, and one that starts with ./, becomes absolute; run.sh does
    // so although it is never written here. The bare cscuttel has no file in dir and stays as
    // given.
    const Case cases[] = {
        {"mine.py", script, "mine.py"},
        {"./mine.py", script, "mine.py"},
        {"my bot", dir + "/my bot", "my bot"},
        {"python3 mine.py", "python3 " + script, "python3 mine.py"},
        {"java -cp . Controller", "java -cp " + dir + " Controller",
         "java -cp " + folder.path().filename().string() + " Controller"},
        {"./run.sh --fast 3", dir + "/run.sh --fast 3", "run.sh --fast 3"},
        {"cscuttel", "cscuttel", "cscuttel"},
        {"sh -c 'echo hi'", "sh -c 'echo hi'", "sh -c echo hi"},
    };
    for (const Case& c : cases) {
        std::string why;
        const std::string kept = controller_from_input(c.given, dir, why);
        EXPECT_EQ(kept, c.kept) << c.given << ": " << why;
        // The name is made from the kept form, not the given one: "./mine.py" is kept with its
        // full path, and that is shortened again to "mine.py".
        EXPECT_EQ(controller_display_name(kept), c.name) << c.given;
    }
    std::string why;
    // A refused input gives the empty string, with the reason in why.
    EXPECT_EQ(controller_from_input("sh 'x", dir, why), "");
    EXPECT_EQ(why, "the quote ' is not closed");
    EXPECT_EQ(controller_from_input("  ", dir, why), "");
    EXPECT_FALSE(why.empty());
}

}  // namespace
