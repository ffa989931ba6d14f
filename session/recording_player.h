#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/trail.h"
#include "link/recording.h"
#include "link/transcript.h"
#include "maze/maze.h"
#include "sim/scuttel.h"

// A recording as the window plays it: the state after any number of its
// requests, rebuilt by replaying the model. Opening it reads the file once,
// replaying the whole run as it goes, and keeps where each request's line
// begins, a snapshot of the maze, the scuttel and the marks every
// `interval` requests, and the trail with where it stood after each
// request; a seek then starts from the snapshot at or before the request
// and replays fewer than `interval` requests, read from the file again.
// The requests are never all in memory, so a run of a million costs some
// 30 MB. No window, no Qt.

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
    RecordingPlayer() = default;
    RecordingPlayer(const RecordingPlayer&) = delete;
    RecordingPlayer& operator=(const RecordingPlayer&) = delete;
    ~RecordingPlayer();

    // The recording: its header and end, and its file, open while the
    // player is, with where the line of each request begins.
    RecordingHeader header;
    bool has_end = false;  // false for a recording cut off
    RecordingEnd end;
    int fd = -1;
    std::vector<uint64_t> offsets;  // [i]: the line of request i + 1
    bool last_applied = true;       // whether the run applied its last request
    size_t interval = 1024;         // requests between two snapshots

    struct Snapshot {
        Maze maze;
        PlayerScuttel scuttel;
        Marks marks;
        int32_t current_id = 0;
        int32_t number = 0;
        bool ended = false;  // a request had failed
        PlainWords words;    // what the replies so far said, for the transcript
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

    // The requests of one stretch between snapshots, as read from the file
    // for the replay, and the transcript of one, for the window's panel.
    std::vector<RecordingStep> stretch;
    size_t stretch_first = SIZE_MAX;
    std::unique_ptr<Transcript> block;
    size_t block_first = SIZE_MAX;
};

// The most memory the snapshots may take: the interval grows with the maze.
constexpr size_t PLAYER_SNAPSHOT_BYTES = size_t{256} << 20;

// Reads the recording at path and replays it once. Returns false with what
// is wrong in error when it cannot be read (its line named), its maze
// cannot be read, or memory runs out ("not enough memory").
bool player_open_file(RecordingPlayer& player, const std::string& path, std::string& error);

// The same for a recording in memory (written to a file without a name).
bool player_open(RecordingPlayer& player, const Recording& recording, std::string& error);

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

// The transcript of the recording, as a live run makes it: a line a
// request, and after the last one the note of the error that ended it.
// A line is made from its stretch of the file when asked for.
size_t player_transcript_size(const RecordingPlayer& player);
TranscriptLine player_transcript_line(RecordingPlayer& player, size_t i);
std::string player_transcript_text(RecordingPlayer& player, size_t i);
