// The Run menu, the status line, the transcript panel and the silence hint
// in the real Qt window (offscreen platform), with shell-script controllers
// that note every reply they get in a file.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/keyboard.h"
#include "app/main_window.h"
#include "app/resources.h"
#include "app/run_menu.h"
#include "app/run_panels.h"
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
#include "session/undo.h"
#include "tests/app/app_fixture.h"
#include "tests/support/files.h"
#include "ui/qt/console_qt.h"
#include "ui/qt/panels_qt.h"
#include "ui/qt/window_qt.h"
#include "ui/settings_store.h"

namespace {

namespace fs = std::filesystem;

void no_box(const std::string&, const std::string&, MessageIcon) {}

const WindowSystem QT = {window_qt_create, no_box, console_qt_create, nullptr, panels_qt_create};

// Each request in turn; every reply is appended to replies.
const char* const WALK =
    "for r in c 'm 0' 'l 0 5' 't 0 1' 'm 0' 't 0 -1' 't 0 -1' 'm 0' 'm 0' 'l 0 -9' 'd 0'; do\n"
    "  printf '%s\\n' \"$r\"; read reply; echo \"$reply\" >> replies\n"
    "done\n";
constexpr int WALK_REQUESTS = 11;

class RunPanelsTest : public ::testing::Test {
protected:
    Session session;
    App app{session, QT};

    void SetUp() override {
        settings_set_speed(session.settings, 100.0f);
        ASSERT_TRUE(app_start(app));
        ASSERT_TRUE(app.panels);
        maze_set_cell(*session.document.maze, 1, 0, CELL_CORN, 7);
        settle();
        watcher = watch_modals(modals);
    }
    void TearDown() override {
        watcher.reset();
        app_finish(app);
        QCoreApplication::processEvents();
    }
    static bool until(const std::function<bool()>& done) { return process_events_until(done, 30000); }
    bool idle() { return !run_session_active(session.run); }
    void controller(const std::string& body) {
        session.settings.controller = write_script(folder + "/controller", "cd '" + folder + "'\n" + body);
    }
    std::string replies() const { return read_file(folder + "/replies"); }
    int reply_lines() const {
        const std::string text = replies();
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }
    void command(int32_t id) { main_window_command(app, id); }
    bool held_at(int64_t request) {
        return until([&] { return run_held_request(*session.run.engine) == request && run_shown(app); });
    }
    std::string status() { return status_line(app, run_clock_ms()); }

    ScratchFolder scratch{"panels"};
    const std::string folder = scratch.path().string();
    std::unique_ptr<QTimer> watcher;
    std::vector<std::string> modals;
};

// Step with no run starts one held before its first request; each Step
// answers exactly one; Resume runs on to the same end as an unpaused run.
TEST_F(RunPanelsTest, StepHoldsAnswersOneAtATimeAndResumeEndsAsUnpaused) {
    controller(WALK);
    const Maze before = *session.document.maze;
    command(CMD_RUN_START);
    ASSERT_TRUE(until([&] { return idle() && !modals.empty(); }));
    const std::string free_replies = replies();
    const Maze free_maze = *session.document.maze;
    const std::vector<std::string> free_modals = modals;
    ASSERT_EQ(reply_lines(), WALK_REQUESTS);
    EXPECT_EQ(status().substr(0, 11), "Ended: done");

    fs::remove(folder + "/replies");
    *session.document.maze = before;
    modals.clear();
    command(CMD_RUN_STEP);
    ASSERT_TRUE(held_at(1));
    EXPECT_EQ(status(), "Paused before request 1");
    for (int64_t request = 1; request <= 4; request++) {
        ASSERT_TRUE(held_at(request));
        settle();
        EXPECT_EQ(reply_lines(), request - 1) << "no reply while paused";
        EXPECT_EQ(status().rfind("Paused before request " + std::to_string(request), 0), 0u) << status();
        command(CMD_RUN_STEP);
    }
    ASSERT_TRUE(held_at(5));
    EXPECT_EQ(reply_lines(), 4);
    // The held request is in the transcript, not yet answered.
    const TranscriptLine held = session.run.transcript.line(session.run.transcript.size() - 1);
    EXPECT_EQ(held.kind, TranscriptKind::Pending);
    EXPECT_EQ(held.received, "m 0");
    QTableView* view = panels_qt_transcript_view(*app.panels);
    ASSERT_TRUE(until([&] { return view->model()->rowCount() == 5; }));
    EXPECT_EQ(view->model()->data(view->model()->index(4, 3)).toString().toStdString(),
              "held: not applied, not answered yet");
    EXPECT_NE(status().find("(1, 0) facing up"), std::string::npos) << status();
    EXPECT_NE(status().find("load 5"), std::string::npos) << status();

    command(CMD_RUN_START);  // Resume
    ASSERT_TRUE(until([&] { return idle() && !modals.empty(); }));
    EXPECT_EQ(replies(), free_replies);
    EXPECT_EQ(session.document.maze->cells, free_maze.cells);
    EXPECT_EQ(modals, free_modals);
    EXPECT_EQ(session.run.transcript.size(), static_cast<size_t>(WALK_REQUESTS));
    EXPECT_EQ(session.run.transcript.line(1).meaning, "moved to (1, 0); free ahead; 7 grains here");
}

// A screen reader follows the scuttel in the maze view's description: its
// field in the maze's own numbers (not the run's offsets from home) and its
// heading, gone again once the run has ended.
TEST_F(RunPanelsTest, TheMazeViewsDescriptionTellsWhereTheScuttelIs) {
    maze_set_home(*session.document.maze, 2, 3);
    controller("for r in c 'm 0' 't 0 1' 'd 0'; do printf '%s\\n' \"$r\"; read reply; done\n");
    QWidget* view = window_qt_client(*app.window);
    auto description = [&] {
        window_tick(app, run_clock_ms());
        return view->accessibleDescription().toStdString();
    };
    command(CMD_RUN_STEP);
    ASSERT_TRUE(held_at(1));
    EXPECT_EQ(description().find("scuttel"), std::string::npos) << description();
    command(CMD_RUN_STEP);
    ASSERT_TRUE(held_at(2));
    const std::string start = description();
    EXPECT_NE(start.find("The scuttel is on field 2, 3, facing right."), std::string::npos) << start;
    command(CMD_RUN_STEP);
    ASSERT_TRUE(held_at(3));
    const std::string moved = description();
    EXPECT_NE(moved.find("The scuttel is on field 3, 3, facing right."), std::string::npos) << moved;
    EXPECT_EQ(moved.substr(0, 24), "Maze of 20 by 15 fields,");
    command(CMD_RUN_STOP);
    ASSERT_TRUE(until([&] { return idle(); }));
    EXPECT_EQ(description().find("scuttel"), std::string::npos) << description();
}

// After the run the status line shows where it ended: the counters of the
// Result dialog, not those of the last tick before the end.
TEST_F(RunPanelsTest, TheStatusLineEndsWithTheRunsLastState) {
    controller(WALK);
    const bool hinted = status().find("Getting Started") != std::string::npos;
    command(CMD_RUN_START);
    ASSERT_TRUE(until([&] { return idle() && !modals.empty(); }));
    ASSERT_EQ(modals.back().rfind("result: ", 0), 0u) << modals.back();
    std::istringstream result(modals.back().substr(8));
    int corn = 0, moves = 0, crashes = 0, score = 0;
    result >> corn >> moves >> crashes >> score;
    const std::string text = status();
    const std::string counters = "moves " + std::to_string(moves) + " \u00b7 crashes " + std::to_string(crashes) +
                                 " \u00b7 delivered " + std::to_string(corn) + " \u00b7 score " + std::to_string(score);
    EXPECT_EQ(text.rfind("Ended: done \u00b7 ", 0), 0u) << text;
    EXPECT_NE(text.find(counters), std::string::npos) << text << "\nwanted: " << counters;
    // A first launch's hint gives way to the run's state once there is one.
    EXPECT_TRUE(hinted) << "the first launch hints at Getting Started";
    EXPECT_EQ(text.find("Getting Started"), std::string::npos) << text;
}

TEST_F(RunPanelsTest, StopAndQuitEndAPausedRunAtOnce) {
    controller(WALK);
    command(CMD_RUN_STEP);
    ASSERT_TRUE(held_at(1));
    command(CMD_RUN_STEP);
    ASSERT_TRUE(held_at(2));
    command(CMD_RUN_STOP);
    EXPECT_TRUE(idle());
    settle();
    EXPECT_EQ(modals, std::vector<std::string>{"result: 0 0 0 0"});
    EXPECT_EQ(reply_lines(), 1);
    EXPECT_EQ(status().substr(0, 14), "Ended: stopped");
    // The request held when Stop came is not being served any more.
    QAbstractItemModel* rows = panels_qt_transcript_view(*app.panels)->model();
    ASSERT_TRUE(until([&] { return rows->rowCount() == 2; }));
    EXPECT_EQ(rows->data(rows->index(1, 3)).toString().toStdString(), "not answered: the run was stopped first");

    fs::remove(folder + "/replies");
    command(CMD_RUN_STEP);
    ASSERT_TRUE(held_at(1));
    command(CMD_QUIT);
    EXPECT_FALSE(run_session_active(session.run));
    EXPECT_EQ(reply_lines(), 0);
    // Quit ended the message loop; the next case needs one.
    settle();
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

TEST_F(RunPanelsTest, PauseOnCrashStopsAfterTheStepIntoAWall) {
    // The border lies below home: the third request crashes.
    controller(
        "for r in c 't 0 -1' 'm 0' 't 0 1' 'd 0'; do printf '%s\\n' \"$r\"; read reply; "
        "echo \"$reply\" >> replies; done\n");
    QAction* check = nullptr;
    for (QAction* action : window_qt_main(*app.window)->findChildren<QAction*>())
        if (action->data().toInt() == CMD_PAUSE_ON_CRASH)
            check = action;
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->isCheckable());
    EXPECT_FALSE(check->isChecked());
    check->trigger();  // as the menu does: the check mark, then the command
    EXPECT_TRUE(check->isChecked());
    command(CMD_RUN_START);
    ASSERT_TRUE(held_at(4));
    EXPECT_EQ(reply_lines(), 3);
    EXPECT_NE(session.run.transcript.text(2).find("crash: wall ahead, position unchanged"), std::string::npos);
    command(CMD_RUN_START);
    ASSERT_TRUE(until([&] { return idle() && !modals.empty(); }));
    EXPECT_EQ(reply_lines(), 5);
}

// The clock is the test's own: the hint comes at 2 s and not a moment before.
TEST_F(RunPanelsTest, TheSilenceHintComesAfterTwoSecondsAndNotBefore) {
    controller("printf 'c\\n'; read r; printf 'm 0'; exec sleep 100\n");
    command(CMD_RUN_START);
    int64_t since = 0;
    ASSERT_TRUE(until([&] {
        const int64_t now = run_clock_ms();
        const Silence s = run_silence(*session.run.engine, now);
        since = now - s.waited_ms;
        return s.waiting && s.request == 2 && s.partial == "m 0" && run_shown(app);
    }));
    const std::string hint = "Waiting for request 2 for 2 s: received 'm 0' but no line end yet.";
    window_tick(app, since + SILENCE_HINT_MS - 1);
    settle();
    EXPECT_EQ(console_text(*app.console).find("Waiting for request"), std::string::npos);
    EXPECT_EQ(session.run.transcript.size(), 1u);
    EXPECT_EQ(status_line(app, since + 1500),
              "Waiting for request 2 since 1 s \u00b7 (0, 0) facing right \u00b7 load 0 \u00b7 "
              "corn here 0 \u00b7 moves 0 \u00b7 crashes 0 \u00b7 delivered 0 \u00b7 score 0");

    window_tick(app, since + SILENCE_HINT_MS);
    window_tick(app, since + SILENCE_HINT_MS + 500);  // once only
    ASSERT_EQ(session.run.transcript.size(), 2u);
    EXPECT_EQ(session.run.transcript.line(1).meaning.rfind(hint, 0), 0u) << session.run.transcript.line(1).meaning;
    settle();  // the console shows what came at its next flush
    EXPECT_NE(console_text(*app.console).find(hint), std::string::npos);
    EXPECT_EQ(
        status_line(app, since + 3000).rfind("Waiting for request 2 since 3 s: received 'm 0' but no line end yet", 0),
        0u);
    command(CMD_RUN_STOP);
}

// The panels sit beside the maze, never over it, and show every line.
TEST_F(RunPanelsTest, TheTranscriptPanelFollowsTheRunAndMarksTheFailure) {
    QMainWindow* main = window_qt_main(*app.window);
    QDockWidget* transcript = panels_qt_dock(*app.panels, PanelKind::Transcript);
    QDockWidget* console = panels_qt_dock(*app.panels, PanelKind::Console);
    ASSERT_NE(transcript, nullptr);
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(main->dockWidgetArea(transcript), Qt::BottomDockWidgetArea);
    EXPECT_EQ(main->dockWidgetArea(console), Qt::BottomDockWidgetArea);
    EXPECT_NE(panels_qt_tool_bar(*app.panels), nullptr);

    controller("printf 'c\\n'; read r; printf 'm 0\\n'; read r; printf 'move 0\\n'; read r\n");
    command(CMD_RUN_START);
    ASSERT_TRUE(until([&] { return idle() && modals.size() == 2; }));
    EXPECT_EQ(modals[0].rfind("box: Your program sent a request that is not one of c, m, t, l, d.", 0), 0u);
    // Shown at the next tick.
    QTableView* view = panels_qt_transcript_view(*app.panels);
    ASSERT_TRUE(until([&] { return view->model()->rowCount() == 4; }));
    const QModelIndex failed = view->model()->index(2, 1);
    EXPECT_EQ(view->model()->data(failed).toString().toStdString(), "move 0");
    EXPECT_TRUE(view->model()->data(failed, Qt::BackgroundRole).isValid());
    EXPECT_EQ(view->model()->data(view->model()->index(1, 3)).toString().toStdString(),
              "moved to (1, 0); free ahead; 7 grains here");

    // View hides and shows each panel, also after the run.
    command(CMD_VIEW_TRANSCRIPT);
    EXPECT_FALSE(panels_shown(*app.panels, PanelKind::Transcript));
    command(CMD_VIEW_TRANSCRIPT);
    EXPECT_TRUE(panels_shown(*app.panels, PanelKind::Transcript));
    command(CMD_VIEW_CONSOLE);
    EXPECT_EQ(panels_shown(*app.panels, PanelKind::Console), false);
}

// The trail is drawn as the scuttel walks, crashes marked; Show Trail hides
// it; the scuttel stays where the run left it.
TEST_F(RunPanelsTest, TheTrailShowsThePathWalkedAndItsCrash) {
    settings_set_speed(session.settings, 50.0f);
    controller("for r in c 'm 0' 'm 0' 't 0 -1' 'm 0' 'd 0'; do printf '%s\\n' \"$r\"; read reply; done\n");
    command(CMD_RUN_START);
    ASSERT_TRUE(until([&] { return idle() && !modals.empty(); }));
    settle();
    auto count = [&](Pixel color) {
        const std::vector<Pixel>& pixels = app.window->surface->pixels;
        return std::count(pixels.begin(), pixels.end(), color);
    };
    // Two steps from home, a crash into the border below (2, 0), and the
    // scuttel where it ended, facing down.
    auto expected = surface_create(16 * session.document.maze->xext + 1, 16 * session.document.maze->yext + 1);
    draw_maze(*expected, *session.document.maze);
    Trail walked;
    walked.path = {{0, 0}, {1, 0}, {2, 0}};
    walked.crashes = {{2, 0, 3}};
    trail_draw(*expected, *session.document.maze, walked);
    auto drawn = sprite_create(expected.get(), 13, 13, app.frames.get(), app.mask.get());
    sprite_set_frame(*drawn, 3, 0);
    sprite_show(*drawn, 34, app.geometry.origin_y - 14);
    sprite_destroy(std::move(drawn), 0);
    EXPECT_EQ(app.window->surface->pixels, expected->pixels);
    EXPECT_EQ(count(TRAIL_CRASH_COLOR), 9);
    QAction* trail = nullptr;
    for (QAction* action : window_qt_main(*app.window)->findChildren<QAction*>())
        if (action->data().toInt() == CMD_SHOW_TRAIL)
            trail = action;
    ASSERT_NE(trail, nullptr);
    EXPECT_TRUE(trail->isChecked());
    trail->trigger();
    settle();
    EXPECT_EQ(count(TRAIL_LINE_COLOR), 0);
    EXPECT_EQ(count(TRAIL_CRASH_COLOR), 0);
    trail->trigger();
    settle();
    EXPECT_EQ(count(TRAIL_CRASH_COLOR), 9);
}

// A run is one step of Undo: the corn it moved comes back word for word.
// Restart puts back the maze as it was before the run and starts anew.
TEST_F(RunPanelsTest, UndoAndRestartPutBackTheMazeAsItWasBeforeTheRun) {
    controller(
        "for r in c 'm 0' 'l 0 5'; do printf '%s\\n' \"$r\"; read reply; echo \"$reply\" >> replies; done\n"
        "while [ ! -e go ]; do sleep 0.01; done; rm go\n"
        "printf 'd 0\\n'; read reply\n");
    const Maze before = *session.document.maze;
    std::ofstream(folder + "/go");
    command(CMD_RUN_START);
    ASSERT_TRUE(until([&] { return idle() && !modals.empty(); }));
    const Maze after = *session.document.maze;
    ASSERT_EQ(maze_cell(after, 1, 0) & CELL_CORN, 2);
    command(CMD_UNDO);
    EXPECT_TRUE(maze_same(*session.document.maze, before));
    command(CMD_REDO);
    EXPECT_TRUE(maze_same(*session.document.maze, after));
    command(CMD_UNDO);
    ASSERT_TRUE(maze_same(*session.document.maze, before));

    modals.clear();
    fs::remove(folder + "/replies");
    command(CMD_RUN_START);
    ASSERT_TRUE(until([&] { return reply_lines() == 3 && run_shown(app); }));
    EXPECT_EQ(maze_cell(*session.document.maze, 1, 0) & CELL_CORN, 2);
    fs::remove(folder + "/replies");
    command(CMD_RUN_RESTART);
    EXPECT_TRUE(run_session_active(session.run));
    EXPECT_TRUE(maze_same(*session.document.maze, before));
    ASSERT_TRUE(until([&] { return reply_lines() == 3; }));
    std::ofstream(folder + "/go");
    ASSERT_TRUE(until([&] { return idle() && !modals.empty(); }));
    EXPECT_TRUE(maze_same(*session.document.maze, after));
    command(CMD_UNDO);
    EXPECT_TRUE(maze_same(*session.document.maze, before));
}

TEST_F(RunPanelsTest, TheSpeedSliderSetsTheSpeedLogarithmically) {
    QSlider* slider = panels_qt_speed_slider(*app.panels);
    ASSERT_NE(slider, nullptr);
    slider->setValue(0);
    EXPECT_FLOAT_EQ(settings_speed(session.settings), 0.1f);
    slider->setValue(SPEED_STEPS);
    EXPECT_FLOAT_EQ(settings_speed(session.settings), 100.0f);
    slider->setValue(SPEED_STEPS / 3);
    EXPECT_NEAR(settings_speed(session.settings), 1.0f, 1e-5);
    // The speed dialog's value reaches the slider.
    settings_set_speed(session.settings, 10.0f);
    run_panels_show_speed(app);
    EXPECT_EQ(slider->value(), 2 * SPEED_STEPS / 3);
    EXPECT_FLOAT_EQ(settings_speed(session.settings), 10.0f);
}

}  // namespace

namespace {

// Where the panels stood comes back at the next launch.
TEST(RunPanelsLayout, ThePanelsComeBackAsTheyStood) {
    MemorySettingsStore store;
    WindowSystem system = {window_qt_create, no_box, console_qt_create, &store, panels_qt_create};
    Session session;
    App app(session, system);
    ASSERT_TRUE(app_start(app));
    EXPECT_TRUE(panels_shown(*app.panels, PanelKind::Transcript));
    main_window_command(app, CMD_VIEW_TRANSCRIPT);
    EXPECT_FALSE(panels_shown(*app.panels, PanelKind::Transcript));
    app_finish(app);
    ASSERT_TRUE(app_start(app));
    EXPECT_FALSE(panels_shown(*app.panels, PanelKind::Transcript));
    main_window_command(app, CMD_VIEW_TRANSCRIPT);
    app_finish(app);
}

}  // namespace

namespace {

// The status line is one line high whatever it says: what does not fit is
// cut and shown whole in its tool tip. The tool bar names the controller,
// and a click on the name chooses another.
TEST_F(RunPanelsTest, TheStatusLineStaysOneLineAndTheToolBarNamesTheController) {
    QMainWindow* main = window_qt_main(*app.window);
    main->resize(400, 500);
    settle();
    QStatusBar* bar = main->statusBar();
    const int one_line = bar->height();
    const std::string long_text(400, 'x');
    panels_set_status(*app.panels, "Running \u00b7 " + long_text);
    settle();
    EXPECT_EQ(bar->height(), one_line);
    EXPECT_EQ(panels_status(*app.panels), "Running \u00b7 " + long_text);
    QWidget* line = nullptr;
    for (QWidget* child : bar->findChildren<QWidget*>())
        if (child->toolTip().toStdString() == "Running \u00b7 " + long_text)
            line = child;
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->height(), line->fontMetrics().height());
    EXPECT_LE(main->width(), 400);
    panels_set_status(*app.panels, "Idle");
    settle();
    EXPECT_EQ(line->toolTip().toStdString(), "");

    session.settings.controller = "python3 " + folder + "/mine.py";
    window_tick(app, run_clock_ms());
    QToolButton* name = nullptr;
    for (QToolButton* button : main->findChildren<QToolButton*>())
        if (button->text() == "python3 mine.py")
            name = button;
    ASSERT_NE(name, nullptr);
    EXPECT_NE(name->toolTip().toStdString().find("python3 " + folder + "/mine.py"), std::string::npos);
}

}  // namespace

namespace {

// A run that ends with something on standard error brings the console to
// the front of the transcript it shares a place with; one that wrote
// nothing there leaves the transcript in front. Long lines wrap.
TEST_F(RunPanelsTest, TheConsoleComesToTheFrontWhenTheRunWroteToStandardError) {
    QDockWidget* transcript = panels_qt_dock(*app.panels, PanelKind::Transcript);
    QDockWidget* console = panels_qt_dock(*app.panels, PanelKind::Console);
    ASSERT_NE(transcript, nullptr);
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(console_qt_view(*app.console)->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    auto run = [&](const std::string& body) {
        modals.clear();
        controller(body);
        command(CMD_RUN_START);
        ASSERT_TRUE(until([&] { return idle() && !modals.empty(); }));
        settle();
        settle();
    };
    // The panel in front of the two, as the tabs of their place show it.
    auto front = [&] {
        for (QTabBar* tabs : window_qt_main(*app.window)->findChildren<QTabBar*>())
            if (tabs->count() == 2)
                return tabs->tabText(tabs->currentIndex()).toStdString();
        return std::string();
    };
    run("printf 'c\\n'; read r; printf 'd 0\\n'; read r\n");
    transcript->raise();
    settle();
    ASSERT_EQ(front(), "Transcript");
    run("printf 'c\\n'; read r; printf 'd 0\\n'; read r\n");
    EXPECT_EQ(front(), "Transcript");
    run("printf 'c\\n'; read r; echo 'ZeroDivisionError: division by zero' >&2; exit 1\n");
    EXPECT_NE(front(), "Transcript");
    EXPECT_TRUE(console->isVisible());
}

}  // namespace

namespace {

// At the window's first width the transcript shows the meaning of a line
// (its start at least, and the whole in its tool tip), and its "#" column
// a request number of 7 digits whole.
TEST_F(RunPanelsTest, TheTranscriptShowsTheMeaningAtTheFirstWidth) {
    QTableView* view = panels_qt_transcript_view(*app.panels);
    ASSERT_NE(view, nullptr);
    settle();
    const QFontMetrics metrics(view->font());
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    EXPECT_GE(view->columnWidth(0) - 2 * margin, metrics.horizontalAdvance(QStringLiteral("1234567")));
    const int meaning = view->viewport()->width() - view->columnViewportPosition(3);
    EXPECT_GE(meaning, metrics.horizontalAdvance(QStringLiteral("moved to (3, 2); wall a")))
        << "the view is " << view->viewport()->width() << " wide";
}

}  // namespace

namespace {

// Tab goes round the window and reaches the maze, also from the
// transcript; reached so, the keyboard's cursor stands on the home field.
TEST_F(RunPanelsTest, TabReachesTheMazeAndTheCursorStartsOnHome) {
    controller(WALK);  // the transcript has rows to move between
    command(CMD_RUN_START);
    ASSERT_TRUE(until([&] { return idle() && !modals.empty(); }));
    QTableView* rows = panels_qt_transcript_view(*app.panels);
    ASSERT_TRUE(until([&] { return rows->model()->rowCount() > 3; }));
    rows->setCurrentIndex(rows->model()->index(1, 1));
    keyboard_reset(app);
    QMainWindow* main = window_qt_main(*app.window);
    main->show();
    main->activateWindow();
    settle();
    QTableView* transcript = panels_qt_transcript_view(*app.panels);
    transcript->setFocus(Qt::OtherFocusReason);
    settle();
    QWidget* maze = window_qt_view(*app.window);
    int presses = 0;
    while (QApplication::focusWidget() != maze && presses < 30) {
        QWidget* focused = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : main;
        QTest::keyClick(focused, Qt::Key_Tab);
        ++presses;
    }
    EXPECT_EQ(QApplication::focusWidget(), maze) << presses << " presses";
    EXPECT_LT(presses, 15);
    EXPECT_TRUE(app.field_cursor.placed);
    EXPECT_EQ(app.field_cursor.x, session.document.maze->home_x);
    EXPECT_EQ(app.field_cursor.y, session.document.maze->home_y);
}

}  // namespace
