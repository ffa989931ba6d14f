#pragma once

#include <cstdint>

struct App;

// What the window does about ten times a second (the panels' tick; tests
// call it with a time of their own): a run that has ended becomes its step
// of Undo and its recording gets its end, the player plays on, once per
// silence the hint goes to the transcript and the console, the maze view's
// description follows the scuttel, and the status line is shown.
void window_tick(App& app, int64_t now_ms);
