#pragma once

#include <map>
#include <mutex>
#include <string>

#include "ui/panels.h"

// Panels without a window system, for tests: they record the status line,
// which panels are shown, the checks and the speed, and count the changes
// of the transcript. Nothing ticks by itself: a test calls the tick
// handler through panels_headless_tick.
struct HeadlessPanels : Panels {
    mutable std::mutex mutex;  // the status and the change count come from any thread
    PanelsSpec spec;
    std::string status;
    bool console_shown = false;
    bool transcript_shown = true;
    std::map<int32_t, bool> checks;
    float speed = 2.5f;
    int transcript_changes = 0;
    bool to_failed = false;
    std::string layout = "headless";
    int64_t position_count = -1;  // the recording's position slider, hidden
    int64_t position = 0;
    std::string controller_name;   // as the tool bar shows it
    std::string controller_whole;  // its tool tip
    std::string maze_words;        // the status bar's maze
};

// Creates headless panels from spec; never fails.
PanelsPtr panels_headless_create(const PanelsSpec& spec);

// The record behind panels from panels_headless_create.
HeadlessPanels& panels_headless(Panels& panels);

// Moves the position slider to at as the user does: the handler hears it.
void panels_headless_move_position(Panels& panels, int64_t at);

// Calls the tick handler once, as the Qt panels do ten times a second.
void panels_headless_tick(Panels& panels);
