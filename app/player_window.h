#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct App;

// Recordings in the window. Every run the window makes is recorded (the
// session's recorder, session/recorder.h); File > Save Recording... saves
// the last one. File > Open Recording... shows a recording's maze and plays
// its run (session/player.h): the Run menu's Start/Resume, Pause, Step and
// Restart act on the player, Step Back goes one request back, the position
// slider jumps to any request. No controller is started. Stop, starting a
// real run and editing the maze leave the player, with the maze as it was
// shown.

// File > Save Recording...: the last run's recording under a chosen name,
// without ever destroying the file that was there. Nothing during a run.
void recording_save_command(App& app);

// File > Open Recording...: after the unsaved-changes question, reads the
// chosen recording and shows it from its first request, playing.
void player_open_file(App& app);
// The same without the dialog; false after the failure was reported.
bool player_open_path(App& app, const std::string& path);

// Leaves the player: the document takes the maze it showed.
void player_leave(App& app);

// The Run menu's command id on the player; false when it is not one the
// player takes (or no player is open).
bool player_command(App& app, int32_t id);

// The position slider: shows the state after n requests; the player pauses.
void player_show_request(App& app, size_t n);

// Playing: shows the requests due at now_ms.
void player_window_tick(App& app, int64_t now_ms);
