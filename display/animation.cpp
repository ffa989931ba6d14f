#include "display/animation.h"

#include <atomic>
#include <cstdio>

#include "display/draw.h"

namespace {

AnimationContext context{};

// Whether the sprite shows the scuttel as it is: false from the creation of
// a scuttel until the sprite is first placed, and again after any event that
// went undrawn at full speed. The next event drawn then places the sprite
// first (see sync). Only the thread of the run touches it.
std::atomic<bool> in_sync{false};

constexpr float FULL_SPEED = 100.0f;

int32_t heading_of(int32_t heading) {
    return ((heading % 4) + 4) % 4;
}

void field_of(const Scuttel& scuttel, int32_t& x, int32_t& y) {
    scuttel_position(scuttel, x, y);
    x += scuttel.maze->home_x;
    y += scuttel.maze->home_y;
}

bool inside(const Maze& maze, int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < maze.xext && y < maze.yext;
}

// The sprite's top-left pixel for field (x, y): centred in the interior
// with one pixel free on each side.
int32_t sprite_x(int32_t x) {
    return 16 * x + origin_x + 1;
}
int32_t sprite_y(int32_t y) {
    return origin_y - 16 * y - 14;
}

void present() {
    if (context.present)
        context.present();
}

void present_rect(const SurfaceRect& rect) {
    if (surface_rect_empty(rect))
        return;
    if (context.present_rect)
        context.present_rect(rect);
    else
        present();
}

// The drawn hook of sprite_animate.
void present_sprite(const Sprite& sprite) {
    present_rect(sprite.changed);
}

void show_title(const Scuttel& scuttel) {
    if (!context.set_title)
        return;
    char text[32];
    std::snprintf(text, sizeof text, "%s %10ld", "wscuttel", static_cast<long>(scuttel.score));
    context.set_title(text);
}

// Puts the sprite on the scuttel's field as it was before this event, facing
// the heading it had then, over a fresh picture of the maze: while events
// went undrawn the sprite stood elsewhere (or nowhere) and corn may have
// changed unseen.
void sync(Sprite& sprite, const Scuttel& scuttel, ScuttelEvent event, int32_t value) {
    int32_t x = 0, y = 0;
    field_of(scuttel, x, y);
    int32_t heading = heading_of(scuttel_heading(scuttel));
    if (event == ScuttelEvent::Moved) {
        x -= DIRECTIONS[static_cast<size_t>(heading)].dx;
        y -= DIRECTIONS[static_cast<size_t>(heading)].dy;
    } else if (event == ScuttelEvent::Turned) {
        heading = heading_of(value == 1 ? heading - 1 : heading + 1);
    }
    sprite_hide(sprite);
    if (context.window)
        draw_maze(*context.window, *scuttel.maze);
    sprite_set_frame(sprite, heading, 0);
    sprite_show(sprite, sprite_x(x), sprite_y(y));
    present();
}

void on_moved(Sprite& sprite, const Scuttel& scuttel, float speed) {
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
    sprite_animate(sprite, d.dx * pixels, -d.dy * pixels, 0, steps, delay, present_sprite);
}

void on_turned(Sprite& sprite, const Scuttel& scuttel, int32_t value, float speed) {
    // The row of the turn sequence that starts from the heading before the
    // turn: for a left turn the old heading, for a right turn 4 plus it.
    const int32_t heading = heading_of(scuttel_heading(scuttel));
    const int32_t row = value == 1 ? heading_of(heading - 1) : 4 + heading_of(heading + 1);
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
    sprite_animate(sprite, 0, 0, column_step, steps, delay, present_sprite);
}

void on_field_changed(Sprite* sprite, const Scuttel& scuttel) {
    int32_t x = 0, y = 0;
    field_of(scuttel, x, y);
    SurfaceRect changed{0, 0, 0, 0};
    if (sprite && sprite_hide(*sprite) == 0)
        changed = sprite->changed;
    if (context.window && inside(*scuttel.maze, x, y)) {
        draw_cell(*context.window, *scuttel.maze, x, y);
        changed = surface_rect_union(changed, draw_cell_bounds(x, y));
    }
    if (sprite) {
        sprite_show(*sprite, SPRITE_KEEP, SPRITE_KEEP);
        changed = surface_rect_union(changed, sprite->changed);
    }
    present_rect(changed);
}

}  // namespace

void animation_set_context(const AnimationContext& new_context) {
    context = new_context;
}

void on_scuttel_event(Scuttel& scuttel, ScuttelEvent event, int32_t value) {
    if (event == ScuttelEvent::Created)
        in_sync.store(false, std::memory_order_relaxed);
    if (context.stopping && context.stopping())
        return;
    const float speed = context.speed ? context.speed() : FULL_SPEED;
    if (!(speed < FULL_SPEED)) {
        // Nothing is drawn at full speed; the window is repainted after the run.
        in_sync.store(false, std::memory_order_relaxed);
        return;
    }
    Sprite* sprite = context.find_sprite ? context.find_sprite(scuttel.id) : nullptr;

    switch (event) {
    case ScuttelEvent::Created: {
        if (sprite) {
            int32_t x = 0, y = 0;
            field_of(scuttel, x, y);
            sprite_set_frame(*sprite, heading_of(scuttel_heading(scuttel)), 0);
            sprite_show(*sprite, sprite_x(x), sprite_y(y));
            present_rect(sprite->changed);
            in_sync.store(true, std::memory_order_relaxed);
        }
        show_title(scuttel);
        return;
    }
    case ScuttelEvent::Destroyed:
        if (sprite && sprite_hide(*sprite) == 0)
            present_rect(sprite->changed);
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
        sync(*sprite, scuttel, event, value);
        in_sync.store(true, std::memory_order_relaxed);
        if (event == ScuttelEvent::FieldChanged)
            return;  // the fresh picture already shows the field
    }

    switch (event) {
    case ScuttelEvent::Moved:
        if (sprite)
            on_moved(*sprite, scuttel, speed);
        return;
    case ScuttelEvent::Turned:
        if (sprite)
            on_turned(*sprite, scuttel, value, speed);
        return;
    case ScuttelEvent::FieldChanged:
        on_field_changed(sprite, scuttel);
        return;
    case ScuttelEvent::ScoreChanged:
        show_title(scuttel);
        return;
    default:
        return;
    }
}
