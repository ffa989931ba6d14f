/*
 * Repaints the main window in layers: fields with their marks, then the trail, then a scuttel that
 * stands still, each drawn over the one before. An open player supplies the marks, trail and
 * scuttel; otherwise the run session does. A sprite of the run is lifted before the first layer
 * and put back after the last.
 */
#include "app/paint.h"

#include <cstdint>
#include <memory>

#include "app/app.h"
#include "app/changes.h"
#include "app/run_view.h"
#include "app/view.h"
#include "display/sprite.h"
#include "display/trail.h"

namespace {

// The scuttel where it stands still, in the frame it was left in.
void draw_pose(App& app, Surface& surface, const Maze& maze, const RunEndPose& pose) {
    if (!pose.shown || !app.frames || !app.mask) {
        return;
    }
    // Pose offsets count from the home field. Widening before the addition keeps two 32-bit values
    // from overflowing; home 2 with offset -3 gives -1, and nothing is drawn.
    const int64_t fx = int64_t{maze.home_x} + pose.x;
    const int64_t fy = int64_t{maze.home_y} + pose.y;
    if (fx < 0 || fy < 0 || fx >= maze.xext || fy >= maze.yext) {
        return;
    }
    std::unique_ptr<Sprite> sprite = sprite_create(&surface, 13, 13, app.frames.get(), app.mask.get());
    if (!sprite) {
        return;
    }
    // The frame the animation left (a turn's last), else the heading's.
    if (pose.frame_row >= 0) {
        sprite_set_frame(*sprite, pose.frame_row, pose.frame_column);
    } else {
        // The mask keeps the row within 0 to 3: heading 5 takes row 1.
        sprite_set_frame(*sprite, pose.heading & 3, 0);
    }
    sprite_show(*sprite, field_sprite_x(app.geometry, fx), field_sprite_y(app.geometry, fy));
    sprite_destroy(std::move(sprite), 0);  // its picture stays
}

}  // namespace

void paint_overlay(App& app, Surface& surface) {
    const Session& session = app.session;
    const Maze* maze = session_shown_maze(session);
    if (maze == nullptr) {
        return;
    }
    if (session.player) {
        const RecordingPlayer& m = session.player->model;
        if (app.run_view.show_trail) {
            trail_draw(surface, *maze, player_trail(m));
        }
        const PlayerScuttel& s = m.scuttel;
        draw_pose(
            app, surface, *maze,
            RunEndPose{s.present, s.values.offset_x, s.values.offset_y, s.values.heading, s.frame_row, s.frame_column});
        return;
    }
    if (app.run_view.show_trail) {
        trail_draw(surface, *maze, session.run.trail);
    }
    // A scuttel still present in the run is left to main_window_paint, which shows its sprite
    // again itself.
    if (!session.run.scuttel_present) {
        draw_pose(app, surface, *maze, session.run.end_pose);
    }
}

void main_window_paint(App& app) {
    // Remembered so that only a sprite really lifted is shown again, even when there was nothing
    // to paint in between.
    const bool lifted = run_view_hide_scuttel(app);
    const Maze* maze = session_shown_maze(app.session);
    if (maze != nullptr && app.window && app.window->surface) {
        // Only what the window holds of a large maze, with the marks of the
        // run or of the recording played.
        const Marks* marks = nullptr;
        if (app.run_view.show_marks) {
            marks = app.session.player ? &player_marks(app.session.player->model) : &app.session.run.marks;
        }
        paint_visible_fields(*app.window->surface, *maze, marks);
        paint_overlay(app, *app.window->surface);
    }
    if (lifted) {
        run_view_show_scuttel(app);
    }
    changes_show_title(app, WINDOW_TITLE);
}
