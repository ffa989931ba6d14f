// The controller's console on Qt (offscreen platform, made by the test
// program's main).

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QDockWidget>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QWidget>

#include <gtest/gtest.h>

#include "ui/console.h"
#include "ui/qt/console_qt.h"
#include "ui/qt/window_qt.h"

namespace {

class QtConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        WindowSpec spec{};
        spec.title = "wscuttel";
        spec.x = 40;
        spec.y = 40;
        spec.client_width = 16 * 20 + 1;
        spec.client_height = 16 * 15 + 1;
        window = window_qt_create(spec);
        ASSERT_TRUE(window);
        window_show(*window);
        console = console_qt_create(*window);
        ASSERT_TRUE(console);
    }
    void TearDown() override {
        console.reset();
        window.reset();
        QCoreApplication::processEvents();
    }

    // Runs the queued flushes.
    static void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    void write(const std::string& bytes) { console_write(*console, bytes.data(), bytes.size()); }

    WindowPtr window;
    ConsolePtr console;
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

TEST_F(QtConsoleTest, OpensAsADockPanelWithTheControllerPath) {
    QWidget* widget = console_qt_widget(*console);
    QPlainTextEdit* view = console_qt_view(*console);
    ASSERT_NE(widget, nullptr);
    EXPECT_FALSE(widget->isVisible());

    console_open(*console, "/home/kim/maze/my controller");
    EXPECT_TRUE(widget->isVisible());
    EXPECT_EQ(widget->windowTitle().toStdString(), "/home/kim/maze/my controller");
    // A panel of the main window below the maze, never a window over it.
    auto* dock = qobject_cast<QDockWidget*>(widget);
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(window_qt_main(*window)->dockWidgetArea(dock), Qt::BottomDockWidgetArea);
    EXPECT_FALSE(dock->isFloating());
    EXPECT_EQ(widget->windowModality(), Qt::NonModal);
    EXPECT_TRUE(view->isReadOnly());
    EXPECT_EQ(view->font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());

    write("first run\n");
    settle();
    EXPECT_EQ(console_text(*console), "first run\n");

    // Closed by the user, it keeps its text; the next Start shows it again,
    // on a clean page.
    widget->close();
    EXPECT_FALSE(widget->isVisible());
    EXPECT_EQ(console_text(*console), "first run\n");
    write("left over, never shown");
    console_open(*console, "./second");
    settle();
    EXPECT_TRUE(widget->isVisible());
    EXPECT_EQ(widget->windowTitle().toStdString(), "./second");
    EXPECT_EQ(console_text(*console), "");
}

TEST_F(QtConsoleTest, JoinsSplitSequencesAndPutsNotesOnTheirOwnLine) {
    console_open(*console, "ctl");
    write("caf\xC3");
    settle();
    write("\xA9 \xFF ok");
    console_note(*console, "the controller exited with status 3");
    settle();
    EXPECT_EQ(console_text(*console), "caf\xC3\xA9 \xEF\xBF\xBD ok\nthe controller exited with status 3\n");
}

// A controller floods its standard error from the reader thread. Joined
// before the main thread runs any event, the writer shows that a write
// never waits for the main thread; pumped meanwhile, flushes and writes
// interleave. Either way exactly the last lines are kept.
TEST_F(QtConsoleTest, FloodFromAnotherThreadKeepsTheLastLines) {
    for (bool pump_meanwhile : {false, true}) {
        console_open(*console, "flood");
        constexpr int LINES = 200000;
        std::atomic<bool> done{false};
        std::thread writer([this, &done] {
            std::string chunk;
            for (int i = 0; i < LINES; ++i) {
                chunk += "line " + std::to_string(i) + " of the flood\n";
                if (chunk.size() >= 4000) {  // as a pipe hands it over
                    console_write(*console, chunk.data(), chunk.size() - 3);
                    chunk.erase(0, chunk.size() - 3);
                }
            }
            console_write(*console, chunk.data(), chunk.size());
            done = true;
        });
        if (pump_meanwhile) {
            while (!done)
                QCoreApplication::processEvents();
        }
        writer.join();
        settle();

        std::vector<std::string> lines = lines_of(console_text(*console));
        ASSERT_EQ(lines.size(), static_cast<size_t>(CONSOLE_MAX_LINES)) << pump_meanwhile;
        for (size_t i = 0; i < lines.size(); ++i) {
            const int n = LINES - CONSOLE_MAX_LINES + static_cast<int>(i);
            ASSERT_EQ(lines[i], "line " + std::to_string(n) + " of the flood") << pump_meanwhile;
        }
        QScrollBar* bar = console_qt_view(*console)->verticalScrollBar();
        EXPECT_GT(bar->maximum(), 0);
        EXPECT_EQ(bar->value(), bar->maximum()) << "follows the end";
    }
}

TEST_F(QtConsoleTest, StaysWhereTheUserScrolledTo) {
    console_open(*console, "ctl");
    for (int i = 0; i < 300; ++i)
        write("early " + std::to_string(i) + "\n");
    settle();
    QScrollBar* bar = console_qt_view(*console)->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(3);
    write("more\n");
    settle();
    EXPECT_EQ(bar->value(), 3);

    bar->setValue(bar->maximum());
    write("and more\n");
    settle();
    EXPECT_EQ(bar->value(), bar->maximum());
}

// The main window may go first; the console then shows nothing more but
// takes writes and goes without harm.
TEST_F(QtConsoleTest, OutlivesItsOwner) {
    console_open(*console, "ctl");
    window.reset();
    EXPECT_EQ(console_qt_widget(*console), nullptr);
    write("after the window\n");
    console_note(*console, "the controller was ended");
    settle();
    EXPECT_EQ(console_text(*console), "");
}

}  // namespace
