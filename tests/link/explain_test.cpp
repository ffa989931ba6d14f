/*
 * Runs request strings through the real serve_request over a stream held in memory and compares
 * the texts made for a learner with their exact wording. serve_all feeds the input, repeats
 * serve_request until it returns something other than 0, and splits the output into reply lines.
 * meanings parses those lines in order and carries one PlainWords from reply to reply, because a
 * meaning can depend on the state before it. The later tests use the code and detail of such a
 * run, or literal values, to check advice, hints and timeout details.
 */
#include "link/explain.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "maze/maze.h"
#include "sim/scuttel.h"

namespace {

// A whole run in memory through the real interpreter: its replies, and the
// code and detail it ended with.
struct Served {
    std::vector<std::string> replies;
    // Negative for an error, 0 for a run that ended with d 0.
    int32_t code = 0;
    std::string detail;
};

// The one context that both stream callbacks share: input with a read position, and the output so
// far.
struct Bytes {
    std::string in;
    size_t at = 0;
    std::string out;
};

// Gives one byte and returns 1, or returns 0 once the input is used up, which ends a run without d
// 0 as -8.
int32_t bytes_read(void* context, uint8_t& byte) {
    auto& b = *static_cast<Bytes*>(context);
    if (b.at == b.in.size())
        return 0;
    byte = static_cast<uint8_t>(b.in[b.at++]);
    return 1;
}

int32_t bytes_write(void* context, const char* bytes, size_t size) {
    static_cast<Bytes*>(context)->out.append(bytes, size);
    return 0;
}

Served serve_all(const std::string& in, Maze& maze) {
    Bytes bytes;
    bytes.in = in;
    ScuttelSlot slot;
    Protocol protocol;
    // The stream holds the address of bytes, so bytes has to live as long as the loop below.
    protocol.stream = {&bytes, bytes_read, bytes_write, nullptr};
    protocol.slot = &slot;
    protocol.maze = &maze;
    Served served;
    for (;;) {
        const int32_t r = serve_request(protocol);
        if (r != 0) {
            // serve_request returns 0 to go on, 1 after done and a negative code on failure; the 1
            // is folded into 0 here.
            served.code = r < 0 ? r : 0;
            served.detail = protocol.detail;
            break;
        }
    }
    if (slot.scuttel)
        scuttel_destroy(std::move(slot.scuttel));
    // Cuts at each line feed and drops it. A reply must end in one, since that is how at gets past
    // it.
    for (size_t at = 0; at < bytes.out.size();) {
        const size_t end = bytes.out.find('\n', at);
        served.replies.push_back(bytes.out.substr(at, end - at));
        at = end + 1;
    }
    return served;
}

// The meanings of a run's replies, in order.
std::vector<std::string> meanings(const std::vector<std::string>& replies) {
    // A load reply gives the grains here and the load, not the amount moved, so the words must
    // remember the state before it: 5 here and then 2 here reads as 3 picked up.
    PlainWords words;
    std::vector<std::string> out;
    for (const std::string& line : replies) {
        Reply reply;
        // An EXPECT, because gtest's ASSERT macros need a function that returns void.
        EXPECT_TRUE(parse_reply_line(line.data(), line.size(), reply)) << line;
        out.push_back(plain_meaning(reply, plain_words_follow(words, reply)));
    }
    return out;
}

}  // namespace

// Home (0, 0) of a cleared 20x15 maze has the border to the left and below;
// corn is put on (2, 0).
TEST(PlainWords, EveryRequestKindAndReply) {
    std::unique_ptr<Maze> maze = maze_create(20, 15);
    maze_set_cell(*maze, 2, 0, CELL_CORN, 5);
    // The loads traced: 5 grains less 3 leaves 2; one put back makes 3 here with 2 carried. At (2,
    // 2) both are put down, the next put-down finds nothing carried, and asking for 7 takes the 2
    // that lie there.
    const Served run = serve_all(
        "c\nc\nm 0\nm 0\nl 0 3\nl 0 -1\nt 0 1\nt 0 -1\nt 0 -1\nm 0\nt 0 -1\nt 0 -1\n"
        "m 0\nm 0\nl 0 -2\nl 0 -1\nl 0 7\nd 0\n",
        *maze);
    ASSERT_EQ(run.code, 0) << run.detail;
    const std::vector<std::string> expected = {
        "created at home (0, 0), facing right; free ahead",
        "refused: the scuttel exists already",
        "moved to (1, 0); corn ahead",
        "moved to (2, 0); free ahead; 5 grains here",
        "picked up 3 grains; 2 here, carrying 3",
        "put down 1 grain; 3 here, carrying 2",
        "turned left, now facing up; free ahead",
        "turned right, now facing right; free ahead",
        "turned right, now facing down; wall ahead",
        "crash: wall ahead, position unchanged",
        "turned right, now facing left; free ahead",
        "turned right, now facing up; free ahead",
        "moved to (2, 1); free ahead",
        "moved to (2, 2); free ahead",
        "put down 2 grains; 2 here, carrying 0",
        "no corn moved; 2 here, carrying 0",
        "picked up 2 grains; 0 here, carrying 2",
        "done",
    };
    EXPECT_EQ(meanings(run.replies), expected);
}

TEST(PlainWords, DeliveryHomeAndCornAtHome) {
    std::unique_ptr<Maze> maze = maze_create(20, 15);
    maze_set_cell(*maze, 0, 0, CELL_CORN, 3);
    // Putting corn down on home delivers it at 20 points a grain, so 2 grains give 40.
    const Served run = serve_all("c\nl 0 2\nl 0 -2\nd 0\n", *maze);
    ASSERT_EQ(run.code, 0) << run.detail;
    const std::vector<std::string> expected = {
        "created at home (0, 0), facing right; free ahead; 3 grains here",
        "picked up 2 grains; 1 here, carrying 2",
        "delivered 2 grains home (+40 points); carrying 0",
        "done",
    };
    EXPECT_EQ(meanings(run.replies), expected);
}

TEST(PlainWords, ReplyLinesThatAreNotOurs) {
    // One breach a line, among them too many values, a doubled or trailing blank, a sign without
    // digits and a number beyond 32 bits.
    const char* bad[] = {"",     "x 0",  "m",   "m 0 1 2 3 4 5 6 7", "m  0",
                         "m 0 ", "m 0x", "m -", "m 99999999999",     "c 0 0 0 0 0 0 0 0"};
    for (const char* line : bad) {
        Reply reply;
        EXPECT_FALSE(parse_reply_line(line, std::strlen(line), reply)) << line;
        // A refused line leaves no half-read values behind.
        EXPECT_EQ(reply.count, 0) << line;
    }
    Reply reply;
    // The 18 bytes include the line feed, which may be there or, as in serve_all's lines, not.
    ASSERT_TRUE(parse_reply_line("t 0 -2147483648 2\n", 18, reply));
    EXPECT_EQ(reply.values[1], INT32_MIN);
    EXPECT_EQ(reply.count, 3);
}

// Each fault a learner makes, from the real interpreter's detail, gets the
// advice that names it.
TEST(LearnerError, AdviceForEachFault) {
    struct Case {
        const char* in;
        int32_t code;
        const char* advice_starts;
    } cases[] = {
        {"c\nmove 0\n", -6, "Your program sent a request that is not one of c, m, t, l, d."},
        {"c\nx\n", -6, "Your program sent a request that is not one of c, m, t, l, d."},
        {"c\nm 3\n", -6, "Your program asked for a scuttel that does not exist."},
        {"m 0\n", -6, "Your program asked the scuttel to act before it was created."},
        {"c 1\n", -6, "Your program sent a number with c"},
        {"c\nm 0 \n", -6, "Your program sent more than the request takes, or a blank before the line end."},
        {"c\nt 0 1 \n", -11, "Your program sent more than the request takes"},
        {"c\nm\n", -6, "Your program left out a number of its request."},
        {"c\nl 0\n", -11, "Your program left out a number of its request."},
        {"c\nm 1.5\n", -6, "Your program sent something that is not a number"},
        {"c\nm -\n", -6, "Your program sent something that is not a number"},
        {"c\nm 0\n", -8, "Your program ended, or closed its standard output, before it sent d 0."},
        {"c\nm 0", -8, "Your program ended, or closed its output, in the middle of a request."},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Maze> maze = maze_create(20, 15);
        const Served run = serve_all(c.in, *maze);
        EXPECT_EQ(run.code, c.code) << c.in;
        // The code alone cannot choose the advice: -6 covers many faults, and a missing number is
        // -6 after m but -11 after l. The detail has to decide.
        const std::string advice = learner_advice(run.code, run.detail);
        // rfind from position 0 can match at the start alone, so 0 means the advice begins with
        // the expected text.
        EXPECT_EQ(advice.rfind(c.advice_starts, 0), 0u) << c.in << " -> " << run.detail << " -> " << advice;
    }
}

TEST(LearnerError, WholeTextLeadsWithAdviceThenDetailThenMessage) {
    // The name "ctl" does not appear, as the message for -6 has no place for it.
    EXPECT_EQ(
        learner_error_text(-6, "request 5 'move 0': a request is one letter and its numbers; 'o' at column 2", "ctl"),
        "Your program sent a request that is not one of c, m, t, l, d. Write one letter and its "
        "numbers, such as m 0, one request a line.\n"
        "request 5 'move 0': a request is one letter and its numbers; 'o' at column 2\n"
        "read error on pipe (-6)");
    // A message that names the program keeps it, on the same line.
    const std::string start = learner_error_text(-9, "", "/home/me/walk.py");
    // With an empty detail no blank line is left: the message follows the advice directly.
    EXPECT_EQ(start.substr(start.find('\n') + 1), "cannot start child process: /home/me/walk.py (-9)");
    // Runs to -12, one past the known codes, so an unknown code must get advice too.
    for (int32_t code = 0; code >= -12; code--)
        EXPECT_FALSE(learner_advice(code, "").empty()) << code;
}

TEST(SilenceHint, Texts) {
    // The arguments are the request waited for, the seconds so far and the bytes received of that
    // request.
    EXPECT_EQ(silence_hint(3, 2, ""),
              "Waiting for request 3 for 2 s. If your program has written it, it may still sit in its "
              "output buffer: flush standard output after every request (Python: print(..., flush=True); "
              "C: fflush(stdout); C++: std::flush or std::endl)");
    const std::string partial = silence_hint(3, 2, "m 0");
    EXPECT_EQ(partial.rfind("Waiting for request 3 for 2 s: received 'm 0' but no line end yet.", 0), 0u) << partial;
    EXPECT_NE(partial.find("fflush(stdout)"), std::string::npos);
    // Bytes a terminal would swallow are shown escaped.
    EXPECT_NE(silence_hint(1, 2, "m\t0\x01").find("received 'm\\t0\\x01'"), std::string::npos);
}

TEST(SilenceHint, TimeoutDetails) {
    // "Reply 2" is the request number less one; for request 1 there is no earlier reply, hence
    // "the start" below.
    EXPECT_EQ(timeout_detail(5, 3, true, ""),
              "stopped after 5 s waiting for request 3; nothing received since reply 2");
    EXPECT_EQ(timeout_detail(0.5, 1, true, ""),
              "stopped after 0.5 s waiting for request 1; nothing received since the start");
    EXPECT_EQ(timeout_detail(5, 3, true, "m 0"),
              "stopped after 5 s waiting for request 3; request 3 'm 0' had no line end");
    // With false the request is being served, not awaited, so nothing is said about what was
    // received.
    EXPECT_EQ(timeout_detail(2.5, 7, false, ""), "stopped after 2.5 s while serving request 7");
}
