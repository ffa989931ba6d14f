/*
 * Plays request and reply bytes into a Transcript and checks the lines that come out: their
 * numbers, escapes, meanings, kinds, and which ones survive when it is full. The two helpers pass
 * on bytes with their length, so the line end reaches the transcript as part of the text. Order
 * matters, because a reply completes the request that is still waiting for it.
 */
#include "link/transcript.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void request(Transcript& t, const std::string& bytes, TraceKind kind = TraceKind::Request) {
    t.request(kind, bytes.data(), bytes.size());
}

void reply(Transcript& t, const std::string& bytes) { t.reply(bytes.data(), bytes.size()); }

}  // namespace

TEST(Transcript, LinesAsReceivedAndSentWithTheirMeaning) {
    Transcript t;
    request(t, "c\n");
    reply(t, "c 0 0 0 0 0 0 0\n");
    request(t, "m 0\r\n");
    reply(t, "m 0 1 0 1 0\n");
    request(t, "t 0 -1\n");
    reply(t, "t 0 3 2\n");
    request(t, "m 0\n");
    reply(t, "m 0 1 0 2 0\n");
    // A note takes a line of its own but no request number, so the six lines hold five requests
    // and the open one stands at index 5.
    t.note("Waiting for request 5 for 2 s.");
    request(t, "m 0 \n");  // held, or failing
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t.text(0), "1  > c  < c 0 0 0 0 0 0 0  created at home (0, 0), facing right; free ahead");
    EXPECT_EQ(t.text(1), "2  > m 0\\r  < m 0 1 0 1 0  moved to (1, 0); corn ahead");
    EXPECT_EQ(t.text(2), "3  > t 0 -1  < t 0 3 2  turned right, now facing down; wall ahead");
    EXPECT_EQ(t.text(3), "4  > m 0  < m 0 1 0 2 0  crash: wall ahead, position unchanged");
    EXPECT_EQ(t.text(4), "    Waiting for request 5 for 2 s.");
    EXPECT_EQ(t.line(5).kind, TranscriptKind::Pending);
    EXPECT_EQ(t.line(5).received, "m 0\\x20");
    EXPECT_EQ(t.failed_line(), -1);
    t.fail();
    EXPECT_EQ(t.line(5).kind, TranscriptKind::Failed);
    EXPECT_EQ(t.failed_line(), 5);
    // Beyond the end: an empty note, never a crash.
    EXPECT_EQ(t.line(99).meaning, "");
}

TEST(Transcript, LongAndUnfinishedRequests) {
    Transcript t;
    // Without its line end this is 102 characters, of which 80 are shown: "m " and 78 zeros, then
    // the dots.
    const std::string long_line = "m " + std::string(100, '0') + "\n";
    request(t, long_line);
    reply(t, "m 0 1 0 0 0\n");
    request(t, "m 0", TraceKind::Unfinished);
    EXPECT_EQ(t.line(0).received, "m " + std::string(78, '0') + "...");
    EXPECT_EQ(t.line(1).kind, TranscriptKind::Unfinished);
    EXPECT_EQ(t.line(1).received, "m 0   [no line end yet]");
    // A reply with nothing waiting for it is not taken for another's.
    reply(t, "m 0 2 0 0 0\n");
    EXPECT_EQ(t.line(1).sent, "");
}

// The oldest lines go once the capacity is reached; long texts go with
// their lines.
TEST(Transcript, KeepsTheNewestLines) {
    Transcript t(1000);
    request(t, "c\n");
    reply(t, "c 0 0 0 0 0 0 0\n");
    // With the "c" before it this makes 2501 requests, so the newest 1000 are numbers 1502 to
    // 2501. Request n comes from i = n - 2: 1502 has i = 1500, which is even, and is therefore a
    // "t" line with 21 trailing blanks.
    for (int i = 0; i < 2500; i++) {
        request(t, i % 2 ? "m 0\n" : "t 0 1 " + std::string(20, ' ') + "\n");
        reply(t, i % 2 ? "m 0 0 0 0 0\n" : "t 0 1 0\n");
    }
    EXPECT_EQ(t.size(), 1000u);
    EXPECT_EQ(t.total(), 2501u);
    EXPECT_EQ(t.line(0).request, 1502);
    EXPECT_EQ(t.line(999).request, 2501);
    std::string blanks;
    for (int i = 0; i < 21; i++)
        blanks += "\\x20";
    EXPECT_EQ(t.line(0).received, "t 0 1" + blanks);  // kept in full beside its line
    EXPECT_EQ(t.line(1).received, "m 0");
    t.clear();
    EXPECT_EQ(t.size(), 0u);
    EXPECT_EQ(t.total(), 0u);
}
