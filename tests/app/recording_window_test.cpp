// The pictures of scuttel render --recording against the window itself: the
// headless window runs the same walk as the recording, stopped after N
// requests, and shows pixel for pixel what the picture of step N shows.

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
#include "app/resources.h"
#include "app/run_menu.h"
#include "app/run_view.h"
#include "app/status.h"
#include "app/tick.h"
#include "app/view.h"
#include "link/run.h"
#include "maze/maze.h"
#include "maze/maze_file.h"
#include "session/settings.h"
#include "tests/app/app_fixture.h"
#include "tests/support/files.h"
#include "ui/headless/window_headless.h"

namespace {

namespace fs = std::filesystem;

// Records the whole walk once through the command-line program, then takes each case in turn: a
// script walks the first requests live in the window, the surface is copied, the run is ended, and
// the same step is rendered from the recording and compared. Both sides meet in the scratch
// folder, which holds the scripts, the maze, the recording and the pictures.
void no_box(const std::string&, const std::string&, MessageIcon) {}

const WindowSystem HEADLESS = {window_headless_create, no_box};

class RecordingWindow : public HeadlessAppTest {
protected:
    RecordingWindow() : HeadlessAppTest(HEADLESS) {}
    void TearDown() override {
        // A failed ASSERT leaves the test with its run still going, so the run is ended before the
        // base class tears down.
        run_menu_quit(app);
        HeadlessAppTest::TearDown();
    }
    // A controller that walks the first count requests of the walk.
    std::string controller(const std::string& name, size_t count) {
        return write_script(dir / name, "cd '" + dir.string() + "'\n" + walk_script(count));
    }
    int scuttel(const std::string& args) {
        const std::string command =
            "cd '" + dir.string() + "' && '" SCUTTEL_BIN "/scuttel' " + args + " </dev/null >/dev/null 2>>errors";
        // The command runs through a shell, and because of its cd the relative names in args, and
        // the errors file, lie in the scratch folder.
        const int status = std::system(command.c_str());
        // Without a normal exit the result is -1, which no exit code equals, so the checks for 0
        // fail.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ScratchFolder scratch{"recording-window"};
    // Initialised from scratch, so it must stay declared after it.
    const fs::path dir = scratch.path();
};

TEST_F(RecordingWindow, APictureOfStepNIsWhatTheWindowShowedAfterRequestN) {
    // The whole walk, recorded on the window's maze with its corn.
    put_walk_corn(*session.document.maze);
    std::FILE* file = std::fopen((dir / "walk.maz").c_str(), "w");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(maze_write(*session.document.maze, file), 0);
    // Closing writes out what is still buffered; the program started below reads this file.
    std::fclose(file);
    controller("whole", WALK.size());
    ASSERT_EQ(scuttel("run --maze walk.maz --record walk.scuttelrec ./whole"), 0);

    struct Case {
        size_t step;
        float speed;
        bool trail;  // View > Show Trail, and --trail
    };
    // Below 50 fields per second every speed shows the same after a request.
    const Case cases[] = {{1, 40, false}, {2, 40, false},  {4, 40, false}, {6, 10, false},
                          {8, 40, false}, {10, 40, false}, {11, 3, false}, {13, 40, false},
                          {2, 40, true},  {9, 40, true},   {13, 10, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("step " + std::to_string(c.step) + " at speed " + std::to_string(c.speed) +
                     (c.trail ? " with the trail" : ""));
        view_set_show_trail(app, c.trail);
        // A run moves corn in the window's own maze, so each case starts again from the corn that
        // was recorded.
        put_walk_corn(*session.document.maze);
        window_invalidate(*app.window);
        window_headless_pump(*app.window);
        settings_set_speed(session.settings, c.speed);
        std::error_code ignored;
        // The wait below looks for this file; one left by the case before would end it too early.
        fs::remove(dir / "ready", ignored);
        session.settings.controller = controller("part", c.step);
        main_window_command(app, CMD_START_SCUTTEL);
        ASSERT_TRUE(run_session_active(session.run));
        ASSERT_TRUE(window_headless_run_until(
            *app.window, [&] { return fs::exists(dir / "ready") && run_shown(app); }, 60000));
        // A copy, taken before the run is ended, so that later drawing cannot change it.
        const std::vector<Pixel> shown = app.window->surface->pixels;
        const int32_t width = app.window->surface->width;
        run_menu_quit(app);

        const std::string picture = "step" + std::to_string(c.step) + ".png";
        ASSERT_EQ(scuttel("render --recording walk.scuttelrec --step " + std::to_string(c.step) +
                          (c.trail ? " --trail" : "") + " -o " + picture),
                  0);
        QImage image(QString::fromStdString((dir / picture).string()));
        ASSERT_FALSE(image.isNull());
        image = image.convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(image.width(), width);
        // With the widths equal, equal pixel counts mean equal heights, which keeps the index
        // below in range.
        ASSERT_EQ(static_cast<size_t>(image.width()) * image.height(), shown.size());
        size_t differ = 0;
        // The mask drops the alpha byte, so 0xFF102030 compares as 0x102030. Counting gives one
        // failure with a total instead of one per pixel.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                differ += (image.pixel(x, y) & 0xFFFFFF) != shown[static_cast<size_t>(y) * width + x];
        EXPECT_EQ(differ, 0u);
    }
}

}  // namespace
