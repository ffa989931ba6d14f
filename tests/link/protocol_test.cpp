/*
 * Pins down the request protocol byte by byte: which lines are accepted, what is replied, how a
 * fault is worded and how much of the stream is read. Most tests build a Session, which serves a
 * string over memory until serve_request returns something other than 0, then compare the output,
 * the result and protocol.detail. Others call the stages on their own: read_request parses,
 * apply_request acts on the scuttel and format_reply writes the line. Endless makes a line of 8 MB
 * as it is read, to show that memory does not grow with the input.
 */
#include "link/protocol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "maze/maze.h"
#include "sim/scuttel.h"
#include "tests/support/allocations.h"
#include "tests/support/memory_stream.h"

namespace {

using Memory = MemoryStream;

struct Session {
    // Outlives the other members, since it is destroyed last; protocol keeps a plain pointer to
    // it.
    std::unique_ptr<Maze> maze = maze_create(20, 15);
    ScuttelSlot slot;
    Memory memory;
    Protocol protocol;

    // Leaves pointers to this object's own members in protocol, so a Session must not be moved.
    explicit Session(const std::string& in) {
        memory.in = in;
        protocol.stream = memory_byte_stream(memory);
        protocol.slot = &slot;
        protocol.maze = maze.get();
    }
    // A run may end before any create, so the slot can be empty here.
    ~Session() {
        if (slot.scuttel)
            scuttel_destroy(std::move(slot.scuttel));
    }
    // Serves until the run would end; returns that result.
    int32_t serve() {
        for (;;) {
            int32_t r = serve_request(protocol);
            if (r != 0)
                return r;
        }
    }
};

struct Case {
    const char* name;
    const char* in;
    // All replies joined. A move reply holds the id, x, y, what is ahead (0 free, 1 corn, 2 wall)
    // and the grains here; a turn reply the id, heading and what is ahead; a load reply the id,
    // the grains here and the load.
    const char* replies;
    // 1 where the input ends with done, -8 where it just stops after accepted requests.
    int32_t result;
};

// Home (0, 0) of the cleared 20x15 maze: free towards +x and +y, the border
// towards -x and -y.
const Case ACCEPTED[] = {
    {"create then done", "c\nd 0\n", "c 0 0 0 0 0 0 0\nd 0\n", 1},
    {"CR LF line ends", "c\r\nd 0\r\n", "c 0 0 0 0 0 0 0\nd 0\n", 1},
    {"bare CR line ends", "c\rm 0\rd 0\r", "c 0 0 0 0 0 0 0\nm 0 1 0 0 0\nd 0\n", 1},
    {"blanks around the create letter", "  \t c \t \nd 0\n", "c 0 0 0 0 0 0 0\nd 0\n", 1},
    {"id straight after the letter", "c\nm0\nd0\n", "c 0 0 0 0 0 0 0\nm 0 1 0 0 0\nd 0\n", 1},
    {"blank lines between requests", "\n\r\n c\n\n \n\nd 0\n", "c 0 0 0 0 0 0 0\nd 0\n", 1},
    {"leading plus on a sense", "c\nt 0 +1\n", "c 0 0 0 0 0 0 0\nt 0 1 0\n", -8},
    {"sense 0 turns left", "c\nt 0 0\n", "c 0 0 0 0 0 0 0\nt 0 1 0\n", -8},
    {"any negative sense turns right", "c\nt 0 -7\n", "c 0 0 0 0 0 0 0\nt 0 3 2\n", -8},
    {"tab between the numbers of a load", "c\nl 0\t+5\n", "c 0 0 0 0 0 0 0\nl 0 0 0\n", -8},
    {"several blanks before a number", "c\nt   0 \t -1\n", "c 0 0 0 0 0 0 0\nt 0 3 2\n", -8},
    {"a move into a wall keeps the place", "c\nt 0 -1\nm 0\n", "c 0 0 0 0 0 0 0\nt 0 3 2\nm 0 0 0 2 0\n", -8},
    {"second create is refused", "c\nc\nd 0\n", "c 0 0 0 0 0 0 0\nc -1\nd 0\n", 1},
    {"done before create", "d 0\n", "d 0\n", 1},
    {"done answers 0 whatever the id", "c\nd 42\n", "c 0 0 0 0 0 0 0\nd 0\n", 1},
    {"leading zeros and minus zero", "c\nm 000\nm -0\n", "c 0 0 0 0 0 0 0\nm 0 1 0 0 0\nm 0 2 0 0 0\n", -8},
    {"ids beyond 32 bits wrap", "c\nm 4294967296\nt 8589934592 -4294967297\n",
     "c 0 0 0 0 0 0 0\nm 0 1 0 0 0\nt 0 3 2\n", -8},
    {"the most negative amount", "c\nl 0 -2147483648\n", "c 0 0 0 0 0 0 0\nl 0 0 0\n", -8},
};

// Numbers are taken modulo 2^32: 4294967296 becomes id 0, and -4294967297 becomes -1, a right
// turn. Turning right from heading 0 gives 3, which faces the lower border, so that reply is "t 0
// 3 2".
TEST(ServeRequest, AcceptsEveryForm) {
    for (const Case& c : ACCEPTED) {
        Session s(c.in);
        EXPECT_EQ(s.serve(), c.result) << c.name << ": " << s.protocol.detail;
        EXPECT_EQ(s.memory.out, c.replies) << c.name;
    }
}

struct Refused {
    const char* in;
    // A syntax fault is -6 after most letters but -11 after t and l. An id without a scuttel is -6
    // for those two as well, and a stream that ends is -8.
    int32_t code;
    // Compared whole, so quote, reason and column are all part of the contract. A request that is
    // well formed but names no scuttel gets no column, as no byte is at fault.
    const char* detail;
};

// A request that breaks the syntax is quoted whole, as far as its line end,
// and the byte at fault is named with its column (the letter is column 1).
const Refused REFUSED[] = {
    // Not a request.
    {"C\n", -6, "request 1 'C': no request starts with 'C'; 'C' at column 1"},
    {"x\n", -6, "request 1 'x': no request starts with 'x'; 'x' at column 1"},
    {"c\nM 0\n", -6, "request 2 'M 0': no request starts with 'M'; 'M' at column 1"},
    {"\x01", -6, "request 1 '\\x01': no request starts with '\\x01'; '\\x01' at column 1"},
    {"c\nmove 0\n", -6, "request 2 'move 0': a request is one letter and its numbers; 'o' at column 2"},
    // Create takes nothing.
    {"c 5\n", -6, "request 1 'c 5': a create request takes no number; '5' at column 3"},
    {"c  -12\n", -6, "request 1 'c  -12': a create request takes no number; '-' at column 4"},
    {"c x\n", -6, "request 1 'c x': unexpected byte 'x' before a number; 'x' at column 3"},
    // Move and done need exactly their id.
    {"c\nm\n", -6, "request 2 'm': the id is missing; '\\n' at column 2"},
    {"c\nm \n", -6, "request 2 'm ': the id is missing; '\\n' at column 3"},
    {"c\nm 0 \n", -6, "request 2 'm 0 ': the id must end the line; ' ' at column 4"},
    {"d\n", -6, "request 1 'd': the id is missing; '\\n' at column 2"},
    {"d 0 \n", -6, "request 1 'd 0 ': the id must end the line; ' ' at column 4"},
    {"c\nm 0 0\n", -6, "request 2 'm 0 0': the id must end the line; ' ' at column 4"},
    // Bytes a number does not allow.
    {"c\nm +\n", -6, "request 2 'm +': a sign must be followed by a digit; '\\n' at column 4"},
    {"c\nm - 1\n", -6, "request 2 'm - 1': a sign must be followed by a digit; ' ' at column 4"},
    {"c\nm 0x\n", -6, "request 2 'm 0x': unexpected byte 'x' in a number; 'x' at column 4"},
    {"c\nm 1.5\n", -6, "request 2 'm 1.5': unexpected byte '.' in a number; '.' at column 4"},
    {"c\nt 0 a\n", -6, "request 2 't 0 a': unexpected byte 'a' before a number; 'a' at column 5"},
    {"c\nm\xff\n", -6, "request 2 'm\\xff': unexpected byte '\\xff' before a number; '\\xff' at column 2"},
    // Turn and load with a number missing or a blank before the line end.
    {"c\nt\n", -11, "request 2 't': the id is missing; '\\n' at column 2"},
    {"c\nt 0\n", -11, "request 2 't 0': the second number is missing; '\\n' at column 4"},
    {"c\nt 0 \n", -11, "request 2 't 0 ': the second number is missing; '\\n' at column 5"},
    {"c\nt 0 1 \n", -11, "request 2 't 0 1 ': the second number must end the line; ' ' at column 6"},
    {"c\nl\r\n", -11, "request 2 'l': the id is missing; '\\r' at column 2"},
    {"c\nl 0\r\n", -11, "request 2 'l 0': the second number is missing; '\\r' at column 4"},
    {"c\nl 0 5 \n", -11, "request 2 'l 0 5 ': the second number must end the line; ' ' at column 6"},
    // Ids without a scuttel.
    {"c\nm 3\n", -6, "request 2 'm 3': no scuttel with id 3"},
    {"c\nt -1 1\n", -6, "request 2 't -1 1': no scuttel with id -1"},
    {"c\nl 7 1\r\n", -6, "request 2 'l 7 1': no scuttel with id 7"},
    {"m 0\n", -6, "request 1 'm 0': no scuttel yet: the first request must be 'c'"},
    {"t 0 1\n", -6, "request 1 't 0 1': no scuttel yet: the first request must be 'c'"},
    {"l 0 1\n", -6, "request 1 'l 0 1': no scuttel yet: the first request must be 'c'"},
    // The stream ends.
    {"", -8, "request 1: the request stream ended"},
    {"c\n\n  ", -8, "request 2: the request stream ended"},
    {"c", -8, "request 1 'c': the request stream ended inside the request"},
    {"c\nm 0", -8, "request 2 'm 0': the request stream ended inside the request"},
    {"c\nt 0 ", -8, "request 2 't 0 ': the request stream ended inside the request"},
};

TEST(ServeRequest, RefusesEveryMalformedForm) {
    for (const Refused& c : REFUSED) {
        Session s(c.in);
        EXPECT_EQ(s.serve(), c.code) << protocol_escape(c.in);
        EXPECT_EQ(s.protocol.detail, c.detail) << protocol_escape(c.in);
    }
}

TEST(ServeRequest, WritesNoReplyForAFailedRequestAndReadsNoFurther) {
    // The fault is the blank after the 0, but its line is still read to the end for the quote: 2
    // bytes for the create and 5 for the failed request make 7. The good request after it stays
    // unread.
    Session s("c\nm 0 \nm 0\n");
    EXPECT_EQ(s.serve(), -6);
    EXPECT_EQ(s.memory.out, "c 0 0 0 0 0 0 0\n");
    EXPECT_EQ(s.memory.at, 7u);  // up to the line end of the failed request, no further
}

// After a fault the rest of the line is quoted only as far as it has come:
// the reader never waits for more, stops at the line end and at the most it
// shows.
TEST(ServeRequest, QuotesAFailedRequestAsFarAsItHasCome) {
    // One input, how much of it is there at the time, and what may be quoted and taken.
    struct Quote {
        std::string in;
        // Bytes that can be had without waiting; npos means the whole input.
        size_t arrived;
        std::string detail;
        size_t read;  // bytes of in taken in all
    };
    const std::string x100(100, 'x');
    const std::string blanks100(100, ' ');
    // At most 80 bytes are quoted. "m " and 78 of the x fill them, and an 81st byte is taken to
    // learn that more follows. In the last row the fault comes at byte 102, after the quote is
    // already full, so nothing further is read. A CR ends the line at once, so the row with \r\n
    // stops after 8 bytes and leaves the LF.
    const Quote quotes[] = {
        {"move 0\nd 0\n", std::string::npos,
         "request 1 'move 0': a request is one letter and its numbers; 'o' at column 2", 7},
        {"m 0 0 0\n", 5, "request 1 'm 0 0': the id must end the line; ' ' at column 4", 5},
        {"m 0 0 0\n", 4, "request 1 'm 0 ': the id must end the line; ' ' at column 4", 4},
        {"t 0 a b\r\nd 0\n", std::string::npos,
         "request 1 't 0 a b': unexpected byte 'a' before a number; 'a' at column 5", 8},
        {"m " + x100 + "\n", std::string::npos,
         ("request 1 'm " + x100.substr(0, 78) + "'...: unexpected byte 'x' before a number; 'x' at column 3"), 81},
        {"m" + blanks100 + "x\n", std::string::npos,
         ("request 1 'm" + blanks100.substr(0, 79) + "'...: unexpected byte 'x' before a number; 'x' at column 102"),
         102},
    };
    for (const Quote& q : quotes) {
        Session s(q.in);
        s.memory.arrived = q.arrived;
        EXPECT_EQ(s.serve(), -6) << protocol_escape(q.in);
        EXPECT_EQ(s.protocol.detail, q.detail) << protocol_escape(q.in);
        // Taking more than this could mean waiting for bytes that a program has not sent.
        EXPECT_EQ(s.memory.at, q.read) << protocol_escape(q.in);
    }
}

TEST(ServeRequest, ReadsNothingBeyondARequestBeforeItsReply) {
    // A program that waits for its reply sends nothing more until it comes, so asking for one more
    // byte would leave both sides waiting. The positions show it: the create ends at its CR, byte
    // 2, and the LF is left for the next read, which skips it as a blank line. The move then ends
    // at byte 9.
    Session s("c\r\n  m 0\nt 0 1\r\nl 0 -1\nd 0\n");
    EXPECT_EQ(s.serve(), 1);
    // Each reply went out right after the byte that ended its request.
    EXPECT_EQ(s.memory.read_when_written, (std::vector<size_t>{2, 9, 15, 23, 27}));
}

TEST(ServeRequest, AFailedReadIsAReadError) {
    struct Fail {
        const char* in;
        const char* detail;
    };
    for (const Fail& f : {Fail{"", "request 1: the request stream could not be read"},
                          Fail{"c\nl 0 ", "request 2 'l 0 ': the request stream could not be read"}}) {
        Session s(f.in);
        // The failure comes after the input is used up, where an ordinary end of the stream would
        // give -8.
        s.memory.read_fails = true;
        // -6 even inside a load, whose syntax faults are -11.
        EXPECT_EQ(s.serve(), -6);
        EXPECT_EQ(s.protocol.detail, f.detail);
    }
}

TEST(ServeRequest, AFailedWriteEndsTheRunExceptAfterDone) {
    Session s("c\n");
    s.memory.write_fails = true;
    // The detail quotes the request whose reply was lost.
    EXPECT_EQ(s.serve(), -7);
    EXPECT_EQ(s.protocol.detail, "request 1 'c': the reply could not be written");

    Session done("d 0\n");
    // After done the run is over whether or not the reply gets out, so the result stays 1.
    done.memory.write_fails = true;
    EXPECT_EQ(done.serve(), 1);
}

TEST(ServeRequest, AFailedCreationIsOutOfMemory) {
    Session s("c\n");
    // Takes the place of the usual creation and fails without filling the slot. The error must
    // come out as the result, with no create reply written.
    s.protocol.create = [](void*, ScuttelSlot&) -> int32_t { return ERROR_NO_MEMORY; };
    EXPECT_EQ(s.serve(), -1);
    EXPECT_EQ(s.memory.out, "");
    EXPECT_EQ(s.protocol.detail, "request 1 'c': no memory for the scuttel");
}

TEST(ServeRequest, DeliversCornOnTheHomeField) {
    // Both loads ask for 12 but move what there is: 3 grains up, then 3 down.
    Session s("c\nl 0 12\nl 0 -12\nd 0\n");
    maze_set_cell(*s.maze, 0, 0, CELL_CORN, 3);
    ASSERT_EQ(s.serve(), 1);
    // The last reply shows 0 grains here although 3 were just put down: delivered corn does not
    // stay on the field.
    EXPECT_EQ(s.memory.out, "c 0 0 0 0 0 3 0\nl 0 0 3\nl 0 0 0\nd 0\n");
    EXPECT_EQ(s.slot.scuttel->delivered, 3);
    // 3 grains at 20 points each.
    EXPECT_EQ(s.slot.scuttel->score, 60);
}

TEST(ServeRequest, ReportsCornAheadAndHere) {
    Session s("c\nm 0\n");
    // Corn on two fields in a row, so the create reply has corn ahead, and the move reply has corn
    // ahead and 9 grains here at once.
    maze_set_cell(*s.maze, 1, 0, CELL_CORN, 9);
    maze_set_cell(*s.maze, 2, 0, CELL_CORN, 4);
    EXPECT_EQ(s.serve(), -8);
    // What is ahead is told as 1 for corn, without its amount; the 4 grains on (2, 0) do not
    // appear.
    EXPECT_EQ(s.memory.out, "c 0 0 0 0 1 0 0\nm 0 1 0 1 9\n");
}

TEST(ServeRequest, TracesRequestsAsReceivedAndRepliesAsWritten) {
    // The blanks before the c are skipped and not traced, while the blank that breaks the turn is.
    Session s("  c\r\nt 0 1 \n");
    std::vector<std::string> lines;
    s.protocol.context = &lines;
    s.protocol.trace = [](void* context, TraceKind kind, const char* bytes, size_t size) {
        static_cast<std::vector<std::string>*>(context)->push_back(protocol_trace_line(kind, bytes, size));
    };
    EXPECT_EQ(s.serve(), -11);
    // A failed request is traced like any other but has no reply line after it. The line feed is
    // left out, the CR is shown.
    EXPECT_EQ(lines, (std::vector<std::string>{"> c\\r", "< c 0 0 0 0 0 0 0", "> t 0 1\\x20"}));
}

// A stream of one long line: head, then count times the byte fill, then
// tail, made as it is read, so the test holds none of it in memory.
struct Endless {
    std::string head;
    // 64 bits wide, like at below, so a line may be longer than 4 GB.
    uint64_t count;
    char fill;
    std::string tail;
    uint64_t at = 0;
    std::string out;  // the replies
};

// Works out the byte from its position alone: in the head, in the run of fill bytes, or in the
// tail.
int32_t endless_read(void* context, uint8_t& byte) {
    auto& e = *static_cast<Endless*>(context);
    uint64_t total = e.head.size() + e.count + e.tail.size();
    // The end of the stream; at is not moved, so further reads give the same answer.
    if (e.at == total)
        return 0;
    uint64_t i = e.at++;
    if (i < e.head.size())
        byte = static_cast<uint8_t>(e.head[i]);
    else if (i < e.head.size() + e.count)
        byte = static_cast<uint8_t>(e.fill);
    else
        byte = static_cast<uint8_t>(e.tail[i - e.head.size() - e.count]);
    return 1;
}

// The fourth stream callback. It can simply read, since the bytes are made on demand and there is
// nothing to wait for.
int32_t endless_take(void* context, uint8_t& byte) { return endless_read(context, byte); }

int32_t endless_write(void* context, const char* bytes, size_t size) {
    static_cast<Endless*>(context)->out.append(bytes, size);
    return 0;
}

TEST(ServeRequest, ALineOfAnyLengthCostsNoMemoryAndIsShownCut) {
    // 8 MB: a thousand times what the reader may keep, and quick enough
    // under the sanitizers (request_bench sends 1 GB).
    constexpr uint64_t LONG = uint64_t{8} << 20;
    // With the letter before them these fill the 80 bytes that are shown.
    const std::string blanks(79, ' ');
    struct Long {
        const char* name;
        const char* head;
        char fill;
        const char* tail;
        int32_t result;
        std::string replies;
        std::string detail;
        // Overwritten by every trace line, so what stays is the last one: a reply, or the request
        // that failed.
        std::string traced;  // the last trace line
    };
    // Each row puts the long run in a different state of the reader: after a letter, before one,
    // and inside a number. Columns are counted past the cut: the letter, 8388608 blanks and then
    // the x make column 8388610. In the last row "t 0 9" takes 5 of the 80 bytes, which leaves 75
    // nines.
    const Long longs[] = {
        {"blanks inside a create", "c", ' ', "\nd 0\n", 1, "c 0 0 0 0 0 0 0\nd 0\n", "", "< d 0"},
        {"blanks before a letter", "", ' ', "c\n", -8, "c 0 0 0 0 0 0 0\n", "request 2: the request stream ended",
         "< c 0 0 0 0 0 0 0"},
        // 10^n is a multiple of 2^32 from n = 32 on: the id wraps to 0.
        {"digits of an id", "c\nm 1", '0', "\n", -8, "c 0 0 0 0 0 0 0\nm 0 1 0 0 0\n",
         "request 3: the request stream ended", "< m 0 1 0 0 0"},
        {"blanks before a bad byte", "m", ' ', "x\n", -6, "",
         "request 1 'm" + blanks + "'...: unexpected byte 'x' before a number; 'x' at column 8388610",
         "> m" + blanks + "..."},
        {"digits up to the end of the stream", "t 0 9", '9', "", -8, "",
         "request 1 't 0 9" + std::string(75, '9') + "'...: the request stream ended inside the request",
         "> t 0 9" + std::string(75, '9') + "...   [no line end yet]"},
    };
    for (const Long& c : longs) {
        auto maze = maze_create(20, 15);
        Endless in{c.head, LONG, c.fill, c.tail, 0, {}};
        // Room for the replies is made before the count starts, so the test's own buffer does not
        // add to it. The same goes for the reserves below.
        in.out.reserve(64);
        ScuttelSlot slot;
        Protocol p;
        p.stream = {&in, endless_read, endless_write, endless_take};
        p.slot = &slot;
        p.maze = maze.get();
        std::string traced;
        traced.reserve(256);
        p.context = &traced;
        p.trace = [](void* context, TraceKind kind, const char* bytes, size_t size) {
            *static_cast<std::string*>(context) = protocol_trace_line(kind, bytes, size);
        };
        p.request.text.reserve(128);
        p.detail.reserve(256);
        // Taken after the maze and the buffers are made, so the difference covers the serving loop
        // alone.
        size_t before = allocated_bytes();
        int32_t r;
        // Keeps the last result, as the checks below need the one that ended the run.
        while ((r = serve_request(p)) == 0) {
        }
        size_t allocated = allocated_bytes() - before;
        EXPECT_EQ(r, c.result) << c.name << ": " << p.detail;
        EXPECT_EQ(in.out, c.replies) << c.name;
        EXPECT_EQ(p.detail, c.detail) << c.name;
        EXPECT_EQ(traced, c.traced) << c.name;
        // The scuttel, the trace lines and the detail; nothing that grows
        // with the line.
        EXPECT_LT(allocated, 16384u) << c.name;
        // No Session is used here, so the scuttel has to be destroyed by hand.
        if (slot.scuttel)
            scuttel_destroy(std::move(slot.scuttel));
    }
}

TEST(ProtocolTraceLine, ShowsEveryByteOnOneLine) {
    // 80 bytes are not cut: each of the 79 trailing blanks shows.
    std::string visible79;
    // Each blank takes four characters once escaped.
    for (int i = 0; i < 79; i++)
        visible79 += "\\x20";
    struct Line {
        TraceKind kind;
        std::string bytes;
        std::string line;
    };
    // A blank is escaped where it ends the line or stands before the final CR, since it could not
    // be seen there; blanks between other bytes stay as they are. With 80 blanks after the c the
    // line is 81 bytes and is cut, and then the dots mark its end and the blanks stay plain.
    const Line lines[] = {
        {TraceKind::Request, "m 0\n", "> m 0"},
        {TraceKind::Request, "c\r", "> c\\r"},
        {TraceKind::Request, "t 0 1 \n", "> t 0 1\\x20"},
        {TraceKind::Request, "c \t  \r", "> c \\t\\x20\\x20\\r"},
        {TraceKind::Request, "m\x01'\\\xff\n", "> m\\x01\\'\\\\\\xff"},
        {TraceKind::Request, "c" + std::string(79, ' ') + "\n", "> c" + visible79},
        {TraceKind::Request, "c" + std::string(80, ' ') + "\r", "> c" + std::string(79, ' ') + "..."},
        {TraceKind::Unfinished, "c", "> c   [no line end yet]"},
        {TraceKind::Unfinished, "t 0 ", "> t 0\\x20   [no line end yet]"},
        {TraceKind::Reply, "m 0 1 0 0 0\n", "< m 0 1 0 0 0"},
        {TraceKind::Reply, "c -1\n", "< c -1"},
    };
    for (const Line& l : lines) {
        EXPECT_EQ(protocol_trace_line(l.kind, l.bytes.data(), l.bytes.size()), l.line) << protocol_escape(l.bytes);
    }
}

TEST(ServeRequest, TracesAnUnfinishedRequestWhenItsStreamEnds) {
    // An end and a failed read leave the same trace and differ only in the result, -8 or -6.
    for (bool fails : {false, true}) {
        Session s("c\nm 0");
        s.memory.read_fails = fails;
        std::vector<std::string> lines;
        s.protocol.context = &lines;
        s.protocol.trace = [](void* context, TraceKind kind, const char* bytes, size_t size) {
            static_cast<std::vector<std::string>*>(context)->push_back(protocol_trace_line(kind, bytes, size));
        };
        EXPECT_EQ(s.serve(), fails ? -6 : -8);
        // The unfinished request is traced too, or the log would not show what had come in.
        EXPECT_EQ(lines, (std::vector<std::string>{"> c", "< c 0 0 0 0 0 0 0", "> m 0   [no line end yet]"}));
    }
}

TEST(ReadRequest, GivesTheLetterItsNumbersAndItsBytes) {
    struct Read {
        const char* in;
        char letter;
        // How many numbers the line held; those not given stay 0 in numbers.
        int32_t count;
        int32_t first, second;
        // The bytes from the letter up to and including the line end, without the blanks before
        // it.
        const char* text;
        size_t read;
    };
    // In the first row four bytes are skipped before the c and four belong to the request, 8 in
    // all. After a CR the LF is not taken: "m0\r" reads 3 bytes. 4294967297 is 2^32 + 1 and wraps
    // to 1.
    const Read reads[] = {
        {" \r\n c \t\nm 0\n", 'c', 0, 0, 0, "c \t\n", 8},
        {"m0\r\nd 0\n", 'm', 1, 0, 0, "m0\r", 3},
        {"d 42\n", 'd', 1, 42, 0, "d 42\n", 5},
        {"t -5\t+7\r\n", 't', 2, -5, 7, "t -5\t+7\r", 8},
        {"l 0 -2147483648\n", 'l', 2, 0, INT32_MIN, "l 0 -2147483648\n", 16},
        {"m 4294967297\n", 'm', 1, 1, 0, "m 4294967297\n", 13},
    };
    for (const Read& c : reads) {
        Session s(c.in);
        Request request;
        EXPECT_EQ(read_request(s.protocol, request), 0) << protocol_escape(c.in) << s.protocol.detail;
        EXPECT_EQ(request.letter, c.letter) << protocol_escape(c.in);
        EXPECT_EQ(request.count, c.count) << protocol_escape(c.in);
        EXPECT_EQ(request.numbers[0], c.first) << protocol_escape(c.in);
        EXPECT_EQ(request.numbers[1], c.second) << protocol_escape(c.in);
        EXPECT_EQ(request.text, c.text) << protocol_escape(c.in);
        EXPECT_EQ(s.memory.at, c.read) << protocol_escape(c.in);
        // Each row has a new Session, so this is its first request; the number is raised by
        // reading.
        EXPECT_EQ(s.protocol.number, 1);
    }
}

TEST(ApplyRequest, ActsOnTheScuttelAndFillsInTheReply) {
    // Builds a request without any reading. The text is just the letter, which is why the details
    // below quote 'm' and 't' without numbers.
    auto request = [](char letter, int32_t first = 0, int32_t second = 0) {
        Request r;
        r.letter = letter;
        r.numbers[0] = first;
        r.numbers[1] = second;
        r.text = std::string(1, letter);
        return r;
    };
    auto values = [](const Reply& reply) { return std::vector<int32_t>(reply.values, reply.values + reply.count); };
    // No input: requests are handed straight to apply_request, and as nothing is read the request
    // number stays 0 in the details.
    Session s("");
    maze_set_cell(*s.maze, 0, 0, CELL_CORN, 2);
    maze_set_cell(*s.maze, 2, 0, CELL_CORN, 7);
    Reply reply;

    // Nothing but create and done before the scuttel exists.
    EXPECT_EQ(apply_request(s.protocol, request('m'), reply), -6);
    EXPECT_EQ(s.protocol.detail, "request 0 'm': no scuttel yet: the first request must be 'c'");
    // Done is accepted without a scuttel, and its id is not looked at.
    EXPECT_EQ(apply_request(s.protocol, request('d', 9), reply), 0);
    EXPECT_EQ(values(reply), (std::vector<int32_t>{0}));

    struct Step {
        Request request;
        char letter;
        std::vector<int32_t> values;
    };
    // The steps share one scuttel and must run in this order. It takes the 2 grains at home though
    // 5 are asked for, moves to (1, 0) with corn ahead, turns right to face the border (heading 3,
    // wall), turns back to heading 0 and moves onto the 7 grains at (2, 0).
    const Step steps[] = {
        {request('c'), 'c', {0, 0, 0, 0, 0, 2, 0}}, {request('c'), 'c', {-1}},
        {request('l', 0, 5), 'l', {0, 0, 2}},       {request('m'), 'm', {0, 1, 0, 1, 0}},
        {request('t', 0, -1), 't', {0, 3, 2}},      {request('t', 0, 0), 't', {0, 0, 1}},
        {request('m'), 'm', {0, 2, 0, 0, 7}},       {request('d'), 'd', {0}},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(apply_request(s.protocol, step.request, reply), 0) << step.letter << s.protocol.detail;
        EXPECT_EQ(reply.letter, step.letter);
        EXPECT_EQ(values(reply), step.values) << step.letter;
    }
    // Counts the two steps taken, not the turns or the load.
    EXPECT_EQ(s.slot.scuttel->moves, 2);

    EXPECT_EQ(apply_request(s.protocol, request('t', 3, 1), reply), -6);
    EXPECT_EQ(s.protocol.detail, "request 0 't': no scuttel with id 3");
    // The id is noted even though no scuttel has it.
    EXPECT_EQ(s.protocol.current_id, 3);
    // The refusal comes before the turn, so the heading stays.
    EXPECT_EQ(s.slot.scuttel->heading, 0);
}

TEST(FormatReply, WritesTheLetterAndEachNumber) {
    struct Format {
        Reply reply;
        const char* line;
    };
    // The row of seven INT32_MIN is the longest reply: the letter, seven times a blank and 11
    // characters, and the line feed make 86 bytes, within the 128 given. It also covers the one
    // value whose sign cannot be dropped within 32 bits.
    const Format formats[] = {
        {{'c', {-1}, 1}, "c -1\n"},
        {{'d', {0}, 1}, "d 0\n"},
        {{'m', {0, 1, -2, 1, 255}, 5}, "m 0 1 -2 1 255\n"},
        {{'t', {10, -10, 9, 99, 100, 1000000000}, 6}, "t 10 -10 9 99 100 1000000000\n"},
        {{'l', {INT32_MAX, -INT32_MAX}, 2}, "l 2147483647 -2147483647\n"},
        {{'c', {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN}, 7},
         "c -2147483648 -2147483648 -2147483648 -2147483648 -2147483648 -2147483648 -2147483648\n"},
    };
    for (const Format& f : formats) {
        char line[128];
        int32_t n = format_reply(f.reply, line, sizeof line);
        // The returned length sets the end of the line, so no terminating zero is relied on.
        EXPECT_EQ(std::string(line, static_cast<size_t>(n)), f.line);
    }
}

TEST(ServeRequest, RefusesARequestWhileStopping) {
    Session s("c\n");
    bool stopping = true;
    s.protocol.context = &stopping;
    // Called with held true to ask for permission, which is refused while stopping, and with held
    // false to let go, which succeeds in any case.
    s.protocol.hold = [](void* context, bool held) { return !held || !*static_cast<bool*>(context); };
    EXPECT_EQ(s.serve(), -6);
    // The request was read but must not act once the hold is refused, so no scuttel exists and no
    // reply is written.
    EXPECT_FALSE(s.slot.scuttel);
    EXPECT_EQ(s.memory.out, "");
}

TEST(ErrorMessage, GivesTheTableAndUnknownOutside) {
    EXPECT_STREQ(error_message(0), "no error");
    EXPECT_STREQ(error_message(-8), "broken pipe");
    // One below the last known code, which is -11; positive numbers are outside the table as well.
    EXPECT_STREQ(error_message(-12), "unknown error");
    EXPECT_STREQ(error_message(3), "unknown error");
    // Message and name stand on separate lines, without the code.
    EXPECT_EQ(error_text(-9, "/x/y"), "cannot start child process\n/x/y");
}

}  // namespace
