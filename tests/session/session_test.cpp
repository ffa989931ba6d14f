// Sessions and their windows on the headless window, without Qt, so that
// these runs also go under ThreadSanitizer: two windows with a run each at
// once, and the ends of a run that have two threads meet (a crash, a
// protocol error, Stop while a box is open, Quit during a step). Every
// call into a window checks that it comes from the window's own thread, so
// a reader that touched the window would end the test.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/main_window.h"
#include "app/resources.h"
#include "link/run.h"
#include "maze/maze.h"
#include "session/session.h"
#include "tests/support/files.h"
#include "ui/headless/console_headless.h"
#include "ui/headless/panels_headless.h"
#include "ui/headless/window_headless.h"

namespace {

namespace fs = std::filesystem;

void no_box(const std::string&, const std::string&, MessageIcon) {}
ConsolePtr headless_console(Window&) { return console_headless_create(); }
PanelsPtr headless_panels(Window&, const PanelsSpec& spec) { return panels_headless_create(spec); }

const WindowSystem HEADLESS = {window_headless_create, no_box, headless_console, nullptr, headless_panels};

int64_t now_ms() { return run_clock_ms(); }

// One window on a session of its own, with a controller script in a
// folder of its own.
struct Window1 {
    explicit Window1(const std::string& name) : scratch(name) {}
    ScratchFolder scratch;
    Session session;
    App app{session, HEADLESS};

    HeadlessWindow& w() { return window_headless(*app.window); }
    void controller(const std::string& body) {
        session.settings.controller =
            write_script(scratch.file("controller"), "cd '" + scratch.path().string() + "'\n" + body);
    }
    void command(int32_t id) { main_window_command(app, id); }
    bool exists(const std::string& name) const { return fs::exists(scratch.file(name)); }
};

// Runs what is due on every window until done() or a minute has passed.
bool pump_until(const std::vector<Window1*>& windows, const std::function<bool()>& done) {
    const int64_t limit = now_ms() + 60000;
    for (;;) {
        for (Window1* window : windows)
            window_headless_pump(*window->app.window);
        if (done())
            return true;
        if (now_ms() > limit)
            return false;
        usleep(500);
    }
}

bool ended(Window1& window) { return !run_session_active(window.session.run); }

// Walks right along the bottom row, picking up the corn there.
std::string walk(int moves) {
    std::string script = "printf 'c\\n'; read r\n";
    for (int i = 0; i < moves; ++i)
        script += "printf 'm 0\\n'; read r; printf 'l 0 1\\n'; read r\n";
    return script + "printf 'd 0\\n'; read r\n";
}

class SessionWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(app_start(one.app));
        window_headless_pump(*one.app.window);
    }
    void TearDown() override { app_finish(one.app); }

    Window1 one{"session-one"};
};

// Two windows, each on its own session, run at once: neither waits for the
// other, each animates its own run and takes its own corn, and their
// transcripts, results and mazes stay apart.
TEST(TwoSessions, TwoWindowsRunSideBySide) {
    Window1 a("session-a");
    Window1 b("session-b");
    for (Window1* w : {&a, &b}) {
        ASSERT_TRUE(app_start(w->app));
        settings_set_speed(w->session.settings, 40.0f);
    }
    for (int32_t x = 1; x <= 4; ++x)
        maze_set_cell(*a.session.document.maze, x, 0, CELL_CORN, 3);
    a.controller(walk(4));
    b.controller(walk(2));
    a.command(CMD_START_SCUTTEL);
    b.command(CMD_START_SCUTTEL);
    EXPECT_TRUE(run_session_active(a.session.run));
    EXPECT_TRUE(run_session_active(b.session.run));
    ASSERT_TRUE(pump_until({&a, &b}, [&] { return ended(a) && ended(b); }));

    const RunResult ra = run_result(*a.session.run.engine);
    const RunResult rb = run_result(*b.session.run.engine);
    EXPECT_EQ(ra.moves_made, 4);
    EXPECT_EQ(rb.moves_made, 2);
    // a took one grain of each field it walked to; b found none.
    for (int32_t x = 1; x <= 4; ++x)
        EXPECT_EQ(maze_cell(*a.session.document.maze, x, 0) & CELL_CORN, 2) << x;
    EXPECT_EQ(maze_cell(*b.session.document.maze, 1, 0) & CELL_CORN, 0);
    EXPECT_TRUE(a.session.document.changed);
    EXPECT_FALSE(b.session.document.changed);
    EXPECT_EQ(a.session.run.transcript.size(), 10u);
    EXPECT_EQ(b.session.run.transcript.size(), 6u);
    // Each window showed its own Result, and each animated its walk.
    ASSERT_EQ(a.w().dialogs.size(), 1u);
    ASSERT_EQ(b.w().dialogs.size(), 1u);
    EXPECT_EQ(a.w().dialogs[0].shown.at(IDC_MOVES_MADE), "4");
    EXPECT_EQ(b.w().dialogs[0].shown.at(IDC_MOVES_MADE), "2");
    EXPECT_GT(a.w().presented.size(), b.w().presented.size());
    for (Window1* w : {&a, &b})
        app_finish(w->app);
}

// A controller that crashes: the run ends with its message, which tells of
// the signal, then its Result.
TEST_F(SessionWindow, ACrashEndsTheRunWithItsMessageThenTheResult) {
    settings_set_speed(one.session.settings, 20.0f);
    one.controller("printf 'c\\n'; read r; printf 'm 0\\n'; read r; kill -SEGV $$\n");
    one.command(CMD_START_SCUTTEL);
    ASSERT_TRUE(pump_until({&one}, [&] { return ended(one); }));
    ASSERT_EQ(one.w().message_boxes.size(), 1u);
    EXPECT_NE(one.w().message_boxes[0].text.find("SIGSEGV"), std::string::npos) << one.w().message_boxes[0].text;
    ASSERT_EQ(one.w().dialogs.size(), 1u);
    EXPECT_EQ(one.w().dialogs[0].shown.at(IDC_MOVES_MADE), "1");
    EXPECT_EQ(run_outcome(*one.session.run.engine), RunOutcome::Error);
}

// A protocol error during an animated run: its box opens after the step
// before it was shown, then the Result.
TEST_F(SessionWindow, AProtocolErrorShowsItsBoxAfterTheStepsBeforeIt) {
    settings_set_speed(one.session.settings, 20.0f);
    one.controller("printf 'c\\n'; read r; printf 'm 0\\n'; read r; printf 'q\\n'; read r\n");
    one.command(CMD_START_SCUTTEL);
    ASSERT_TRUE(pump_until({&one}, [&] { return ended(one); }));
    ASSERT_EQ(one.w().message_boxes.size(), 1u);
    EXPECT_NE(one.w().message_boxes[0].text.find("request 3 'q'"), std::string::npos) << one.w().message_boxes[0].text;
    ASSERT_EQ(one.w().dialogs.size(), 1u);
    EXPECT_EQ(one.w().dialogs[0].shown.at(IDC_MOVES_MADE), "1");
    // The transcript marks the request, and the step was shown first.
    EXPECT_EQ(one.session.run.transcript.line(2).kind, TranscriptKind::Failed);
    EXPECT_GT(one.w().presented.size(), 2u);
}

// Stop while a box of the window is open during a run (the speed dialog
// refused a text): the run ends with its Result over the box, and nothing
// waits for anything.
TEST_F(SessionWindow, StopWhileABoxIsOpenEndsTheRunWithItsResult) {
    settings_set_speed(one.session.settings, 0.1f);  // a step in ten seconds
    one.controller("printf 'c\\n'; read r; printf 'm 0\\n'; read r; touch never\n");
    one.command(CMD_START_SCUTTEL);
    ASSERT_TRUE(pump_until({&one}, [&] { return one.app.run_view.animating; }));
    window_headless_answer_dialog(*one.app.window, {{{{{IDC_SPEED, "fast"}}, DialogMessage::Command, DIALOG_OK},
                                                     {{}, DialogMessage::Command, DIALOG_CANCEL}}});
    // The speed dialog opens first, its box over it.
    window_headless_during_next_modal(*one.app.window, [&] {
        window_headless_during_next_modal(*one.app.window, [&] { one.command(CMD_RUN_STOP); });
    });
    const int64_t start = now_ms();
    one.command(CMD_SET_SPEED);
    EXPECT_LT(now_ms() - start, 5000);
    EXPECT_TRUE(ended(one));
    ASSERT_EQ(one.w().message_boxes.size(), 1u);  // "fast" is not a number
    // The Result over the box ends first, then the speed dialog.
    ASSERT_EQ(one.w().dialogs.size(), 2u);
    EXPECT_EQ(one.w().dialogs[0].resource_id, DLG_RESULT);
    EXPECT_EQ(one.w().dialogs[0].shown.at(IDC_MOVES_MADE), "1");
    EXPECT_EQ(one.w().dialogs[1].resource_id, DLG_SET_SPEED);
    EXPECT_FALSE(one.exists("never"));
}

// Quit while the scuttel takes ten seconds for a step: the run is
// abandoned at once, nothing is reported, and the controller is gone.
TEST_F(SessionWindow, QuitDuringAStepAbandonsTheRunAtOnce) {
    settings_set_speed(one.session.settings, 0.1f);
    one.controller("echo $$ > pid; printf 'c\\n'; read r; printf 'm 0\\n'; read r; touch never\n");
    one.command(CMD_START_SCUTTEL);
    ASSERT_TRUE(pump_until({&one}, [&] { return one.app.run_view.animating && one.exists("pid"); }));
    const int64_t start = now_ms();
    one.command(CMD_QUIT);
    EXPECT_LT(now_ms() - start, 5000);
    EXPECT_TRUE(ended(one));
    EXPECT_FALSE(run_has_reader(*one.session.run.engine));
    EXPECT_TRUE(one.w().message_boxes.empty());
    EXPECT_TRUE(one.w().dialogs.empty());
    EXPECT_TRUE(one.w().quit);
    const pid_t pid = std::stoi(read_file(one.scratch.file("pid")));
    EXPECT_NE(kill(pid, 0), 0) << "the controller is still there";
    EXPECT_FALSE(one.exists("never"));
}

}  // namespace
