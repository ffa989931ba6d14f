// The player's model: the state after any request, however it was reached
// (forward, backward, across snapshots), is that of the recorded requests
// replayed from the start by hand.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "link/explain.h"
#include "link/recording.h"
#include "link/transcript.h"
#include "maze/maze.h"
#include "session/player.h"
#include "session/recording_player.h"
#include "tests/support/files.h"

namespace {

// A walk of count requests over a maze with walls and corn: moves (some
// into walls), turns both ways, corn taken and put down, and a done at the
// end; with marks, colours, texts and beliefs on random fields (some
// outside the maze) and a clear now and then among them.
Recording walk_recording(size_t count, uint32_t seed, bool marks = false) {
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
    while (r.steps.size() + 1 < count) {
        std::string request = requests[random() % 8];
        if (marks && random() % 2 == 0) {
            const std::string field = std::to_string(static_cast<int>(random() % 14) - 1) + " " +
                                      std::to_string(static_cast<int>(random() % 11) - 1);
            switch (random() % 7) {
            case 0:
            case 1:
                request = "p " + field + " " + std::to_string(random() % 17);
                break;
            case 2:
            case 3:
                request = "w " + field + " " + std::to_string(random() % 1000);
                break;
            case 4:
            case 5:
                request = "b " + field + " " + std::to_string(random() % 4) + " " + std::to_string(random() % 3);
                break;
            default:
                request = random() % 10 == 0 ? "e" : "w " + field;
                break;
            }
        }
        r.steps.push_back({static_cast<int64_t>(r.steps.size() + 1), 0, request, false, ""});
    }
    r.steps.push_back({static_cast<int64_t>(r.steps.size() + 1), 0, "d 0", false, ""});
    return r;
}

struct State {
    Maze maze;
    bool present = false;
    Scuttel values{};
    Marks marks;
};

// Every marked field with what it holds, in order.
std::vector<std::string> marked_fields(const Marks& marks) {
    std::vector<std::string> fields;
    marks_for_each(marks, [&](int32_t x, int32_t y, const FieldMarks& f) {
        fields.push_back(std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(f.colour) + " " +
                         std::to_string(f.beliefs) + " " + std::string(f.text, f.text_size));
    });
    return fields;
}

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
    s.marks = replay.marks;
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

// The marks after any request, however the player got there, are those the
// requests up to it drew: forward, backward, across snapshots.
TEST(RecordingPlayer, TheMarksAfterNAreThoseOfTheFirstNRequests) {
    const Recording recording = walk_recording(5000, 11, true);
    RecordingPlayer player;
    std::string error;
    ASSERT_TRUE(player_open(player, recording, error)) << error;
    ASSERT_LT(player.interval, 5000u);
    size_t shown_marks = 0;
    for (size_t n : {size_t{0}, size_t{40}, size_t{1500}, size_t{1023}, size_t{1025}, size_t{4999}, size_t{2},
                     size_t{3070}, size_t{3069}, size_t{0}}) {
        SCOPED_TRACE("after request " + std::to_string(n));
        player_seek(player, n);
        const State want = replayed(recording, n);
        const std::vector<std::string> fields = marked_fields(player_marks(player));
        EXPECT_EQ(fields, marked_fields(want.marks));
        shown_marks += fields.size();
    }
    EXPECT_GT(shown_marks, 100u);  // the walk did draw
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

namespace {

// The transcript of the recording made at once, as a live run makes it.
void fill_transcript(const Recording& r, Transcript& t) {
    std::string bytes;
    for (const RecordingStep& step : r.steps) {
        bytes = step.request + "\n";
        t.request(TraceKind::Request, bytes.data(), bytes.size());
        if (step.has_reply) {
            bytes = step.reply + "\n";
            t.reply(bytes.data(), bytes.size());
        }
    }
    if (r.has_end && r.end.end == "error") {
        t.fail();
        t.note(learner_error_text(r.end.error_code, r.end.detail, r.header.controller));
    }
}

}  // namespace

// A recording many times the reader's block, read as the file goes: every
// request is there, the seeks are right, and the transcript read back a
// stretch at a time says what a transcript made at once says.
TEST(RecordingPlayer, ALongRecordingIsReadOnDemandWithItsTranscript) {
    Recording recording = walk_recording(20000, 3);
    // Replies as a run gives them, for the transcript's words.
    Replay replay;
    ASSERT_TRUE(replay_begin(replay, recording.header.maze));
    for (RecordingStep& step : recording.steps)
        step.has_reply = replay_step(replay, step.request, step.reply);
    replay_end(replay);
    recording.steps.back().has_reply = false;
    recording.has_end = true;
    recording.end.end = "error";
    recording.end.error_code = -8;
    recording.end.has_detail = true;
    recording.end.detail = "request 20000 'd 0': the reply could not be written";
    RecordingPlayer player;
    std::string error;
    ASSERT_TRUE(player_open(player, recording, error)) << error;
    ASSERT_EQ(player_count(player), 20000u);
    for (size_t n : {size_t{20000}, size_t{12345}, size_t{1}, size_t{19999}}) {
        SCOPED_TRACE("after request " + std::to_string(n));
        player_seek(player, n);
        expect_state(player, replayed(recording, n));
    }
    Transcript whole(100000);
    fill_transcript(recording, whole);
    ASSERT_EQ(player_transcript_size(player), whole.size());
    for (size_t i :
         {size_t{0}, size_t{1}, size_t{1023}, size_t{1024}, size_t{15000}, size_t{19999}, size_t{20000}, size_t{7}}) {
        SCOPED_TRACE("line " + std::to_string(i));
        EXPECT_EQ(player_transcript_text(player, i), whole.text(i));
        EXPECT_EQ(player_transcript_line(player, i).kind, whole.line(i).kind);
    }
}

// Short of memory (an address space of 48 MB more than the test has), the
// window's player says "not enough memory" for a recording it cannot hold,
// in a child, so that the cap touches nothing else.
TEST(RecordingPlayer, ShortOfMemoryTheWindowsPlayerSaysNotEnoughMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators end the process when memory runs out";
#endif
    ScratchFolder scratch("player-memory");
    const std::string path = scratch.file("huge.scuttelrec").string();
    write_file(path, "{\"format\":\"scuttel-recording\",\"version\":1,\"maze\":\"" +
                         std::string(size_t{64} << 20, 'a') + "\"}\n");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const rlim_t have = std::stoull(read_file("/proc/self/statm")) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
        const rlimit cap{have + (rlim_t{48} << 20), have + (rlim_t{48} << 20)};
        setrlimit(RLIMIT_AS, &cap);
        std::string error;
        const std::unique_ptr<Player> player = player_load(path, error);
        _exit(!player && error == "not enough memory" ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}
