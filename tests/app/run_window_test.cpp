// Runs in the real Qt window (offscreen platform): Start, the scuttel's
// animation on the window surface, every end of a run, and the dialogs and
// boxes they show. The controllers are small shell scripts written by the
// tests.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/main_window.h"
#include "app/resources.h"
#include "app/run_menu.h"
#include "app/run_view.h"
#include "app/status.h"
#include "app/tick.h"
#include "app/view.h"
#include "display/draw.h"
#include "display/sprite.h"
#include "display/trail.h"
#include "link/run.h"
#include "maze/maze.h"
#include "session/settings.h"
#include "tests/app/app_fixture.h"
#include "tests/process_marks.h"
#include "tests/support/files.h"
#include "ui/qt/console_qt.h"
#include "ui/qt/window_qt.h"

namespace {

namespace fs = std::filesystem;

void no_box(const std::string&, const std::string&, MessageIcon) {}

const WindowSystem QT = {window_qt_create, no_box, console_qt_create};

// What the modal windows of a run showed, in order: "box: <text>" for a
// message box, "result: c m k s" for the Result dialog.
struct Shown {
    std::vector<std::string> modals;
};

class RunWindowTest : public ::testing::Test {
protected:
    Session session;
    App app{session, QT};

    void SetUp() override {
        ASSERT_TRUE(app_start(app));
        // The console panel is there before the first run: its showing up
        // resizes the view, whose repaint would otherwise come during the
        // run's first requests.
        console_open(*app.console, "wscuttel");
        settle();
        // Whatever modal window a run opens is read and closed as a user
        // would: OK on the box, Enter on the Result dialog.
        watcher = watch_modals(shown.modals);
    }
    void TearDown() override {
        watcher.reset();
        app_finish(app);
        QCoreApplication::processEvents();
    }

    // Closing the window and Quit end the message loop. In the program that
    // is the end; here the next case goes on, so the quit they left behind
    // (which makes every later modal loop return at once) is used up by a
    // message loop of its own.
    static void forget_quit() {
        settle();
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }

    // Processes events until done() or a minute has passed.
    static bool until(const std::function<bool()>& done) { return process_events_until(done, 60000); }

    // The run is over, and its end has done everything it does (the Result
    // dialog is answered, the repaint and the title are queued).
    bool idle() { return !run_session_active(session.run); }

    bool exists(const std::string& name) const { return fs::exists(folder + "/" + name); }

    std::string read(const std::string& name) const { return read_file(folder + "/" + name); }

    // Writes a shell-script controller and makes it the settings' one.
    void controller(const std::string& body) {
        session.settings.controller = write_script(folder + "/controller", "cd '" + folder + "'\n" + body);
    }

    void start() { main_window_command(app, CMD_START_SCUTTEL); }

    // The picture of the current maze with no scuttel on it.
    std::unique_ptr<Surface> maze_picture() { return ::maze_picture(*session.document.maze); }

    // The pixels of the part of picture that the window surface holds (the
    // part in view, once panels below the maze have taken some room).
    std::vector<Pixel> held(const Surface& picture) const {
        const Surface& window = *app.window->surface;
        std::vector<Pixel> part;
        for (int32_t y = 0; y < window.height; ++y) {
            for (int32_t x = 0; x < window.width; ++x) {
                part.push_back(surface_pixel(picture, window.offset_x + x, window.offset_y + y));
            }
        }
        return part;
    }

    ScratchFolder scratch{"window-run"};
    const std::string folder = scratch.path().string();
    std::unique_ptr<QTimer> watcher;
    Shown shown;
};

// A walk with every kind of request on the cleared 20 x 15 maze with corn
// on (1, 0) and (1, 1). It ends on the home field facing -x after a right
// turn, delivers there and crashes into the border, then waits for "go"
// before it sends "d".
const char* WALK =
    "printf 'c\\n'; read r\n"
    "printf 'm 0\\n'; read r\n"     // to (1, 0)
    "printf 'l 0 12\\n'; read r\n"  // takes its 5 grains
    "printf 't 0 1\\n'; read r\n"   // faces +y
    "printf 'm 0\\n'; read r\n"     // to (1, 1)
    "printf 'l 0 -2\\n'; read r\n"  // puts 2 onto its 3
    "printf 't 0 1\\n'; read r\n"
    "printf 't 0 +1\\n'; read r\n"   // faces -y
    "printf 'm 0\\n'; read r\n"      // to (1, 0)
    "printf 't 0 -1\\n'; read r\n"   // a right turn: faces -x
    "printf 'm 0\\n'; read r\n"      // home
    "printf 'l 0 -12\\n'; read r\n"  // delivers the other 3
    "printf 'm 0\\n'; read r\n"      // into the west border
    "echo \"$r\" > last; touch ready\n"
    "while [ ! -e go ]; do sleep 0.01; done\n"
    "printf 'd 0\\n'; read r\n"
    "echo 'bye' >&2\n";

class RunWindowSpeedTest : public RunWindowTest, public ::testing::WithParamInterface<float> {};

TEST_P(RunWindowSpeedTest, AWalkIsShownAndEndsWithItsResult) {
    float speed = GetParam();
    settings_set_speed(session.settings, speed);
    view_set_show_trail(app, false);  // the pictures below are of the fields and the scuttel
    maze_set_cell(*session.document.maze, 1, 0, CELL_CORN, 5);
    maze_set_cell(*session.document.maze, 1, 1, CELL_CORN, 3);
    window_invalidate(*app.window);
    settle();
    std::unique_ptr<Surface> before = maze_picture();
    controller(WALK);
    start();
    EXPECT_TRUE(run_session_active(session.run));
    ASSERT_TRUE(until([&] { return exists("ready") && run_shown(app); }));
    EXPECT_EQ(read("last"), "m 0 0 0 2 0\n");  // home, a wall ahead, no corn

    // The maze's corn as the run left it; what the window shows meanwhile.
    EXPECT_EQ(maze_cell(*session.document.maze, 1, 0) & CELL_CORN, 0);
    EXPECT_EQ(maze_cell(*session.document.maze, 1, 1) & CELL_CORN, 5);
    EXPECT_EQ(maze_cell(*session.document.maze, 0, 0) & CELL_CORN, 0);
    {
        const bool lifted = run_view_hide_scuttel(app);  // hides the scuttel: the fields alone
        std::vector<Pixel> fields = app.window->surface->pixels;
        if (lifted) {
            run_view_show_scuttel(app);
        }
        std::vector<Pixel> with_scuttel = app.window->surface->pixels;
        if (speed >= 100) {
            // Nothing is drawn at full speed: the picture from before the run.
            EXPECT_EQ(with_scuttel, held(*before));
            EXPECT_EQ(window_title(*app.window), "wscuttel");
        } else {
            // The changed discs, and the scuttel on the home field in the
            // last frame of the right turn from -y to -x (row 7, column 6).
            auto fields_now = maze_picture();
            EXPECT_EQ(fields, held(*fields_now));
            Sprite* sprite = app.run_view.sprite.get();
            ASSERT_NE(sprite, nullptr);
            auto expected = maze_picture();
            auto drawn = sprite_create(expected.get(), 13, 13, app.frames.get(), app.mask.get());
            sprite_set_frame(*drawn, 7, 6);
            sprite_show(*drawn, 2, app.geometry.origin_y - 14);
            EXPECT_EQ(with_scuttel, held(*expected));
            sprite_destroy(std::move(drawn), 0);
            settle();
            // The corn taken is an unsaved change.
            EXPECT_EQ(window_title(*app.window), "wscuttel*         36");
        }
    }

    std::ofstream(folder + "/go");
    ASSERT_TRUE(until([&] { return idle() && !shown.modals.empty(); }));
    settle();
    EXPECT_EQ(shown.modals, (std::vector<std::string>{"result: 3 4 1 36"}));
    EXPECT_EQ(run_result(*session.run.engine).score, 36);
    // The corn it took is a change to the maze.
    EXPECT_EQ(window_title(*app.window), "wscuttel*");
    // The end repainted the window, with the scuttel where the run left
    // it: home, facing -x.
    auto ended = maze_picture();
    auto drawn = sprite_create(ended.get(), 13, 13, app.frames.get(), app.mask.get());
    sprite_set_frame(*drawn, 2, 0);
    sprite_show(*drawn, 2, app.geometry.origin_y - 14);
    sprite_destroy(std::move(drawn), 0);
    EXPECT_EQ(app.window->surface->pixels, held(*ended));
    // It goes with the first change of the maze.
    EXPECT_TRUE(run_session_forget_end(session.run));
    window_invalidate(*app.window);
    settle();
    EXPECT_EQ(app.window->surface->pixels, held(*maze_picture()));
    view_set_show_trail(app, true);
    EXPECT_TRUE(window_menu_item(*app.window, CMD_START_SCUTTEL).exists);
    EXPECT_TRUE(window_menu_item(*app.window, CMD_LOAD_MAZE).enabled);
}

INSTANTIATE_TEST_SUITE_P(Speeds, RunWindowSpeedTest, ::testing::Values(100.0f, 50.0f));

// The trail drawn as the run goes is the one a repaint draws, also over
// the fields whose corn changed under it: (1, 0), whose corn is taken on
// the way from home, and (2, 0), where a crash mark lies under the corn.
TEST_F(RunWindowTest, TheLiveTrailIsTheTrailARepaintDraws) {
    settings_set_speed(session.settings, 99.0f);
    maze_set_cell(*session.document.maze, 1, 0, CELL_CORN, 5);
    maze_set_cell(*session.document.maze, 2, 0, CELL_CORN, 2);
    window_invalidate(*app.window);
    settle();
    controller(
        "for r in c 'm 0' 'l 0 5' 'm 0' 't 0 -1' 'm 0' 'l 0 2'; do printf '%s\\n' \"$r\"; read reply; done\n"
        "touch ready; while [ ! -e go ]; do sleep 0.01; done\n"
        "printf 'd 0\\n'; read reply\n");
    start();
    ASSERT_TRUE(until([&] { return exists("ready") && run_shown(app); }));
    const bool lifted = run_view_hide_scuttel(app);  // hides the scuttel: the fields and the trail
    std::vector<Pixel> live = app.window->surface->pixels;
    std::unique_ptr<Surface> repainted = maze_picture();
    trail_draw(*repainted, *session.document.maze, session.run.trail);
    if (lifted) {
        run_view_show_scuttel(app);
    }
    EXPECT_EQ(live, held(*repainted));
    std::ofstream(folder + "/go");
    ASSERT_TRUE(until([&] { return idle() && !shown.modals.empty(); }));
}

// Stop, closing the window and Quit, while the scuttel takes ten seconds
// for a step and while the reader waits for a request: each ends the run
// at once, without a message; Stop and close show the Result dialog, Quit
// none; the controller gets nothing more and is gone.
TEST_F(RunWindowTest, StopCloseAndQuitEndARunAtOnce) {
    enum class End { Stop, Close, Quit };
    struct Case {
        const char* name;
        End end;
        bool walking;
    };
    const Case cases[] = {
        {"stop walking", End::Stop, true},    {"stop waiting", End::Stop, false}, {"close walking", End::Close, true},
        {"close waiting", End::Close, false}, {"quit walking", End::Quit, true},  {"quit waiting", End::Quit, false},
    };
    for (const Case& c : cases) {
        shown.modals.clear();
        fs::remove(folder + "/replies");
        settings_set_speed(session.settings, 0.1f);  // one field in ten seconds
        // The controller leaves a daemon holding its pipes; both carry the
        // mark, in their environment or their arguments.
        const std::string mark = process_mark_new();
        controller("export SCUTTEL_TEST_MARK=" + mark + "\n" + process_mark_daemon(mark) +
                   "echo $$ > pid\n"
                   "printf 'c\\n'; read r; echo \"$r\" >> replies\n" +
                   (c.walking ? "printf 'm 0\\n'; read r; echo \"$r\" >> replies\n" : "exec sleep 100\n"));
        start();
        ASSERT_TRUE(until([&] { return !read("replies").empty(); })) << c.name;
        // Well inside the step, or the reader long in its read.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 300) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        pid_t pid = std::atoi(read("pid").c_str());
        ASSERT_GT(pid, 0);
        timer.restart();
        switch (c.end) {
        case End::Stop:
            main_window_command(app, CMD_STOP_SCUTTEL);
            break;
        case End::Close:
            main_window_close(app);
            break;
        case End::Quit:
            main_window_command(app, CMD_QUIT);
            break;
        }
        bool ended_in_time = timer.elapsed() < 8000;
        // Well before the step of ten seconds would have ended.
        EXPECT_TRUE(ended_in_time) << c.name;
        EXPECT_FALSE(run_session_active(session.run)) << c.name;
        EXPECT_FALSE(run_has_reader(*session.run.engine)) << c.name;
        settle();
        if (c.end == End::Quit) {
            EXPECT_TRUE(shown.modals.empty()) << c.name;
        } else {
            // A step is counted before it is shown: the one cut short counts.
            std::string result = c.walking ? "result: 0 1 0 -1" : "result: 0 0 0 0";
            EXPECT_EQ(shown.modals, (std::vector<std::string>{result})) << c.name;
        }
        EXPECT_EQ(read("replies"), "c 0 0 0 0 0 0 0\n") << c.name;
        EXPECT_NE(kill(pid, 0), 0) << c.name << ": the controller is still there";
        EXPECT_EQ(process_mark_count(mark), 0) << c.name << ": a process of the run is still there";
        if (c.end != End::Quit) {
            EXPECT_EQ(window_title(*app.window), "wscuttel") << c.name;
        }
        if (c.end != End::Stop) {
            forget_quit();
        }
    }
}

TEST_F(RunWindowTest, AProtocolErrorShowsItsMessageThenTheResult) {
    settings_set_speed(session.settings, 100.0f);
    controller("printf 'c\\n'; read r; printf 'm 0\\n'; read r; printf 'm 0 \\n'; read r\n");
    start();
    ASSERT_TRUE(until([&] { return idle() && shown.modals.size() == 2; }));
    ASSERT_EQ(shown.modals.size(), 2u);
    // What happened first, then the request, then the message and number.
    EXPECT_EQ(shown.modals[0],
              "box: Your program sent more than the request takes, or a blank before the line end. End each "
              "request right after its last number.\nrequest 3 'm 0 ': the id must end the line; ' ' at column 4\n"
              "read error on pipe (-6)");
    // The same text stays in the console and the transcript after OK,
    // where the failing request is marked.
    EXPECT_NE(console_text(*app.console).find("request 3 'm 0 ': the id must end the line"), std::string::npos);
    ASSERT_EQ(session.run.transcript.size(), 4u);
    EXPECT_EQ(session.run.transcript.line(2).kind, TranscriptKind::Failed);
    EXPECT_EQ(session.run.transcript.line(3).meaning, shown.modals[0].substr(5));
    EXPECT_EQ(shown.modals[1], "result: 0 1 0 -1");
    // Editing works at once after a run that the reader ended.
    main_window_command(app, CMD_CLEAR_MAZE);
    EXPECT_TRUE(window_menu_item(*app.window, CMD_CLEAR_MAZE).enabled);
}

TEST_F(RunWindowTest, StartWithNoProgramShowsTheMessageAndNoResult) {
    session.settings.controller = folder + "/no-such-program";
    start();
    settle();
    ASSERT_EQ(shown.modals.size(), 1u);
    EXPECT_NE(shown.modals[0].find("\ncannot start child process: " + folder + "/no-such-program (-9)"),
              std::string::npos)
        << shown.modals[0];
    EXPECT_EQ(shown.modals[0].rfind("box: Your program could not be started.", 0), 0u) << shown.modals[0];
    EXPECT_FALSE(run_session_active(session.run));
    EXPECT_TRUE(window_menu_item(*app.window, CMD_START_SCUTTEL).exists);
}

TEST_F(RunWindowTest, StartDuringARunDoesNothing) {
    controller("echo started >> starts; exec sleep 100\n");
    start();
    ASSERT_TRUE(until([&] { return exists("starts"); }));
    start();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 200) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_EQ(read("starts"), "started\n");
    main_window_command(app, CMD_STOP_SCUTTEL);
    EXPECT_EQ(shown.modals, (std::vector<std::string>{"result: 0 0 0 0"}));
}

// Redraw during a run repaints the maze and puts the scuttel back where it
// stood, in the frame it turned to at a speed that does not animate turns.
TEST_F(RunWindowTest, RedrawDuringARunShowsTheScuttelAgain) {
    settings_set_speed(session.settings, 60.0f);
    controller("printf 'c\\n'; read r; printf 't 0 1\\n'; read r; touch ready; exec sleep 100\n");
    start();
    ASSERT_TRUE(until([&] { return exists("ready") && run_shown(app); }));
    settle();
    auto expected = maze_picture();
    auto drawn = sprite_create(expected.get(), 13, 13, app.frames.get(), app.mask.get());
    sprite_show(*drawn, 2, app.geometry.origin_y - 14);  // heading 0: the turn is not drawn yet
    // Unless the window repainted in between: the console that opened with
    // the run made the window grow, and what came into view was painted.
    auto turned = maze_picture();
    auto turned_sprite = sprite_create(turned.get(), 13, 13, app.frames.get(), app.mask.get());
    sprite_set_frame(*turned_sprite, 0, 6);
    sprite_show(*turned_sprite, 2, app.geometry.origin_y - 14);
    sprite_destroy(std::move(turned_sprite), 0);
    EXPECT_TRUE(app.window->surface->pixels == held(*expected) || app.window->surface->pixels == held(*turned));

    main_window_command(app, CMD_REDRAW);
    settle();
    sprite_hide(*drawn);
    sprite_set_frame(*drawn, 0, 6);  // the end of the left turn from +x
    sprite_show(*drawn, 2, app.geometry.origin_y - 14);
    EXPECT_EQ(app.window->surface->pixels, held(*expected));
    sprite_destroy(std::move(drawn), 0);
    main_window_command(app, CMD_STOP_SCUTTEL);
}

// The console shows the controller's standard error as it comes, and how
// it ended; the next Start clears it.
TEST_F(RunWindowTest, TheConsoleShowsTheControllersStandardError) {
    settings_set_speed(session.settings, 100.0f);
    controller("printf 'h\\303\\251llo \\377\\n' >&2; printf 'c\\n'; read r; exit 4\n");
    start();
    ASSERT_TRUE(until([&] { return idle() && shown.modals.size() == 2; }));
    settle();
    ASSERT_TRUE(app.console);
    std::string text = console_text(*app.console);
    EXPECT_NE(text.find("h\xc3\xa9llo \xef\xbf\xbd\n"), std::string::npos) << text;
    EXPECT_NE(text.find(session.settings.controller + " exited with status 4"), std::string::npos) << text;

    shown.modals.clear();
    controller("printf 'c\\n'; read r; printf 'd 0\\n'; read r\n");
    start();
    ASSERT_TRUE(until([&] { return idle() && !shown.modals.empty(); }));
    settle();
    EXPECT_EQ(console_text(*app.console).find("llo"), std::string::npos);
}

// The console names the controller the run was started with, also when
// another one was chosen meanwhile; after "d" it tells no exit at all.
TEST_F(RunWindowTest, TheConsoleNamesTheControllerOfTheRun) {
    settings_set_speed(session.settings, 100.0f);
    controller("printf 'c\\n'; read r; touch ready; while [ ! -e go ]; do sleep 0.01; done; exit 4\n");
    const std::string started = session.settings.controller;
    start();
    ASSERT_TRUE(until([&] { return exists("ready") && run_shown(app); }));
    session.settings.controller = folder + "/chosen-meanwhile";
    std::ofstream(folder + "/go");
    ASSERT_TRUE(until([&] { return idle() && shown.modals.size() == 2; }));
    settle();
    std::string text = console_text(*app.console);
    EXPECT_NE(text.find(started + " exited with status 4"), std::string::npos) << text;
    EXPECT_EQ(text.find("chosen-meanwhile"), std::string::npos) << text;

    fs::remove(folder + "/go");
    shown.modals.clear();
    controller("printf 'c\\n'; read r; printf 'd 0\\n'; read r; exit 0\n");
    start();
    ASSERT_TRUE(until([&] { return idle() && !shown.modals.empty(); }));
    settle();
    EXPECT_EQ(console_text(*app.console).find("exited"), std::string::npos);
}

}  // namespace

namespace {

// Quit after the reader has ended the run and posted its message, before
// the window has shown it: Quit waits for nothing, and the box never shows.
TEST_F(RunWindowTest, QuitBeforeTheWindowShowsTheRunsMessage) {
    controller("printf 'x\\n'; exec sleep 100\n");
    start();
    // No events are processed meanwhile: the message stays posted.
    for (int i = 0; i < 6000; ++i) {
        if (run_state(*session.run.engine) != RunState::Active) {
            break;
        }
        usleep(1000);
    }
    usleep(50000);  // the end told all it tells
    main_window_command(app, CMD_QUIT);
    EXPECT_FALSE(run_session_active(session.run));
    EXPECT_FALSE(run_has_reader(*session.run.engine));
    settle();
    EXPECT_TRUE(shown.modals.empty());
    forget_quit();
}

// The window as a program, killed or crashing during a run: it can end
// nothing itself, and still nothing of the run stays behind, not even its
// temporary recording. SIGTERM and SIGHUP end it as Quit does, and then it
// dies of them.
TEST(WscuttelProcess, NothingOfARunOutlivesTheWindowThatIsKilledOrCrashes) {
    ScratchFolder scratch("window-kill");
    const std::string folder = scratch.path().string();
    const std::string wscuttel = process_mark_bin() + "/wscuttel";
    const std::string tmpdir = folder + "/tmp";
    fs::create_directory(tmpdir);
    // Qt's own runtime folder would otherwise go into the temporary folder.
    const std::string runtime = folder + "/runtime";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    for (int number : {SIGKILL, SIGSEGV, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(number));
        // In the controller's path (the window's, the exec helper's and the
        // controller's arguments), its environment and its daemon's arguments.
        const std::string mark = process_mark_new();
        const std::string path = folder + "/ctl-" + mark;
        write_script(path, "export SCUTTEL_TEST_MARK=" + mark + "\n" + process_mark_daemon(mark) +
                               "printf 'c\\n'; read r; touch '" + folder + "/ready'; exec sleep 1000\n");
        std::error_code ignored;
        fs::remove(folder + "/ready", ignored);
        const pid_t window = fork();
        ASSERT_GE(window, 0);
        if (window == 0) {
            rlimit no_core{0, 0};  // the crash leaves no core file
            setrlimit(RLIMIT_CORE, &no_core);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            setenv("TMPDIR", tmpdir.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            // Under AddressSanitizer the crash is the system's, not a report.
            const char* asan = getenv("ASAN_OPTIONS");
            setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":handle_segv=0").c_str(), 1);
            if (chdir(folder.c_str()) == 0) {
                execl(wscuttel.c_str(), wscuttel.c_str(), "--controller", path.c_str(), "--start",
                      static_cast<char*>(nullptr));
            }
            _exit(127);
        }
        for (int i = 0; i < 2000 && !fs::exists(folder + "/ready"); i++)
            usleep(5000);
        // The window, the exec helper, the controller and its daemon.
        EXPECT_EQ(process_mark_count(mark), 4);
        ASSERT_EQ(kill(window, number), 0);
        int status = 0;
        ASSERT_EQ(waitpid(window, &status, 0), window);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << "status " << status;
        EXPECT_EQ(process_mark_wait(mark, [](int n) { return n == 0; }), 0);
        EXPECT_TRUE(fs::is_empty(tmpdir)) << "the temporary recording was left behind";
    }
}

}  // namespace
