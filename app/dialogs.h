#pragma once

#include <cstdint>
#include <string>

#include "display/surface.h"
#include "link/run.h"
#include "ui/window.h"

struct App;

// The handlers of the five dialogs; their context is the App. Each returns
// true when it handled the message; the dialog ends with 0 when confirmed
// (About and Result whenever they end) and -1 when cancelled or closed. A
// number too large for its field counts as the field's largest value.

// About (768): OK, Escape or close ends it with 0.
bool about_dialog_proc(void* context, Dialog& dialog, DialogMessage message, int32_t command);

// Set Maze Size (769): OK clamps the extents to 8..64 by 1..64 and makes a
// fresh cleared maze of that size current; ends with -1 (and keeps the old
// maze) when memory runs out.
bool size_dialog_proc(void* context, Dialog& dialog, DialogMessage message, int32_t command);

// Randomize Maze (770): OK stores the wall probability (percent / 100,
// 0..1), the total corn and the heap size (1..255), then carves the current
// maze anew with them.
bool randomize_dialog_proc(void* context, Dialog& dialog, DialogMessage message, int32_t command);

// Set Scuttel Speed (771): OK reads the number (speed_from_text), clamps it
// to 0.1..100 fields per second and stores it; a text that is not a number
// is refused with a message and the dialog stays open.
bool speed_dialog_proc(void* context, Dialog& dialog, DialogMessage message, int32_t command);

// Result (772): shows the last run's result; OK, Escape or close ends it with 0.
bool result_dialog_proc(void* context, Dialog& dialog, DialogMessage message, int32_t command);

// Runs dialog resource id modally over the main window with its handler,
// the App its context. Returns its end value; -1 when there is no window.
int32_t run_dialog(App& app, int32_t id, DialogProc proc, const Surface* picture = nullptr);

// Shows result in the Result dialog; returns its end value when the user
// has closed it (-1 when there is no window). Callable from any thread.
int32_t show_result(App& app, const RunResult& result);

// Reads a decimal number typed by a person: blanks around it, a decimal
// point or a decimal comma ("2.5", "2,5"), an exponent. False, and value
// untouched, for anything else (empty, "abc", "7.5x", "nan", "1,5.0").
bool decimal_from_text(const std::string& text, double& value);

// The speed of a speed text (decimal_from_text), clamped to 0.1..100; false
// when the text is not a number.
bool speed_from_text(const std::string& text, float& speed);
