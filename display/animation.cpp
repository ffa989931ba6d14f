#include "display/animation.h"

#include <atomic>
#include <cstdio>

#include "display/draw.h"
#include "display/marks_draw.h"

namespace {

constexpr float FULL_SPEED = 100.0f;

int32_t heading_of(int32_t heading) { return ((heading % 4) + 4) % 4; }

// The scuttel's field, in 64 bits: a home far outside the grid and a step
// from it do not fit 32.
void field_of(const Scuttel& scuttel, int64_t& x, int64_t& y) {
    int32_t dx = 0, dy = 0;
    scuttel_position(scuttel, dx, dy);
    x = int64_t{scuttel.maze->home_x} + dx;
    y = int64_t{scuttel.maze->home_y} + dy;
}

bool inside(const Maze& maze, int64_t x, int64_t y) { return x >= 0 && y >= 0 && x < maze.xext && y < maze.yext; }

void show_sprite(Sprite& sprite, const Maze& maze, int64_t x, int64_t y) {
    const FieldGeometry geometry = field_geometry(maze);
    sprite_show(sprite, field_sprite_x(geometry, x), field_sprite_y(geometry, y));
}

void present(ScuttelAnimation& a) {
    if (a.present)
        a.present(a.context);
}

void present_rect(ScuttelAnimation& a, const SurfaceRect& rect) {
    if (surface_rect_empty(rect))
        return;
    if (a.present_rect)
        a.present_rect(a.context, rect);
    else
        present(a);
}

void show_title(ScuttelAnimation& a, const Scuttel& scuttel) {
    if (!a.set_title)
        return;
    char text[64];
    std::snprintf(text, sizeof text, "%.40s %10ld", a.caption ? a.caption : "", static_cast<long>(scuttel.score));
    a.set_title(a.context, text);
}

// Starts a walk or a turn of steps timed steps: the sprite is shown first
// where it is hidden, and the steps are left for animation_step.
void start_walk(ScuttelAnimation& a, Sprite& sprite, int32_t dx, int32_t dy, int32_t column_step, int32_t steps,
                float delay) {
    if (!sprite.shown) {
        sprite_show(sprite, SPRITE_KEEP, SPRITE_KEEP);
        present_rect(a, sprite.changed);
    }
    a.walk = sprite_walk(dx, dy, column_step, steps, delay, sprite_clock_ms());
    a.walking = &sprite;
}

// Puts the sprite on the scuttel's field as it was before this event, facing
// the heading it had then, over a fresh picture of the maze: while events
// went undrawn the sprite stood elsewhere (or nowhere) and corn may have
// changed unseen.
void sync(ScuttelAnimation& a, Sprite& sprite, const Scuttel& scuttel, ScuttelEvent event, int32_t value) {
    int64_t x = 0, y = 0;
    field_of(scuttel, x, y);
    int32_t heading = heading_of(scuttel_heading(scuttel));
    if (event == ScuttelEvent::Moved) {
        x -= DIRECTIONS[static_cast<size_t>(heading)].dx;
        y -= DIRECTIONS[static_cast<size_t>(heading)].dy;
    } else if (event == ScuttelEvent::Turned) {
        heading = heading_of(value == 1 ? heading - 1 : heading + 1);
    }
    sprite_hide(sprite);
    if (a.window)
        draw_maze(*a.window, *scuttel.maze, a.marks);
    sprite_set_frame(sprite, heading, 0);
    show_sprite(sprite, *scuttel.maze, x, y);
    present(a);
}

void on_moved(ScuttelAnimation& a, Sprite& sprite, const Scuttel& scuttel, float speed) {
    // The steps always add up to one field of 16 pixels.
    int32_t steps = 8;
    if (speed >= 16.0f)
        steps = 1;
    else if (speed >= 8.0f)
        steps = 2;
    else if (speed >= 4.0f)
        steps = 4;
    const int32_t pixels = 16 / steps;
    const Direction& d = DIRECTIONS[static_cast<size_t>(heading_of(scuttel_heading(scuttel)))];
    // Screen y grows downward, maze y upward.
    const float delay = (1.0f / static_cast<float>(steps)) / speed;
    start_walk(a, sprite, d.dx * pixels, -d.dy * pixels, 0, steps, delay);
}

void on_turned(ScuttelAnimation& a, Sprite& sprite, const Scuttel& scuttel, int32_t value, float speed) {
    const int32_t row = animation_turn_row(scuttel_heading(scuttel), value);
    if (speed >= 50.0f) {
        // The end frame shows with the sprite's next drawing.
        sprite_set_frame(sprite, row, 6);
        return;
    }
    int32_t steps = 6, column_step = 1;
    if (speed >= 16.0f) {
        steps = 1;
        column_step = 6;
    } else if (speed >= 4.0f) {
        steps = 2;
        column_step = 3;
    }
    const float delay = (1.0f / static_cast<float>(steps)) / speed;
    sprite_set_frame(sprite, row, 0);
    start_walk(a, sprite, 0, 0, column_step, steps, delay);
}

void on_field_changed(ScuttelAnimation& a, Sprite* sprite, const Scuttel& scuttel) {
    int64_t x = 0, y = 0;
    field_of(scuttel, x, y);
    SurfaceRect changed{0, 0, 0, 0};
    if (sprite && sprite_hide(*sprite) == 0)
        changed = sprite->changed;
    if (a.window && inside(*scuttel.maze, x, y))
        changed = surface_rect_union(changed, draw_cell_again(*a.window, *scuttel.maze, a.marks,
                                                              static_cast<int32_t>(x), static_cast<int32_t>(y)));
    if (sprite) {
        sprite_show(*sprite, SPRITE_KEEP, SPRITE_KEEP);
        changed = surface_rect_union(changed, sprite->changed);
    }
    present_rect(a, changed);
}

}  // namespace

void animation_begin(ScuttelAnimation& a, const Scuttel& scuttel, ScuttelEvent event, int32_t value) {
    a.walking = nullptr;
    std::atomic<bool>& in_sync = a.in_sync;
    if (event == ScuttelEvent::Created)
        in_sync.store(false, std::memory_order_relaxed);
    if (a.stopping && a.stopping(a.context))
        return;
    const float speed = a.speed ? a.speed(a.context) : FULL_SPEED;
    if (!(speed < FULL_SPEED)) {
        // Nothing is drawn at full speed; the window is repainted after the run.
        in_sync.store(false, std::memory_order_relaxed);
        return;
    }
    Sprite* sprite = a.find_sprite ? a.find_sprite(a.context, scuttel.id) : nullptr;

    switch (event) {
    case ScuttelEvent::Created: {
        if (sprite) {
            int64_t x = 0, y = 0;
            field_of(scuttel, x, y);
            sprite_set_frame(*sprite, heading_of(scuttel_heading(scuttel)), 0);
            show_sprite(*sprite, *scuttel.maze, x, y);
            present_rect(a, sprite->changed);
            in_sync.store(true, std::memory_order_relaxed);
        }
        show_title(a, scuttel);
        return;
    }
    case ScuttelEvent::Destroyed:
        if (sprite && sprite_hide(*sprite) == 0)
            present_rect(a, sprite->changed);
        in_sync.store(false, std::memory_order_relaxed);
        return;
    case ScuttelEvent::Moved:
    case ScuttelEvent::Turned:
    case ScuttelEvent::FieldChanged:
    case ScuttelEvent::ScoreChanged:
        break;
    default:
        return;
    }

    if (sprite && !in_sync.load(std::memory_order_relaxed)) {
        sync(a, *sprite, scuttel, event, value);
        in_sync.store(true, std::memory_order_relaxed);
        if (event == ScuttelEvent::FieldChanged)
            return;  // the fresh picture already shows the field
    }

    switch (event) {
    case ScuttelEvent::Moved:
        if (sprite)
            on_moved(a, *sprite, scuttel, speed);
        return;
    case ScuttelEvent::Turned:
        if (sprite)
            on_turned(a, *sprite, scuttel, value, speed);
        return;
    case ScuttelEvent::FieldChanged:
        on_field_changed(a, sprite, scuttel);
        return;
    case ScuttelEvent::ScoreChanged:
        show_title(a, scuttel);
        return;
    default:
        return;
    }
}

bool animation_busy(const ScuttelAnimation& a) { return a.walking != nullptr && !sprite_walk_done(a.walk); }

int64_t animation_due(const ScuttelAnimation& a) { return sprite_walk_due(a.walk); }

void animation_step(ScuttelAnimation& a) {
    if (!animation_busy(a))
        return;
    sprite_walk_step(*a.walking, a.walk);
    present_rect(a, a.walking->changed);
}

void animation_cut(ScuttelAnimation& a) { a.walking = nullptr; }

void on_scuttel_event(void* animation, Scuttel& scuttel, ScuttelEvent event, int32_t value) {
    ScuttelAnimation& a = *static_cast<ScuttelAnimation*>(animation);
    animation_begin(a, scuttel, event, value);
    while (animation_busy(a)) {
        const int64_t due = animation_due(a);
        const SpriteWait wait = a.wait ? a.wait : sprite_sleep;
        if (!wait(a.context, due)) {
            animation_cut(a);
            return;
        }
        animation_step(a);
    }
}

int32_t animation_turn_row(int32_t heading, int32_t value) {
    // The row of the turn sequence that starts from the heading before the
    // turn: for a left turn the old heading, for a right turn 4 plus it.
    heading = heading_of(heading);
    return value == 1 ? heading_of(heading - 1) : 4 + heading_of(heading + 1);
}
