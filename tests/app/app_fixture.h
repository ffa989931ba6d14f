#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/main_window.h"
#include "display/surface.h"
#include "maze/maze.h"

class QAbstractScrollArea;

// What the app tests share: the application started afresh for each test,
// the walk the recording tests run, and waiting on and reading the real Qt
// window.

// The application on a headless window system: a session of its own and
// its window, started before each test and finished after it.
class HeadlessAppTest : public ::testing::Test {
protected:
    explicit HeadlessAppTest(const WindowSystem& system) : system_(system) {}
    void SetUp() override;
    void TearDown() override;

private:
    WindowSystem system_;

protected:
    Session session;
    App app{session, system_};
};

// Moves, turns both ways, corn taken and put down, and a crash: one request
// a line.
extern const std::vector<std::string> WALK;

// The body of a controller script that sends the first count requests of
// requests, reading each reply; then it touches "ready" and waits, or, when
// it has sent them all, ends. walk_script is that of WALK.
std::string requests_script(const std::vector<std::string>& requests, size_t count);
std::string walk_script(size_t count);

// Puts on maze the corn that WALK takes and puts down.
void put_walk_corn(Maze& maze);

// The picture a repaint of maze gives, one surface pixel per picture pixel.
std::unique_ptr<Surface> maze_picture(const Maze& maze);

// Lets queued events (paints, presents, timers due) run.
void settle();

// Processes events until done() or limit_ms have passed; false at the limit.
bool process_events_until(const std::function<bool()>& done, int64_t limit_ms);

// Whether the window has shown all that its session's run has told so far.
bool run_shown(App& app);

// Reads and closes the modal window open now as a user would: OK on a
// message box ("box: <text>" into modals), Enter on a dialog ("result:" and
// its fields' texts). Does nothing when none is open.
void answer_modal(std::vector<std::string>& modals);

// A timer that answers every modal window as answer_modal does, every 5 ms
// while it lives.
std::unique_ptr<QTimer> watch_modals(std::vector<std::string>& modals);

// The number of pixels of image (the client area of the window) that show
// otherwise than picture at zoom (each picture pixel a zoom x zoom block),
// centred while it is smaller than view and scrolled as view is; around the
// picture the client area is white.
int64_t view_differences(const QImage& image, const Surface& picture, int zoom, const QAbstractScrollArea& view);

// Runs this test program again in a child process with name=value in its
// environment and only the tests that filter selects (a setting that must be
// made before the QApplication exists). Returns the child's exit status, or
// -1 when it did not exit.
int run_self_with(const std::string& name, const std::string& value, const std::string& filter);
