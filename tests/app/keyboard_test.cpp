// Editing with the keyboard on the headless window: the field cursor, the
// keys that stand for the mouse's presses, the words for a screen reader;
// and the keys on the real Qt window.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/changes.h"
#include "app/keyboard.h"
#include "app/main_window.h"
#include "app/menus.h"
#include "app/mouse.h"
#include "app/recent.h"
#include "display/draw.h"
#include "maze/maze.h"
#include "session/settings.h"
#include "ui/headless/window_headless.h"
#include "ui/qt/window_qt.h"

namespace {

// Drops the message, so that a box can't hold up a test.
void no_box(const std::string&, const std::string&, MessageIcon) {}

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        recent_set(app, {});
        ASSERT_TRUE(app_start(app));
        window_headless_pump(*app.window);
    }
    void TearDown() override { app_finish(app); }

    HeadlessWindow& w() { return window_headless(*app.window); }
    // Pumps after the press, so that the title, the frame and the spoken words are up to date when
    // a test reads them.
    void key(WindowKey k, uint32_t modifiers = 0) {
        window_headless_press_key(*app.window, k, modifiers);
        window_headless_pump(*app.window);
    }
    void put_cursor(int32_t x, int32_t y) { keyboard_set_cursor(app, x, y); }

    // Declared before app, which is built from system and session: members are made in this order
    // and destroyed in reverse, so both outlive it.
    WindowSystem system = {window_headless_create, no_box};
    Session session;
    App app{session, system};
};

TEST_F(KeyboardTest, TheCursorStartsHomeMovesWithTheArrowsAndStaysInTheMaze) {
    // The first arrow only shows the cursor, on the home field.
    key(WindowKey::Right);
    // -1 is no field, so reading 0, 0 shows that keyboard_cursor filled in both.
    int32_t x = -1, y = -1;
    keyboard_cursor(app, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    SurfaceRect frame = draw_cell_bounds(app.geometry, 0, 0);
    EXPECT_EQ(w().focus_rect.x, frame.x);
    EXPECT_EQ(w().focus_rect.y, frame.y);
    // Fields lie 16 pixels apart, and the frame takes in the boundary lines on both sides: 16 + 1.
    EXPECT_EQ(w().focus_rect.width, 17);
    struct Step {
        WindowKey key;
        int32_t x, y;
    };
    // The steps run on from one another, starting at 0, 0, with y growing upwards. The second Left
    // at 0, 1 and the second Down at 0, 0 push against the edge and must leave the cursor where it
    // is.
    const Step steps[] = {
        {WindowKey::Right, 1, 0}, {WindowKey::Up, 1, 1},   {WindowKey::Left, 0, 1}, {WindowKey::Left, 0, 1},
        {WindowKey::Down, 0, 0},  {WindowKey::Down, 0, 0}, {WindowKey::Up, 0, 1},
    };
    for (const Step& s : steps) {
        key(s.key);
        keyboard_cursor(app, x, y);
        EXPECT_EQ(x, s.x);
        EXPECT_EQ(y, s.y);
        frame = draw_cell_bounds(app.geometry, s.x, s.y);
        EXPECT_EQ(w().focus_rect.x, frame.x);
        EXPECT_EQ(w().focus_rect.y, frame.y);
    }
    // Out of range is clamped to the last column and row, 19 and 14 in a maze of 20 by 15. Nothing
    // is pumped here, so setting the cursor must itself renew the spoken words.
    put_cursor(100, 100);
    keyboard_cursor(app, x, y);
    EXPECT_EQ(x, 19);
    EXPECT_EQ(y, 14);
    EXPECT_EQ(w().accessible_name, "field 19, 14: walls top and right; no corn");
    // Moving edits nothing.
    EXPECT_FALSE(session.document.changed);
}

// Each key does what its mouse press does, on a maze with something in it:
// the same maze and the same title afterwards.
TEST_F(KeyboardTest, EveryKeyEditsAsItsMousePressDoes) {
    struct Case {
        const char* name;
        WindowKey key;
        uint32_t modifiers;
        MouseButton button;
        // Kept apart from the key's modifiers because the two differ: plain Delete stands for
        // Control with the left button, plain Home for Shift with it.
        uint32_t mouse_modifiers;
        int32_t ox, oy;  // the press's offset in the field
    };
    // Offsets count right and up from the field's lower left corner. 1, 8 is thus close to the
    // left line and 8, 14 close to the top one, while 7, 7 is in the middle, away from the walls.
    const Case cases[] = {
        {"shift left", WindowKey::Left, MODIFIER_SHIFT, MouseButton::Left, 0, 1, 8},
        {"shift right", WindowKey::Right, MODIFIER_SHIFT, MouseButton::Left, 0, 14, 8},
        {"shift up", WindowKey::Up, MODIFIER_SHIFT, MouseButton::Left, 0, 8, 14},
        {"shift down", WindowKey::Down, MODIFIER_SHIFT, MouseButton::Left, 0, 8, 1},
        {"delete", WindowKey::Delete, 0, MouseButton::Left, MODIFIER_CONTROL, 7, 7},
        {"plus", WindowKey::Plus, 0, MouseButton::Right, 0, 7, 7},
        {"shift plus", WindowKey::Plus, MODIFIER_SHIFT, MouseButton::Right, MODIFIER_SHIFT, 7, 7},
        {"minus", WindowKey::Minus, 0, MouseButton::Middle, 0, 7, 7},
        {"shift minus", WindowKey::Minus, MODIFIER_SHIFT, MouseButton::Middle, MODIFIER_SHIFT, 7, 7},
        {"zero", WindowKey::Zero, 0, MouseButton::Right, MODIFIER_CONTROL, 7, 7},
        {"home", WindowKey::Home, 0, MouseButton::Left, MODIFIER_SHIFT, 7, 7},
    };
    for (const Case& c : cases) {
        // One field inside the maze and four on its edge, three of them corners, where a wall key
        // meets the outer wall.
        for (auto [fx, fy] : {std::pair{5, 5}, {0, 0}, {19, 14}, {0, 14}, {7, 0}}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(fx) + "," + std::to_string(fy));
            // Edits of earlier passes are still in this copy. They do no harm, because mouse and
            // key both begin from the same start.
            Maze start = *session.document.maze;
            // The third argument picks the bits to change and the fourth gives their values: here
            // walls and corn together, in the two lines below the corn alone.
            maze_set_cell(start, 5, 5, CELL_WALLS | CELL_CORN, WALL_NORTH | WALL_WEST | 3);
            maze_set_cell(start, 19, 14, CELL_CORN, 254);
            maze_set_cell(start, 7, 0, CELL_CORN, 1);
            // Home is on none of the five fields tried, so a press that moves it shows as a
            // change.
            maze_set_home(start, 2, 1);
            // With the mouse.
            *session.document.maze = start;
            // Window y runs down while maze y runs up, hence the minus. For "shift left" at 5, 5
            // the press lands 16 * 5 + 1 = 81 pixels right of the origin and 16 * 5 + 8 = 88 above
            // it.
            on_mouse_press(app, c.button, c.mouse_modifiers, app.geometry.origin_x + 16 * fx + c.ox,
                           app.geometry.origin_y - 16 * fy - c.oy);
            // Copied, because the document's maze is set back to start before the key is tried.
            const Maze by_mouse = *session.document.maze;
            const std::string mouse_title = w().title;
            // With the keys.
            *session.document.maze = start;
            // A key acts on the cursor's field, whereas the mouse press carries its own position,
            // so the cursor must be placed first.
            put_cursor(fx, fy);
            key(c.key, c.modifiers);
            EXPECT_EQ(session.document.maze->cells, by_mouse.cells);
            EXPECT_EQ(session.document.maze->home_x, by_mouse.home_x);
            EXPECT_EQ(session.document.maze->home_y, by_mouse.home_y);
            EXPECT_EQ(w().title, mouse_title);
            // The cursor stays, and the field's new words are told.
            int32_t x = 0, y = 0;
            keyboard_cursor(app, x, y);
            EXPECT_EQ(x, fx);
            EXPECT_EQ(y, fy);
            EXPECT_EQ(w().accessible_name, field_words(*session.document.maze, fx, fy));
        }
    }
    EXPECT_TRUE(session.document.changed);
    // And nothing during a run.
    set_running(app, true);
    Maze before = *session.document.maze;
    key(WindowKey::Plus);
    EXPECT_EQ(session.document.maze->cells, before.cells);
    set_running(app, false);
}

TEST_F(KeyboardTest, FieldsAndTheMazeInWords) {
    maze_set_cell(*session.document.maze, 3, 2, CELL_WALLS | CELL_CORN, WALL_WEST | WALL_NORTH | 4);
    maze_set_cell(*session.document.maze, 4, 4, CELL_CORN, 1);
    EXPECT_EQ(field_words(*session.document.maze, 3, 2), "field 3, 2: walls left and top; 4 corn");
    EXPECT_EQ(field_words(*session.document.maze, 4, 4), "field 4, 4: no walls; 1 corn");
    EXPECT_EQ(field_words(*session.document.maze, 0, 0), "field 0, 0: home; walls left and bottom; no corn");
    EXPECT_EQ(field_words(*session.document.maze, 19, 7), "field 19, 7: wall right; no corn");
    // CELL_WALLS is both mask and value: all four walls are set and the corn is left alone.
    maze_set_cell(*session.document.maze, 19, 0, CELL_WALLS, CELL_WALLS);
    EXPECT_EQ(field_words(*session.document.maze, 19, 0), "field 19, 0: walls left, top, right and bottom; no corn");
    // The 5 corn are the 4 on field 3, 2 and the 1 on field 4, 4.
    EXPECT_EQ(maze_words(*session.document.maze).substr(0, 50), "Maze of 20 by 15 fields, home at 0, 0, 5 corn in a");
    // The window has the maze's words from the start.
    EXPECT_EQ(w().accessible_name, "Maze");
    EXPECT_EQ(w().accessible_description.substr(0, 24), "Maze of 20 by 15 fields,");
}

TEST(KeyboardQt, KeysReachTheViewAndItSaysTheField) {
    const WindowSystem qt = {window_qt_create, no_box};
    Session session;
    App app(session, qt);
    recent_set(app, {});
    ASSERT_TRUE(app_start(app));
    QMainWindow* main = window_qt_main(*app.window);
    QWidget* view = window_qt_view(*app.window);
    main->activateWindow();
    // A widget has the focus only while its window is active, so the check below would fail
    // without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    EXPECT_TRUE(view->hasFocus());
    for (Qt::Key k : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Up}) {
        QTest::keyClick(view, k);
    }
    QTest::keyClick(view, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Plus);
    // The equals key counts as plus too, so the two presses add one corn each.
    QTest::keyClick(view, Qt::Key_Equal);
    QCoreApplication::processEvents();
    // The first arrow shows the cursor on the home field; then two steps.
    EXPECT_TRUE(maze_cell(*session.document.maze, 1, 1) & WALL_NORTH);
    // The wall between two fields is held in both cells: the top wall of 1, 1 must also be the
    // bottom wall of 1, 2.
    EXPECT_TRUE(maze_cell(*session.document.maze, 1, 2) & WALL_SOUTH);
    EXPECT_EQ(maze_cell(*session.document.maze, 1, 1) & CELL_CORN, 2);
    QWidget* client = window_qt_client(*app.window);
    EXPECT_EQ(client->accessibleName().toStdString(), "field 1, 1: wall top; 2 corn");
    EXPECT_EQ(client->accessibleDescription().toStdString().substr(0, 24), "Maze of 20 by 15 fields,");
    // The frame is drawn in the highlight colour, inside the field's lines.
    QImage image = client->grab().toImage();
    const QColor highlight = view->palette().color(QPalette::Highlight);
    // The maze picture is 16 * 20 + 1 = 321 by 16 * 15 + 1 = 241 pixels and is centred in a larger
    // client area. A client 341 wide gives a margin of 10, a narrower one than the picture gives
    // 0.
    const int mx = std::max(0, (client->width() - 321) / 2);
    const int my = std::max(0, (client->height() - 241) / 2);
    // bx and by are the field's left and top boundary lines; by goes up one field to reach row 1
    // and another 16 pixels to its top.
    const int bx = mx + app.geometry.origin_x + 16 * 1 - 1;
    const int by = my + app.geometry.origin_y - 16 * 1 - 16;
    // One pixel right of the left line and half way down, where only the frame passes.
    EXPECT_EQ(QColor(image.pixel(bx + 1, by + 8)).rgb(), highlight.rgb());
    EXPECT_EQ(QColor(image.pixel(bx + 8, by)).rgb(), QColor(Qt::black).rgb());  // its top wall
    // Keys with Control are the menus' (Ctrl+0 is Actual Size), not edits.
    window_set_zoom(*app.window, 2);
    QTest::keyClick(main, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(window_zoom(*app.window), 1);
    // Had Ctrl+0 also reached the view as the zero key, the corn would no longer be 2.
    EXPECT_EQ(maze_cell(*session.document.maze, 1, 1) & CELL_CORN, 2);
    app_finish(app);
}

}  // namespace
