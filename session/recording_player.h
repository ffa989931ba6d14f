#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/trail.h"
#include "link/recording.h"
#include "maze/maze.h"
#include "sim/scuttel.h"

// A recording as the window plays it: the state after any number of its
// requests, rebuilt by replaying the model. Opening it replays the whole
// run once and keeps a snapshot of the maze, the scuttel and the marks
// every `interval` requests, and the trail with where it stood after each
// request; a seek then starts from the snapshot at or before the request
// and replays fewer than `interval` requests. No window, no Qt.

// Where the scuttel stands after a request, and the frame of its picture
// that the window's animation leaves on screen (a turn leaves its last
// frame up to the next turn).
struct PlayerScuttel {
    bool present = false;  // from its create request to the end of the run
    Scuttel values{};      // its counters and place; maze and observer unset
    int32_t frame_row = 0;
    int32_t frame_column = 0;
};

struct RecordingPlayer {
    Recording recording;
    size_t interval = 1024;  // requests between two snapshots

    struct Snapshot {
        Maze maze;
        PlayerScuttel scuttel;
        Marks marks;
        int32_t current_id = 0;
        int32_t number = 0;
        bool ended = false;  // a request had failed
    };
    std::vector<Snapshot> snapshots;  // [i]: after i * interval requests

    // The whole trail of the run, and how much of it stood after each
    // request ([n]: after n requests).
    Trail trail;
    std::vector<uint32_t> path_after;
    std::vector<uint32_t> crashes_after;

    // The state now: after `at` requests.
    size_t at = 0;
    Replay replay;
    PlayerScuttel scuttel;
    bool ended = false;
    bool indexing = false;  // the first replay, which records the trail
};

// The most memory the snapshots may take: the interval grows with the maze.
constexpr size_t PLAYER_SNAPSHOT_BYTES = size_t{256} << 20;

// Takes recording and replays it once. Returns false with what is wrong in
// error when its maze cannot be read or memory runs out.
bool player_open(RecordingPlayer& player, Recording recording, std::string& error);

// The number of requests that can be shown: the recorded ones.
size_t player_count(const RecordingPlayer& player);

// Makes the state that after n requests (n is kept to the count).
void player_seek(RecordingPlayer& player, size_t n);

// The maze as it stands now.
const Maze& player_maze(const RecordingPlayer& player);

// The trail up to now.
Trail player_trail(const RecordingPlayer& player);

// The marks the controller had drawn by now.
const Marks& player_marks(const RecordingPlayer& player);
