#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <memory>

#include "app/recording_player.h"
#include "link/protocol.h"
#include "link/recording.h"
#include "ui/window_file_dialog.h"

// Recordings in the window. Every run the window makes is recorded into a
// file of its own in the temporary folder, through the same writer as
// scuttel run --record; File > Save Recording... saves the last one.
// File > Open Recording... shows a recording's maze and plays its run: the
// Run menu's Start/Resume, Pause, Step and Restart act on the player, Step
// Back goes one request back, the position slider jumps to any request.
// No controller is started. Stop, starting a real run and editing the maze
// leave the player, with the maze as it was shown.

// The recording of the window's runs: one temporary file, rewritten by
// every run. open: the run is being written; kept: the file holds a whole
// run (or one cut off by Quit).
struct WindowRecording {
    std::string path;
    RecordingWriter writer;
    bool open = false;
    bool kept = false;
};

// The player: the recording, its state, and where playing stands.
struct WindowPlayer {
    RecordingPlayer model;
    bool playing = false;
    int64_t last_ms = -1;  // the last tick while playing
    double due = 0;        // requests due and not yet shown
};

// What the application keeps of recordings (App::recordings).
struct WindowRecordings {
    WindowRecording recording;
    std::unique_ptr<WindowPlayer> player;  // while one plays
    FileDialog dialog{};                   // keeps the last name and filter
};

// The recording of a run: begun before its controller starts; the trace
// comes from the reader thread under the run lock.
void window_recording_begin(const std::string& maze_text, const std::string& controller);
void window_recording_trace(TraceKind kind, const char* bytes, size_t size);
// Once the run is idle: writes its end line (done, error or stopped).
void window_recording_settle();
// After Quit or Restart abandoned the run: kept as one cut off.
void window_recording_abandon();
// Removes the temporary file; call as the window goes.
void window_recording_finish();
// The file the last run was recorded in, "" before the first.
std::string window_recording_path();

// File > Save Recording...: the last run's recording under a chosen name,
// without ever destroying the file that was there. Nothing during a run.
void window_recording_save();

// File > Open Recording...: after the unsaved-changes question, reads the
// chosen recording and shows it from its first request, playing.
void player_open_file();
// The same without the dialog; false after the failure was reported.
bool player_open_path(const std::string& path);

bool player_active();
void player_leave();

// The Run menu's command id on the player; false when it is not one the
// player takes (or no player is open).
bool player_command(int32_t id);

// Shows the state after n requests (kept to the recording's count); the
// player pauses.
void player_show(size_t n);
size_t player_position();
size_t player_length();
bool player_playing();

// Playing: the requests due at now_ms at the current speed.
void player_tick(int64_t now_ms);

// The status line while the player is open.
std::string player_status();

// The transcript lines shown: those up to the position.
size_t player_transcript_count(size_t kept, uint64_t total);
