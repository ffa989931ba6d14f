// The headless window behaves as the Qt one wherever the tests rely on it:
// each case runs on both (Qt on the offscreen platform).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "ui/headless/window_headless.h"
#include "ui/qt/window_qt.h"
#include "ui/window.h"

namespace {

struct Kind {
    const char* name;
    WindowFactory create;
};

std::atomic<bool> cancel_calls{false};
bool calls_cancelled(void*) { return cancel_calls.load(); }

std::atomic<int> inits{0};
bool counting_proc(void*, Dialog& dialog, DialogMessage message, int32_t) {
    if (message == DialogMessage::Init) {
        ++inits;
        return true;
    }
    if (message == DialogMessage::Close) {
        dialog_end(dialog, 0);
        return true;
    }
    return false;
}

const DialogResource DIALOG = {
    900, "Parity", 80, 30, "", 8, {{DIALOG_OK, ControlKind::DefaultButton, 0, "&OK", 5, 10, 40, 13}},
};

class WindowParity : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        cancel_calls = false;
        inits = 0;
        WindowSpec spec{};
        spec.title = "parity";
        spec.client_width = 33;
        spec.client_height = 17;
        window = GetParam().create(spec);
        ASSERT_TRUE(window);
        window_set_call_cancel(*window, calls_cancelled, nullptr);
    }
    void TearDown() override {
        window.reset();
        QCoreApplication::processEvents();
    }

    // Closes whatever modal widget the main thread shows within the next
    // moments, and tells whether there was one.
    static void close_modals(bool& seen) {
        QTimer::singleShot(50, [&seen] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                seen = true;
                modal->close();
            }
        });
    }

    WindowPtr window;
};

TEST_P(WindowParity, ResizingWaitsForTheSurfaceLock) {
    std::mutex lock;
    window_set_surface_lock(*window, &lock);
    std::atomic<bool> locked{false}, released{false};
    std::thread drawer([&] {
        std::lock_guard<std::mutex> guard(lock);
        locked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        released = true;
    });
    while (!locked) {
        std::this_thread::yield();
    }
    window_set_client_size(*window, 49, 33);
    EXPECT_TRUE(released) << "resized while another thread drew";
    drawer.join();
    int32_t width = 0;
    int32_t height = 0;
    window_client_size(*window, width, height);
    EXPECT_EQ(width, 49);
    EXPECT_EQ(height, 33);
    // The surface holds the picture or the part of it in view.
    EXPECT_LE(window->surface->width, 49);
    EXPECT_LE(window->surface->height, 33);
    window_set_surface_lock(*window, nullptr);
}

TEST_P(WindowParity, ACancelledCallFromAnotherThreadShowsNothing) {
    cancel_calls = true;
    int32_t end = 0;
    std::thread reader([&] {
        window_message_box(*window, "never", "parity", MessageIcon::Error);
        end = window_run_dialog(*window, DIALOG, counting_proc, nullptr);
    });
    reader.join();
    EXPECT_EQ(end, -1);
    bool seen = false;
    close_modals(seen);
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(seen);
    EXPECT_EQ(inits, 0);
    if (std::string(GetParam().name) == "headless") {
        EXPECT_TRUE(window_headless(*window).message_boxes.empty());
        EXPECT_TRUE(window_headless(*window).dialogs.empty());
    }
}

TEST_P(WindowParity, OnTheMainThreadACancelStopsNothing) {
    // The main thread never waits for itself, so it shows its dialogs.
    cancel_calls = true;
    bool seen = false;
    close_modals(seen);
    window_run_dialog(*window, DIALOG, counting_proc, nullptr);
    EXPECT_EQ(inits, 1);
}

const Kind KINDS[] = {{"headless", window_headless_create}, {"qt", window_qt_create}};

INSTANTIATE_TEST_SUITE_P(BothWindows, WindowParity, ::testing::ValuesIn(KINDS),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

TEST(HeadlessWindow, RecordsEachPresentClippedToTheSurface) {
    WindowSpec spec{};
    spec.client_width = 33;
    spec.client_height = 17;
    WindowPtr window = window_headless_create(spec);
    HeadlessWindow& w = window_headless(*window);
    window_present_rect(*window, {2, 3, 13, 13});
    window_present_rect(*window, {0, 0, 0, 5});      // empty: nothing
    window_present_rect(*window, {30, -4, 10, 10});  // partly off
    window_present_rect(*window, {100, 100, 5, 5});  // wholly off
    window_present(*window);
    ASSERT_EQ(w.presented.size(), 3u);
    EXPECT_EQ(w.presented[1].x, 30);
    EXPECT_EQ(w.presented[1].y, 0);
    EXPECT_EQ(w.presented[1].width, 3);
    EXPECT_EQ(w.presented[1].height, 6);
    EXPECT_EQ(w.presented_pixels, 13 * 13 + 3 * 6 + 33 * 17);
    EXPECT_EQ(w.presents, 4);  // the off-surface one counts, the empty one not
}

}  // namespace
