// The marks in the headless window: drawn as they come, pixel for pixel
// what scuttel render --recording draws at that step (with the trail, with
// View > Show Marks off and --no-marks), gone when the next run starts, and
// shown by the player at every step, forwards and backwards.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <QImage>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/main_window.h"
#include "app/player_window.h"
#include "app/resources.h"
#include "app/run_menu.h"
#include "app/run_view.h"
#include "app/tick.h"
#include "app/view.h"
#include "link/run.h"
#include "maze/maze.h"
#include "maze/maze_file.h"
#include "session/settings.h"
#include "tests/app/app_fixture.h"
#include "tests/support/files.h"
#include "ui/headless/panels_headless.h"
#include "ui/headless/window_headless.h"

namespace {

namespace fs = std::filesystem;

void no_box(const std::string&, const std::string&, MessageIcon) {}

PanelsPtr headless_panels(Window&, const PanelsSpec& spec) { return panels_headless_create(spec); }

const WindowSystem HEADLESS = {window_headless_create, no_box, nullptr, nullptr, headless_panels};

// A walk that marks as it goes, on the fields of put_walk_corn: a colour
// at home, a text and a believed wall on the field whose corn it takes, a
// colour and a long text under the scuttel, a mark outside the maze, a
// clear, and marks again after it.
const std::vector<std::string> MARKED = {
    "c",        "p 0 0 9",        "w 1 0 12",  "m 0",       "l 0 12", "b 1 0 1 2", "t 0 1",   "m 0",
    "p 1 1 14", "w 1 1 far away", "p 40 40 3", "b 1 1 3 1", "e",      "m 0",       "w 1 2 7", "d 0",
};

class MarksWindow : public HeadlessAppTest {
protected:
    MarksWindow() : HeadlessAppTest(HEADLESS) {}
    void SetUp() override {
        HeadlessAppTest::SetUp();
        put_walk_corn(*session.document.maze);
    }
    void TearDown() override {
        run_menu_quit(app);
        HeadlessAppTest::TearDown();
    }
    std::string controller(const std::string& name, size_t count) {
        return write_script(dir / name, "cd '" + dir.string() + "'\n" + requests_script(MARKED, count));
    }
    int scuttel(const std::string& args) {
        const std::string command =
            "cd '" + dir.string() + "' && '" SCUTTEL_BIN "/scuttel' " + args + " </dev/null >/dev/null 2>>errors";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Starts a run of the first count requests at speed and waits until
    // they have been answered; the run waits then.
    void run_to(size_t count, float speed) {
        settings_set_speed(session.settings, speed);
        std::error_code ignored;
        fs::remove(dir / "ready", ignored);
        session.settings.controller = controller("part", count);
        main_window_command(app, CMD_START_SCUTTEL);
        ASSERT_TRUE(run_session_active(session.run));
        ASSERT_TRUE(window_headless_run_until(
            *app.window, [&] { return fs::exists(dir / "ready") && run_shown(app); }, 60000));
    }
    // The window's pixels as the run has drawn them.
    std::vector<Pixel> shown() { return app.window->surface->pixels; }
    std::vector<Pixel> repainted() {
        window_invalidate(*app.window);
        window_headless_pump(*app.window);
        return app.window->surface->pixels;
    }
    // The whole marked walk recorded on the window's maze.
    void record() {
        std::FILE* file = std::fopen((dir / "marked.maz").c_str(), "w");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(maze_write(*session.document.maze, file), 0);
        std::fclose(file);
        controller("whole", MARKED.size());
        ASSERT_EQ(scuttel("run --maze marked.maz --record marked.scuttelrec ./whole"), 0);
    }
    // scuttel render's picture of step n, with its options.
    std::vector<Pixel> rendered(size_t n, const std::string& options) {
        const std::string picture = "step" + std::to_string(n) + ".png";
        EXPECT_EQ(scuttel("render --recording marked.scuttelrec --step " + std::to_string(n) + " " + options + " -o " +
                          picture),
                  0);
        QImage image(QString::fromStdString((dir / picture).string()));
        EXPECT_FALSE(image.isNull());
        image = image.convertToFormat(QImage::Format_RGB32);
        std::vector<Pixel> pixels;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                pixels.push_back(image.pixel(x, y) & 0xFFFFFF);
        return pixels;
    }
    // The pixels of field (x, y) of pixels, a picture of the window's maze.
    std::vector<Pixel> field(const std::vector<Pixel>& pixels, int32_t x, int32_t y) {
        const int32_t width = app.window->surface->width;
        const int32_t top = 16 * (session.document.maze->yext - 1 - y);
        std::vector<Pixel> out;
        for (int32_t py = top; py <= top + 16; ++py)
            for (int32_t px = 16 * x; px <= 16 * x + 16; ++px)
                out.push_back(pixels[static_cast<size_t>(py) * width + px]);
        return out;
    }
    ScratchFolder scratch{"marks-window"};
    const fs::path dir = scratch.path();
};

// While a run waits after request n, the window shows what scuttel render
// --recording shows for step n: the marks of the first n requests, drawn as
// they came, under the trail and the scuttel, and none with View > Show
// Marks off and --no-marks.
TEST_F(MarksWindow, APictureOfStepNIsWhatTheWindowShowsWithItsMarks) {
    record();
    struct Case {
        size_t step;
        float speed;
        bool trail;
        bool marks;
    };
    const Case cases[] = {{2, 40, false, true}, {3, 40, false, true},   {5, 40, true, true},  {6, 10, false, true},
                          {9, 40, false, true}, {10, 40, true, true},   {12, 3, false, true}, {13, 40, true, true},
                          {15, 40, true, true}, {10, 40, false, false}, {15, 40, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("step " + std::to_string(c.step) + " at speed " + std::to_string(c.speed) +
                     (c.trail ? " with the trail" : "") + (c.marks ? "" : " without marks"));
        view_set_show_trail(app, c.trail);
        view_set_show_marks(app, c.marks);
        put_walk_corn(*session.document.maze);
        repainted();
        run_to(c.step, c.speed);
        const std::vector<Pixel> window = shown();
        run_menu_quit(app);
        const std::string options = std::string(c.trail ? "--trail" : "") + (c.marks ? "" : " --no-marks");
        const std::vector<Pixel> picture = rendered(c.step, options);
        ASSERT_EQ(picture.size(), window.size());
        size_t differ = 0;
        for (size_t i = 0; i < picture.size(); ++i)
            differ += picture[i] != window[i];
        EXPECT_EQ(differ, 0u);
    }
}

// The marks stay on the maze after their run, are drawn at full speed once
// the run is over, go with View > Show Marks and come back with it, and
// are gone as the next run starts.
TEST_F(MarksWindow, MarksStayAfterTheRunAndGoWhenTheNextStarts) {
    const std::unique_ptr<Surface> plain = maze_picture(*session.document.maze);
    view_set_show_trail(app, false);
    settings_set_speed(session.settings, 100.0f);
    // The walk up to its clear, then done.
    std::vector<std::string> upto(MARKED.begin(), MARKED.begin() + 12);
    upto.push_back("d 0");
    session.settings.controller = write_script(dir / "upto", requests_script(upto, upto.size()));
    main_window_command(app, CMD_START_SCUTTEL);
    window_headless_run_until(
        *app.window, [&] { return !run_session_active(session.run) && run_shown(app); }, 60000);
    window_tick(app, run_clock_ms());
    ASSERT_FALSE(run_session_active(session.run));
    std::vector<Pixel> after = repainted();
    EXPECT_NE(field(after, 0, 0), field(plain->pixels, 0, 0));  // light blue at home
    EXPECT_NE(field(after, 1, 0), field(plain->pixels, 1, 0));  // 12 and a believed wall
    const std::vector<Pixel> marked = after;

    view_set_show_marks(app, false);
    after = repainted();
    EXPECT_EQ(field(after, 0, 0), field(plain->pixels, 0, 0));
    view_set_show_marks(app, true);
    EXPECT_EQ(repainted(), marked);

    // The next run starts without them.
    run_to(1, 40);
    after = shown();
    EXPECT_EQ(field(after, 1, 0), field(maze_picture(*session.document.maze)->pixels, 1, 0));
    EXPECT_TRUE(marks_empty(session.run.marks));
}

// The player shows at every step the marks of the requests up to it, going
// forwards and backwards: what the live run showed, repainted.
TEST_F(MarksWindow, ThePlayerShowsTheMarksOfEveryStep) {
    record();
    window_headless_answer_file(*app.window, {true, (dir / "marked.scuttelrec").string(), -1});
    main_window_command(app, CMD_OPEN_RECORDING);
    ASSERT_TRUE(session.player != nullptr);
    view_set_show_trail(app, true);
    std::vector<std::vector<Pixel>> steps(MARKED.size() + 1);
    for (size_t n = MARKED.size() + 1; n-- > 0;) {  // backwards: every state rebuilt
        panels_headless_move_position(*app.panels, static_cast<int64_t>(n));
        steps[n] = repainted();
        EXPECT_EQ(steps[n], rendered(n, "--trail")) << "after request " << n;
    }
    for (size_t n : {size_t{3}, size_t{12}, size_t{13}, size_t{9}}) {  // forwards and back again
        panels_headless_move_position(*app.panels, static_cast<int64_t>(n));
        EXPECT_EQ(repainted(), steps[n]) << "after request " << n;
    }
    EXPECT_NE(steps[3], steps[2]);    // the text
    EXPECT_EQ(steps[11], steps[10]);  // the mark outside the maze
    EXPECT_NE(steps[13], steps[12]);  // the clear
}

}  // namespace
