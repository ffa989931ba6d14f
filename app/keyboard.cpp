/*
 * Turns keys into moves of a field cursor and into mouse presses at chosen pixels of its field, so
 * that every edit goes through edit_press. The cursor is kept in app.field_cursor, whose placed
 * flag parts a cursor put on a field from one that still takes the shown maze's home when asked
 * for. Moves go through keyboard_set_cursor, which frames the field in the window and tells it in
 * words. After an edit the cursor is shown again, so that the words match the changed maze.
 */
#include "app/keyboard.h"

#include <cstdint>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/edit.h"
#include "display/draw.h"
#include "display/geometry.h"

namespace {

// The client pixel at offset (ox, oy) of field (x, y), as the mouse's
// rules number them (ox 0 by the west wall, oy 0 by the south wall).
int32_t pixel_x(const App& app, int32_t x, int32_t ox) { return field_left(app.geometry, x) + ox; }
// Subtracted because oy counts upward and client pixels count downward: oy 14 lies 14 pixels above
// field_bottom.
int32_t pixel_y(const App& app, int32_t y, int32_t oy) { return field_bottom(app.geometry, y) - oy; }

void clamp_cursor(App& app) {
    const Maze* maze = session_shown_maze(app.session);
    if (maze == nullptr) {
        return;
    }
    FieldCursor& c = app.field_cursor;
    // With xext 10, x 10 becomes 9 and x -1 becomes 0; the negative home_x of a maze without a
    // home becomes 0 as well.
    c.x = c.x < 0 ? 0 : c.x >= maze->xext ? maze->xext - 1 : c.x;
    c.y = c.y < 0 ? 0 : c.y >= maze->yext ? maze->yext - 1 : c.y;
}

void show_cursor(App& app) {
    if (!app.window || session_shown_maze(app.session) == nullptr) {
        return;
    }
    clamp_cursor(app);
    const FieldCursor& c = app.field_cursor;
    window_set_focus_rect(*app.window, draw_cell_bounds(app.geometry, c.x, c.y));
    keyboard_announce(app);
}

}  // namespace

std::string field_words(const Maze& maze, int32_t x, int32_t y) {
    std::string text = "field " + std::to_string(x) + ", " + std::to_string(y) + ": ";
    const Cell cell = maze_cell(maze, x, y);
    if (x == maze.home_x && y == maze.home_y) {
        text += "home; ";
    }
    std::vector<std::string> walls;
    if (cell & WALL_WEST)
        walls.push_back("left");
    if (cell & WALL_NORTH)
        walls.push_back("top");
    if (cell & WALL_EAST)
        walls.push_back("right");
    if (cell & WALL_SOUTH)
        walls.push_back("bottom");
    if (walls.empty()) {
        text += "no walls";
    } else {
        text += walls.size() == 1 ? "wall " : "walls ";
        for (size_t i = 0; i < walls.size(); ++i) {
            if (i > 0) {
                // For three walls, i 1 gives ", " and i 2, the last, gives " and ": "left, top and
                // right".
                text += i + 1 == walls.size() ? " and " : ", ";
            }
            text += walls[i];
        }
    }
    // The masked bits are the count itself, with no shift.
    const int32_t corn = cell & CELL_CORN;
    text += corn == 0 ? "; no corn" : "; " + std::to_string(corn) + " corn";
    return text;
}

std::string maze_words(const Maze& maze, const std::string& scuttel_place) {
    std::string text = "Maze of " + std::to_string(maze.xext) + " by " + std::to_string(maze.yext) + " fields, ";
    if (maze.home_x >= 0) {
        text += "home at " + std::to_string(maze.home_x) + ", " + std::to_string(maze.home_y);
    } else {
        text += "no home";
    }
    if (scuttel_place.empty()) {
        int64_t corn = 0;
        for (int32_t x = 0; x < maze.xext; ++x) {
            for (int32_t y = 0; y < maze.yext; ++y) {
                corn += maze_cell(maze, x, y) & CELL_CORN;
            }
        }
        text += ", " + std::to_string(corn) + " corn in all. ";
    } else {
        text += ". " + scuttel_place + " ";
    }
    text +=
        "Arrow keys move the field cursor, Shift and an arrow toggles that wall, plus and "
        "minus add and take corn, H makes the home.";
    return text;
}

void keyboard_show_cursor(App& app) {
    int32_t x = 0;
    int32_t y = 0;
    // An unplaced cursor gets the home field here; setting it to the same field then marks it
    // placed and shows it.
    keyboard_cursor(app, x, y);
    keyboard_set_cursor(app, x, y);
}

void keyboard_reset(App& app) {
    app.field_cursor.placed = false;
    app.field_cursor.x = 0;
    app.field_cursor.y = 0;
}

void keyboard_refresh(App& app) {
    if (app.field_cursor.placed) {
        show_cursor(app);
    } else {
        keyboard_announce(app);
    }
}

void keyboard_announce(App& app) {
    const Maze* maze = session_shown_maze(app.session);
    if (!app.window || maze == nullptr) {
        return;
    }
    // A direct caller may not have clamped the cursor, and field_words needs a field inside the
    // maze.
    clamp_cursor(app);
    const FieldCursor& c = app.field_cursor;
    // During a run the description tells the scuttel's place as the last
    // tick saw it.
    const bool running = run_session_active(app.session.run);
    const std::string name = c.placed ? field_words(*maze, c.x, c.y) : "Maze";
    // An empty place makes maze_words count the corn instead.
    const std::string description = maze_words(*maze, running ? app.run_view.announced_place : "");
    window_set_accessible(*app.window, name, description);
}

void keyboard_cursor(App& app, int32_t& x, int32_t& y) {
    const Maze* maze = session_shown_maze(app.session);
    // Until it is placed, the cursor follows the home of whichever maze is shown now.
    if (!app.field_cursor.placed && maze != nullptr) {
        app.field_cursor.x = maze->home_x;
        app.field_cursor.y = maze->home_y;
        clamp_cursor(app);
    }
    x = app.field_cursor.x;
    y = app.field_cursor.y;
}

void keyboard_set_cursor(App& app, int32_t x, int32_t y) {
    app.field_cursor.x = x;
    app.field_cursor.y = y;
    app.field_cursor.placed = true;
    // x and y may lie one step outside, as after Left on x 0: show_cursor pulls -1 back to 0.
    show_cursor(app);
}

void on_key_press(App& app, WindowKey key, uint32_t modifiers) {
    if (session_shown_maze(app.session) == nullptr) {
        return;
    }
    int32_t x = 0;
    int32_t y = 0;
    keyboard_cursor(app, x, y);
    const bool shift = (modifiers & MODIFIER_SHIFT) != 0;
    if (!app.field_cursor.placed) {
        // The first key shows the cursor where it is.
        keyboard_set_cursor(app, x, y);
        // A plain arrow is spent on showing the cursor; Shift with an arrow and the editing keys
        // go on and act on that field at once.
        if (!shift &&
            (key == WindowKey::Left || key == WindowKey::Right || key == WindowKey::Up || key == WindowKey::Down)) {
            return;
        }
    }
    // The arrows: dx, dy, and the press by that wall.
    struct Arrow {
        WindowKey key;
        int32_t dx, dy;
        int32_t ox, oy;
    };
    static const Arrow ARROWS[] = {
        {WindowKey::Left, -1, 0, 2, 9},
        {WindowKey::Right, 1, 0, 13, 8},
        {WindowKey::Up, 0, 1, 12, 14},
        {WindowKey::Down, 0, -1, 5, 2},
    };
    for (const Arrow& a : ARROWS) {
        if (a.key != key) {
            continue;
        }
        if (shift) {
            // Shift is not passed on: a left press with Shift makes the home instead of toggling a
            // wall. For Left the press falls 2 pixels from the west wall and 9 above the south
            // wall.
            edit_press(app, MouseButton::Left, 0, pixel_x(app, x, a.ox), pixel_y(app, y, a.oy));
            show_cursor(app);
        } else {
            keyboard_set_cursor(app, x + a.dx, y + a.dy);
        }
        return;
    }
    // The keys below concern the field as a whole, so they share one spot at offset 7, 7, away
    // from the spots used for the walls.
    const int32_t cx = pixel_x(app, x, 7);
    const int32_t cy = pixel_y(app, y, 7);
    switch (key) {
    case WindowKey::Delete:
        edit_press(app, MouseButton::Left, MODIFIER_CONTROL, cx, cy);
        break;
    case WindowKey::Plus:
        edit_press(app, MouseButton::Right, shift ? MODIFIER_SHIFT : 0, cx, cy);
        break;
    case WindowKey::Minus:
        edit_press(app, MouseButton::Middle, shift ? MODIFIER_SHIFT : 0, cx, cy);
        break;
    case WindowKey::Zero:
        edit_press(app, MouseButton::Right, MODIFIER_CONTROL, cx, cy);
        break;
    case WindowKey::Home:
        edit_press(app, MouseButton::Left, MODIFIER_SHIFT, cx, cy);
        break;
    default:
        break;
    }
    show_cursor(app);
}
