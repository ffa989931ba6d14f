/*
 * Runs the controller's calls inside the test process, with reply text that is fixed beforehand in
 * place of a simulator. A Link holds both ends: the calls read their replies from one memory
 * stream and write their requests to another, and each CtlScuttel has to be pointed at the link
 * before its first call. The tables then compare the request text, the returned value and the
 * state left behind. Bad replies, failed writes and fatal codes end the process, so those cases
 * run as death tests that check exit status and message.
 */
#include "controller/client.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The client in this process, its replies from memory, its requests into
// memory.
struct Link {
    std::FILE* in = nullptr;
    std::FILE* out = nullptr;
    char* written = nullptr;
    size_t size = 0;
    // The reading stream works directly on this string's characters, so the string has to stay
    // unchanged while the stream is open.
    std::string replies;
    CtlLink ctl;

    explicit Link(const std::string& reply) : replies(reply) {
        in = fmemopen(replies.data(), replies.size(), "r");
        out = open_memstream(&written, &size);
        ctl = {"test-ctl", in, out};
    }
    ~Link() {
        // Closing the output stream may still move or update the buffer, so the buffer is freed
        // only after that; open_memstream leaves freeing it to the caller.
        std::fclose(in);
        std::fclose(out);
        std::free(written);
    }
    std::string requests() {
        // open_memstream brings written and size up to date only at a flush or close; without the
        // flush they could be stale or still null.
        std::fflush(out);
        return std::string(written, size);
    }
};

// The positions are id, x, y, heading, look, corn_here and load. The link stays unset, so a test
// assigns it before calling an operation.
CtlScuttel at(int32_t x, int32_t y, int32_t load = 0) { return CtlScuttel{0, x, y, 0, 0, 0, load}; }

struct Operation {
    const char* name;
    CtlScuttel before;
    int32_t (*op)(CtlScuttel&);
    const char* reply;
    const char* request;
    int32_t result;
    CtlScuttel after;
};

// For loads the result is the change in load, not the amount asked for: dropping 12 while carrying
// 5 sends -12, reads back load 0 and returns 5. A move whose reply repeats the old position, here
// (2, 1), returns -1. The turns use a comma expression to give the row a plain 0.
const Operation OPERATIONS[] = {
    {"move onto a free field",
     at(0, 0),
     [](CtlScuttel& s) { return ctl_move(s); },
     "m 0 1 0 1 3\n",
     "m 0\n",
     0,
     {0, 1, 0, 0, 1, 3, 0}},
    {"move against a wall",
     at(2, 1),
     [](CtlScuttel& s) { return ctl_move(s); },
     "m 0 2 1 2 0\n",
     "m 0\n",
     -1,
     {0, 2, 1, 0, 2, 0, 0}},
    {"take 12 of 3 grains",
     at(1, 0),
     [](CtlScuttel& s) { return ctl_take(s, 12); },
     "l 0 0 3\n",
     "l 0 12\n",
     3,
     {0, 1, 0, 0, 0, 0, 3}},
    {"take 12 while full",
     at(1, 0, 12),
     [](CtlScuttel& s) { return ctl_take(s, 12); },
     "l 0 5 12\n",
     "l 0 12\n",
     0,
     {0, 1, 0, 0, 0, 5, 12}},
    {"drop 12 carrying 5",
     at(0, 0, 5),
     [](CtlScuttel& s) { return ctl_drop(s, 12); },
     "l 0 0 0\n",
     "l 0 -12\n",
     5,
     {0, 0, 0, 0, 0, 0, 0}},
    {"drop carrying nothing",
     at(0, 0),
     [](CtlScuttel& s) { return ctl_drop(s, 12); },
     "l 0 0 0\n",
     "l 0 -12\n",
     0,
     {0, 0, 0, 0, 0, 0, 0}},
    {"turn left",
     at(0, 0),
     [](CtlScuttel& s) { return ctl_turn(s, 1), 0; },
     "t 0 1 2\n",
     "t 0 1\n",
     0,
     {0, 0, 0, 1, 2, 0, 0}},
    {"turn right",
     at(0, 0),
     [](CtlScuttel& s) { return ctl_turn(s, -1), 0; },
     "t 0 3 2\n",
     "t 0 -1\n",
     0,
     {0, 0, 0, 3, 2, 0, 0}},
    {"any whitespace between reply fields",
     at(0, 0),
     [](CtlScuttel& s) { return ctl_move(s); },
     "\r\n m\t0\n0 1\n\n0   7\n",
     "m 0\n",
     0,
     {0, 0, 1, 0, 0, 7, 0}},
};

// Leaves out the link, which the table rows do not set.
bool same(const CtlScuttel& a, const CtlScuttel& b) {
    return a.id == b.id && a.x == b.x && a.y == b.y && a.heading == b.heading && a.look == b.look &&
           a.corn_here == b.corn_here && a.load == b.load;
}

TEST(CtlOperations, SendTheirRequestAndReadTheirReply) {
    for (const Operation& o : OPERATIONS) {
        Link link(o.reply);
        CtlScuttel s = o.before;
        s.link = &link.ctl;
        EXPECT_EQ(o.op(s), o.result) << o.name;
        EXPECT_EQ(link.requests(), o.request) << o.name;
        EXPECT_TRUE(same(s, o.after)) << o.name;
    }
}

TEST(CtlOperations, ALoadReplyLeavesTheLookAsItWas) {
    Link link("l 0 0 2\n");
    // Look starts at 1 and corn_here at 2; the reply "l 0 0 2" may replace only corn_here and
    // load.
    CtlScuttel s{0, 1, 1, 2, 1, 2, 0, &link.ctl};
    ctl_take(s, 12);
    EXPECT_EQ(ctl_look(s), 1);
    int32_t x, y;
    ctl_position(s, x, y);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(ctl_corn_here(s), 0);
}

struct BadReply {
    const char* name;
    const char* reply;
};

const BadReply BAD_REPLIES[] = {
    {"another id", "m 1 1 0 0 0\n"},   {"another letter", "t 0 1 0\n"}, {"a field short", "m 0 1 0 0\n"},
    {"not a number", "m 0 x 0 0 0\n"}, {"nothing at all", ""},
};

TEST(CtlOperationsDeathTest, ABadReplyIsAReadError) {
    // The threadsafe style starts the test program afresh for each death test instead of
    // continuing in a forked copy.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const BadReply& b : BAD_REPLIES) {
        EXPECT_EXIT(
            {
                Link link(b.reply);
                CtlScuttel s = at(0, 0);
                s.link = &link.ctl;
                ctl_move(s);
            },
            testing::ExitedWithCode(254), "\ntest-ctl: read error on pipe$")
            << b.name;
    }
}

TEST(CtlOperationsDeathTest, AFailedWriteIsAWriteError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::FILE* closed = std::fopen("/dev/null", "r");  // writes to it fail
            CtlLink link;
            link.program = "test-ctl";
            link.out = closed;
            CtlScuttel s = at(0, 0);
            s.link = &link;
            ctl_turn(s, 1);
        },
        testing::ExitedWithCode(253), "\ntest-ctl: write error on pipe$");
}

TEST(CtlFatalDeathTest, ACodeOutsideTheTableIsUnknown) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Code {
        int32_t code;
        int status;
        const char* message;
    };
    // Codes beyond the known ones share one status: -7 exits with 252, as -4 does, and not with
    // 249, its own low byte.
    for (const Code& c : {Code{-1, 255, "not enough memory"}, Code{-4, 252, "unknown error"},
                          Code{-7, 252, "unknown error"}, Code{5, 252, "unknown error"}}) {
        EXPECT_EXIT(
            {
                ctl_fatal(CtlLink{"test-ctl", stdin, stdout}, c.code);
            },
            testing::ExitedWithCode(c.status), std::string("^\ntest-ctl: ") + c.message + "$");
    }
}

}  // namespace
