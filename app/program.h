#pragma once

#include <functional>

#include "os/process.h"

struct App;
struct WindowSystem;
struct CommandLine;

// The whole program: a session and its window on system, started, the
// command line's options (when given) applied to the shown window, the
// message loop, clean-up. reaper is the program's, when it is a subreaper.
// shown, when given, gets the window's App once it is up and nullptr once
// its message loop is over (the program's main watches signals with it).
// Returns the exit status, 0 also after a failed start.
int win_main(const WindowSystem& system, const CommandLine* options = nullptr, ProcessReaper* reaper = nullptr,
             const std::function<void(App*)>& shown = nullptr);
