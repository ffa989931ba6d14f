#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "link/recording.h"
#include "link/transcript.h"
#include "session/recording_player.h"

// A recording open in a session: the model that shows its state after any
// request, and where playing stands. Playing goes at the speed, a request
// a field's time below full speed, a run's worth in a few seconds at full
// speed. No window: the window shows the model's maze, trail and scuttel.
struct Player {
    RecordingPlayer model;
    bool playing = false;
    int64_t last_ms = -1;  // the last tick while playing
    double due = 0;        // requests due and not yet shown
};

// Reads the recording at path and replays it once; it stands at its first
// request, playing. Null, with what is wrong in error, when it cannot be
// read or memory runs out.
std::unique_ptr<Player> player_load(const std::string& path, std::string& error);

// The Run menu on the player: playing on from here (from the start once at
// the end: nothing), pausing, and the state after n requests (kept to the
// count), which pauses; restart plays from where the player stands (the
// window shows the first request first), also at the end.
void player_play(Player& player);
void player_pause(Player& player);
void player_show(Player& player, size_t n);
void player_restart(Player& player);

size_t player_position(const Player& player);
size_t player_length(const Player& player);

// Playing: shows the requests due at now_ms at speed. True when the state
// shown changed.
bool player_tick(Player& player, float speed, int64_t now_ms);

// The status line while the player is open.
std::string player_status(const Player& player);

// The transcript lines shown while the player stands where it does (of
// player_transcript_size): those up to its position, and at its end the
// note of the error that ended the run.
size_t player_transcript_count(const Player& player);
