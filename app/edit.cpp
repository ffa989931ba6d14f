/*
 * Wraps a mouse press on the maze in what an edit needs around it: leaving a recording, forgetting
 * the ended run, and recording an undo step.
 */
#include "app/edit.h"

#include <memory>

#include "app/app.h"
#include "app/mouse.h"
#include "app/player_window.h"

void edit_press(App& app, MouseButton button, uint32_t modifiers, int32_t x, int32_t y) {
    // A recording shows its run as it went: it is not for editing, and
    // nothing leaves it unasked.
    if (app.session.player) {
        // Without a window nobody can be asked, so the press is dropped and the recording stays.
        if (!app.window || window_ask(*app.window,
                                      "The recording shows its run as it went and cannot be edited.\n\nLeave the "
                                      "recording and edit the maze it shows now?",
                                      WINDOW_TITLE, {"&Leave Recording", "&Stay"}, 1, 1) != 0) {
            return;
        }
    }
    player_leave(app);
    const bool repaint = run_session_forget_end(app.session.run);
    Document& document = app.session.document;
    const bool idle = !run_session_active(app.session.run);
    // Copied before the press changes the maze, as undo_step needs both states. During an active
    // run there is no copy, and so no undo step from here.
    std::unique_ptr<Maze> before = idle && document.maze ? std::make_unique<Maze>(*document.maze) : nullptr;
    on_mouse_press(app, button, modifiers, x, y);
    if (before) {
        undo_step(document.undo, *before, *document.maze);
    }
    if (repaint && app.window) {
        window_invalidate(*app.window);
    }
}
