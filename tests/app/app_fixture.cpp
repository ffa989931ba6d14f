/*
 * Starts and ends the application around each test and gives the tests their tools: controller
 * scripts, reference pictures, event waits and answers to modal windows. The scripts send one
 * request and read its reply before the next, so a run stops at a known point. The waits process
 * Qt events on the calling thread, which lets the timer from watch_modals close a window that
 * blocks the test.
 */
#include "tests/app/app_fixture.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>

#include "display/draw.h"
#include "session/settings.h"
#include "ui/headless/window_headless.h"

void HeadlessAppTest::SetUp() {
    // A fatal failure in SetUp keeps the test body from running on an application that did not
    // start.
    ASSERT_TRUE(app_start(app));
    window_headless_pump(*app.window);
}

void HeadlessAppTest::TearDown() { app_finish(app); }

const std::vector<std::string> WALK = {
    "c", "m 0", "l 0 12", "t 0 1", "m 0", "l 0 -2", "t 0 1", "t 0 +1", "m 0", "t 0 -1", "m 0", "l 0 -12", "m 0", "d 0",
};

std::string requests_script(const std::vector<std::string>& requests, size_t count) {
    std::string script;
    // The request becomes printf's format inside single quotes, so it must hold neither a quote
    // nor a percent sign.
    for (size_t i = 0; i < count; ++i)
        script += "printf '" + requests[i] + "\\n'; read r\n";
    // exec turns the shell itself into sleep, so ending that process leaves no sleeping child
    // behind.
    if (count < requests.size())
        script += "touch ready\nexec sleep 100\n";
    return script;
}

std::string walk_script(size_t count) { return requests_script(WALK, count); }

void put_walk_corn(Maze& maze) {
    maze_set_cell(maze, 1, 0, CELL_CORN, 5);
    maze_set_cell(maze, 1, 1, CELL_CORN, 3);
    maze_set_cell(maze, 0, 0, CELL_CORN, 0);
}

std::unique_ptr<Surface> maze_picture(const Maze& maze) {
    auto surface = surface_create(16 * maze.xext + 1, 16 * maze.yext + 1);
    draw_maze(*surface, maze);
    return surface;
}

void settle() {
    // Handling one event may queue another, so a single round could leave work undone.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

bool process_events_until(const std::function<bool()>& done, int64_t limit_ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

bool run_shown(App& app) {
    const RunView& view = app.run_view;
    return run_session_taken(app.session.run) && view.next == view.posts.size() && !view.animating;
}

void answer_modal(std::vector<std::string>& modals) {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        modals.push_back("box: " + box->text().toStdString());
        box->accept();
    } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        std::string line = "result:";
        for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
            line += " " + edit->text().toStdString();
        modals.push_back(line);
        dialog->accept();
    }
}

std::unique_ptr<QTimer> watch_modals(std::vector<std::string>& modals) {
    auto watcher = std::make_unique<QTimer>();
    QObject::connect(watcher.get(), &QTimer::timeout, [&modals] { answer_modal(modals); });
    watcher->start(5);
    return watcher;
}

int64_t view_differences(const QImage& image, const Surface& picture, int zoom, const QAbstractScrollArea& view) {
    const int cw = picture.width * zoom;
    const int ch = picture.height * zoom;
    // A 400 pixel wide image of a 321 pixel picture has a left margin of 39; a larger picture has
    // margin 0 and is shifted by the scroll bar alone.
    const int mx = std::max(0, (image.width() - cw) / 2) - view.horizontalScrollBar()->value();
    const int my = std::max(0, (image.height() - ch) / 2) - view.verticalScrollBar()->value();
    int64_t count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int px = x - mx;
            const int py = y - my;
            Pixel want = PIXEL_WHITE;
            if (px >= 0 && py >= 0 && px < cw && py < ch)
                want = surface_pixel(picture, px / zoom, py / zoom);
            // The mask drops the alpha byte, and the comparison adds 0 or 1.
            count += (image.pixel(x, y) & 0xFFFFFF) != want;
        }
    }
    return count;
}

int run_self_with(const std::string& name, const std::string& value, const std::string& filter) {
    pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        setenv(name.c_str(), value.c_str(), 1);
        char exe[4096];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        // readlink writes no terminator. After a failure the path is empty, so execl fails and the
        // child exits with 127.
        exe[n < 0 ? 0 : n] = '\0';
        const std::string only = "--gtest_filter=" + filter;
        execl(exe, exe, only.c_str(), static_cast<char*>(nullptr));
        // _exit skips the exit handlers and stream buffers copied from the parent.
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        // A signal may interrupt the wait while the child still runs, so only other errors give
        // up.
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
