// The scrolling, zooming view of the real Qt window (offscreen platform):
// any maze on any screen, zoom, editing at every zoom and scroll, the
// remembered zoom and place, and a 64 x 64 maze on a 1024 x 768 screen.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/main_window.h"
#include "app/maze_files.h"
#include "app/recent.h"
#include "app/resources.h"
#include "app/run_menu.h"
#include "app/tick.h"
#include "app/view.h"
#include "display/draw.h"
#include "link/run.h"
#include "maze/maze.h"
#include "maze/maze_save.h"
#include "os/safe_save.h"
#include "session/settings.h"
#include "tests/app/app_fixture.h"
#include "ui/qt/window_qt.h"
#include "ui/settings_store.h"

namespace fs = std::filesystem;

namespace {

void no_box(const std::string&, const std::string&, MessageIcon) {}

class QtViewTest : public ::testing::Test {
protected:
    void SetUp() override { start(); }
    void TearDown() override {
        app_finish(app);
        QCoreApplication::processEvents();
    }

    void start(SettingsStore* store = nullptr) {
        recent_set(app, {});
        system.store = store;
        ASSERT_TRUE(app_start(app));
        settle();
    }

    QWidget* client() { return window_qt_client(*app.window); }
    QMainWindow* main() { return window_qt_main(*app.window); }
    QAbstractScrollArea* view() { return window_qt_view(*app.window); }
    int zoom() { return window_zoom(*app.window); }

    // Makes the current maze xext x yext with walls and corn here and there,
    // as Set Maze Size and a load do.
    void use_maze(int32_t xext, int32_t yext) {
        session.document.maze = maze_create(xext, yext);
        for (int32_t x = 0; x < xext; x += 3) {
            for (int32_t y = 0; y < yext; y += 2) {
                maze_set_cell(*session.document.maze, x, y, WALL_NORTH | CELL_CORN,
                              static_cast<Cell>(WALL_NORTH | ((x + y) % 7)));
            }
        }
        fit_window(app);
        settle();
    }

    // The pixels the client area shows otherwise than the maze's picture
    // at the zoom (picture pixels as zoom x zoom blocks), centred while
    // smaller than the view, scrolled as the view is, white around it.
    int64_t view_differences() {
        QImage image = client()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        return ::view_differences(image, *maze_picture(*session.document.maze), zoom(), *view());
    }

    // The client point of the centre of field (x, y), scrolling the view so
    // that it is in the middle when it can.
    QPoint reach(int32_t x, int32_t y) {
        const int z = zoom();
        const int px = (app.geometry.origin_x + 16 * x + 7) * z;
        const int py = (app.geometry.origin_y - 16 * y - 8) * z;
        QScrollBar* h = view()->horizontalScrollBar();
        QScrollBar* v = view()->verticalScrollBar();
        h->setValue(px - client()->width() / 2);
        v->setValue(py - client()->height() / 2);
        const int cw = (16 * session.document.maze->xext + 1) * z;
        const int ch = (16 * session.document.maze->yext + 1) * z;
        const int mx = std::max(0, (client()->width() - cw) / 2) - h->value();
        const int my = std::max(0, (client()->height() - ch) / 2) - v->value();
        return QPoint(mx + px, my + py);
    }

    WindowSystem system = {window_qt_create, no_box};
    Session session;
    App app{session, system};
    MemorySettingsStore store;
};

TEST_F(QtViewTest, ZoomShowsEachPixelAsASharpBlockAndTheKeysChangeIt) {
    main()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main()));
    use_maze(12, 8);
    EXPECT_EQ(zoom(), 1);
    EXPECT_EQ(view_differences(), 0);
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int zoom;
    };
    const Step steps[] = {
        {Qt::Key_Equal, Qt::ControlModifier, 2}, {Qt::Key_Plus, Qt::ControlModifier, 3},
        {Qt::Key_Minus, Qt::ControlModifier, 2}, {Qt::Key_0, Qt::ControlModifier, 1},
        {Qt::Key_Minus, Qt::ControlModifier, 1},
    };
    for (const Step& s : steps) {
        QTest::keyClick(main(), s.key, s.modifiers);
        settle();
        EXPECT_EQ(zoom(), s.zoom);
        EXPECT_EQ(view_differences(), 0) << s.zoom;
    }
    // Up to 8 and no further.
    for (int i = 0; i < 10; ++i) {
        main_window_command(app, CMD_ZOOM_IN);
    }
    settle();
    EXPECT_EQ(zoom(), 8);
    EXPECT_EQ(view_differences(), 0);
    // The surface holds only what is in view.
    EXPECT_LE(app.window->surface->width, client()->width() / 8 + 2);
    // Fit to Window: the largest zoom at which the whole maze is in view.
    main_window_command(app, CMD_FIT_TO_WINDOW);
    settle();
    const int fit = zoom();
    EXPECT_GE(fit, 1);
    EXPECT_LE((16 * 12 + 1) * fit, client()->width());
    EXPECT_LE((16 * 8 + 1) * fit, client()->height());
    EXPECT_TRUE((16 * 12 + 1) * (fit + 1) > view()->maximumViewportSize().width() ||
                (16 * 8 + 1) * (fit + 1) > view()->maximumViewportSize().height());
    EXPECT_EQ(view_differences(), 0);
}

TEST_F(QtViewTest, MouseEditsHitTheirFieldAtEveryZoomAndScroll) {
    use_maze(40, 30);
    for (int z : {1, 2, 3, 5, 8}) {
        window_set_zoom(*app.window, z);
        settle();
        for (auto [x, y] : {std::pair{0, 0}, {39, 29}, {17, 11}, {39, 0}, {0, 29}}) {
            const int before = maze_cell(*session.document.maze, x, y) & CELL_CORN;
            if (x == session.document.maze->home_x && y == session.document.maze->home_y) {
                continue;
            }
            QTest::mouseClick(client(), Qt::RightButton, Qt::NoModifier, reach(x, y));
            settle();
            EXPECT_EQ(maze_cell(*session.document.maze, x, y) & CELL_CORN, (before + 1) & 0xFF)
                << "zoom " << z << " field " << x << "," << y;
            EXPECT_EQ(view_differences(), 0) << "zoom " << z;
        }
    }
}

TEST_F(QtViewTest, ControlWheelZoomsAroundThePointer) {
    use_maze(30, 20);
    const QPoint at(100, 70);
    auto under = [&](QPoint p) {
        const int z = zoom();
        const int cw = (16 * 30 + 1) * z;
        const int ch = (16 * 20 + 1) * z;
        const int mx = std::max(0, (client()->width() - cw) / 2) - view()->horizontalScrollBar()->value();
        const int my = std::max(0, (client()->height() - ch) / 2) - view()->verticalScrollBar()->value();
        return QPointF((p.x() - mx) / double(z), (p.y() - my) / double(z));
    };
    window_set_zoom(*app.window, 2);
    settle();
    const QPointF before = under(at);
    QWheelEvent wheel(at, client()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(client(), &wheel);
    settle();
    EXPECT_EQ(zoom(), 3);
    const QPointF after = under(at);
    EXPECT_NEAR(after.x(), before.x(), 0.5);
    EXPECT_NEAR(after.y(), before.y(), 0.5);
    EXPECT_EQ(view_differences(), 0);
    // Shift and the wheel go across.
    const int h = view()->horizontalScrollBar()->value();
    QWheelEvent across(at, client()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ShiftModifier,
                       Qt::NoScrollPhase, false);
    QApplication::sendEvent(client(), &across);
    settle();
    EXPECT_GT(view()->horizontalScrollBar()->value(), h);
    EXPECT_EQ(view_differences(), 0);
}

TEST_F(QtViewTest, AMazeNarrowerThanTheMenuBarIsCentredInAWindowAsWideAsIt) {
    use_maze(1, 3);  // as a 1 x 3 maze from a file comes
    EXPECT_GE(main()->width(), main()->menuBar()->sizeHint().width());
    EXPECT_GT(client()->width(), 17);
    EXPECT_EQ(view()->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(view_differences(), 0);
    // A click in the white beside it edits nothing.
    QTest::mouseClick(client(), Qt::RightButton, Qt::NoModifier, QPoint(1, 5));
    for (int32_t y = 0; y < 3; ++y) {
        EXPECT_EQ(maze_cell(*session.document.maze, 0, y) & CELL_CORN, y == 0 ? 0 : y % 2 == 0 ? 2 : 0);
    }
}

// A panel that comes up below the maze takes the view's room: the window
// grows to show the maze whole again, however many steps the panels take
// to settle, until the user gives the window a size of their own.
TEST_F(QtViewTest, PanelsThatComeUpMakeTheWindowGrowUntilTheUserSizesIt) {
    auto* transcript = new QDockWidget(QStringLiteral("Transcript"), main());
    transcript->setWidget(new QWidget);
    main()->addDockWidget(Qt::BottomDockWidgetArea, transcript);
    transcript->hide();
    use_maze(10, 8);
    const int picture = 16 * 8 + 1;
    ASSERT_GE(view()->viewport()->height(), picture);
    const int before = main()->height();
    // The panel comes up, and then takes more room in a second step.
    transcript->setMinimumHeight(60);
    transcript->show();
    settle();
    transcript->setMinimumHeight(120);
    settle();
    EXPECT_GE(view()->viewport()->height(), picture);
    EXPECT_GT(main()->height(), before);
    EXPECT_EQ(view()->verticalScrollBar()->maximum(), 0);

    // The user makes the window smaller: a panel that grows now is left to
    // take its room from the view.
    transcript->hide();
    settle();
    // As the window system tells of it.
    main()->windowHandle()->resize(main()->width(), main()->height() - 40);
    settle();
    const int chosen = main()->height();
    transcript->show();
    settle();
    EXPECT_EQ(main()->height(), chosen);
    EXPECT_LT(view()->viewport()->height(), picture);
}

// The window fits itself to each maze only until the user sizes,
// maximizes or tiles it; then it keeps its size and shows the maze inside.
// A panel that comes up beside the maze makes a fitted window wider.
TEST_F(QtViewTest, AWindowTheUserSizedStaysAsSized) {
    use_maze(10, 8);
    const QSize ten_by_eight = main()->size();
    use_maze(30, 20);
    EXPECT_GT(main()->width(), ten_by_eight.width());
    use_maze(10, 8);
    EXPECT_EQ(main()->size(), ten_by_eight);

    // A panel right of the maze: the window grows to keep the maze whole.
    auto* help = new QDockWidget(QStringLiteral("Help"), main());
    help->setWidget(new QWidget);
    help->widget()->setMinimumWidth(200);
    main()->addDockWidget(Qt::RightDockWidgetArea, help);
    help->show();
    settle();
    EXPECT_GE(view()->viewport()->width(), 16 * 10 + 1);
    EXPECT_EQ(view()->horizontalScrollBar()->maximum(), 0);
    help->hide();
    settle();

    // As the window system tells of the user's sizing.
    main()->windowHandle()->resize(700, 640);
    settle();
    const QSize chosen = main()->size();
    use_maze(30, 20);
    EXPECT_EQ(main()->size(), chosen);
    use_maze(64, 64);
    EXPECT_EQ(main()->size(), chosen);
    EXPECT_GT(view()->verticalScrollBar()->maximum(), 0);  // shown inside, scrolled
    EXPECT_TRUE(window_place(*app.window).sized);

    // Maximized, it stays so whatever the maze.
    main()->showMaximized();
    settle();
    const QSize full = main()->size();
    use_maze(8, 4);
    EXPECT_TRUE(main()->isMaximized());
    EXPECT_EQ(main()->size(), full);
    EXPECT_TRUE(window_place(*app.window).maximized);
}

// A place comes back exactly: inside the frame, as it was kept, sized by
// the user or not, maximized or not.
TEST_F(QtViewTest, APlaceComesBackExactly) {
    for (const WindowPlace& kept : {WindowPlace{40, 50, 500, 400, true, false}, WindowPlace{10, 20, 420, 600, false},
                                    WindowPlace{100, 80, 520, 450, true, true}}) {
        app_finish(app);
        store.values["window/place"] = std::to_string(kept.x) + "," + std::to_string(kept.y) + "," +
                                       std::to_string(kept.width) + "," + std::to_string(kept.height) + "," +
                                       (kept.sized ? "1" : "0") + "," + (kept.maximized ? "1" : "0");
        start(&store);
        const WindowPlace place = window_place(*app.window);
        EXPECT_EQ(place.x, kept.x);
        EXPECT_EQ(place.y, kept.y);
        if (kept.sized) {
            EXPECT_EQ(place.width, kept.width);
            EXPECT_EQ(place.height, kept.height);
        }
        EXPECT_EQ(place.maximized, kept.maximized);
        EXPECT_EQ(place.sized, kept.sized || kept.maximized);
        app_finish(app);
        start(&store);  // and kept as it came
        const WindowPlace again = window_place(*app.window);
        EXPECT_EQ(again.x, place.x);
        EXPECT_EQ(again.y, place.y);
        EXPECT_EQ(again.width, place.width);
        EXPECT_EQ(again.height, place.height);
    }
}

// A maze whose home lies anywhere opens with the home field in the middle
// of the view; what follows the scuttel scrolls only once it comes within
// the margin of the view's edge; the user's scrolling is told.
TEST_F(QtViewTest, TheHomeIsInSightAndTheViewFollowsAsAsked) {
    main()->windowHandle()->resize(420, 420);  // the user's size: the maze scrolls inside
    settle();
    session.document.maze = maze_create(64, 64);
    maze_set_home(*session.document.maze, 38, 50);
    fit_window(app);
    settle();
    settle();
    // Where field (x, y)'s middle is in the view.
    auto seen = [&](int32_t x, int32_t y) {
        const SurfaceRect r = draw_cell_bounds(app.geometry, x, y);
        const int z = zoom();
        const int cw = (16 * 64 + 1) * z;
        const int mx = std::max(0, (client()->width() - cw) / 2) - view()->horizontalScrollBar()->value();
        const int my = std::max(0, (client()->height() - cw) / 2) - view()->verticalScrollBar()->value();
        return QPoint(mx + (r.x + r.width / 2) * z, my + (r.y + r.height / 2) * z);
    };
    const QPoint home = seen(38, 50);
    EXPECT_NEAR(home.x(), client()->width() / 2, 16 * zoom());
    EXPECT_NEAR(home.y(), client()->height() / 2, 16 * zoom());

    // Two fields on: well inside, nothing moves.
    const int h = view()->horizontalScrollBar()->value();
    window_follow(*app.window, draw_cell_bounds(app.geometry, 40, 50), 32);
    EXPECT_EQ(view()->horizontalScrollBar()->value(), h);
    // Near the right edge: the view puts it in the middle, across only.
    const int v = view()->verticalScrollBar()->value();
    const int fields_right = client()->width() / (16 * zoom()) / 2;
    window_follow(*app.window, draw_cell_bounds(app.geometry, 38 + fields_right, 50), 32);
    EXPECT_GT(view()->horizontalScrollBar()->value(), h);
    EXPECT_EQ(view()->verticalScrollBar()->value(), v);
    EXPECT_NEAR(seen(38 + fields_right, 50).x(), client()->width() / 2, 16 * zoom());

    // During a run, the user's scrolling turns following off.
    const std::string sleeper = (fs::temp_directory_path() / "scuttel-view-sleeper").string();
    std::ofstream(sleeper) << "#!/bin/sh\nexec sleep 30\n";
    fs::permissions(sleeper, fs::perms::owner_all);
    session.settings.controller = sleeper;
    main_window_command(app, CMD_START_SCUTTEL);
    ASSERT_TRUE(run_session_active(session.run));
    EXPECT_TRUE(app.run_view.follow);
    view()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_FALSE(app.run_view.follow);
    run_menu_quit(app);
    fs::remove(sleeper);
}

TEST_F(QtViewTest, OnlyTheFieldsInViewArePainted) {
    // The picture of the part held equals that part of the whole picture.
    auto maze = maze_create(30, 20);
    for (int32_t x = 0; x < 30; ++x) {
        maze_set_cell(*maze, x, x % 20, CELL_WALLS | CELL_CORN, static_cast<Cell>(WALL_EAST | x));
    }
    auto whole = surface_create(16 * 30 + 1, 16 * 20 + 1);
    draw_maze(*whole, *maze);
    for (auto [x, y, w, h] : {std::array{0, 0, 481, 321},
                              {5, 7, 40, 30},
                              {100, 200, 17, 16},
                              {464, 304, 17, 17},
                              {0, 300, 481, 21},
                              {33, 0, 1, 321}}) {
        auto part = surface_create(w, h);
        part->offset_x = x;
        part->offset_y = y;
        paint_visible_fields(*part, *maze);
        for (int32_t j = 0; j < h; ++j) {
            for (int32_t i = 0; i < w; ++i) {
                ASSERT_EQ(surface_pixel(*part, x + i, y + j), surface_pixel(*whole, x + i, y + j))
                    << x << "," << y << " at " << x + i << "," << y + j;
            }
        }
        FieldRange range = visible_fields(*part, *maze);
        EXPECT_LE(range.x_last - range.x_first + 1, w / 16 + 3);
    }
}

TEST_F(QtViewTest, ZoomAndPlaceComeBackAndAPlaceOffEveryScreenComesOnToOne) {
    app_finish(app);
    start(&store);
    window_set_zoom(*app.window, 3);
    window_set_place(*app.window, {40, 50, 500, 400});
    settle();
    WindowPlace kept = window_place(*app.window);
    app_finish(app);
    EXPECT_EQ(store.values["view/zoom"], "3");
    start(&store);
    EXPECT_EQ(zoom(), 3);
    WindowPlace place = window_place(*app.window);
    EXPECT_EQ(place.x, kept.x);
    EXPECT_EQ(place.y, kept.y);
    EXPECT_EQ(place.width, kept.width);
    EXPECT_EQ(place.height, kept.height);
    EXPECT_EQ(view_differences(), 0);
    app_finish(app);
    // A screen that is gone: the window comes back onto one that exists,
    // no larger than it.
    store.values["window/place"] = "9000,-7000,5000,4000";
    start(&store);
    const QRect screen = main()->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(main()->frameGeometry()));
}

TEST_F(QtViewTest, AMazeFileDroppedOnTheWindowOpens) {
    const std::string file =
        (fs::temp_directory_path() / ("scuttel-drop-" + std::to_string(getpid()) + ".maz")).string();
    {
        auto maze = maze_create(11, 6);
        ASSERT_EQ(maze_save_file(*maze, file, safe_save), 0);
    }
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(main(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(main(), &drop);
    settle();
    EXPECT_EQ(session.document.maze->xext, 11);
    EXPECT_EQ(session.document.maze->yext, 6);
    EXPECT_EQ(view_differences(), 0);
    // Text that is no file is not taken.
    QMimeData words;
    words.setText("hello");
    QDragEnterEvent other(QPoint(50, 50), Qt::CopyAction, &words, Qt::LeftButton, Qt::NoModifier);
    other.setAccepted(false);
    QApplication::sendEvent(main(), &other);
    EXPECT_FALSE(other.isAccepted());
    fs::remove(file);
}

// A 64 x 64 maze on a 1024 x 768 screen, in a program of its own started on
// an offscreen screen of that size.
TEST(QtSmallScreen, A64By64MazeFitsA1024By768ScreenAndEveryFieldCanBeEdited) {
    const bool configured = qEnvironmentVariable("QT_QPA_PLATFORM").contains("configfile");
    if (configured) {
        ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1024, 768));
    } else {
        const std::string config =
            (fs::temp_directory_path() / ("scuttel-screen-" + std::to_string(getpid()) + ".json")).string();
        std::ofstream(config) << R"({"screens": [{"name": "small", "x": 0, "y": 0,)"
                              << R"( "width": 1024, "height": 768, "logicalDpi": 96}]})";
        const int status = run_self_with("QT_QPA_PLATFORM", "offscreen:configfile=" + config, "QtSmallScreen.*");
        fs::remove(config);
        EXPECT_EQ(status, 0);
        return;
    }
    WindowSystem system = {window_qt_create, no_box};
    Session session;
    App app(session, system);
    ASSERT_TRUE(app_start(app));
    session.document.maze = maze_create(64, 64);
    fit_window(app);
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    QMainWindow* main = window_qt_main(*app.window);
    QWidget* client = window_qt_client(*app.window);
    QAbstractScrollArea* view = window_qt_view(*app.window);
    const QRect screen = main->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(main->frameGeometry()));
    EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
    // Every field: scrolled into view, one grain more with a right click.
    int64_t missed = 0;
    for (int32_t x = 0; x < 64; ++x) {
        for (int32_t y = 0; y < 64; ++y) {
            const int px = app.geometry.origin_x + 16 * x + 7;
            const int py = app.geometry.origin_y - 16 * y - 8;
            view->horizontalScrollBar()->setValue(px - client->width() / 2);
            view->verticalScrollBar()->setValue(py - client->height() / 2);
            const int mx = std::max(0, (client->width() - 1025) / 2) - view->horizontalScrollBar()->value();
            const int my = std::max(0, (client->height() - 1025) / 2) - view->verticalScrollBar()->value();
            QTest::mouseClick(client, Qt::RightButton, Qt::NoModifier, QPoint(mx + px, my + py));
            const bool home = x == session.document.maze->home_x && y == session.document.maze->home_y;
            missed += (maze_cell(*session.document.maze, x, y) & CELL_CORN) != (home ? 0 : 1);
        }
    }
    EXPECT_EQ(missed, 0);
    app_finish(app);
}

}  // namespace
