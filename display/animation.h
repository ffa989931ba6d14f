#pragma once

#include <cstdint>

#include "display/sprite.h"
#include "platform/surface.h"
#include "sim/scuttel.h"

// What the scuttel animation needs of the window and the run. The window
// fills it once, before the first run; any member may be null.
struct AnimationContext {
    // The window surface, on which changed fields are drawn.
    Surface* window;
    // The speed setting in fields per second, read afresh at every event.
    float (*speed)();
    // The sprite that the run paired with the scuttel of this id; null if none.
    Sprite* (*find_sprite)(int32_t id);
    // Sets the window title. Queued and non-blocking: the text lives only
    // for the call.
    void (*set_title)(const char* text);
    // The window surface changed. Queued and non-blocking.
    void (*present)();
    // Only this rectangle of the window surface changed. Queued and
    // non-blocking; when null, present stands in for it.
    void (*present_rect)(const SurfaceRect& rect);
    // True while the run is being stopped: the animation draws nothing more.
    bool (*stopping)();
};

// Makes context the one that on_scuttel_event uses. Call it while no run is
// active.
void animation_set_context(const AnimationContext& context);

// The scuttel observer of the window: places, walks and turns the
// scuttel's sprite, redraws the field whose corn changed and keeps the score
// in the title, paced by the speed; at a speed of 100 it draws nothing. A
// step presents only the sprite's old and new blocks, a changed field only
// its own rectangle; the whole window only after a fresh picture.
void on_scuttel_event(Scuttel& scuttel, ScuttelEvent event, int32_t value);
