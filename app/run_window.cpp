#include "app/run_window.h"

#include <atomic>
#include <string>
#include <thread>

#include "app/changes.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "display/animation.h"
#include "display/sprite.h"
#include "link/run.h"
#include "platform/console.h"

namespace {

// Whether the drawing between begin and end hid the scuttel.
Sprite* hidden_sprite = nullptr;

Sprite* slot_sprite(int32_t id) {
    ScuttelSlot* slot = run_slot(id);
    return slot ? slot->sprite : nullptr;
}

// The hooks run on the reader thread as well as on the main thread; the
// window calls they make are safe from either.

void hook_report_error(int32_t code, const char* detail, const char* controller) {
    report_error(code, controller, detail != nullptr ? detail : "");
}

void hook_set_title(const char* title) {
    if (app.window) {
        window_set_title(*app.window, changes_title(title));
    }
}

// The corn the scuttel takes or drops is a change to the maze.
void observe_scuttel(Scuttel& scuttel, ScuttelEvent event, int32_t value) {
    if (event == ScuttelEvent::FieldChanged) {
        changes_mark();
    }
    on_scuttel_event(scuttel, event, value);
}

void hook_invalidate() {
    if (app.window) {
        window_invalidate(*app.window);
    }
}

void hook_present() {
    if (app.window) {
        window_present(*app.window);
    }
}

void hook_present_rect(const SurfaceRect& rect) {
    if (app.window) {
        window_present_rect(*app.window, rect);
    }
}

Sprite* hook_create_sprite() {
    if (!app.window) {
        return nullptr;
    }
    return sprite_create(app.window->surface.get(), 13, 13, app.frames.get(), app.mask.get())
        .release();
}

void hook_destroy_sprite(Sprite* sprite) {
    sprite_hide(*sprite);
    sprite_destroy(std::unique_ptr<Sprite>(sprite), 0);
}

void hook_controller_output(const char* bytes, size_t size) {
    if (app.console) {
        console_write(*app.console, bytes, size);
    }
}

void hook_controller_exited(const char* description) {
    if (app.console) {
        console_note(*app.console, settings.controller_path + " " + description);
    }
}

RunHooks window_hooks() {
    RunHooks hooks;
    hooks.set_running = set_running;
    hooks.report_error = hook_report_error;
    hooks.show_result = show_result;
    hooks.set_title = hook_set_title;
    hooks.invalidate = hook_invalidate;
    hooks.present = hook_present;
    hooks.create_sprite = hook_create_sprite;
    hooks.destroy_sprite = hook_destroy_sprite;
    hooks.observer = observe_scuttel;
    hooks.speed = settings_speed;
    hooks.controller_output = hook_controller_output;
    hooks.controller_exited = hook_controller_exited;
    return hooks;
}

}  // namespace

void run_window_init() {
    AnimationContext context{};
    context.window = app.window ? app.window->surface.get() : nullptr;
    context.speed = settings_speed;
    context.find_sprite = slot_sprite;
    context.set_title = hook_set_title;
    context.present = hook_present;
    context.present_rect = hook_present_rect;
    context.stopping = run_stopping;
    animation_set_context(context);
    sprite_set_wait(run_wait);
    if (app.window) {
        // Presenting reads the surface that the reader draws on.
        window_set_surface_lock(*app.window, &app.run.lock);
        // The reader's message box and Result dialog wait for the main
        // thread; a Quit that stops the reader lets it out of them.
        window_set_call_cancel(*app.window, run_stopping);
    }
}

void run_window_start() {
    if (run_window_active() || !app.maze) {
        return;
    }
    if (app.console) {
        console_open(*app.console, settings.controller_path);
    }
    run_start(app.run, *app.maze, settings.controller_path, {}, window_hooks());
}

void run_window_stop() { run_stop(app.run); }

void run_window_quit() { run_quit(app.run); }

bool run_window_active() { return run_active(app.run); }

void run_window_begin_drawing() {
    run_lock(app.run);
    // The slot is only filled and emptied under the run lock.
    hidden_sprite = nullptr;
    if (Sprite* sprite = app.run.slot.sprite) {
        if (sprite_hide(*sprite) == 0) {
            hidden_sprite = sprite;
        }
    }
}

void run_window_end_drawing() {
    if (hidden_sprite != nullptr) {
        sprite_show(*hidden_sprite, SPRITE_KEEP, SPRITE_KEEP);
        hidden_sprite = nullptr;
    }
    run_unlock(app.run);
}
