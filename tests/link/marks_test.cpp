/*
 * Tests marks, the requests p, w, b and e that annotate maze fields, from the request line to the
 * store and the transcript. Marking serves a string over memory and collects the marks that the
 * protocol hands to its callback, so a test can compare replies, error details and marks of one
 * run. The Marks tests call the store directly: marks_reset sets the size, marks_apply changes a
 * field and reports whether anything changed, and marks_at reads it back. The last tests turn a
 * request and its reply into plain words.
 */
#include "link/marks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "link/explain.h"
#include "link/protocol.h"
#include "link/recording.h"
#include "link/transcript.h"
#include "maze/maze.h"
#include "sim/scuttel.h"
#include "tests/support/memory_stream.h"

namespace {

// A protocol over memory on the cleared 20 x 15 maze (home (0, 0)) that
// keeps the marks it is handed.
struct Marking {
    // Declared first and so destroyed last; protocol below holds a plain pointer to it.
    std::unique_ptr<Maze> maze = maze_create(20, 15);
    ScuttelSlot slot;
    MemoryStream memory;
    Protocol protocol;
    // Copies of the marks, in the order they were handed on.
    std::vector<Mark> handed;

    explicit Marking(const std::string& in) {
        memory.in = in;
        protocol.stream = memory_byte_stream(memory);
        protocol.slot = &slot;
        protocol.maze = maze.get();
        // The protocol now points at this object and its members, so a Marking must stay where it
        // was built.
        protocol.context = this;
        // A lambda without captures, so that it can serve as a plain callback; the object comes
        // back through context.
        protocol.mark = [](void* context, const Mark& mark) { static_cast<Marking*>(context)->handed.push_back(mark); };
    }
    ~Marking() {
        if (slot.scuttel)
            scuttel_destroy(std::move(slot.scuttel));
    }
    // Serves until a result other than 0: 1 after done, a negative code otherwise. Input that
    // simply runs out between requests gives ERROR_BROKEN_PIPE.
    int32_t serve() {
        for (;;) {
            const int32_t r = serve_request(protocol);
            if (r != 0)
                return r;
        }
    }
};

// Goes by text_size, so the text needs no terminating zero.
std::string text_of(const Mark& mark) { return std::string(mark.text, mark.text_size); }

// Each accepted form, its reply, and the mark handed on (in the maze's own
// coordinates), or none for a field outside the maze.
TEST(MarkRequest, AnswersEachFormAndHandsTheMarkOn) {
    struct Case {
        const char* in;
        const char* reply;
        // False where the reply is -1; such a mark must not reach the callback.
        bool handed;
        MarkKind kind;
        int32_t x, y;
        int32_t value;     // colour, or side * 10 + belief
        const char* text;  // for a text
    };
    // A well-formed mark outside the maze is answered with -1 and the run goes on, unlike a
    // malformed one. In w, one blank after the y separates and the rest is text, so two blanks
    // before x~ keep one of them. A text may be empty or missing altogether. The rows (19, 14) and
    // (20, 0) sit on either side of the maze's edge.
    const Case cases[] = {
        {"p 3 2 9\n", "p 0\n", true, MarkKind::Colour, 3, 2, 9, ""},
        {"p 0 0 0\r\n", "p 0\n", true, MarkKind::Colour, 0, 0, 0, ""},
        {"p\t19\t14\t16\n", "p 0\n", true, MarkKind::Colour, 19, 14, 16, ""},
        {"p3 +2 1\n", "p 0\n", true, MarkKind::Colour, 3, 2, 1, ""},
        {"p 20 0 1\n", "p -1\n", false, MarkKind::Colour, 0, 0, 0, ""},
        {"p -1 0 1\n", "p -1\n", false, MarkKind::Colour, 0, 0, 0, ""},
        {"p 0 15 1\n", "p -1\n", false, MarkKind::Colour, 0, 0, 0, ""},
        {"p 2147483647 2147483647 1\n", "p -1\n", false, MarkKind::Colour, 0, 0, 0, ""},
        {"w 1 1 12\n", "w 0\n", true, MarkKind::Text, 1, 1, 0, "12"},
        {"w 1 1 a b c\r\n", "w 0\n", true, MarkKind::Text, 1, 1, 0, "a b c"},
        {"w 1 1 12345678\n", "w 0\n", true, MarkKind::Text, 1, 1, 0, "12345678"},
        {"w 1 1  x~\n", "w 0\n", true, MarkKind::Text, 1, 1, 0, " x~"},
        {"w 1 1 \n", "w 0\n", true, MarkKind::Text, 1, 1, 0, ""},
        {"w 1 1\n", "w 0\n", true, MarkKind::Text, 1, 1, 0, ""},
        {"w 1 99 far\n", "w -1\n", false, MarkKind::Text, 0, 0, 0, ""},
        {"b 3 2 1 2\n", "b 0\n", true, MarkKind::Belief, 3, 2, 12, ""},
        {"b 3 2 3 1\n", "b 0\n", true, MarkKind::Belief, 3, 2, 31, ""},
        {"b 3 2 0 0\n", "b 0\n", true, MarkKind::Belief, 3, 2, 0, ""},
        {"b -3 2 0 2\n", "b -1\n", false, MarkKind::Belief, 0, 0, 0, ""},
        {"e\n", "e 0\n", true, MarkKind::Clear, 0, 0, 0, ""},
        {"  e \t\r\n", "e 0\n", true, MarkKind::Clear, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        // Names the row in every failure below, with control bytes escaped so they stay readable.
        SCOPED_TRACE(protocol_escape(c.in));
        Marking m(c.in);
        // No row sends d 0, so a broken pipe is the good ending: the mark was accepted and the
        // input was then used up.
        EXPECT_EQ(m.serve(), ERROR_BROKEN_PIPE) << m.protocol.detail;
        EXPECT_EQ(m.memory.out, c.reply);
        // An ASSERT, because handed[0] is read next.
        ASSERT_EQ(m.handed.size(), c.handed ? 1u : 0u);
        if (!c.handed)
            continue;
        const Mark& mark = m.handed[0];
        EXPECT_EQ(mark.kind, c.kind);
        // A clear concerns no field, so its position and values are not compared.
        if (c.kind == MarkKind::Clear)
            continue;
        EXPECT_EQ(mark.x, c.x);
        EXPECT_EQ(mark.y, c.y);
        if (c.kind == MarkKind::Colour) {
            EXPECT_EQ(mark.colour, c.value);
        }
        if (c.kind == MarkKind::Belief) {
            // Unpacks side * 10 + belief: 12 is side 1 with belief 2, and 31 is side 3 with belief
            // 1.
            EXPECT_EQ(mark.side, c.value / 10);
            EXPECT_EQ(static_cast<int32_t>(mark.belief), c.value % 10);
        }
        if (c.kind == MarkKind::Text) {
            EXPECT_EQ(text_of(mark), c.text);
        }
    }
}

// A malformed mark ends the run like any malformed request: no reply, the
// request quoted, the byte at fault named with its column.
TEST(MarkRequest, RefusesEveryMalformedForm) {
    struct Case {
        const char* in;
        int32_t code;
        const char* detail;
    };
    // Columns count from the letter as 1. A number out of range is blamed at its first byte, so
    // colour 17 in 'p 3 2 17' is at column 7. A text too long is blamed at its ninth byte: six
    // bytes come before it, which makes column 15. A blank after the last number is a fault of its
    // own, not a missing number.
    const Case cases[] = {
        {"p\n", -6, "request 1 'p': the x is missing; '\\n' at column 2"},
        {"p 3\n", -6, "request 1 'p 3': the y is missing; '\\n' at column 4"},
        {"p 3 2\n", -6, "request 1 'p 3 2': the colour is missing; '\\n' at column 6"},
        {"p 3 2 \n", -6, "request 1 'p 3 2 ': the colour is missing; '\\n' at column 7"},
        {"p 3 2 9 \n", -6, "request 1 'p 3 2 9 ': the colour must end the line; ' ' at column 8"},
        {"p 3 2 17\n", -6, "request 1 'p 3 2 17': colour 17 is not one of 0 to 16; '1' at column 7"},
        {"p 3 2 -1\n", -6, "request 1 'p 3 2 -1': colour -1 is not one of 0 to 16; '-' at column 7"},
        {"p 3 x 1\n", -6, "request 1 'p 3 x 1': unexpected byte 'x' before a number; 'x' at column 5"},
        {"paint 3 2 1\n", -6, "request 1 'paint 3 2 1': a request is one letter and its numbers; 'a' at column 2"},
        {"b 3 2 1\n", -6, "request 1 'b 3 2 1': the belief is missing; '\\n' at column 8"},
        {"b 3 2 4 1\n", -6, "request 1 'b 3 2 4 1': side 4 is not one of 0 to 3; '4' at column 7"},
        {"b 3 2 1 3\n", -6, "request 1 'b 3 2 1 3': belief 3 is not one of 0 to 2; '3' at column 9"},
        {"b 3 2 1 2 0\n", -6, "request 1 'b 3 2 1 2 0': the belief must end the line; ' ' at column 10"},
        {"w 3\n", -6, "request 1 'w 3': the y is missing; '\\n' at column 4"},
        {"w 3 2 123456789\n", -6, "request 1 'w 3 2 123456789': a text is at most 8 bytes; '9' at column 15"},
        {"w 3 2 a\tb\n", -6, "request 1 'w 3 2 a\\tb': a text holds printable ASCII only; '\\t' at column 8"},
        {"w 3 2 \xc3\xa4\n", -6,
         "request 1 'w 3 2 \\xc3\\xa4': a text holds printable ASCII only; '\\xc3' at column 7"},
        {"e 1\n", -6, "request 1 'e 1': a clear request takes no number; '1' at column 3"},
        {"E\n", -6, "request 1 'E': no request starts with 'E'; 'E' at column 1"},
        {"W 1 1 a\n", -6, "request 1 'W 1 1 a': no request starts with 'W'; 'W' at column 1"},
        {"w 1 1 abc", -8, "request 1 'w 1 1 abc': the request stream ended inside the request"},
    };
    for (const Case& c : cases) {
        Marking m(c.in);
        EXPECT_EQ(m.serve(), c.code) << protocol_escape(c.in);
        EXPECT_EQ(m.protocol.detail, c.detail) << protocol_escape(c.in);
        // Neither a reply nor a mark may leave a request that failed.
        EXPECT_EQ(m.memory.out, "") << protocol_escape(c.in);
        EXPECT_TRUE(m.handed.empty()) << protocol_escape(c.in);
    }
}

// Before marks were known their letters were errors; a protocol told so
// (a recording of that time replayed) reads them as it did then.
TEST(MarkRequest, WithoutMarksTheLettersAreErrorsAsBefore) {
    for (const char* in : {"p 3 2 9\n", "w 1 1 12\n", "b 3 2 1 2\n", "e\n"}) {
        Marking m(in);
        // Marks are on unless switched off, as the other tests here rely on.
        m.protocol.marks = false;
        EXPECT_EQ(m.serve(), -6);
        // The last byte is left out of the quote because a detail shows the request without its
        // line end.
        EXPECT_EQ(m.protocol.detail, "request 1 '" + protocol_escape(std::string(in, std::strlen(in) - 1)) +
                                         "': no request starts with '" + in[0] + "'; '" + in[0] + "' at column 1");
    }
}

// Marks are answered before and after the scuttel exists, and change
// nothing of it: the same moves give the same replies, counters and score.
TEST(MarkRequest, ChangesNothingOfTheRun) {
    // Steps right to (1, 0), turns down and crashes into the border, turns back and steps to (2,
    // 0), so the compared replies include moves, a crash, turns and a load.
    const std::string walk = "m 0\nt 0 -1\nm 0\nt 0 1\nm 0\nl 0 12\n";
    const std::string marks = "p 1 0 3\nw 1 0 9\nb 1 0 0 2\ne\n";
    Marking plain("c\n" + walk + "d 0\n");
    // The same four marks come before the create, right after it and before done: 12 in all, the
    // number checked at the end.
    Marking marked(marks + "c\n" + marks + walk + marks + "d 0\n");
    maze_set_cell(*plain.maze, 1, 0, CELL_CORN, 5);
    maze_set_cell(*marked.maze, 1, 0, CELL_CORN, 5);
    // Both runs must reach done, as the scuttels are dereferenced below.
    ASSERT_EQ(plain.serve(), 1);
    ASSERT_EQ(marked.serve(), 1) << marked.protocol.detail;
    const std::string mark_replies = "p 0\nw 0\nb 0\ne 0\n";
    std::string expected = plain.memory.out;
    // This insert has to come before the one at the front: afterwards the first line feed would
    // end "p 0" and no longer the create reply.
    expected.insert(expected.find('\n') + 1, mark_replies);  // after the create reply
    expected.insert(0, mark_replies);
    // Searched from the back, so the place found is the done reply, whatever was inserted earlier.
    expected.insert(expected.rfind("d 0"), mark_replies);
    EXPECT_EQ(marked.memory.out, expected);
    const Scuttel& a = *plain.slot.scuttel;
    const Scuttel& b = *marked.slot.scuttel;
    EXPECT_EQ(b.moves, a.moves);
    EXPECT_EQ(b.crashes, a.crashes);
    EXPECT_EQ(b.score, a.score);
    EXPECT_EQ(b.delivered, a.delivered);
    EXPECT_EQ(scuttel_load(b), scuttel_load(a));
    // A mark carries no scuttel id and must leave the current one as it was.
    EXPECT_EQ(marked.protocol.current_id, plain.protocol.current_id);
    EXPECT_EQ(marked.handed.size(), 12u);
}

// Fields are given from home, as every position: with home at (5, 4), field
// (-5, -4) is the maze's (0, 0).
TEST(MarkRequest, FieldsAreGivenFromHome) {
    // With home at (5, 4), the right and top edges are at 14 and 10 from home: 5 + 14 = 19 and 4 +
    // 10 = 14 are the last column and row. One further, -6 or 15, falls outside.
    Marking m("p -5 -4 1\np -6 0 1\nw 14 10 x\nw 15 0 x\n");
    // Can follow the constructor because nothing is read before serve.
    maze_set_home(*m.maze, 5, 4);
    EXPECT_EQ(m.serve(), ERROR_BROKEN_PIPE);
    EXPECT_EQ(m.memory.out, "p 0\np -1\nw 0\nw -1\n");
    ASSERT_EQ(m.handed.size(), 2u);
    // The callback gets home plus the given field, not the numbers of the request.
    EXPECT_EQ(m.handed[0].x, 0);
    EXPECT_EQ(m.handed[0].y, 0);
    EXPECT_EQ(m.handed[1].x, 19);
    EXPECT_EQ(m.handed[1].y, 14);
}

// A replay keeps the marks as the run did, in a recording of version 2; in
// one of version 1 a mark letter fails as it did when it was made.
TEST(MarkRequest, ReplayKnowsMarksFromVersion2) {
    RecordingHeader header;
    header.maze = "3 2 0 0\n7000 3000 b000\n4000 0800 8000\n";
    for (int32_t version : {1, 2}) {
        header.version = version;
        // A fresh replay for each version, so marks kept by one cannot show up in the other.
        Replay replay;
        ASSERT_TRUE(replay_begin(replay, header));
        std::string reply;
        EXPECT_TRUE(replay_step(replay, "c", reply));
        // A step takes the request without its line end. On failure it returns false and puts the
        // error detail where the reply would be.
        const bool applied = replay_step(replay, "w 2 1 ok", reply);
        EXPECT_EQ(applied, version == 2) << version;
        EXPECT_EQ(reply, version == 2 ? "w 0" : "request 2 'w 2 1 ok': no request starts with 'w'; 'w' at column 1");
        // The refused step left nothing on the field; the applied one left the two bytes of "ok".
        EXPECT_EQ(marks_at(replay.marks, 2, 1).text_size, version == 2 ? 2 : 0);
        replay_end(replay);
    }
}

// A text mark from a string.
Mark words(int32_t x, int32_t y, const std::string& t) { return mark_text(x, y, t.data(), t.size()); }

// One colour, one text and four beliefs a field: a later mark replaces the
// earlier of its kind and leaves the others; a change is told apart from a
// repetition.
TEST(Marks, KeepOneOfEachKindAField) {
    Marks marks;
    // Gives the store its size; marks outside 20 x 15 are refused from here on.
    marks_reset(marks, 20, 15);
    EXPECT_TRUE(marks_empty(marks));
    EXPECT_TRUE(marks_apply(marks, mark_colour(3, 2, 9)));
    // The same colour again changes nothing, hence false.
    EXPECT_FALSE(marks_apply(marks, mark_colour(3, 2, 9)));
    EXPECT_TRUE(marks_apply(marks, mark_colour(3, 2, 4)));
    EXPECT_TRUE(marks_apply(marks, words(3, 2, "17")));
    // A shorter text replaces a longer one whole: no byte of "17" may remain.
    EXPECT_TRUE(marks_apply(marks, words(3, 2, "5")));
    EXPECT_TRUE(marks_apply(marks, mark_belief(3, 2, 1, Belief::Wall)));
    EXPECT_TRUE(marks_apply(marks, mark_belief(3, 2, 3, Belief::Open)));
    // Replaces the wall believed on side 1 and leaves side 3 as it is.
    EXPECT_TRUE(marks_apply(marks, mark_belief(3, 2, 1, Belief::Open)));
    FieldMarks f = marks_at(marks, 3, 2);
    EXPECT_EQ(f.colour, 4);
    EXPECT_EQ(std::string(f.text, f.text_size), "5");
    // A side that was never marked reads as Unknown.
    EXPECT_EQ(field_belief(f, 0), Belief::Unknown);
    EXPECT_EQ(field_belief(f, 1), Belief::Open);
    EXPECT_EQ(field_belief(f, 3), Belief::Open);
    // Taking each away leaves the field unmarked.
    marks_apply(marks, mark_colour(3, 2, 0));
    // Colour 0, an empty text and Belief::Unknown are the values that take a mark away.
    marks_apply(marks, words(3, 2, ""));
    marks_apply(marks, mark_belief(3, 2, 1, Belief::Unknown));
    // The belief on side 3 is still there, and a single belief is enough to keep the store from
    // being empty.
    EXPECT_FALSE(marks_empty(marks));
    marks_apply(marks, mark_belief(3, 2, 3, Belief::Unknown));
    EXPECT_TRUE(marks_empty(marks));
    // Outside the maze nothing is kept.
    EXPECT_FALSE(marks_apply(marks, mark_colour(20, 0, 1)));
    EXPECT_FALSE(marks_apply(marks, mark_colour(0, -1, 1)));
    // Reading outside the maze gives an unmarked field instead of failing.
    EXPECT_EQ(marks_at(marks, 20, 0).colour, 0);
    EXPECT_TRUE(marks_empty(marks));
}

TEST(Marks, ClearForgetsEveryMarkAndVisitsWhatIsLeft) {
    Marks marks;
    marks_reset(marks, 40, 30);
    // The two opposite corners and one field between them, one mark of each kind, so that any kind
    // of mark makes a field count as visited.
    marks_apply(marks, mark_colour(0, 0, 1));
    marks_apply(marks, words(39, 29, "x"));
    marks_apply(marks, mark_belief(17, 11, 2, Belief::Wall));
    std::vector<std::pair<int32_t, int32_t>> seen;
    marks_for_each(marks, [&](int32_t x, int32_t y, const FieldMarks&) { seen.push_back({x, y}); });
    // Sorted first, so the test does not depend on the order in which fields are visited.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {17, 11}, {39, 29}}));
    // A default Mark is a clear.
    Mark clear;
    EXPECT_TRUE(marks_apply(marks, clear));
    // Nothing is left to clear, so the second one reports no change.
    EXPECT_FALSE(marks_apply(marks, clear));
    EXPECT_TRUE(marks_empty(marks));
    EXPECT_EQ(marks_at(marks, 39, 29).text_size, 0);
}

// However many marks come, the memory stays within one record a field; a
// large maze with one mark costs one page.
TEST(Marks, MemoryIsBoundedByTheMaze) {
    // Counts the records held by all pages, marked or not; a page without any adds 0.
    auto kept = [](const Marks& marks) {
        size_t fields = 0;
        for (const auto& page : marks.pages)
            fields += page.size();
        return fields;
    };
    Marks marks;
    marks_reset(marks, 64, 64);
    // 20 rounds over 64 * 64 fields with three marks each make 245,760 calls, against 4,096 fields
    // to keep.
    for (int round = 0; round < 20; round++)
        for (int32_t x = 0; x < 64; x++)
            for (int32_t y = 0; y < 64; y++) {
                // Stays within 1 to 16; a 0 would take the colour off instead of setting it.
                marks_apply(marks, mark_colour(x, y, static_cast<uint8_t>(1 + (round + x) % 16)));
                // At most 19 * 63 * 63 = 75411, five digits, which fits the 8 bytes of a text.
                marks_apply(marks, words(x, y, std::to_string(round * x * y % 100000000)));
                marks_apply(marks, mark_belief(x, y, static_cast<uint8_t>(round % 4), Belief::Wall));
            }
    // One page more than the fields is allowed, so the bound does not demand an exact fit.
    EXPECT_LE(kept(marks), size_t{64 * 64 + Marks::PAGE});
    // Also drops the pages filled above, or the count below would be more than one page.
    marks_reset(marks, 4096, 4096);
    marks_apply(marks, mark_colour(4000, 4000, 1));
    EXPECT_EQ(kept(marks), Marks::PAGE);
}

// The transcript tells what each mark means, from the request and its reply.
TEST(MarkMeaning, InPlainWords) {
    struct Case {
        const char* request;
        const char* reply;
        const char* meaning;
    };
    // Fields are told as the request gave them, counted from home, so they may be negative. The
    // sides run 0 right, 1 above, 2 left, 3 below. Whether a mark was drawn is known from the
    // reply: -1 adds "outside the maze, not drawn".
    const Case cases[] = {
        {"p 3 2 9\n", "p 0\n", "colours field (3, 2) light blue"},
        {"p -1 4 1\r\n", "p 0\n", "colours field (-1, 4) red"},
        {"p 3 2 0\n", "p 0\n", "takes the colour off field (3, 2)"},
        {"p 30 2 5\n", "p -1\n", "colours field (30, 2) green; outside the maze, not drawn"},
        {"w 3 2 12\n", "w 0\n", "writes '12' on field (3, 2)"},
        {"w 3 2 it's\n", "w 0\n", "writes 'it\\'s' on field (3, 2)"},
        {"w 3 2\n", "w 0\n", "wipes the text off field (3, 2)"},
        {"w 3 2 \n", "w 0\n", "wipes the text off field (3, 2)"},
        {"b 3 2 1 2\n", "b 0\n", "believes a wall above field (3, 2)"},
        {"b 3 2 0 1\n", "b 0\n", "believes no wall on the right of field (3, 2)"},
        {"b 3 2 3 0\n", "b 0\n", "forgets the wall below field (3, 2)"},
        {"b 3 -9 2 2\n", "b -1\n", "believes a wall on the left of field (3, -9); outside the maze, not drawn"},
        {"e\n", "e 0\n", "clears all marks"},
    };
    for (const Case& c : cases) {
        Transcript t;
        t.request(TraceKind::Request, c.request, std::strlen(c.request));
        // The reply must follow its request: the pair makes one line, and that line counts as
        // answered.
        t.reply(c.reply, std::strlen(c.reply));
        const TranscriptLine line = t.line(0);
        EXPECT_EQ(line.kind, TranscriptKind::Answered) << c.request;
        EXPECT_EQ(line.meaning, c.meaning) << c.request;
        // The transcript keeps the reply without its line feed.
        EXPECT_EQ(line.sent, std::string(c.reply, std::strlen(c.reply) - 1));
    }
    Reply reply;
    EXPECT_TRUE(parse_reply_line("p -1\n", 5, reply));
    // A mark reply has exactly one value.
    EXPECT_FALSE(parse_reply_line("p 0 1\n", 6, reply));
    // Any request that is not a mark has an empty meaning, so a caller can tell the two apart.
    EXPECT_EQ(mark_meaning("m 0\n", 4, reply), "");
}

}  // namespace
