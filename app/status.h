#pragma once

#include <cstdint>
#include <string>

struct App;

// The status line: the run's state (Idle, Running, Paused before request
// 7, Waiting for request 3 since 2 s, Ended: done), the first launch's hint
// until the first run, and the scuttel's place and counters; the player's
// while a recording is open.
std::string status_line(App& app, int64_t now_ms);

// Which maze the run uses, for the status bar: the running one's, else the
// one the next run starts on ("maze7.maz, as loaded"); "" while a
// recording plays.
std::string status_maze_words(const App& app);

// Where the scuttel of the active run stands, in words for the maze view's
// description ("The scuttel is on field 4, 3, facing up."); "" with no
// active run or no scuttel yet.
std::string status_scuttel_place(App& app);
