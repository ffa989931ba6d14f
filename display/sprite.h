#pragma once

#include <cstdint>
#include <memory>

#include "display/surface.h"

// As a coordinate of sprite_show: keep that coordinate.
constexpr int32_t SPRITE_KEEP = INT32_MIN;

// A masked picture drawn straight onto a window surface, with the pixels
// under it saved so that it can be taken away without a repaint.
struct Sprite {
    int32_t width;
    int32_t height;
    int32_t current_frame_x;  // sheet pixel of the frame on screen
    int32_t current_frame_y;
    int32_t selected_frame_x;  // sheet pixel of the frame chosen next
    int32_t selected_frame_y;
    int32_t x;  // top-left pixel on the window surface
    int32_t y;
    int32_t shown;  // 1 while on the window
    // The window pixels the last show, hide or step changed: the union of
    // the block the sprite left and the block it took; empty when the last
    // call drew nothing. Whoever puts the window on screen presents this.
    SurfaceRect changed;
    Surface* window;                // drawn on; not owned
    Surface* frame_sheet;           // not owned unless destroyed with flag 2
    Surface* mask;                  // not owned unless destroyed with flag 1
    std::unique_ptr<Surface> save;  // the pixels under the sprite
};

// Waits until the steady clock reaches deadline_ms (milliseconds of
// std::chrono::steady_clock). Returns false when the wait was interrupted:
// the animation then stops drawing and returns at once.
using SpriteWait = bool (*)(void* context, int64_t deadline_ms);

// The wait that sleeps until the deadline; always true.
bool sprite_sleep(void* context, int64_t deadline_ms);

// How sprite_animate keeps its time and tells of its drawing; either
// callback may be null.
struct SpritePacing {
    void* context = nullptr;    // handed to both callbacks
    SpriteWait wait = nullptr;  // null: a plain sleep until each deadline
    // After every drawing onto the window, with the sprite.
    void (*drawn)(void* context, const Sprite& sprite) = nullptr;
};

// Makes a hidden sprite of width x height pixel frames that draws on window
// with frames from frame_sheet through mask; both frames and the position
// start at (0, 0). The sheets stay the caller's. Returns null when window is
// null or memory runs out.
std::unique_ptr<Sprite> sprite_create(Surface* window, int32_t width, int32_t height, Surface* frame_sheet,
                                      Surface* mask);

// Sprite flags: the sheets that sprite_destroy deletes with the sprite. A
// sheet given this way must have been made with new (for example released
// from the unique_ptr of bitmap_load).
constexpr int32_t SPRITE_DELETE_MASK = 1;
constexpr int32_t SPRITE_DELETE_FRAMES = 2;

// Frees the sprite, and the sheets that flags name. It does not restore the
// window: hide the sprite first.
void sprite_destroy(std::unique_ptr<Sprite> sprite, int32_t flags);

// Draws the selected frame at (x, y), a coordinate given as SPRITE_KEEP
// staying as it is; moves or redraws a shown sprite, and draws nothing when
// a shown sprite would look the same. Returns 0.
int32_t sprite_show(Sprite& sprite, int32_t x, int32_t y);

// Puts back the pixels under the sprite. Returns 0, or -1 (drawing nothing)
// when the sprite is not shown.
int32_t sprite_hide(Sprite& sprite);

// Selects the frame at row and column of the sheet (negative values select
// row or column 0). Draws nothing.
void sprite_set_frame(Sprite& sprite, int32_t row, int32_t column);

// Shows the sprite if it is hidden, then in each of steps timed steps moves
// it by (dx, dy) and advances the selected frame by column_step columns. The
// k-th step is due k step lengths after the call, a step length being delay
// seconds in whole milliseconds, or 0 for a delay of 0.01 s or less; the
// pacing's wait sleeps until each deadline, and its drawn is called with the
// sprite after every drawing onto the window (the first show and each step);
// the sprite's changed rectangle then holds that drawing. Returns 0, or -1
// when the wait was interrupted: the sprite then stays shown as the last
// step drawn left it.
int32_t sprite_animate(Sprite& sprite, int32_t dx, int32_t dy, int32_t column_step, int32_t steps, float delay,
                       const SpritePacing& pacing = {});

// sprite_animate one step at a time, for whoever keeps the time itself (a
// window's timers): the walk's steps and when each is due.
struct SpriteWalk {
    int32_t dx = 0, dy = 0, column_step = 0;
    int32_t steps = 0;  // in all
    int32_t done = 0;   // drawn so far
    int64_t start_ms = 0;
    int64_t step_ms = 0;  // as sprite_animate counts it from the delay
};

// A walk as sprite_animate(sprite, dx, dy, column_step, steps, delay) walks
// it, from start_ms on. The sprite must be shown first.
SpriteWalk sprite_walk(int32_t dx, int32_t dy, int32_t column_step, int32_t steps, float delay, int64_t start_ms);

// Whether every step is drawn, and when the next one is due.
bool sprite_walk_done(const SpriteWalk& walk);
int64_t sprite_walk_due(const SpriteWalk& walk);

// Draws the next step; the sprite's changed rectangle then holds it.
void sprite_walk_step(Sprite& sprite, SpriteWalk& walk);

// Milliseconds of std::chrono::steady_clock, the clock of the deadlines.
int64_t sprite_clock_ms();
