// Edit > Undo and Redo on the headless window: every edit is one step and
// each comes back word for word; a run's step is in run_panels_test.cpp.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/changes.h"
#include "app/main_window.h"
#include "app/resources.h"
#include "display/draw.h"
#include "maze/maze.h"
#include "session/settings.h"
#include "session/undo.h"
#include "tests/app/app_fixture.h"
#include "ui/headless/window_headless.h"
#include "ui/headless/window_headless_dialog.h"
#include "ui/headless/window_headless_message_box.h"

namespace {

void no_box(const std::string&, const std::string&, MessageIcon) {}

const WindowSystem HEADLESS = {window_headless_create, no_box};

class UndoTest : public HeadlessAppTest {
protected:
    UndoTest() : HeadlessAppTest(HEADLESS) {}

    void command(int32_t id) {
        main_window_command(app, id);
        window_headless_pump(*app.window);
    }
    // A command that throws the maze away asks first: Discard.
    void discarding(int32_t id, std::vector<HeadlessDialogStep> steps = {}) {
        if (session.document.changed)
            window_headless_answer_question(*app.window, 1);
        if (!steps.empty())
            window_headless_answer_dialog(*app.window, {std::move(steps)});
        command(id);
    }
    // A left click on the east wall of field (x, y), through the window.
    void click_east_wall(int32_t x, int32_t y) {
        const FieldGeometry& g = app.geometry;
        app.window->handlers.mouse_press(app.window->handlers.context, *app.window, MouseButton::Left, 0,
                                         g.origin_x + 16 * x + 15, g.origin_y - 16 * y - 8);
        window_headless_pump(*app.window);
    }
};

HeadlessDialogStep ok(std::vector<std::pair<int32_t, std::string>> type) {
    return {std::move(type), DialogMessage::Command, DIALOG_OK};
}

TEST_F(UndoTest, EveryEditIsOneStepAndComesBackWordForWord) {
    std::vector<Maze> seen = {*session.document.maze};
    click_east_wall(3, 2);
    seen.push_back(*session.document.maze);
    ASSERT_FALSE(maze_same(seen[0], seen[1])) << "the click changed nothing";
    discarding(CMD_RANDOMIZE_MAZE, {ok({{IDC_WALL_PERCENT, "50"}, {IDC_TOTAL_CORN, "300"}, {IDC_MAX_HEAP, "9"}})});
    seen.push_back(*session.document.maze);
    discarding(CMD_SET_MAZE_SIZE, {ok({{IDC_X_EXTENT, "9"}, {IDC_Y_EXTENT, "4"}})});
    seen.push_back(*session.document.maze);
    click_east_wall(1, 1);
    seen.push_back(*session.document.maze);
    discarding(CMD_CLEAR_MAZE);
    seen.push_back(*session.document.maze);

    for (size_t i = seen.size() - 1; i-- > 0;) {
        command(CMD_UNDO);
        EXPECT_TRUE(maze_same(*session.document.maze, seen[i])) << "undo to " << i;
        EXPECT_EQ(session.document.maze->xext, seen[i].xext);
        EXPECT_EQ(session.document.maze->yext, seen[i].yext);
    }
    command(CMD_UNDO);  // nothing left: nothing happens
    EXPECT_TRUE(maze_same(*session.document.maze, seen[0]));
    // The window shows the maze put back at its size.
    int32_t width = 0, height = 0;
    window_client_size(*app.window, width, height);
    EXPECT_EQ(width, 16 * seen[0].xext + 1);

    for (size_t i = 1; i < seen.size(); i++) {
        EXPECT_TRUE(window_headless_press_keys(*app.window, i % 2 ? "Ctrl+Y" : "Ctrl+Shift+Z"));
        window_headless_pump(*app.window);
        EXPECT_TRUE(maze_same(*session.document.maze, seen[i])) << "redo to " << i;
    }
    // A new edit after an undo forgets what could be redone.
    EXPECT_TRUE(window_headless_press_keys(*app.window, "Ctrl+Z"));
    click_east_wall(2, 2);
    const Maze edited = *session.document.maze;
    command(CMD_REDO);
    EXPECT_TRUE(maze_same(*session.document.maze, edited));
}

TEST(Undo, KeepsAHundredStepsAndNothingForNoChange) {
    UndoHistory history;
    std::unique_ptr<Maze> maze = maze_create(8, 4);
    std::vector<Maze> before;
    for (int i = 0; i < 130; i++) {
        const Maze was = *maze;
        maze_set_cell(*maze, i % 8, 1, CELL_CORN, i + 1);
        undo_step(history, was, *maze);
        before.push_back(was);
        undo_step(history, *maze, *maze);  // no change: no step
    }
    int undone = 0;
    while (undo_undo(history, *maze))
        undone++;
    EXPECT_EQ(undone, static_cast<int>(UNDO_STEPS));
    EXPECT_TRUE(maze_same(*maze, before[130 - UNDO_STEPS]));
}

}  // namespace
