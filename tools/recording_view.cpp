#include "tools/recording_view.h"

#include <algorithm>
#include <cstdlib>

#include "display/animation.h"
#include "display/bitmap.h"
#include "display/draw.h"

namespace {

// The animation's callbacks get the view as their context.
RecordingView& view_of(void* context) {
    return *static_cast<RecordingView*>(context);
}

float view_speed(void*) {
    return 40.0f;  // below 50: every turn shows its last frame at once
}

Sprite* view_sprite(void* context, int32_t id) {
    return id == 0 ? view_of(context).sprite.get() : nullptr;
}

void view_present(void* context) {
    RecordingView& view = view_of(context);
    view.changed = {0, 0, view.window->width, view.window->height};
}

void view_present_rect(void* context, const SurfaceRect& rect) {
    RecordingView& view = view_of(context);
    view.changed = surface_rect_union(view.changed, rect);
}

// The animation's waits take no time: the picture is all that counts.
bool no_wait(void*, int64_t) {
    return true;
}

void note_field(RecordingView& view) {
    if (!view.replay.slot.scuttel)
        return;
    const Scuttel& scuttel = *view.replay.slot.scuttel;
    int32_t x = 0, y = 0;
    scuttel_position(scuttel, x, y);
    x += scuttel.maze->home_x;
    y += scuttel.maze->home_y;
    if (view.path.empty() || view.path.back() != std::make_pair(x, y))
        view.path.emplace_back(x, y);
}

}  // namespace

bool view_begin(RecordingView& view, const Recording& recording, std::string& error) {
    view.recording = &recording;
    view.frames = bitmap_load(BITMAP_FRAMES);
    view.mask = bitmap_load(BITMAP_MASK);
    if (!view.frames || !view.mask) {
        error = "not enough memory";
        return false;
    }
    if (!replay_begin(view.replay, recording.header.maze, on_scuttel_event, &view.animation)) {
        error = "line 1: the recorded maze cannot be read";
        return false;
    }
    const Maze& maze = *view.replay.maze;
    int64_t width = 0;
    int64_t height = 0;
    field_picture_size(maze.xext, maze.yext, width, height);
    if (width * height > VIEW_MOST_PIXELS) {
        error = "the recorded maze of " + std::to_string(maze.xext) + " x " + std::to_string(maze.yext) +
                " fields is too large to be played (at most " + std::to_string(VIEW_MOST_PIXELS) +
                " pixels)";
        return false;
    }
    view.window = surface_create(static_cast<int32_t>(width), static_cast<int32_t>(height));
    if (view.window)
        view.sprite = sprite_create(view.window.get(), 13, 13, view.frames.get(), view.mask.get());
    if (!view.window || !view.sprite) {
        error = "not enough memory";
        return false;
    }
    view.geometry = field_geometry(maze);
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
    return true;
}

bool view_step(RecordingView& view) {
    const std::vector<RecordingStep>& steps = view.recording->steps;
    if (view.ended || view.next >= steps.size())
        return false;
    std::string reply;
    // A request that fails ends the run; the model stands as it left it.
    view.ended = !replay_step(view.replay, steps[view.next].request, reply);
    view.next++;
    note_field(view);
    return true;
}

int64_t view_served(const RecordingView& view) {
    return static_cast<int64_t>(view.next);
}

SurfaceRect view_take_changed(RecordingView& view) {
    SurfaceRect changed = surface_rect_clip(*view.window, view.changed);
    view.changed = {0, 0, 0, 0};
    return changed;
}

void view_draw_trail(RecordingView& view) {
    Surface& surface = *view.window;
    const bool shown = view.sprite && sprite_hide(*view.sprite) == 0;
    // The middle of field (x, y): its interior is 15 pixels each way.
    const FieldGeometry& g = view.geometry;
    auto middle_x = [&g](int32_t x) { return field_left(g, x) + 7; };
    auto middle_y = [&g](int32_t y) { return field_bottom(g, y) - 8; };
    // From one middle to the next (a row or a column), one pixel wider on
    // each side.
    auto fill = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        const SurfaceRect rect = surface_rect_clip(
            surface, {std::min(x0, x1) - 1, std::min(y0, y1) - 1, std::abs(x1 - x0) + 3, std::abs(y1 - y0) + 3});
        for (int32_t y = rect.y; y < rect.y + rect.height; ++y)
            std::fill_n(surface.pixels.begin() + static_cast<ptrdiff_t>(y) * surface.width + rect.x,
                        rect.width, TRAIL_COLOR);
    };
    for (size_t i = 0; i < view.path.size(); ++i) {
        const auto& [x, y] = view.path[i];
        const auto& [px, py] = i > 0 ? view.path[i - 1] : view.path[i];
        fill(middle_x(px), middle_y(py), middle_x(x), middle_y(y));
    }
    if (shown)
        sprite_show(*view.sprite, SPRITE_KEEP, SPRITE_KEEP);
}

void view_end(RecordingView& view) {
    replay_end(view.replay);
}
