// The player's model: the state after any request, however it was reached
// (forward, backward, across snapshots), is that of the recorded requests
// replayed from the start by hand.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "link/recording.h"
#include "maze/maze.h"
#include "session/recording_player.h"

namespace {

// A walk of count requests over a maze with walls and corn: moves (some
// into walls), turns both ways, corn taken and put down, and a done at the
// end.
Recording walk_recording(size_t count, uint32_t seed) {
    std::unique_ptr<Maze> maze = maze_create(12, 9);
    std::mt19937 random(seed);
    for (int32_t x = 0; x < 12; ++x)
        for (int32_t y = 0; y < 9; ++y) {
            if (random() % 5 == 0)
                maze_set_cell(*maze, x, y, CELL_CORN, static_cast<Cell>(random() % 20));
            if (random() % 6 == 0)
                maze_set_cell(*maze, x, y, WALL_EAST, WALL_EAST);
        }
    Recording r;
    r.header.maze = recording_maze_text(*maze);
    const char* const requests[] = {"m 0", "m 0", "m 0", "t 0 1", "t 0 -1", "l 0 3", "l 0 -2", "m 0"};
    r.steps.push_back({1, 0, "c", false, ""});
    while (r.steps.size() + 1 < count)
        r.steps.push_back({static_cast<int64_t>(r.steps.size() + 1), 0, requests[random() % 8], false, ""});
    r.steps.push_back({static_cast<int64_t>(r.steps.size() + 1), 0, "d 0", false, ""});
    return r;
}

struct State {
    Maze maze;
    bool present = false;
    Scuttel values{};
};

// The model replayed by hand from the start, n requests.
State replayed(const Recording& r, size_t n) {
    Replay replay;
    EXPECT_TRUE(replay_begin(replay, r.header.maze));
    std::string reply;
    for (size_t i = 0; i < n; ++i)
        replay_step(replay, r.steps[i].request, reply);
    State s;
    s.maze = *replay.maze;
    s.present = replay.slot.scuttel != nullptr;
    if (s.present)
        s.values = *replay.slot.scuttel;
    replay_end(replay);
    return s;
}

void expect_state(const RecordingPlayer& player, const State& want) {
    const Maze& maze = player_maze(player);
    EXPECT_EQ(maze.cells, want.maze.cells);
    ASSERT_EQ(player.scuttel.present, want.present);
    if (!want.present)
        return;
    const Scuttel& got = player.scuttel.values;
    const Scuttel& w = want.values;
    EXPECT_EQ(got.offset_x, w.offset_x);
    EXPECT_EQ(got.offset_y, w.offset_y);
    EXPECT_EQ(got.heading, w.heading);
    EXPECT_EQ(got.load, w.load);
    EXPECT_EQ(got.moves, w.moves);
    EXPECT_EQ(got.crashes, w.crashes);
    EXPECT_EQ(got.delivered, w.delivered);
    EXPECT_EQ(got.score, w.score);
}

TEST(RecordingPlayer, EverySeekShowsTheStateAfterThatManyRequests) {
    const Recording recording = walk_recording(5000, 7);
    RecordingPlayer player;
    std::string error;
    ASSERT_TRUE(player_open(player, recording, error)) << error;
    ASSERT_EQ(player_count(player), 5000u);
    ASSERT_LT(player.interval, 5000u);  // the seeks below cross snapshots
    // Before and after the create request, at and around snapshots, the
    // end, beyond it, backwards and forwards in one stretch.
    const size_t at[] = {0, 1, 2, 1023, 1024, 1025, 4999, 5000, 6000, 3000, 2999, 1, 3001, 3500, 2048, 0, 4096};
    for (size_t n : at) {
        SCOPED_TRACE("after request " + std::to_string(n));
        player_seek(player, n);
        const size_t shown = std::min<size_t>(n, 5000);
        EXPECT_EQ(player.at, shown);
        expect_state(player, replayed(recording, shown));
    }
}

TEST(RecordingPlayer, TheTrailAfterNIsThePathWalkedInNRequests) {
    const Recording recording = walk_recording(400, 3);
    RecordingPlayer player;
    std::string error;
    ASSERT_TRUE(player_open(player, recording, error)) << error;
    for (size_t n : {size_t{0}, size_t{1}, size_t{57}, size_t{400}, size_t{12}}) {
        SCOPED_TRACE("after request " + std::to_string(n));
        player_seek(player, n);
        const State want = replayed(recording, n);
        const Trail trail = player_trail(player);
        // One field at the start, one per step; a crash mark per crash.
        const size_t moves = want.present ? static_cast<size_t>(want.values.moves) : 0;
        const size_t crashes = want.present ? static_cast<size_t>(want.values.crashes) : 0;
        EXPECT_EQ(trail.path.size(), want.present ? moves + 1 : 0u);
        EXPECT_EQ(trail.crashes.size(), crashes);
        if (want.present) {
            EXPECT_EQ(trail.path.back(), std::make_pair(want.values.offset_x, want.values.offset_y));
        }
    }
}

TEST(RecordingPlayer, AFailingRequestEndsTheRunAndALastRefusedOneIsNotApplied) {
    Recording recording = walk_recording(10, 1);
    // Request 6 fails (no scuttel 3): the model stands as it left it.
    recording.steps[5].request = "m 3";
    RecordingPlayer player;
    std::string error;
    ASSERT_TRUE(player_open(player, recording, error)) << error;
    player_seek(player, 10);
    expect_state(player, replayed(recording, 5));

    // A stopped run whose last request had no reply: it was refused.
    Recording stopped = walk_recording(10, 1);
    stopped.steps[9].request = "l 0 1";
    stopped.has_end = true;
    stopped.end.end = "stopped";
    RecordingPlayer second;
    ASSERT_TRUE(player_open(second, stopped, error)) << error;
    player_seek(second, 10);
    expect_state(second, replayed(stopped, 9));
}

TEST(RecordingPlayer, AMazeThatCannotBeReadIsRefused) {
    Recording recording;
    recording.header.maze = "not a maze";
    RecordingPlayer player;
    std::string error;
    EXPECT_FALSE(player_open(player, recording, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
