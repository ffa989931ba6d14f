// cscuttel as a process, against a simulator scripted by the test.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "link/protocol.h"
#include "maze/maze.h"
#include "os/process.h"
#include "sim/scuttel.h"
#include "tests/support/memory_stream.h"

namespace {

// Matches the callback that the process functions take; context must point to the string that
// collects the output.
void keep_output(void* context, const char* bytes, size_t size) {
    static_cast<std::string*>(context)->append(bytes, size);
}

// The test's end of cscuttel's pipes.
struct Simulator {
    Process process;
    std::string errors;  // cscuttel's standard error
    std::string pending;

    Simulator() {
        // Writing to a cscuttel that has already exited would otherwise kill the whole test
        // program with SIGPIPE instead of returning an error.
        process_ignore_sigpipe();
        std::string why;
        EXPECT_EQ(process_start(process, "cscuttel", {"cscuttel"}, why), 0) << why;
    }
    ~Simulator() { process_end(process, 0, keep_output, &errors); }

    // The next request line, without its LF; "" at the end of the stream.
    std::string request() {
        for (;;) {
            // One read may bring part of a line or several lines. Whatever follows the first LF
            // stays in pending for the next call, so reading happens only when no whole line is
            // left.
            size_t lf = pending.find('\n');
            if (lf != std::string::npos) {
                std::string line = pending.substr(0, lf);
                pending.erase(0, lf + 1);
                return line;
            }
            char buffer[256];
            int64_t n = process_read(process, buffer, sizeof buffer, -1, keep_output, &errors);
            // The end of the stream and a read error both give "", and an unfinished line is not
            // handed out.
            if (n <= 0)
                return "";
            pending.append(buffer, static_cast<size_t>(n));
        }
    }
    void reply(const std::string& text) {
        size_t done = 0;
        while (done < text.size()) {
            // The pipe may take only part of the text, so done advances by what was accepted and
            // the rest is tried again once the pipe is writable. Standard error is still collected
            // during that wait.
            int64_t n = process_write_some(process, text.data() + done, text.size() - done);
            ASSERT_GE(n, 0);
            done += static_cast<size_t>(n);
            if (done < text.size())
                process_wait_writable(process, -1, keep_output, &errors);
        }
    }
    // Closes the pipes' other ends as the simulator would, and waits for the exit status.
    int status() {
        // cscuttel has to see the end of its input before the wait, or it could go on waiting for
        // a reply. The -1 marks the descriptor as closed, so that process_end is not given a
        // number that is no longer ours.
        close(process.reply_fd);
        process.reply_fd = -1;
        process_end(process, 10000, keep_output, &errors);
        // cscuttel must have quit by itself; an ending forced by process_end would make the status
        // meaningless.
        EXPECT_TRUE(process.ended_alone);
        // An end by a signal gives -1, which no exit status can equal.
        return WIFEXITED(process.status) ? WEXITSTATUS(process.status) : -1;
    }
};

// Serves cscuttel with the real protocol on maze and keeps its requests.
struct Served {
    std::vector<std::string> requests;
    int status = -1;
    std::string errors;
    int32_t moves = 0;
    int32_t crashes = 0;
};

Served serve(Maze& maze) {
    Simulator sim;
    Served served;
    // The slot outlives the loop because the scuttel made by the create request must still be
    // there for the requests that follow. Protocol and its memory stream are made anew for each
    // line.
    ScuttelSlot slot;
    for (;;) {
        std::string line = sim.request();
        if (line.empty())
            break;
        served.requests.push_back(line);
        // One request at a time through the simulator's own interpreter.
        MemoryStream memory;
        // request() has removed the LF, so it is put back for the interpreter.
        memory.in = line + "\n";
        Protocol p;
        p.stream = memory_byte_stream(memory);
        p.slot = &slot;
        p.maze = &maze;
        int32_t r = serve_request(p);
        EXPECT_GE(r, 0) << line << ": " << p.detail;
        // The reply goes out before r is looked at, so the request that ends the session is
        // answered too.
        sim.reply(memory.out);
        if (r != 0)
            break;
    }
    // Has to come before errors is copied, because cscuttel can write to standard error until it
    // has ended.
    served.status = sim.status();
    served.errors = sim.errors;
    if (slot.scuttel) {
        // The counters belong to the scuttel and are copied before it is destroyed. If no scuttel
        // is left in the slot, both stay 0.
        served.moves = slot.scuttel->moves;
        served.crashes = slot.scuttel->crashes;
    }
    if (slot.scuttel)
        scuttel_destroy(std::move(slot.scuttel));
    return served;
}

// Checks the shape of a whole run: create, 50 steps of at most one load,
// turns of one sense, one move, then done.
void expect_walk(const std::vector<std::string>& r, int most_turns_per_step) {
    // The shortest run is one create, 50 moves and one done: 52 requests.
    ASSERT_GE(r.size(), 52u);
    EXPECT_EQ(r.front(), "c");
    EXPECT_EQ(r.back(), "d 0");
    size_t i = 1;
    int moves = 0;
    // Stops before the last request, which is the done checked above. Each round consumes one
    // step: perhaps a load, then the turns, then exactly one move.
    while (i + 1 < r.size()) {
        if (r[i].rfind("l 0 ", 0) == 0)
            i++;
        std::string sense;
        int turns = 0;
        while (r[i].rfind("t 0 ", 0) == 0) {
            // The first turn of a step fixes the sense; the next step may choose the other one.
            if (turns == 0)
                sense = r[i];
            EXPECT_EQ(r[i], sense) << "the sense changed within a step";
            EXPECT_TRUE(r[i] == "t 0 1" || r[i] == "t 0 -1") << r[i];
            turns++;
            i++;
        }
        EXPECT_LE(turns, most_turns_per_step);
        ASSERT_EQ(r[i], "m 0") << "request " << i;
        moves++;
        i++;
    }
    EXPECT_EQ(moves, 50);
}

TEST(Cscuttel, WandersFiftyStepsAndExitsWithZero) {
    for (unsigned seed : {1u, 2u, 3u}) {
        std::srand(seed);
        auto maze = maze_create(20, 15);
        maze_generate(*maze, random_source, 0.75f, 500, 8);
        Served s = serve(*maze);
        // Three turns in one sense already show the other three sides of a field, so a fourth
        // would mean that all four are walled.
        expect_walk(s.requests, 3);
        EXPECT_EQ(s.crashes, 0);
        EXPECT_EQ(s.status, 0) << s.errors;
        EXPECT_EQ(s.errors, "");
    }
}

TEST(Cscuttel, NeverCrashesAndDeliversOnlyAtHome) {
    std::srand(11);
    auto maze = maze_create(12, 9);
    maze_generate(*maze, random_source, 0.75f, 300, 8);
    // Taken before the run, since serve() works on this same maze and changes it.
    int32_t home_corn = maze_cell(*maze, maze->home_x, maze->home_y) & CELL_CORN;
    Served s = serve(*maze);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.crashes, 0);
    EXPECT_EQ(s.moves, 50);
    EXPECT_EQ(maze_cell(*maze, maze->home_x, maze->home_y) & CELL_CORN, home_corn)
        << "corn was picked up on the home field";
}

TEST(Cscuttel, AWalledInScuttelTurnsFourTimesThenMoves) {
    auto maze = maze_create(3, 3);
    maze_set_home(*maze, 1, 1);
    // All four sides of the home field are walls, so each of the 50 steps makes 4 turns and then a
    // move. That gives 200 turns, counted over both senses because a step may turn either way.
    maze_set_cell(*maze, 1, 1, CELL_WALLS, CELL_WALLS);
    Served s = serve(*maze);
    expect_walk(s.requests, 4);
    EXPECT_EQ(std::count(s.requests.begin(), s.requests.end(), "t 0 1") +
                  std::count(s.requests.begin(), s.requests.end(), "t 0 -1"),
              200);
    EXPECT_EQ(s.status, 0);
}

TEST(Cscuttel, FacingAWallItTurnsBeforeItsFirstMove) {
    auto maze = maze_create(5, 5);
    maze_set_cell(*maze, 0, 0, WALL_EAST, WALL_EAST);  // home (0, 0), heading 0 faces it
    Served s = serve(*maze);
    ASSERT_GE(s.requests.size(), 3u);
    // Request 0 is the create. On the home field the controller first drops 12, even though it
    // carries nothing yet.
    EXPECT_EQ(s.requests[1], "l 0 -12");
    EXPECT_EQ(s.requests[2].rfind("t 0 ", 0), 0u);
}

struct Script {
    const char* name;
    std::vector<std::string> replies;  // one per request; then the pipes close
    int status;
    const char* message;
};

TEST(Cscuttel, EndsWithItsCodeOnABadReply) {
    const Script scripts[] = {
        {"no scuttel given", {"c -1\n"}, 252, "unknown error"},
        {"another letter", {"x 0 0 0 0 0 0 0\n"}, 254, "read error on pipe"},
        {"a short create reply", {"c 0 0 0\n"}, 254, "read error on pipe"},
        {"a reply naming another id", {"c 0 0 0 0 0 0 0\n", "l 5 0 0\n"}, 254, "read error on pipe"},
        {"the simulator goes away", {}, 254, "read error on pipe"},
    };
    for (const Script& script : scripts) {
        Simulator sim;
        EXPECT_EQ(sim.request(), "c");
        for (size_t i = 0; i < script.replies.size(); i++) {
            // The first request, "c", has been read already, so only later replies wait for a
            // request of their own.
            if (i > 0) {
                EXPECT_NE(sim.request(), "") << script.name;
            }
            sim.reply(script.replies[i]);
        }
        EXPECT_EQ(sim.status(), script.status) << script.name;
        // The whole of standard error is compared: the message starts with a newline and ends
        // without one, and nothing else may be printed.
        EXPECT_EQ(sim.errors, std::string("\ncscuttel: ") + script.message) << script.name;
    }
}

}  // namespace
