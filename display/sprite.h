#pragma once

#include <cstdint>
#include <memory>

#include "platform/surface.h"

// As a coordinate of sprite_show: keep that coordinate.
constexpr int32_t SPRITE_KEEP = INT32_MIN;

// A masked picture drawn straight onto a window surface, with the pixels
// under it saved so that it can be taken away without a repaint.
struct Sprite {
    int32_t width;
    int32_t height;
    int32_t current_frame_x;   // sheet pixel of the frame on screen
    int32_t current_frame_y;
    int32_t selected_frame_x;  // sheet pixel of the frame chosen next
    int32_t selected_frame_y;
    int32_t x;                 // top-left pixel on the window surface
    int32_t y;
    int32_t shown;             // 1 while on the window
    Surface* window;           // drawn on; not owned
    Surface* frame_sheet;      // not owned unless destroyed with flag 2
    Surface* mask;             // not owned unless destroyed with flag 1
    std::unique_ptr<Surface> save;  // the pixels under the sprite
};

// Waits until the steady clock reaches deadline_ms (milliseconds of
// std::chrono::steady_clock). Returns false when the wait was interrupted:
// the animation then stops drawing and returns at once.
using SpriteWait = bool (*)(int64_t deadline_ms);

// Sets the wait of sprite_animate; null restores the plain sleep.
void sprite_set_wait(SpriteWait wait);
