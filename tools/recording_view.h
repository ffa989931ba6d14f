#pragma once

// A recording played onto a picture of the window: the recorded requests go
// through the same model as a run, and the scuttel's events through the
// window's own animation, onto a surface the size of the window's client
// area. After each request the surface holds what the window shows once that
// request's animation is over, at any speed below 50 fields per second
// (from 50 on a turn's last frame waits for the next drawing; at 100 nothing
// is drawn during a run). With the trail on, the trail is drawn as the
// window draws it during a run with View > Show Trail on. The marks are
// drawn as the window draws them with View > Show Marks on, unless
// show_marks is set false before view_begin.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/animation.h"
#include "display/marks_draw.h"
#include "display/sprite.h"
#include "display/surface.h"
#include "display/trail.h"
#include "link/recording.h"

struct RecordingView {
    const Recording* recording = nullptr;
    Replay replay;
    std::unique_ptr<Surface> window;
    std::unique_ptr<Surface> frames;
    std::unique_ptr<Surface> mask;
    std::unique_ptr<Sprite> sprite;
    ScuttelAnimation animation;       // the window's animation, drawing for this view
    size_t next = 0;                  // the index of the next step to apply
    bool ended = false;               // a request failed: the run ended there
    SurfaceRect changed{0, 0, 0, 0};  // drawn on since view_take_changed
    bool show_trail = false;
    Trail trail;  // the path walked and the crashes
    bool show_marks = true;
    Marks marks;  // the marks drawn, as the window keeps them
};

// The most pixels the window's picture may have (256 MB of them): a maze of
// about 500 x 500 fields.
constexpr int64_t VIEW_MOST_PIXELS = int64_t{1} << 26;

// Reads the recorded maze and paints it as the window does before a run.
// Returns false with what is wrong in error (the maze cannot be read, the
// picture would be too large, memory runs out). The view must stay where it
// is until view_end: its animation points back at it.
bool view_begin(RecordingView& view, const Recording& recording, bool show_trail, std::string& error);

// Applies the next recorded request and draws what it changed. Returns
// false when no request is left or the run had ended at a failing request.
bool view_step(RecordingView& view);

// The number of the last request applied (0 before the first).
int64_t view_served(const RecordingView& view);

// The part of the window drawn on since the last call, and forgets it.
SurfaceRect view_take_changed(RecordingView& view);

// Destroys the scuttel and lets go of the animation.
void view_end(RecordingView& view);
