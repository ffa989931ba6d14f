#pragma once

#include <atomic>
#include <cstdint>

#include "display/sprite.h"
#include "display/surface.h"
#include "link/marks.h"
#include "sim/scuttel.h"

// The scuttel animation of one window: what it needs of the window and the
// run, and what it keeps from one event to the next. The window side owns
// it and fills it before the first run; any callback may be null.
struct ScuttelAnimation {
    // The window surface, on which changed fields are drawn.
    Surface* window = nullptr;
    // The title's text before the score: "wscuttel".
    const char* caption = "";
    void* context = nullptr;  // handed to every callback below
    // The speed setting in fields per second, read afresh at every event.
    float (*speed)(void* context) = nullptr;
    // The sprite that the window side paired with the scuttel of this id;
    // null if none.
    Sprite* (*find_sprite)(void* context, int32_t id) = nullptr;
    // Sets the window title. Queued and non-blocking: the text lives only
    // for the call.
    void (*set_title)(void* context, const char* text) = nullptr;
    // The window surface changed. Queued and non-blocking.
    void (*present)(void* context) = nullptr;
    // Only this rectangle of the window surface changed. Queued and
    // non-blocking; when null, present stands in for it.
    void (*present_rect)(void* context, const SurfaceRect& rect) = nullptr;
    // True while the run is being stopped: the animation draws nothing more.
    bool (*stopping)(void* context) = nullptr;
    // The waits between the steps of a walk or a turn; null sleeps.
    SpriteWait wait = nullptr;
    // The marks drawn with the fields, of the run's maze; null for none
    // (View > Show Marks off). Read on the thread of the run.
    const Marks* marks = nullptr;

    // Whether the sprite shows the scuttel as it is: false from the creation
    // of a scuttel until the sprite is first placed, and again after any
    // event that went undrawn at full speed. The next event drawn then
    // places the sprite first. Only the thread that animates touches it.
    std::atomic<bool> in_sync{false};

    // The walk or turn of the last event still being drawn, and its sprite.
    SpriteWalk walk;
    Sprite* walking = nullptr;
};

// The scuttel observer of the window (its context is the ScuttelAnimation):
// places, walks and turns the scuttel's sprite, redraws the field whose corn
// changed (with its marks, and the trail on it kept) and keeps the score in
// the title, paced by the speed; at a speed of 100 it draws nothing. A step presents only the sprite's old and new
// blocks, a changed field only its own rectangle; the whole window only
// after a fresh picture.
void on_scuttel_event(void* animation, Scuttel& scuttel, ScuttelEvent event, int32_t value);

// on_scuttel_event in halves, for a window that keeps the time itself:
// animation_begin does all that an event draws but the timed steps of a
// walk or a turn, which it leaves in the animation; animation_busy tells
// whether steps are left, animation_due when the next one is due (the
// steady clock's milliseconds, as sprite_clock_ms), animation_step draws
// and presents it, animation_cut drops the steps left (a stop). The
// animation's wait is not called. on_scuttel_event is animation_begin,
// then each step after its wait.
void animation_begin(ScuttelAnimation& animation, const Scuttel& scuttel, ScuttelEvent event, int32_t value);
bool animation_busy(const ScuttelAnimation& animation);
int64_t animation_due(const ScuttelAnimation& animation);
void animation_step(ScuttelAnimation& animation);
void animation_cut(ScuttelAnimation& animation);

// The row of the sprite's frame sheet that shows a turn by value (1 left, -1
// right) of a scuttel that faces heading after it; the turn ends on the
// row's last frame.
int32_t animation_turn_row(int32_t heading, int32_t value);
