// Recordings in the headless window: every run is recorded, Save Recording
// writes a file that scuttel replay --check accepts, and the player shows
// after request N what a live run showed after request N, by its slider,
// Step and Step Back.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/edit.h"
#include "app/main_window.h"
#include "app/player_window.h"
#include "app/resources.h"
#include "app/run_menu.h"
#include "app/run_view.h"
#include "app/status.h"
#include "app/tick.h"
#include "app/view.h"
#include "link/recording.h"
#include "link/run.h"
#include "maze/maze.h"
#include "session/settings.h"
#include "tests/app/app_fixture.h"
#include "tests/support/files.h"
#include "ui/headless/panels_headless.h"
#include "ui/headless/window_headless.h"
#include "ui/qt/console_qt.h"
#include "ui/qt/panels_qt.h"
#include "ui/qt/window_qt.h"

#include <QCoreApplication>
#include <QSlider>
#include <QToolBar>

namespace {

namespace fs = std::filesystem;

void no_box(const std::string&, const std::string&, MessageIcon) {}

PanelsPtr headless_panels(Window&, const PanelsSpec& spec) { return panels_headless_create(spec); }

const WindowSystem HEADLESS = {window_headless_create, no_box, nullptr, nullptr, headless_panels};

class PlayerWindow : public ::testing::Test {
protected:
    Session session;
    App app{session, HEADLESS};

    void SetUp() override {
        ASSERT_TRUE(app_start(app));
        ASSERT_TRUE(app.panels);
        put_walk_corn(*session.document.maze);
        window_headless_pump(*app.window);
    }
    void TearDown() override {
        run_menu_quit(app);
        app_finish(app);
    }
    // Makes the controller of the settings walk the first count requests
    // of the walk.
    void controller(size_t count) {
        session.settings.controller =
            write_script(dir / "controller", "cd '" + dir.string() + "'\n" + walk_script(count));
    }
    void command(int32_t id) { main_window_command(app, id); }
    void wait_idle() {
        window_headless_run_until(
            *app.window, [&] { return !run_session_active(session.run); }, 60000);
        window_tick(app, run_clock_ms());
    }
    bool wait_ready() {
        return window_headless_run_until(
            *app.window, [&] { return fs::exists(dir / "ready") && run_shown(app); }, 60000);
    }
    // The whole walk run in the window and its recording saved as name.
    std::string record_walk(const std::string& name) {
        settings_set_speed(session.settings, 100.0f);
        controller(WALK.size());
        command(CMD_START_SCUTTEL);
        wait_idle();
        EXPECT_FALSE(run_session_active(session.run));
        return save(name);
    }
    std::string save(const std::string& name) {
        const std::string path = (dir / name).string();
        window_headless_answer_file(*app.window, {true, path, -1});
        command(CMD_SAVE_RECORDING);
        return path;
    }
    int replay_check(const std::string& path) {
        const std::string line = "'" SCUTTEL_BIN "/scuttel' replay '" + path + "' --check >/dev/null 2>&1";
        const int status = std::system(line.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::vector<Pixel> picture() {
        window_invalidate(*app.window);
        window_headless_pump(*app.window);
        return app.window->surface->pixels;
    }
    HeadlessPanels& panels() { return panels_headless(*app.panels); }
    size_t transcript_shown() { return panels().spec.transcript.count(panels().spec.transcript.context); }

    ScratchFolder scratch{"player"};
    const fs::path dir = scratch.path();
};

TEST_F(PlayerWindow, EveryWindowRunIsRecordedAndItsSavedRecordingReplays) {
    // Nothing recorded yet: a word, no dialog.
    command(CMD_SAVE_RECORDING);
    EXPECT_FALSE(recorder_kept(session.run.recorder));

    const std::string done = record_walk("done.scuttelrec");
    ASSERT_TRUE(fs::exists(done));
    EXPECT_EQ(replay_check(done), 0);
    Recording recording;
    std::string error;
    ASSERT_TRUE(recording_read(done, recording, error)) << error;
    EXPECT_EQ(recording.steps.size(), WALK.size());
    ASSERT_TRUE(recording.has_end);
    EXPECT_EQ(recording.end.end, "done");
    EXPECT_EQ(recording.header.controller, session.settings.controller);

    // A run stopped while its controller waits; saved over the first file.
    put_walk_corn(*session.document.maze);
    controller(5);
    settings_set_speed(session.settings, 100.0f);
    command(CMD_START_SCUTTEL);
    ASSERT_TRUE(wait_ready());
    command(CMD_RUN_STOP);
    wait_idle();
    save("done.scuttelrec");
    EXPECT_EQ(replay_check(done), 0);
    ASSERT_TRUE(recording_read(done, recording, error)) << error;
    EXPECT_EQ(recording.steps.size(), 5u);
    EXPECT_EQ(recording.end.end, "stopped");

    // A saved recording whose reply was changed is refused: the check
    // really compares.
    std::ifstream in(done);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = text.find("\"reply\":\"m 0 ");
    ASSERT_NE(at, std::string::npos);
    text[at + 13] = text[at + 13] == '1' ? '2' : '1';
    write_file(dir / "changed.scuttelrec", text);
    EXPECT_EQ(replay_check((dir / "changed.scuttelrec").string()), 1);
}

TEST_F(PlayerWindow, TheSliderStepAndStepBackShowWhatALiveRunShowedAfterRequestN) {
    // What a live run at speed 40 shows while its controller waits after
    // request n: as drawn during the run without the trail, and as the
    // window repaints it with the trail (during a run the trail's pieces
    // on a field whose corn changes wait for the next repaint).
    std::map<size_t, std::vector<Pixel>> live, live_trail;
    for (bool trail : {false, true}) {
        view_set_show_trail(app, trail);
        for (size_t n : {size_t{1}, size_t{2}, size_t{4}, size_t{6}, size_t{8}, size_t{11}, size_t{13}}) {
            put_walk_corn(*session.document.maze);
            picture();
            settings_set_speed(session.settings, 40.0f);
            std::error_code ignored;
            fs::remove(dir / "ready", ignored);
            controller(n);
            command(CMD_START_SCUTTEL);
            ASSERT_TRUE(wait_ready());
            if (trail) {
                live_trail[n] = picture();
            } else {
                live[n] = app.window->surface->pixels;
            }
            run_menu_quit(app);
        }
    }
    put_walk_corn(*session.document.maze);
    const std::string path = record_walk("walk.scuttelrec");
    std::unique_ptr<Maze> before = maze_create(1, 1);
    *before = *session.document.maze;

    // The run changed the corn: the unsaved-changes question comes first.
    HeadlessWindow& w = window_headless(*app.window);
    w.question_answers.push_back(1);  // Discard
    window_headless_answer_file(*app.window, {true, path, -1});
    const size_t asked = w.questions.size();
    command(CMD_OPEN_RECORDING);
    EXPECT_EQ(w.questions.size(), asked + 1);
    ASSERT_TRUE((session.player != nullptr));
    EXPECT_TRUE((session.player && session.player->playing));
    EXPECT_EQ(player_length(*session.player), WALK.size());
    EXPECT_EQ(panels().position_count, static_cast<int64_t>(WALK.size()));

    Recording recording;
    std::string error;
    ASSERT_TRUE(recording_read(path, recording, error)) << error;
    std::vector<std::vector<Pixel>> shown(WALK.size() + 1);
    // Backwards, so that every state is rebuilt rather than walked into.
    for (size_t n = WALK.size() + 1; n-- > 0;) {
        SCOPED_TRACE("after request " + std::to_string(n));
        panels_headless_move_position(*app.panels, static_cast<int64_t>(n));
        EXPECT_EQ(player_position(*session.player), n);
        EXPECT_FALSE((session.player && session.player->playing));
        // The maze is the model's after n requests, replayed by hand.
        Replay replay;
        ASSERT_TRUE(replay_begin(replay, recording.header.maze));
        std::string reply;
        for (size_t i = 0; i < n; ++i)
            replay_step(replay, recording.steps[i].request, reply);
        EXPECT_EQ(session_shown_maze(session)->cells, replay.maze->cells);
        if (replay.slot.scuttel) {
            const Scuttel& s = *replay.slot.scuttel;
            EXPECT_NE(player_status(*session.player)
                          .find("(" + std::to_string(s.offset_x) + ", " + std::to_string(s.offset_y) + ")"),
                      std::string::npos)
                << player_status(*session.player);
            EXPECT_NE(player_status(*session.player).find("score " + std::to_string(s.score)), std::string::npos);
        }
        replay_end(replay);
        // The transcript shows the requests up to n.
        EXPECT_EQ(transcript_shown(), n);
        shown[n] = picture();
        if (live.count(n) != 0) {
            EXPECT_EQ(shown[n], live_trail[n]) << "unlike the live run's picture with the trail";
            view_set_show_trail(app, false);
            EXPECT_EQ(picture(), live[n]) << "unlike the live run's picture";
            view_set_show_trail(app, true);
        }
    }
    // The end of the run is the maze the window's run left.
    EXPECT_EQ(session_shown_maze(session)->cells.size(), before->cells.size());

    // Step Back from n shows n - 1, Step shows n + 1; neither goes beyond.
    const size_t at[] = {9, 1, 14};
    for (size_t n : at) {
        SCOPED_TRACE("from request " + std::to_string(n));
        panels_headless_move_position(*app.panels, static_cast<int64_t>(n));
        command(CMD_RUN_STEP_BACK);
        EXPECT_EQ(player_position(*session.player), n - 1);
        EXPECT_EQ(panels().position, static_cast<int64_t>(n - 1));
        EXPECT_EQ(picture(), shown[n - 1]);
        command(CMD_RUN_STEP);
        EXPECT_EQ(player_position(*session.player), n);
        EXPECT_EQ(picture(), shown[n]);
    }
    command(CMD_RUN_STEP);
    EXPECT_EQ(player_position(*session.player), WALK.size());
    panels_headless_move_position(*app.panels, 0);
    command(CMD_RUN_STEP_BACK);
    EXPECT_EQ(player_position(*session.player), 0u);
}

TEST_F(PlayerWindow, PlayingGoesAtTheSpeedAndAnEditOrARealRunLeavesThePlayer) {
    put_walk_corn(*session.document.maze);
    const std::string path = record_walk("walk.scuttelrec");
    ASSERT_TRUE(player_open_path(app, path));
    settings_set_speed(session.settings, 10.0f);
    command(CMD_RUN_RESTART);
    EXPECT_EQ(player_position(*session.player), 0u);
    const int64_t t = 1000000;
    window_tick(app, t);
    window_tick(app, t + 500);  // 5 requests at 10 a second
    EXPECT_EQ(player_position(*session.player), 5u);
    EXPECT_NE(status_line(app, t + 500).find("request 5 of 14"), std::string::npos) << status_line(app, t + 500);
    command(CMD_RUN_PAUSE);
    window_tick(app, t + 5000);
    EXPECT_EQ(player_position(*session.player), 5u);
    command(CMD_RUN_START);  // resumes
    window_tick(app, t + 5000);
    window_tick(app, t + 5300);
    EXPECT_EQ(player_position(*session.player), 8u);
    window_tick(app, t + 60000);  // plays to the end and stops there
    EXPECT_EQ(player_position(*session.player), WALK.size());
    EXPECT_FALSE((session.player && session.player->playing));

    // The player is read-only: an edit asks to leave it first, and Stay
    // changes nothing.
    panels_headless_move_position(*app.panels, 3);
    const std::vector<Cell> at3 = session_shown_maze(session)->cells;
    const size_t questions = window_headless(*app.window).questions.size();
    window_headless_answer_question(*app.window, 1);
    edit_press(app, MouseButton::Left, 0, 200, 40);
    ASSERT_EQ(window_headless(*app.window).questions.size(), questions + 1);
    EXPECT_EQ(window_headless(*app.window).questions.back().buttons,
              (std::vector<std::string>{"&Leave Recording", "&Stay"}));
    EXPECT_TRUE((session.player != nullptr));
    EXPECT_EQ(session_shown_maze(session)->cells, at3);
    EXPECT_EQ(player_position(*session.player), 3u);
    // Leave Recording leaves it, on the maze as it showed it, and edits.
    window_headless_answer_question(*app.window, 0);
    edit_press(app, MouseButton::Left, 0, 200, 40);
    EXPECT_FALSE((session.player != nullptr));
    EXPECT_EQ(panels().position_count, -1);
    EXPECT_EQ(session.document.maze->cells.size(), at3.size());

    // A real run leaves it too, and the Run menu is the run's again.
    ASSERT_TRUE(player_open_path(app, path));
    settings_set_speed(session.settings, 100.0f);
    controller(WALK.size());
    command(CMD_START_SCUTTEL);
    EXPECT_FALSE((session.player != nullptr));
    wait_idle();
    EXPECT_EQ(run_outcome(*session.run.engine), RunOutcome::Done);

    // A file that is not a recording is reported and changes nothing.
    write_file(dir / "bad.scuttelrec", "{\"format\":1}\nnot json\n");
    const std::vector<Cell> cells = session.document.maze->cells;
    EXPECT_FALSE(player_open_path(app, (dir / "bad.scuttelrec").string()));
    EXPECT_FALSE((session.player != nullptr));
    EXPECT_EQ(session.document.maze->cells, cells);
}

// The real Qt window (offscreen): the Request slider shows while a
// recording plays, moving it shows that request, and it goes with the
// player.
TEST(PlayerQt, TheRequestSliderFollowsThePlayer) {
    const WindowSystem qt = {window_qt_create, no_box, console_qt_create, nullptr, panels_qt_create};
    Session session;
    App app(session, qt);
    ASSERT_TRUE(app_start(app));
    ASSERT_TRUE(app.panels);
    ScratchFolder scratch("player-qt");
    const std::string path = scratch.file("walk.scuttelrec").string();
    {
        std::string maze;
        recording_escape(recording_maze_text(*session.document.maze), maze);
        std::ofstream out(path);
        out << "{\"format\":\"scuttel-recording\",\"version\":1,\"maze\":\"" << maze
            << "\",\"controller\":\"x\",\"arguments\":[],\"seed\":null,\"started\":\"2026-12-22T08:00:00Z\"}\n";
        const char* const requests[] = {"c", "m 0", "t 0 1", "m 0", "m 0"};
        for (int i = 0; i < 5; ++i)
            out << "{\"n\":" << i + 1 << ",\"ms\":0,\"request\":\"" << requests[i] << "\",\"reply\":null}\n";
    }
    QSlider* slider = panels_qt_position_slider(*app.panels);
    ASSERT_NE(slider, nullptr);
    EXPECT_TRUE(slider->parentWidget()->isHidden() || !slider->isVisibleTo(slider->window()));
    ASSERT_TRUE(player_open_path(app, path));
    QCoreApplication::processEvents();
    EXPECT_TRUE(slider->isVisibleTo(slider->window()));
    EXPECT_EQ(slider->maximum(), 5);
    slider->setValue(3);  // as a drag does
    EXPECT_EQ(player_position(*session.player), 3u);
    EXPECT_FALSE((session.player && session.player->playing));
    main_window_command(app, CMD_RUN_STEP_BACK);
    EXPECT_EQ(slider->value(), 2);
    main_window_command(app, CMD_RUN_STOP);  // leaves the player
    EXPECT_FALSE((session.player != nullptr));
    EXPECT_FALSE(slider->isVisibleTo(slider->window()));
    app_finish(app);
    QCoreApplication::processEvents();
}

}  // namespace
