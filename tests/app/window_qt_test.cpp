// The application on the real Qt window (offscreen platform, made by the
// test program's main).

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/menus.h"
#include "app/resources.h"
#include "display/draw.h"
#include "maze/maze.h"
#include "scuttel_version.h"
#include "session/settings.h"
#include "tests/app/app_fixture.h"
#include "ui/qt/window_qt.h"

namespace {

void no_box(const std::string&, const std::string&, MessageIcon) {}

const WindowSystem QT = {window_qt_create, no_box};

class QtWindowTest : public ::testing::Test {
protected:
    Session session;
    App app{session, QT};

    void SetUp() override {
        ASSERT_TRUE(app_start(app));
        settle();
    }
    void TearDown() override {
        app_finish(app);
        QCoreApplication::processEvents();
    }

    QWidget* client() { return window_qt_client(*app.window); }
    QMainWindow* main() { return window_qt_main(*app.window); }

    // What the client area shows, one image pixel per device pixel.
    QImage shown() { return client()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // The picture a repaint of the current maze gives, as pixels.
    std::unique_ptr<Surface> reference() { return maze_picture(*session.document.maze); }

    // The number of pixels where image, at scale device pixels per surface
    // pixel, differs from the surface.
    static int64_t differences(const QImage& image, const Surface& surface, int scale = 1) {
        if (image.width() != surface.width * scale || image.height() != surface.height * scale) {
            return -1;
        }
        int64_t count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                Pixel want = surface_pixel(surface, x / scale, y / scale);
                if ((image.pixel(x, y) & 0xFFFFFF) != want) {
                    ++count;
                }
            }
        }
        return count;
    }

    QAbstractScrollArea* view() { return window_qt_view(*app.window); }

    // The number of pixels the client area shows otherwise than the maze's
    // picture at zoom (each picture pixel a zoom x zoom block), centred
    // while it is smaller than the view, scrolled as the view is; around
    // the picture it is white.
    int64_t view_differences(int zoom = 1) { return ::view_differences(shown(), *reference(), zoom, *view()); }

    QAction* action(int32_t id) {
        for (QAction* a : main()->findChildren<QAction*>()) {
            if (a->data().toInt() == id) {
                return a;
            }
        }
        return nullptr;
    }

    // Triggers menu command id; then does what the user would do in the
    // modal dialog that it opens.
    void in_dialog(int32_t id, std::function<void(QDialog*)> user) {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            ran = true;
            user(dialog);
        });
        QAction* a = action(id);
        ASSERT_NE(a, nullptr);
        a->trigger();
        EXPECT_TRUE(ran);
        settle();
    }
};

TEST_F(QtWindowTest, ShowsTheClearedMazeAtItsSize) {
    EXPECT_EQ(client()->width(), 321);
    EXPECT_EQ(client()->height(), 241);
    EXPECT_EQ(main()->windowTitle().toStdString(), "wscuttel");
    EXPECT_EQ(main()->pos(), QPoint(30, 30));
    QImage image = shown();
    EXPECT_EQ(differences(image, *reference()), 0);
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, PIXEL_BLACK);
    EXPECT_EQ(image.pixel(320, 240) & 0xFFFFFF, PIXEL_BLACK);
    EXPECT_EQ(image.pixel(8, 232) & 0xFFFFFF, pixel_rgb(192, 192, 192));
    // The menu bar has the three menus, with Start as the last action.
    MenuItemState start = window_menu_item(*app.window, CMD_START_SCUTTEL);
    EXPECT_TRUE(start.exists);
    EXPECT_EQ(start.text, "&Start Scuttel");
}

TEST_F(QtWindowTest, AClickTogglesAWallAndThePictureShowsIt) {
    // Field (3, 4), near its east side: the wall between (3, 4) and (4, 4),
    // the line x = 1 + 16 * 4 - 1 = 64 from y = B - 15 to B - 1.
    int32_t b = app.geometry.origin_y - 16 * 4;
    QTest::mouseClick(client(), Qt::LeftButton, Qt::NoModifier, QPoint(1 + 16 * 3 + 14, b - 7));
    settle();
    EXPECT_TRUE(maze_cell(*session.document.maze, 3, 4) & WALL_EAST);
    EXPECT_TRUE(maze_cell(*session.document.maze, 4, 4) & WALL_WEST);
    QImage image = shown();
    for (int y = b - 16; y <= b; ++y) {
        EXPECT_EQ(image.pixel(64, y) & 0xFFFFFF, PIXEL_BLACK) << y;
    }
    EXPECT_EQ(differences(image, *reference()), 0);

    // A right click puts a grain there; the title shows the count.
    QTest::mouseClick(client(), Qt::RightButton, Qt::NoModifier, QPoint(1 + 16 * 3 + 7, b - 7));
    settle();
    EXPECT_EQ(maze_cell(*session.document.maze, 3, 4) & CELL_CORN, 1);
    EXPECT_EQ(main()->windowTitle().toStdString(), "wscuttel*          1");
    EXPECT_EQ(differences(shown(), *reference()), 0);
}

TEST_F(QtWindowTest, ShortcutsWorkWithTheMenusClosedAndShowInThem) {
    main()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main()));
    QAction* load = nullptr;
    for (QAction* action : main()->findChildren<QAction*>()) {
        if (action->data().toInt() == CMD_LOAD_MAZE) {
            load = action;
        }
    }
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->shortcut().toString(), "Ctrl+O");
    EXPECT_EQ(window_menu_item(*app.window, CMD_LOAD_MAZE).keys, "Ctrl+O");

    maze_set_cell(*session.document.maze, 3, 3, CELL_WALLS | CELL_CORN, WALL_NORTH | 9);
    QTest::keyClick(main(), Qt::Key_N, Qt::ControlModifier);
    settle();
    EXPECT_EQ(maze_cell(*session.document.maze, 3, 3), 0);
    EXPECT_EQ(differences(shown(), *reference()), 0);
    // Grayed during a run, its key does nothing either.
    set_running(app, true);
    settle();
    maze_set_cell(*session.document.maze, 3, 3, CELL_CORN, 9);
    QTest::keyClick(main(), Qt::Key_N, Qt::ControlModifier);
    settle();
    EXPECT_EQ(maze_cell(*session.document.maze, 3, 3), 9);
    set_running(app, false);
    settle();
}

TEST_F(QtWindowTest, UnsavedChangesAskBeforeClearWithThreeButtons) {
    int32_t b = app.geometry.origin_y - 16 * 4;
    QTest::mouseClick(client(), Qt::RightButton, Qt::NoModifier, QPoint(1 + 16 * 3 + 7, b - 7));
    settle();
    EXPECT_EQ(main()->windowTitle().toStdString().substr(0, 9), "wscuttel*");
    enum class How { Cancel, Escape, Discard };
    for (How how : {How::Cancel, How::Escape, How::Discard}) {
        QString text;
        QStringList buttons;
        in_dialog(CMD_CLEAR_MAZE, [&](QDialog* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            ASSERT_NE(box, nullptr);
            text = box->text();
            for (QAbstractButton* button : box->buttons()) {
                buttons << button->text();
            }
            if (how == How::Escape) {
                QTest::keyClick(box, Qt::Key_Escape);
                return;
            }
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == (how == How::Cancel ? "&Cancel" : "&Discard")) {
                    button->click();
                }
            }
        });
        EXPECT_EQ(text.toStdString(), "Save changes to the new maze?");
        buttons.sort();
        EXPECT_EQ(buttons.join(" ").toStdString(), "&Cancel &Discard &Save");
        EXPECT_EQ(maze_cell(*session.document.maze, 3, 4) & CELL_CORN, how == How::Discard ? 0 : 1);
    }
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(QtWindowTest, SetMazeSizeFilledAndConfirmedRefitsTheWindow) {
    in_dialog(CMD_SET_MAZE_SIZE, [](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Set Maze Size");
        QList<QLineEdit*> edits = dialog->findChildren<QLineEdit*>();
        ASSERT_EQ(edits.size(), 2);
        EXPECT_EQ(edits[0]->text().toStdString(), "20");
        EXPECT_EQ(edits[1]->text().toStdString(), "15");
        edits[0]->clear();
        QTest::keyClicks(edits[0], "8x");  // digits only: the x is refused
        EXPECT_EQ(edits[0]->text().toStdString(), "8");
        edits[1]->setText("64");
        QTest::keyClick(edits[1], Qt::Key_Return);  // Enter presses OK
    });
    EXPECT_EQ(session.document.maze->xext, 8);
    EXPECT_EQ(session.document.maze->yext, 64);
    int32_t width = 0;
    int32_t height = 0;
    window_client_size(*app.window, width, height);
    EXPECT_EQ(width, 129);
    EXPECT_EQ(height, 1025);
    EXPECT_EQ(app.geometry.origin_y, 1024);
    // Taller than the screen: the window keeps to the screen's available
    // area and the view scrolls; narrower than the menu bar: the window is
    // as wide as the menu bar, the maze centred.
    const QRect screen = main()->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(main()->frameGeometry())) << screen.height();
    EXPECT_LT(client()->height(), 1025);
    EXPECT_GE(client()->width(), 129);
    EXPECT_GE(main()->width(), main()->menuBar()->sizeHint().width());
    EXPECT_GT(view()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(view_differences(), 0);
    // Scrolled to the end: field (0, 0), with its south wall line at
    // y = 1024, the bottom row of the view.
    view()->verticalScrollBar()->setValue(view()->verticalScrollBar()->maximum());
    settle();
    EXPECT_EQ(view_differences(), 0);
    QImage image = shown();
    const int left = (client()->width() - 129) / 2;
    EXPECT_EQ(image.pixel(left + 5, image.height() - 1) & 0xFFFFFF, PIXEL_BLACK);
    EXPECT_EQ(image.pixel(left + 5, image.height() - 5) & 0xFFFFFF, pixel_rgb(192, 192, 192));
}

TEST_F(QtWindowTest, CancelAndEscapeLeaveTheSizeAlone) {
    for (bool escape : {false, true}) {
        in_dialog(CMD_SET_MAZE_SIZE, [escape](QDialog* dialog) {
            dialog->findChildren<QLineEdit*>()[0]->setText("40");
            if (escape) {
                QTest::keyClick(dialog, Qt::Key_Escape);
                return;
            }
            for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
                if (button->text() == "&Cancel") {
                    button->click();
                }
            }
        });
        EXPECT_EQ(session.document.maze->xext, 20);
        EXPECT_EQ(client()->width(), 321);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST_F(QtWindowTest, AboutAndResultEndWithEscapeEnterOrClose) {
    // They only show something: Escape ends them as Enter and the close box
    // do, as in every other dialog.
    enum class How { Escape, Enter, Close };
    for (bool about : {true, false}) {
        for (How how : {How::Escape, How::Enter, How::Close}) {
            SCOPED_TRACE(std::string(about ? "About" : "Result") + " " + std::to_string(static_cast<int>(how)));
            bool open_after = true;
            QTimer::singleShot(0, [&] {
                auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                ASSERT_NE(dialog, nullptr);
                EXPECT_EQ(dialog->windowTitle().toStdString(), about ? "About Scuttel" : "Result");
                if (about) {
                    // It names the version.
                    bool versioned = false;
                    for (QLabel* label : dialog->findChildren<QLabel*>())
                        versioned = versioned || label->text().toStdString() == "WScuttel " SCUTTEL_VERSION;
                    EXPECT_TRUE(versioned);
                }
                if (how == How::Escape) {
                    QTest::keyClick(dialog, Qt::Key_Escape);
                } else if (how == How::Enter) {
                    QTest::keyClick(dialog, Qt::Key_Return);
                } else {
                    dialog->close();
                }
                open_after = dialog->isVisible();
                if (open_after) {
                    dialog->done(0);  // not to hang the test
                }
            });
            int32_t end =
                about ? run_dialog(app, DLG_ABOUT, about_dialog_proc, app.about.get()) : show_result(app, RunResult{});
            EXPECT_FALSE(open_after);
            EXPECT_EQ(end, 0);
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        }
    }
}

TEST_F(QtWindowTest, EveryDialogIsWideEnoughForItsTitle) {
    // In the font in use, also a large one: the dialog grows, its controls
    // stay inside and in the middle.
    struct Case {
        int32_t id;
        DialogProc proc;
    };
    const Case cases[] = {
        {DLG_ABOUT, about_dialog_proc},
        {DLG_SET_MAZE_SIZE, size_dialog_proc},
        {DLG_RANDOMIZE_MAZE, randomize_dialog_proc},
        {DLG_SET_SPEED, speed_dialog_proc},
        {DLG_RESULT, result_dialog_proc},
    };
    const QFont original = QApplication::font();
    for (int points : {0, 11, 24}) {
        if (points > 0) {
            QFont font = original;
            font.setPointSize(points);
            QApplication::setFont(font);
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.id) + " at " + std::to_string(points));
            int title_needs = 0;
            int title_with_buttons = 0;
            int width = 0;
            int controls_left = 1 << 30, controls_right = 0;
            QTimer::singleShot(0, [&] {
                auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                ASSERT_NE(dialog, nullptr);
                QFontMetrics metrics(window_qt_title_font());
                // The text and at least a close box's room beside it.
                title_needs = metrics.horizontalAdvance(dialog->windowTitle()) + 2 * metrics.height();
                // And room for a window manager's icon and three buttons
                // ("Set Scu...l Speed" under openbox).
                title_with_buttons = metrics.horizontalAdvance(dialog->windowTitle()) + 8 * metrics.height();
                width = dialog->width();
                for (QWidget* child : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                    controls_left = std::min(controls_left, child->geometry().left());
                    controls_right = std::max(controls_right, child->geometry().right());
                }
                dialog->close();
            });
            if (c.id == DLG_RESULT) {
                show_result(app, RunResult{});
            } else {
                run_dialog(app, c.id, c.proc, c.id == DLG_ABOUT ? app.about.get() : nullptr);
            }
            EXPECT_GE(width, title_needs);
            EXPECT_GE(width, title_with_buttons);
            EXPECT_GE(controls_left, 0);
            EXPECT_LT(controls_right, width);
            // As much room on the left as on the right, give or take the
            // table's own margins.
            EXPECT_LE(std::abs(controls_left - (width - 1 - controls_right)), 12);
        }
    }
    QApplication::setFont(original);
}

TEST_F(QtWindowTest, ResultDialogShowsTheRunsNumbers) {
    std::vector<std::string> texts;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        for (QLineEdit* edit : dialog->findChildren<QLineEdit*>()) {
            texts.push_back(edit->text().toStdString());
            EXPECT_TRUE(edit->isReadOnly());
        }
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    show_result(app, {4, 50, 3, -23});
    EXPECT_EQ(texts, (std::vector<std::string>{"4", "50", "3", "-23"}));
}

// At QT_SCALE_FACTOR=2 every surface pixel is a sharp 2 x 2 square. The
// factor must be set before the QApplication exists, so the case runs in a
// child of this test program.
TEST(QtWindowHighDpi, ShowsTheMazeAtTwiceItsSizeWithSharpPixels) {
    const char* factor = std::getenv("QT_SCALE_FACTOR");
    if (factor == nullptr || std::string(factor) != "2") {
        EXPECT_EQ(run_self_with("QT_SCALE_FACTOR", "2", "QtWindowHighDpi.*"), 0);
        return;
    }
    Session session;
    App app(session, QT);
    ASSERT_TRUE(app_start(app));
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    // One grain of corn, so that the disc's edge would show any smoothing.
    maze_set_cell(*session.document.maze, 2, 2, CELL_CORN, 12);
    maze_set_cell(*session.document.maze, 4, 2, WALL_NORTH, WALL_NORTH);
    window_invalidate(*app.window);
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    QWidget* client = window_qt_client(*app.window);
    EXPECT_EQ(client->devicePixelRatioF(), 2.0);
    EXPECT_EQ(client->width(), 321);
    QImage image = client->grab().toImage().convertToFormat(QImage::Format_RGB32);
    auto surface = surface_create(321, 241);
    draw_maze(*surface, *session.document.maze);
    ASSERT_EQ(image.width(), 642);
    ASSERT_EQ(image.height(), 482);
    int64_t wrong = 0;
    for (int y = 0; y < 482; ++y) {
        for (int x = 0; x < 642; ++x) {
            if ((image.pixel(x, y) & 0xFFFFFF) != surface_pixel(*surface, x / 2, y / 2)) {
                ++wrong;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    // A click in logical pixels lands on the surface pixel under it.
    QTest::mouseClick(client, Qt::LeftButton, Qt::NoModifier,
                      QPoint(1 + 16 * 6 + 7, app.geometry.origin_y - 16 * 3 - 14));
    EXPECT_TRUE(maze_cell(*session.document.maze, 6, 3) & WALL_NORTH);
    app_finish(app);
}

}  // namespace
