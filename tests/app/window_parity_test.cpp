// The headless window behaves as the Qt one wherever the tests rely on it:
// each case runs on both (Qt on the offscreen platform).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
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

// What the wake and timer handlers saw.
struct Heard {
    std::atomic<int> wakes{0};
    std::atomic<int> timers{0};
    std::atomic<bool> off_thread{false};
    std::thread::id gui = std::this_thread::get_id();
};
Heard heard;

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class WindowParity : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        inits = 0;
        heard.wakes = 0;
        heard.timers = 0;
        heard.off_thread = false;
        WindowSpec spec{};
        spec.title = "parity";
        spec.client_width = 33;
        spec.client_height = 17;
        spec.handlers.wake = [](void*, Window&) {
            heard.wakes++;
            heard.off_thread = heard.off_thread || std::this_thread::get_id() != heard.gui;
        };
        spec.handlers.timer = [](void*, Window&) {
            heard.timers++;
            heard.off_thread = heard.off_thread || std::this_thread::get_id() != heard.gui;
        };
        window = GetParam().create(spec);
        ASSERT_TRUE(window);
    }
    void TearDown() override {
        window.reset();
        QCoreApplication::processEvents();
    }

    // Runs the window's events for ms milliseconds.
    void run_events(int ms) {
        const int64_t until = now_ms() + ms;
        while (now_ms() < until) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (std::string(GetParam().name) == "headless") {
                window_headless_pump(*window);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Closes whatever modal widget the GUI thread shows within the next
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

TEST_P(WindowParity, ResizingGivesTheClientItsSizeAndTheSurfaceItsView) {
    window_set_client_size(*window, 49, 33);
    int32_t width = 0;
    int32_t height = 0;
    window_client_size(*window, width, height);
    EXPECT_EQ(width, 49);
    EXPECT_EQ(height, 33);
    // The surface holds the picture or the part of it in view.
    EXPECT_LE(window->surface->width, 49);
    EXPECT_LE(window->surface->height, 33);
}

// Every call but a wake comes from the window's GUI thread: one from
// another thread, as a run's reader would make it, ends the program.
TEST_P(WindowParity, ADrawingOrDialogCallFromAnotherThreadAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Window& w = *window;
    const auto off_thread = [](auto call) {
        std::thread other(call);
        other.join();
    };
    EXPECT_DEATH(off_thread([&] { window_present_rect(w, {0, 0, 5, 5}); }), "window_present_rect called off");
    EXPECT_DEATH(off_thread([&] { window_invalidate(w); }), "window_invalidate called off");
    EXPECT_DEATH(off_thread([&] { window_set_title(w, "x"); }), "window_set_title called off");
    EXPECT_DEATH(off_thread([&] { window_message_box(w, "never", "parity", MessageIcon::Error); }),
                 "window_message_box called off");
    EXPECT_DEATH(off_thread([&] { window_run_dialog(w, DIALOG, counting_proc, nullptr); }),
                 "window_run_dialog called off");
    EXPECT_DEATH(off_thread([&] { window_enable_menu_item(w, 1, false); }), "window_enable_menu_item called off");
    EXPECT_DEATH(off_thread([&] { window_set_timer(w, 0); }), "window_set_timer called off");
}

TEST_P(WindowParity, OnTheGuiThreadDialogsRun) {
    bool seen = false;
    close_modals(seen);
    window_run_dialog(*window, DIALOG, counting_proc, nullptr);
    EXPECT_EQ(inits, 1);
}

// Wakes from other threads run the handler on the GUI thread, once for
// those that came before it ran; the timer runs once at its deadline, and
// a new deadline replaces the last.
TEST_P(WindowParity, WakesAndTheTimerRunOnTheGuiThread) {
    std::thread other([&] {
        for (int i = 0; i < 5; ++i)
            window_wake(*window);
    });
    other.join();
    run_events(30);
    EXPECT_EQ(heard.wakes, 1);
    window_wake(*window);
    run_events(30);
    EXPECT_EQ(heard.wakes, 2);

    const int64_t start = now_ms();
    window_set_timer(*window, start + 5000);
    window_set_timer(*window, start + 40);
    run_events(20);
    EXPECT_EQ(heard.timers, 0);
    run_events(60);
    EXPECT_EQ(heard.timers, 1);
    window_set_timer(*window, now_ms() + 20);
    window_set_timer(*window, -1);
    run_events(60);
    EXPECT_EQ(heard.timers, 1);
    EXPECT_FALSE(heard.off_thread);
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
