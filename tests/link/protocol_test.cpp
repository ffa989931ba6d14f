#include "link/protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "maze/maze.h"
#include "sim/scuttel.h"

namespace {

// The two streams in memory. Every reply remembers how far the requests had
// been read when it was written.
struct Memory {
    std::string in;
    size_t at = 0;
    std::string out;
    std::vector<size_t> read_when_written;
    bool read_fails = false;   // at the end of in, the read fails instead of ending
    bool write_fails = false;
};

int32_t memory_read(void* context, uint8_t& byte) {
    auto& m = *static_cast<Memory*>(context);
    if (m.at == m.in.size())
        return m.read_fails ? -1 : 0;
    byte = static_cast<uint8_t>(m.in[m.at++]);
    return 1;
}

int32_t memory_write(void* context, const char* bytes, size_t size) {
    auto& m = *static_cast<Memory*>(context);
    if (m.write_fails)
        return -1;
    m.out.append(bytes, size);
    m.read_when_written.push_back(m.at);
    return 0;
}

struct Session {
    std::unique_ptr<Maze> maze = maze_create(20, 15);
    ScuttelSlot slot;
    Memory memory;
    Protocol protocol;

    explicit Session(const std::string& in) {
        memory.in = in;
        protocol.stream = {&memory, memory_read, memory_write};
        protocol.slot = &slot;
        protocol.maze = maze.get();
    }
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
    const char* replies;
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
    {"a move into a wall keeps the place", "c\nt 0 -1\nm 0\n",
     "c 0 0 0 0 0 0 0\nt 0 3 2\nm 0 0 0 2 0\n", -8},
    {"second create is refused", "c\nc\nd 0\n", "c 0 0 0 0 0 0 0\nc -1\nd 0\n", 1},
    {"done before create", "d 0\n", "d 0\n", 1},
    {"done answers 0 whatever the id", "c\nd 42\n", "c 0 0 0 0 0 0 0\nd 0\n", 1},
    {"leading zeros and minus zero", "c\nm 000\nm -0\n",
     "c 0 0 0 0 0 0 0\nm 0 1 0 0 0\nm 0 2 0 0 0\n", -8},
    {"ids beyond 32 bits wrap", "c\nm 4294967296\nt 8589934592 -4294967297\n",
     "c 0 0 0 0 0 0 0\nm 0 1 0 0 0\nt 0 3 2\n", -8},
    {"the most negative amount", "c\nl 0 -2147483648\n", "c 0 0 0 0 0 0 0\nl 0 0 0\n", -8},
};

TEST(ServeRequest, AcceptsEveryForm) {
    for (const Case& c : ACCEPTED) {
        Session s(c.in);
        EXPECT_EQ(s.serve(), c.result) << c.name << ": " << s.protocol.detail;
        EXPECT_EQ(s.memory.out, c.replies) << c.name;
    }
}

struct Refused {
    const char* in;
    int32_t code;
    const char* detail;
};

const Refused REFUSED[] = {
    // Not a request.
    {"C\n", -6, "request 1 'C': no request starts with 'C'"},
    {"x\n", -6, "request 1 'x': no request starts with 'x'"},
    {"c\nM 0\n", -6, "request 2 'M': no request starts with 'M'"},
    {"\x01", -6, "request 1 '\\x01': no request starts with '\\x01'"},
    // Create takes nothing.
    {"c 5\n", -6, "request 1 'c 5\\n': a create request takes no number"},
    {"c x\n", -6, "request 1 'c x': unexpected byte 'x' before a number"},
    // Move and done need exactly their id.
    {"c\nm\n", -6, "request 2 'm\\n': the id is missing"},
    {"c\nm \n", -6, "request 2 'm \\n': the id is missing"},
    {"c\nm 0 \n", -6, "request 2 'm 0 ': the id must end the line"},
    {"d\n", -6, "request 1 'd\\n': the id is missing"},
    {"d 0 \n", -6, "request 1 'd 0 ': the id must end the line"},
    {"c\nm 0 0\n", -6, "request 2 'm 0 ': the id must end the line"},
    // Bytes a number does not allow.
    {"c\nm +\n", -6, "request 2 'm +\\n': a sign must be followed by a digit"},
    {"c\nm - 1\n", -6, "request 2 'm - ': a sign must be followed by a digit"},
    {"c\nm 0x\n", -6, "request 2 'm 0x': unexpected byte 'x' in a number"},
    {"c\nm 1.\n", -6, "request 2 'm 1.': unexpected byte '.' in a number"},
    {"c\nt 0 a\n", -6, "request 2 't 0 a': unexpected byte 'a' before a number"},
    // Turn and load with a number missing or a blank before the line end.
    {"c\nt\n", -11, "request 2 't\\n': the id is missing"},
    {"c\nt 0\n", -11, "request 2 't 0\\n': the second number is missing"},
    {"c\nt 0 \n", -11, "request 2 't 0 \\n': the second number is missing"},
    {"c\nt 0 1 \n", -11, "request 2 't 0 1 ': the second number must end the line"},
    {"c\nl\r\n", -11, "request 2 'l\\r': the id is missing"},
    {"c\nl 0\r\n", -11, "request 2 'l 0\\r': the second number is missing"},
    {"c\nl 0 5 \n", -11, "request 2 'l 0 5 ': the second number must end the line"},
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
    Session s("c\nm 0 \nm 0\n");
    EXPECT_EQ(s.serve(), -6);
    EXPECT_EQ(s.memory.out, "c 0 0 0 0 0 0 0\n");
    EXPECT_EQ(s.memory.at, 6u);  // up to the byte after the blank, no further
}

TEST(ServeRequest, ReadsNothingBeyondARequestBeforeItsReply) {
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
        s.memory.read_fails = true;
        EXPECT_EQ(s.serve(), -6);
        EXPECT_EQ(s.protocol.detail, f.detail);
    }
}

TEST(ServeRequest, AFailedWriteEndsTheRunExceptAfterDone) {
    Session s("c\n");
    s.memory.write_fails = true;
    EXPECT_EQ(s.serve(), -7);
    EXPECT_EQ(s.protocol.detail, "request 1 'c': the reply could not be written");

    Session done("d 0\n");
    done.memory.write_fails = true;
    EXPECT_EQ(done.serve(), 1);
}

TEST(ServeRequest, AFailedCreationIsOutOfMemory) {
    Session s("c\n");
    s.protocol.create = [](void*, ScuttelSlot&) -> int32_t { return ERROR_NO_MEMORY; };
    EXPECT_EQ(s.serve(), -1);
    EXPECT_EQ(s.memory.out, "");
    EXPECT_EQ(s.protocol.detail, "request 1 'c': no memory for the scuttel");
}

TEST(ServeRequest, DeliversCornOnTheHomeField) {
    Session s("c\nl 0 12\nl 0 -12\nd 0\n");
    maze_set_cell(*s.maze, 0, 0, CELL_CORN, 3);
    ASSERT_EQ(s.serve(), 1);
    EXPECT_EQ(s.memory.out, "c 0 0 0 0 0 3 0\nl 0 0 3\nl 0 0 0\nd 0\n");
    EXPECT_EQ(s.slot.scuttel->delivered, 3);
    EXPECT_EQ(s.slot.scuttel->score, 60);
}

TEST(ServeRequest, ReportsCornAheadAndHere) {
    Session s("c\nm 0\n");
    maze_set_cell(*s.maze, 1, 0, CELL_CORN, 9);
    maze_set_cell(*s.maze, 2, 0, CELL_CORN, 4);
    EXPECT_EQ(s.serve(), -8);
    EXPECT_EQ(s.memory.out, "c 0 0 0 0 1 0 0\nm 0 1 0 1 9\n");
}

TEST(ServeRequest, TracesRequestsAsReceivedAndRepliesAsWritten) {
    Session s("  c\r\nt 0 1 \n");
    std::vector<std::string> lines;
    s.protocol.context = &lines;
    s.protocol.trace = [](void* context, bool reply, const char* bytes, size_t size) {
        static_cast<std::vector<std::string>*>(context)->push_back((reply ? "< " : "> ") +
                                                                   std::string(bytes, size));
    };
    EXPECT_EQ(s.serve(), -11);
    EXPECT_EQ(lines, (std::vector<std::string>{"> c", "< c 0 0 0 0 0 0 0\n", "> t 0 1 "}));
}

TEST(ServeRequest, RefusesARequestWhileStopping) {
    Session s("c\n");
    bool stopping = true;
    s.protocol.context = &stopping;
    s.protocol.hold = [](void* context, bool held) { return !held || !*static_cast<bool*>(context); };
    EXPECT_EQ(s.serve(), -6);
    EXPECT_FALSE(s.slot.scuttel);
    EXPECT_EQ(s.memory.out, "");
}

TEST(ErrorMessage, GivesTheTableAndUnknownOutside) {
    EXPECT_STREQ(error_message(0), "no error");
    EXPECT_STREQ(error_message(-8), "broken pipe");
    EXPECT_STREQ(error_message(-12), "unknown error");
    EXPECT_STREQ(error_message(3), "unknown error");
    EXPECT_EQ(error_text(-9, "/x/y"), "cannot start child process\n/x/y");
}

}  // namespace
