// wscuttel's command line: what the parser makes of good and bad arguments,
// and what the options do to the window once it is up (headless window).

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/command_line.h"
#include "app/main_window.h"
#include "app/maze_files.h"
#include "app/recent.h"
#include "app/resources.h"
#include "maze/maze.h"
#include "maze/maze_save.h"
#include "os/safe_save.h"
#include "session/settings.h"
#include "tests/app/app_fixture.h"
#include "tests/support/files.h"
#include "ui/headless/window_headless.h"

namespace {

namespace fs = std::filesystem;

// Each row goes through command_line_parse alone, with no window, and all fields of the result are
// compared. A row therefore also pins what the options it leaves out come back as: empty strings,
// a speed of 0 and no start.
TEST(CommandLineParse, GoodArguments) {
    // A speed of 0.0f stands for "no --speed given". It can't be mistaken for a given speed,
    // because the accepted range begins at 0.1.
    struct Case {
        std::vector<std::string> arguments;
        std::string maze_file;
        std::string controller;
        float speed;
        bool start;
    };
    const Case cases[] = {
        {{}, "", "", 0.0f, false},
        {{"lab.maz"}, "lab.maz", "", 0.0f, false},
        {{"lab.maz", "--controller", "./bot", "--speed", "20", "--start"}, "lab.maz", "./bot", 20.0f, true},
        // Options before the maze, values after "=", a value with blanks.
        {{"--start", "--controller=/opt/my bot", "--speed=2.5", "a b.maz"}, "a b.maz", "/opt/my bot", 2.5f, true},
        // The ends of the speed range, in the forms a number can take.
        {{"--speed", "0.1"}, "", "", 0.1f, false},
        {{"--speed", "100"}, "", "", 100.0f, false},
        {{"--speed", "1e2"}, "", "", 100.0f, false},
        {{"--speed", "7."}, "", "", 7.0f, false},
        // A later option wins over an earlier one.
        {{"--speed", "3", "--speed", "4", "--controller", "a", "--controller", "b"}, "", "b", 4.0f, false},
        // After "--" everything is the maze, even what looks like an option.
        {{"--", "-odd.maz"}, "-odd.maz", "", 0.0f, false},
        {{"--start", "--", "--help"}, "--help", "", 0.0f, true},
        // A controller path may begin with "-" as an option's value.
        {{"--controller", "-bot"}, "", "-bot", 0.0f, false},
    };
    for (const Case& c : cases) {
        const CommandLineParse parse = command_line_parse(c.arguments);
        // The brackets keep blanks and argument borders visible in a failure message: {"--speed",
        // "20"} is shown as "[--speed] [20] ".
        std::string shown;
        for (const std::string& a : c.arguments)
            shown += "[" + a + "] ";
        // A row that isn't accepted ends the whole test here, so the rows after it go unchecked.
        // The parser's own reason is added to the message.
        ASSERT_EQ(parse.action, CommandLineAction::Run) << shown << parse.error;
        EXPECT_EQ(parse.options.maze_file, c.maze_file) << shown;
        EXPECT_EQ(parse.options.controller, c.controller) << shown;
        // The comparison is exact, not approximate: "2.5" has to come back as precisely 2.5f, and
        // "1e2" as 100.0f.
        EXPECT_EQ(parse.options.speed, c.speed) << shown;
        EXPECT_EQ(parse.options.start, c.start) << shown;
        EXPECT_TRUE(parse.error.empty()) << shown;
    }
}

// The messages are compared whole, so rewording one in the parser means changing its rows here
// too.
TEST(CommandLineParse, BadArgumentsAreRefusedWithTheReason) {
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    // An empty value and a missing one are different errors: "--speed=" fails the number check
    // with "" quoted, while a final "--speed" reports that it needs a value. For an unknown option
    // with "=", the message names only the part before it, so "--start=yes" gives "--start".
    const Case cases[] = {
        {{"--speed", "0.09"}, "--speed must be a number from 0.1 to 100, not \"0.09\""},
        {{"--speed", "100.01"}, "--speed must be a number from 0.1 to 100, not \"100.01\""},
        {{"--speed", "0"}, "--speed must be a number from 0.1 to 100, not \"0\""},
        {{"--speed", "-5"}, "--speed must be a number from 0.1 to 100, not \"-5\""},
        {{"--speed", "fast"}, "--speed must be a number from 0.1 to 100, not \"fast\""},
        {{"--speed", "2,5"}, "--speed must be a number from 0.1 to 100, not \"2,5\""},
        {{"--speed", "5x"}, "--speed must be a number from 0.1 to 100, not \"5x\""},
        {{"--speed", " 5"}, "--speed must be a number from 0.1 to 100, not \" 5\""},
        {{"--speed", "nan"}, "--speed must be a number from 0.1 to 100, not \"nan\""},
        {{"--speed", "inf"}, "--speed must be a number from 0.1 to 100, not \"inf\""},
        {{"--speed="}, "--speed must be a number from 0.1 to 100, not \"\""},
        {{"--speed"}, "--speed needs a value"},
        {{"lab.maz", "--controller"}, "--controller needs a value"},
        {{"--controller="}, "--controller needs a program"},
        {{"--controller", ""}, "--controller needs a program"},
        {{"--fast"}, "unknown option --fast"},
        {{"-s"}, "unknown option -s"},
        {{"--start=yes"}, "unknown option --start"},
        {{"--help=me"}, "unknown option --help"},
        {{"a.maz", "b.maz"}, "more than one maze file: b.maz"},
        {{""}, "the maze file name is empty"},
        // The first problem decides, even with --help after it.
        {{"--bogus", "--help"}, "unknown option --bogus"},
    };
    for (const Case& c : cases) {
        const CommandLineParse parse = command_line_parse(c.arguments);
        ASSERT_EQ(parse.action, CommandLineAction::Usage) << c.error;
        EXPECT_EQ(parse.error, c.error);
        // Only an unknown option may still be the window system's.
        EXPECT_EQ(parse.unknown_option, c.error.rfind("unknown option", 0) == 0) << c.error;
    }
}

// Arguments are taken from left to right and the first --help or --version settles the action. In
// the third row "--speed 500" is out of range, yet it comes after --help and raises no error.
TEST(CommandLineParse, HelpAndVersionWinOverWhatFollows) {
    const std::vector<std::pair<std::vector<std::string>, CommandLineAction>> cases = {
        {{"--help"}, CommandLineAction::Help},
        {{"-h"}, CommandLineAction::Help},
        {{"lab.maz", "--speed", "3", "--help", "--speed", "500"}, CommandLineAction::Help},
        {{"--version"}, CommandLineAction::Version},
        {{"--version", "--help"}, CommandLineAction::Version},
        {{"--help", "--version"}, CommandLineAction::Help},
    };
    // Each row needs at least one argument, because front() labels the failure.
    for (const auto& [arguments, action] : cases) {
        EXPECT_EQ(command_line_parse(arguments).action, action) << arguments.front();
    }
}

TEST(CommandLineParse, HelpNamesEveryOptionAndUsageIsItsFirstLine) {
    const std::string help = command_line_help();
    // The last entry is no option but the speed range, which ties the help text to the limits in
    // the parser's error message.
    for (const char* option :
         {"MAZE.maz", "--controller PATH", "--speed S", "--start", "--help", "--version", "0.1 to 100"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    const std::string usage = command_line_usage();
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(usage.rfind("usage: wscuttel [MAZE.maz]", 0), 0u) << usage;
    // The two texts differ in the capital and the line end. With "usage: x\n", nine characters
    // long, substr(1, 7) gives "sage: x", and the "U" in front makes "Usage: x", which must equal
    // the help up to its first newline.
    EXPECT_EQ(help.substr(0, help.find('\n')), "U" + usage.substr(1, usage.size() - 2));
    EXPECT_EQ(command_line_version().rfind("wscuttel 1.", 0), 0u) << command_line_version();
}

// ---------------------------------------------------------------------------
// The options applied to the window

std::vector<HeadlessMessageBox> ownerless_boxes;

// No window is passed in, so the box can't be recorded in a window's message_boxes and goes to a
// list outside the fixture instead.
void ownerless_box(const std::string& text, const std::string& caption, MessageIcon icon) {
    ownerless_boxes.push_back({text, caption, icon});
}

const WindowSystem HEADLESS = {window_headless_create, ownerless_box};

class CommandLineApply : public HeadlessAppTest {
protected:
    // The base class is constructed before this class's own members, so what it is given can't be
    // one of them; HEADLESS is a constant outside the class.
    CommandLineApply() : HeadlessAppTest(HEADLESS) {}

    // Needs app.window to exist, so call it only while the application is up.
    HeadlessWindow& w() { return window_headless(*app.window); }

    // Must stay declared before folder, which is initialised from it; members are initialised in
    // the order of their declaration.
    ScratchFolder scratch{"command-line"};
    const fs::path folder = scratch.path();
};

TEST_F(CommandLineApply, TheMazeFileIsLoadedAndTheWindowTakesItsSize) {
    // The two extents differ, as do the coordinates of the grains below, so a mix-up of x and y
    // would show.
    auto maze = maze_create(10, 7);
    ASSERT_TRUE(maze);
    maze_set_cell(*maze, 3, 2, CELL_CORN, 9);
    const std::string file = (folder / "lab.maz").string();
    ASSERT_EQ(maze_save_file(*maze, file, safe_save), 0);

    CommandLine options;
    options.maze_file = file;
    EXPECT_TRUE(command_line_apply(app, options));
    window_headless_pump(*app.window);
    ASSERT_TRUE(session.document.maze);
    EXPECT_EQ(session.document.maze->xext, 10);
    EXPECT_EQ(session.document.maze->yext, 7);
    EXPECT_EQ(maze_cell(*session.document.maze, 3, 2) & CELL_CORN, 9u);
    EXPECT_EQ(session.document.file, file);
    int32_t width = 0, height = 0;
    window_client_size(*app.window, width, height);
    // A field is 16 pixels wide and one more pixel closes the edge: 10 by 7 fields make 161 by
    // 113.
    EXPECT_EQ(width, 16 * 10 + 1);
    EXPECT_EQ(height, 16 * 7 + 1);
    EXPECT_TRUE(w().message_boxes.empty());
    EXPECT_FALSE(run_session_active(session.run));
}

TEST_F(CommandLineApply, AMazeFileThatCannotBeReadIsReportedAsLoadReportsItAndNothingStarts) {
    const std::string missing = (folder / "missing.maz").string();
    const int32_t xext = session.document.maze->xext;
    CommandLine options;
    options.maze_file = missing;
    // Start is asked for on purpose: the failed load has to stop the run as well.
    options.start = true;
    EXPECT_FALSE(command_line_apply(app, options));
    ASSERT_EQ(w().message_boxes.size(), 1u);
    // A copy, not a reference, because the second box is added to the same list later and could
    // move its elements.
    const HeadlessMessageBox shown = w().message_boxes.back();
    EXPECT_EQ(shown.text, "cannot open file\n" + missing);
    EXPECT_EQ(shown.icon, MessageIcon::Error);
    EXPECT_EQ(session.document.maze->xext, xext);
    EXPECT_EQ(session.document.file, NO_MAZE_FILE);
    EXPECT_FALSE(run_session_active(session.run));

    // The same file through Load shows the same box.
    window_headless_answer_file(*app.window, {true, missing, -1});
    // The file answer is queued before the command, which asks for it while running.
    main_window_command(app, CMD_LOAD_MAZE);
    ASSERT_EQ(w().message_boxes.size(), 2u);
    EXPECT_EQ(w().message_boxes.back().text, shown.text);
}

TEST_F(CommandLineApply, ControllerAndSpeedBecomeTheSettingsAndStartRunsThatController) {
    // A controller that waits: the run stays active until the test ends it.
    const std::string controller = (folder / "slow bot").string();
    // With exec the sleep takes over the shell's process, so ending the controller leaves no
    // sleeping child behind.
    write_file(controller, "#!/bin/sh\nexec sleep 30\n");
    // Without the execute bit the script couldn't be started as a program.
    ASSERT_EQ(chmod(controller.c_str(), 0755), 0);

    CommandLine options;
    options.controller = controller;
    options.speed = 7.5f;
    EXPECT_TRUE(command_line_apply(app, options));
    EXPECT_EQ(session.settings.controller, controller);
    EXPECT_EQ(settings_speed(session.settings), 7.5f);
    EXPECT_FALSE(run_session_active(session.run));

    // The same options are applied again with only start changed, which shows that the first call
    // set the controller and speed without running anything.
    options.start = true;
    EXPECT_TRUE(command_line_apply(app, options));
    EXPECT_TRUE(run_session_active(session.run));
    EXPECT_TRUE(w().message_boxes.empty());
    // app_finish (TearDown) ends the run with the window.
}

// Names given from one folder are kept absolute, so that Open Recent and
// the next launch find them from any other.
TEST_F(CommandLineApply, RelativeNamesAreKeptAbsolute) {
    auto maze = maze_create(10, 7);
    ASSERT_TRUE(maze);
    ASSERT_EQ(maze_save_file(*maze, (folder / "lab.maz").string(), safe_save), 0);
    // The folder has to exist, or the system couldn't resolve "sub/../lab.maz".
    fs::create_directory(folder / "sub");
    write_file(folder / "bot", "#!/bin/sh\n");
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    // The working directory belongs to the whole process. The destructor puts it back even when an
    // ASSERT returns early, so later tests don't start in the scratch folder.
    struct Back {
        fs::path to;
        ~Back() { fs::current_path(to); }
    } back{before};

    const struct {
        std::string maze;
        std::string controller;
        std::string kept;
    } cases[] = {
        {"lab.maz", "./bot", (folder / "bot").string()},
        {"sub/../lab.maz", "sub/../bot", (folder / "bot").string()},
        {"./lab.maz", "cscuttel", "cscuttel"},  // a bare name is looked for beside wscuttel and on PATH
    };
    // The rows spell the same maze file in three ways, and each must end up as one absolute name.
    for (const auto& c : cases) {
        CommandLine options;
        options.maze_file = c.maze;
        options.controller = c.controller;
        EXPECT_TRUE(command_line_apply(app, options)) << c.maze;
        EXPECT_EQ(session.document.file, (folder / "lab.maz").string()) << c.maze;
        // Stops the test before front() is called on an empty list.
        ASSERT_FALSE(app.recent.files.empty());
        EXPECT_EQ(app.recent.files.front(), (folder / "lab.maz").string()) << c.maze;
        // By the third row the file has been loaded three times, and still it may be listed only
        // once.
        EXPECT_EQ(std::count(app.recent.files.begin(), app.recent.files.end(), app.recent.files.front()), 1);
        EXPECT_EQ(session.settings.controller, c.kept) << c.controller;
    }
}

TEST_F(CommandLineApply, NoOptionsChangeNothing) {
    // Copied before the call, so that the comparison is with the old values and not with the live
    // settings.
    const Settings before = session.settings;
    const std::string file_before = session.document.file;
    EXPECT_TRUE(command_line_apply(app, CommandLine{}));
    EXPECT_EQ(session.settings.controller, before.controller);
    EXPECT_EQ(settings_speed(session.settings), before.speed);
    EXPECT_EQ(session.document.file, file_before);
    EXPECT_FALSE(run_session_active(session.run));
}

}  // namespace
