#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "ui/console.h"

// A console without a window system, for tests: it records the text as it
// comes (from any thread), the title and how often it was opened.

struct HeadlessConsole : Console {
    mutable std::mutex mutex;  // guards the records against other threads
    ConsoleBuffer buffer;
    std::string title;
    int32_t opens = 0;
    bool shown = false;
    bool written = false;  // the controller wrote since the last open
    int32_t raised = 0;    // times it came to the front at a run's end
};

// Creates a headless console, not yet shown; never fails.
ConsolePtr console_headless_create();

// The headless record behind console, which must come from
// console_headless_create.
HeadlessConsole& console_headless(Console& console);
