#include "app/run_view.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/changes.h"
#include "app/dialogs.h"
#include "app/menus.h"
#include "display/animation.h"
#include "display/marks_draw.h"
#include "display/sprite.h"
#include "display/trail.h"
#include "link/run.h"
#include "ui/console.h"
#include "ui/panels.h"

namespace {

// At full speed the posts are taken at most once a frame.
constexpr int64_t FRAME_MS = 16;

// The speed the run is shown at: a task's Check All goes at full speed.
float speed_of(const App& app) { return app.session.run.full_speed ? 100.0f : settings_speed(app.session.settings); }

bool full_speed(const App& app) { return !(speed_of(app) < 100.0f); }

// The reader's wake, from its thread: the window's own wake brings it over.
void wake_window(void* context) {
    App& app = app_of(context);
    if (app.window) {
        window_wake(*app.window);
    }
}

// The animation's callbacks; their context is the App.
float animation_speed(void* context) { return speed_of(app_of(context)); }

Sprite* animation_find_sprite(void* context, int32_t id) {
    return id == 0 ? app_of(context).run_view.sprite.get() : nullptr;
}

void animation_set_title(void* context, const char* title) { changes_show_title(app_of(context), title); }

void animation_present(void* context) {
    App& app = app_of(context);
    if (app.window) {
        window_present(*app.window);
    }
}

void animation_present_rect(void* context, const SurfaceRect& rect) {
    App& app = app_of(context);
    if (app.window) {
        window_present_rect(*app.window, rect);
    }
}

bool animation_stopping(void* context) { return app_of(context).session.run.cut; }

// Whether what a run adds to the picture (its trail, its marks) is drawn as
// it comes: during an animated run that is not being stopped.
bool drawing_live(const App& app) { return app.window && !full_speed(app) && !app.session.run.cut; }

// Draws a new piece of the trail or the marks during an animated run, under
// the scuttel.
template <class Draw>
void draw_live(App& app, Draw draw) {
    Sprite* sprite = app.run_view.sprite.get();
    const bool hidden = sprite != nullptr && sprite_hide(*sprite) == 0;
    const SurfaceRect rect = draw(*app.window->surface);
    if (hidden) {
        sprite_show(*sprite, SPRITE_KEEP, SPRITE_KEEP);
        window_present_rect(*app.window, sprite->changed);
    }
    window_present_rect(*app.window, rect);
}

void take(App& app) {
    RunView& view = app.run_view;
    std::string output;
    bool transcript = false;
    run_session_take(app.session.run, view.posts, output, transcript);
    view.next = 0;
    view.taken_ms = run_clock_ms();
    if (!output.empty() && app.console) {
        console_write(*app.console, output.data(), output.size());
    }
    if (transcript && app.panels) {
        panels_transcript_changed(*app.panels, false);
    }
}

// The end of the run has been shown: the document takes the run's maze.
void end(App& app) {
    RunSession& run = app.session.run;
    if (!run.showing) {
        return;
    }
    const bool changed = run.live && app.session.document.maze && !maze_same(*run.live, *app.session.document.maze);
    run_session_end_shown(app.session);
    app.run_view.sprite.reset();
    if (changed && app.window) {
        window_invalidate(*app.window);
    }
}

// Starts showing a post; true when it leaves an animation to draw.
bool begin(App& app, const RunPost& post) {
    if (post.kind != RunPost::Kind::Scuttel) {
        return false;
    }
    RunView& view = app.run_view;
    RunSession& run = app.session.run;
    if (post.event == ScuttelEvent::Created && !view.sprite && app.window) {
        // The sprite comes first: the animation shows it on Created.
        view.sprite = sprite_create(app.window->surface.get(), 13, 13, app.frames.get(), app.mask.get());
    }
    run_session_apply(app.session, post);
    if (run.cut) {
        return false;  // stopping: nothing more is drawn
    }
    animation_begin(view.animation, run.scuttel, post.event, post.value);
    return animation_busy(view.animation);
}

void finish_scuttel(App& app, const RunPost& post) {
    RunSession& run = app.session.run;
    const Trail& trail = run.trail;
    const Maze* maze = app.session.document.maze.get();
    const bool drawn = app.run_view.show_trail && drawing_live(app);
    switch (run_session_note(app.session, post)) {
    case TrailNote::Step:
        if (drawn) {
            draw_live(app, [&](Surface& surface) { return trail_draw_last_step(surface, *maze, trail); });
        }
        break;
    case TrailNote::Crash:
        if (drawn) {
            draw_live(app, [&](Surface& surface) { return trail_draw_crash(surface, *maze, trail.crashes.back()); });
        }
        break;
    case TrailNote::None:
        break;
    }
    if (post.event == ScuttelEvent::Destroyed) {
        // The scuttel stays drawn where the run left it, by the repaint.
        RunView& view = app.run_view;
        if (view.sprite) {
            sprite_hide(*view.sprite);
            view.sprite.reset();
        }
        if (app.window) {
            window_present(*app.window);
            window_invalidate(*app.window);
        }
    }
}

// Shows what is left of a post once its animation is over.
void finish(App& app, const RunPost& post) {
    RunSession& run = app.session.run;
    switch (post.kind) {
    case RunPost::Kind::Scuttel:
        finish_scuttel(app, post);
        break;
    case RunPost::Kind::Reply:
        run_session_release(run, post.request);
        break;
    case RunPost::Kind::Mark: {
        // Kept with the run, as its trail is, and drawn as it comes while the
        // run is animated (at full speed the window is repainted at its end).
        const Maze* maze = app.session.document.maze.get();
        if (maze == nullptr || !app.run_view.show_marks || !drawing_live(app)) {
            marks_apply(run.marks, post.mark);
            break;
        }
        draw_live(app, [&](Surface& surface) { return marks_draw_change(&surface, *maze, run.marks, post.mark); });
        break;
    }
    case RunPost::Kind::Running:
        set_running(app, post.running);
        break;
    case RunPost::Kind::Exited:
        if (app.console) {
            console_note(*app.console, post.text);
        }
        break;
    case RunPost::Kind::Error:
        // In the box over the maze, and in the console and the transcript,
        // where it stays after OK.
        if (run.quiet) {
            break;
        }
        if (app.panels) {
            panels_transcript_changed(*app.panels, true);
        }
        if (app.console) {
            console_note(*app.console, post.text);
        }
        if (app.window && !run.quiet_errors) {
            window_message_box(*app.window, post.text, WINDOW_TITLE, MessageIcon::Error);
        }
        break;
    case RunPost::Kind::Result:
        if (!run.quiet && !run.quiet_result) {
            show_result(app, post.result);
        }
        break;
    case RunPost::Kind::Ended:
        // What the controller wrote to standard error (a traceback, say) is
        // what to read first.
        if (app.console && !run.quiet) {
            console_run_ended(*app.console);
        }
        // Fast runs are not animated: the maze is repainted once at their
        // end; the title loses the score.
        if (app.window && !run.quiet) {
            if (full_speed(app)) {
                window_invalidate(*app.window);
            }
            changes_show_title(app, WINDOW_TITLE);
        }
        end(app);
        break;
    }
}

// Shows the posts in order, as far as their animations' time allows: the
// next step's deadline is the window's timer. A box that a post opens runs
// the window's events meanwhile; what comes then waits for it.
void pump(App& app) {
    RunView& view = app.run_view;
    if (view.pumping || !app.window) {
        return;
    }
    view.pumping = true;
    for (;;) {
        if (view.animating) {
            if (app.session.run.cut) {
                animation_cut(view.animation);
            } else if (animation_busy(view.animation)) {
                const int64_t due = animation_due(view.animation);
                if (due > run_clock_ms()) {
                    window_set_timer(*app.window, due);
                    break;
                }
                animation_step(view.animation);
                continue;
            }
            view.animating = false;
            finish(app, view.posts[view.next++]);
            continue;
        }
        if (view.next == view.posts.size()) {
            take(app);
            if (view.posts.empty()) {
                break;
            }
        }
        if (begin(app, view.posts[view.next])) {
            view.animating = true;
            continue;
        }
        finish(app, view.posts[view.next++]);
    }
    view.pumping = false;
    // A run that ended without an end of its own to show (Quit, a start
    // that failed) ends here, once all it told has been shown.
    if (!view.animating && view.next == view.posts.size() && run_session_settled(app.session.run)) {
        end(app);
    }
}

}  // namespace

bool run_view_init(App& app) {
    ScuttelAnimation& animation = app.run_view.animation;
    animation.window = app.window ? app.window->surface.get() : nullptr;
    animation.caption = WINDOW_TITLE;
    animation.context = &app;
    animation.speed = animation_speed;
    animation.find_sprite = animation_find_sprite;
    animation.set_title = animation_set_title;
    animation.present = animation_present;
    animation.present_rect = animation_present_rect;
    animation.stopping = animation_stopping;
    animation.marks = app.run_view.show_marks ? &app.session.run.marks : nullptr;
    app.session.run.wake = {wake_window, &app};
    return run_session_init(app.session);
}

void run_view_finish(App& app) {
    // A run still going is abandoned, as Quit does.
    run_session_quit(app.session);
    run_view_flush(app);
    end(app);
    app.session.run.wake = RunWake{};
    run_session_finish(app.session);
    RunView& view = app.run_view;
    view.posts.clear();
    view.next = 0;
    view.animating = false;
    view.taken_ms = -1;
    view.sprite.reset();
}

void run_view_wake(App& app) {
    RunView& view = app.run_view;
    if (full_speed(app) && !view.animating && view.taken_ms >= 0 && app.window) {
        const int64_t next = view.taken_ms + FRAME_MS;
        if (next > run_clock_ms()) {
            window_set_timer(*app.window, next);
            return;
        }
    }
    pump(app);
}

void run_view_timer(App& app) { pump(app); }

void run_view_flush(App& app) { pump(app); }

bool run_view_hide_scuttel(App& app) {
    Sprite* sprite = app.run_view.sprite.get();
    return sprite != nullptr && sprite_hide(*sprite) == 0;
}

void run_view_show_scuttel(App& app) {
    if (Sprite* sprite = app.run_view.sprite.get()) {
        sprite_show(*sprite, SPRITE_KEEP, SPRITE_KEEP);
    }
}
