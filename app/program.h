#pragma once

#include "os/process.h"

struct WindowSystem;
struct CommandLine;

// The whole program: a session and its window on system, started, the
// command line's options (when given) applied to the shown window, the
// message loop, clean-up. reaper is the program's, when it is a subreaper.
// Returns the exit status, 0 also after a failed start.
int win_main(const WindowSystem& system, const CommandLine* options = nullptr, ProcessReaper* reaper = nullptr);
