/*
 * Shows a picture on a window surface by saving the pixels it will cover, drawing over them, and
 * copying them back before it moves or goes. The saved block is only valid for the position it was
 * taken at, so showing, hiding and stepping restore before they change x or y, and save again as
 * part of drawing. Choosing a frame only sets the selected one, which becomes the current one at
 * the next drawing. The timed walk keeps its own count and deadlines, and sprite_animate runs it
 * in a loop of wait, step and callback.
 */
#include "display/sprite.h"

#include <chrono>
#include <new>
#include <thread>

namespace {

// Save, AND the mask, OR the frame: the window keeps its pixels where the
// mask is white and shows the frame where the mask is black.
void draw(Sprite& sprite) {
    Surface& window = *sprite.window;
    // Parts off the window are clipped here and again in restore, so stale pixels in the save
    // never reach the window.
    surface_blit(*sprite.save, 0, 0, sprite.width, sprite.height, window, sprite.x, sprite.y, RasterOp::Copy);
    if (sprite.mask)
        surface_blit(window, sprite.x, sprite.y, sprite.width, sprite.height, *sprite.mask, sprite.current_frame_x,
                     sprite.current_frame_y, RasterOp::And);
    if (sprite.frame_sheet)
        surface_blit(window, sprite.x, sprite.y, sprite.width, sprite.height, *sprite.frame_sheet,
                     sprite.current_frame_x, sprite.current_frame_y, RasterOp::Or);
}

SurfaceRect block(const Sprite& sprite) { return {sprite.x, sprite.y, sprite.width, sprite.height}; }

void restore(Sprite& sprite) {
    surface_blit(*sprite.window, sprite.x, sprite.y, sprite.width, sprite.height, *sprite.save, 0, 0, RasterOp::Copy);
}

// Coordinates wrap instead of overflowing when a caller leaves the sheet or
// the window far behind.
int32_t wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }

}  // namespace

int64_t sprite_clock_ms() {
    // The steady clock does not jump when the system time is set, so deadlines stay comparable.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::unique_ptr<Sprite> sprite_create(Surface* window, int32_t width, int32_t height, Surface* frame_sheet,
                                      Surface* mask) {
    if (!window)
        return nullptr;
    std::unique_ptr<Sprite> sprite(new (std::nothrow) Sprite{});
    if (!sprite)
        return nullptr;
    sprite->width = width;
    sprite->height = height;
    sprite->window = window;
    // A negative size gets an empty save, and surface_blit then draws nothing for this sprite.
    sprite->save = surface_create(width > 0 ? width : 0, height > 0 ? height : 0, PIXEL_BLACK);
    if (!sprite->save)
        return nullptr;
    sprite->frame_sheet = frame_sheet;
    sprite->mask = mask;
    return sprite;
}

void sprite_destroy(std::unique_ptr<Sprite> sprite, int32_t flags) {
    if (!sprite)
        return;
    if (flags & SPRITE_DELETE_MASK)
        delete sprite->mask;
    if (flags & SPRITE_DELETE_FRAMES)
        delete sprite->frame_sheet;
    sprite->mask = nullptr;
    sprite->frame_sheet = nullptr;
}

int32_t sprite_show(Sprite& sprite, int32_t x, int32_t y) {
    // Stays empty for a hidden sprite, so the changed area is then just the new block.
    SurfaceRect left{0, 0, 0, 0};
    if (sprite.shown) {
        // Comparing the selected frame with the current one lets a new frame redraw in place.
        if ((x == SPRITE_KEEP || x == sprite.x) && (y == SPRITE_KEEP || y == sprite.y) &&
            sprite.current_frame_x == sprite.selected_frame_x && sprite.current_frame_y == sprite.selected_frame_y) {
            sprite.changed = {0, 0, 0, 0};
            return 0;
        }
        left = block(sprite);
        // Put the old block back first, so the new save never holds the
        // sprite itself, also where the two positions overlap.
        restore(sprite);
        sprite.shown = 0;
    }
    sprite.current_frame_x = sprite.selected_frame_x;
    sprite.current_frame_y = sprite.selected_frame_y;
    if (x != SPRITE_KEEP)
        sprite.x = x;
    if (y != SPRITE_KEEP)
        sprite.y = y;
    draw(sprite);
    sprite.shown = 1;
    // A 16 x 16 sprite going from (10, 10) to (14, 10) gives {10, 10, 20, 16}.
    sprite.changed = surface_rect_union(left, block(sprite));
    return 0;
}

int32_t sprite_hide(Sprite& sprite) {
    if (!sprite.shown) {
        sprite.changed = {0, 0, 0, 0};
        return -1;
    }
    restore(sprite);
    sprite.shown = 0;
    // The position is kept, so showing with SPRITE_KEEP brings the sprite back here.
    sprite.changed = block(sprite);
    return 0;
}

void sprite_set_frame(Sprite& sprite, int32_t row, int32_t column) {
    // The product is taken in 64 bits, where it cannot overflow: column 3 of 32 pixel frames
    // starts at 96.
    sprite.selected_frame_x = column > 0 ? wrap(int64_t{column} * sprite.width) : 0;
    sprite.selected_frame_y = row > 0 ? wrap(int64_t{row} * sprite.height) : 0;
}

bool sprite_sleep(void*, int64_t deadline_ms) {
    // A deadline already past returns at once, which lets a late animation catch up.
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::milliseconds(deadline_ms)));
    return true;
}

SpriteWalk sprite_walk(int32_t dx, int32_t dy, int32_t column_step, int32_t steps, float delay, int64_t start_ms) {
    SpriteWalk walk;
    walk.dx = dx;
    walk.dy = dy;
    walk.column_step = column_step;
    walk.steps = steps > 0 ? steps : 0;
    walk.start_ms = start_ms;
    // The step length in whole milliseconds, from the delay in single
    // precision; a day at most, so that no deadline can overflow.
    if (static_cast<double>(delay) > 0.01) {
        // The fraction is dropped: a delay of 0.0625 gives 62.5 and so 62 ms.
        const float ms = delay * 1000.0f;
        walk.step_ms = ms < 86400000.0f ? static_cast<int64_t>(ms) : 86400000;
    }
    return walk;
}

bool sprite_walk_done(const SpriteWalk& walk) { return walk.done >= walk.steps; }

// Deadlines count from the start, so drawing time does not add up.
int64_t sprite_walk_due(const SpriteWalk& walk) { return walk.start_ms + (int64_t{walk.done} + 1) * walk.step_ms; }

// Expects a shown sprite and a walk that is not done, and checks neither.
void sprite_walk_step(Sprite& sprite, SpriteWalk& walk) {
    const SurfaceRect left = block(sprite);
    restore(sprite);
    sprite.x = wrap(int64_t{sprite.x} + walk.dx);
    sprite.y = wrap(int64_t{sprite.y} + walk.dy);
    // Counts on from the selected frame, so a frame set between two steps is taken into account.
    sprite.selected_frame_x = wrap(sprite.selected_frame_x + int64_t{walk.column_step} * sprite.width);
    sprite.current_frame_x = sprite.selected_frame_x;
    sprite.current_frame_y = sprite.selected_frame_y;
    draw(sprite);
    sprite.changed = surface_rect_union(left, block(sprite));
    walk.done++;
}

int32_t sprite_animate(Sprite& sprite, int32_t dx, int32_t dy, int32_t column_step, int32_t steps, float delay,
                       const SpritePacing& pacing) {
    if (!sprite.shown) {
        sprite_show(sprite, SPRITE_KEEP, SPRITE_KEEP);
        if (pacing.drawn)
            pacing.drawn(pacing.context, sprite);
    }
    // The clock is read after the first show and its callback, so their time does not shorten the
    // first step. From 1000 with steps of 100 ms, the deadlines are 1100, 1200 and so on.
    SpriteWalk walk = sprite_walk(dx, dy, column_step, steps, delay, sprite_clock_ms());
    const SpriteWait wait = pacing.wait ? pacing.wait : &sprite_sleep;
    while (!sprite_walk_done(walk)) {
        // Waiting comes before drawing, so an interrupted wait leaves the last drawn step intact.
        if (!wait(pacing.context, sprite_walk_due(walk)))
            return -1;
        sprite_walk_step(sprite, walk);
        if (pacing.drawn)
            pacing.drawn(pacing.context, sprite);
    }
    return 0;
}
