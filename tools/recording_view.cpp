#include "tools/recording_view.h"

#include "display/animation.h"
#include "display/bitmap.h"
#include "display/draw.h"

namespace {

// The animation's callbacks get the view as their context.
RecordingView& view_of(void* context) { return *static_cast<RecordingView*>(context); }

float view_speed(void*) {
    return 40.0f;  // below 50: every turn shows its last frame at once
}

Sprite* view_sprite(void* context, int32_t id) { return id == 0 ? view_of(context).sprite.get() : nullptr; }

void view_present(void* context) {
    RecordingView& view = view_of(context);
    view.changed = {0, 0, view.window->width, view.window->height};
}

void view_present_rect(void* context, const SurfaceRect& rect) {
    RecordingView& view = view_of(context);
    view.changed = surface_rect_union(view.changed, rect);
}

// The animation's waits take no time: the picture is all that counts.
bool no_wait(void*, int64_t) { return true; }

// Draws a piece of the trail under the scuttel, as the window does while
// it animates a run.
template <class Draw>
void draw_under_scuttel(RecordingView& view, Draw draw) {
    Sprite* sprite = view.sprite.get();
    const bool hidden = sprite && sprite_hide(*sprite) == 0;
    view.changed = surface_rect_union(view.changed, draw(*view.window));
    if (hidden) {
        sprite_show(*sprite, SPRITE_KEEP, SPRITE_KEEP);
        view.changed = surface_rect_union(view.changed, sprite->changed);
    }
}

void note_trail(RecordingView& view, Scuttel& scuttel, ScuttelEvent event) {
    Trail& trail = view.trail;
    switch (trail_note(trail, scuttel, event)) {
    case TrailNote::Step:
        draw_under_scuttel(view, [&](Surface& surface) { return trail_draw_last_step(surface, *scuttel.maze, trail); });
        break;
    case TrailNote::Crash:
        draw_under_scuttel(
            view, [&](Surface& surface) { return trail_draw_crash(surface, *scuttel.maze, trail.crashes.back()); });
        break;
    case TrailNote::None:
        break;
    }
}

// A mark drawn as it comes, under the scuttel, as the window draws it.
void view_marked(void* context, const Mark& mark) {
    RecordingView& view = view_of(context);
    if (!view.show_marks)
        return;
    draw_under_scuttel(
        view, [&](Surface& surface) { return marks_draw_change(&surface, *view.replay.maze, view.marks, mark); });
}

// The window's observer, and the trail after it as the window keeps it.
void view_observe(void* context, Scuttel& scuttel, ScuttelEvent event, int32_t value) {
    RecordingView& view = view_of(context);
    on_scuttel_event(&view.animation, scuttel, event, value);
    if (view.show_trail)
        note_trail(view, scuttel, event);
}

}  // namespace

bool view_begin(RecordingView& view, const Recording& recording, bool show_trail, std::string& error) {
    view.recording = &recording;
    view.show_trail = show_trail;
    view.frames = bitmap_load(BITMAP_FRAMES);
    view.mask = bitmap_load(BITMAP_MASK);
    if (!view.frames || !view.mask) {
        error = "not enough memory";
        return false;
    }
    if (!replay_begin(view.replay, recording.header, view_observe, &view)) {
        error = "line 1: the recorded maze cannot be read";
        return false;
    }
    view.replay.marked = view_marked;
    const Maze& maze = *view.replay.maze;
    marks_reset(view.marks, maze.xext, maze.yext);
    int64_t width = 0;
    int64_t height = 0;
    field_picture_size(maze.xext, maze.yext, width, height);
    if (width * height > VIEW_MOST_PIXELS) {
        error = "the recorded maze of " + std::to_string(maze.xext) + " x " + std::to_string(maze.yext) +
                " fields is too large to be played (at most " + std::to_string(VIEW_MOST_PIXELS) + " pixels)";
        return false;
    }
    view.window = surface_create(static_cast<int32_t>(width), static_cast<int32_t>(height));
    if (view.window)
        view.sprite = sprite_create(view.window.get(), 13, 13, view.frames.get(), view.mask.get());
    if (!view.window || !view.sprite) {
        error = "not enough memory";
        return false;
    }
    // The window before a run: a fresh picture of the maze.
    draw_maze(*view.window, maze);
    view.changed = {0, 0, view.window->width, view.window->height};

    ScuttelAnimation& animation = view.animation;
    animation.window = view.window.get();
    animation.context = &view;
    animation.speed = view_speed;
    animation.find_sprite = view_sprite;
    animation.present = view_present;
    animation.present_rect = view_present_rect;
    animation.wait = no_wait;
    animation.marks = view.show_marks ? &view.marks : nullptr;
    return true;
}

bool view_step(RecordingView& view) {
    const std::vector<RecordingStep>& steps = view.recording->steps;
    if (view.ended || view.next >= steps.size())
        return false;
    if (!recording_step_applied(*view.recording, view.next)) {
        view.next++;  // refused by the end of the run: nothing changes
        return true;
    }
    std::string reply;
    // A request that fails ends the run; the model stands as it left it.
    view.ended = !replay_step(view.replay, steps[view.next].request, reply);
    view.next++;
    return true;
}

int64_t view_served(const RecordingView& view) { return static_cast<int64_t>(view.next); }

SurfaceRect view_take_changed(RecordingView& view) {
    SurfaceRect changed = surface_rect_clip(*view.window, view.changed);
    view.changed = {0, 0, 0, 0};
    return changed;
}

void view_end(RecordingView& view) { replay_end(view.replay); }
