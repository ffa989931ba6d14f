// The console's decoder and kept text, on the headless console.

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ui/console.h"
#include "ui/headless/console_headless.h"

namespace {

// Feeds bytes to the streaming UTF-8 decoder and to a console without a window, then compares the
// resulting text with what is expected. The decoder tests go through one table of byte sequences,
// first with the splits it lists and then with every split in two. The console tests write, add
// notes or open a page, and read everything back with console_text, so decoding, line breaking and
// dropping of old lines are checked together. What passes between calls is an unfinished byte
// sequence and an open last line, and most cases aim at those.
const std::string BAD = "\xEF\xBF\xBD";  // U+FFFD

std::string bad(int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += BAD;
    return out;
}

// One decoder lives across all chunks, so a sequence begun in one can finish in the next. The
// closing call turns bytes still waiting into replacement characters; without it "\xC3" alone
// would give nothing instead of bad(1).
std::string decode(const std::vector<std::string>& chunks) {
    Utf8Decoder decoder;
    std::string out;
    for (const std::string& chunk : chunks)
        utf8_decode(decoder, chunk.data(), chunk.size(), out);
    utf8_decode_end(decoder, out);
    return out;
}

// Splits text into lines, each without its '\n'; an open last line is one.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    // Empty text gives no lines, and a final '\n' adds no empty one: "a\n\nb\n" gives "a", "" and
    // "b". The line counts below rely on this.
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The expected text is that of all chunks joined, since where they are split must not matter.
struct DecodeCase {
    const char* name;
    std::vector<std::string> chunks;
    std::string expected;
};

// Malformed input costs one U+FFFD for each byte, not one for each sequence: "\xE2\x82" followed
// by "A" gives bad(2) + "A", and the "A" survives. Some literals are broken in two because a hex
// escape takes in every hex digit after it, so "\xBF" directly followed by b would be read as one
// escape.
const std::vector<DecodeCase> DECODE_CASES = {
    {"ascii", {"abc\n"}, "abc\n"},
    {"two bytes split", {"\xC3", "\xA9"}, "\xC3\xA9"},
    {"three bytes in three writes", {"\xE2", "\x82", "\xAC"}, "\xE2\x82\xAC"},
    {"four bytes split", {"a\xF0\x9F", "\x98\x80z"}, "a\xF0\x9F\x98\x80z"},
    {"lowest and highest of each length",
     {"\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
     "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
    {"around the surrogates", {"\xED\x9F\xBF\xEE\x80\x80"}, "\xED\x9F\xBF\xEE\x80\x80"},
    {"overlong two bytes", {"\xC0\x80", "\xC1\xBF"}, bad(4)},
    {"overlong three bytes", {"\xE0\x80\x80"}, bad(3)},
    {"overlong four bytes", {"\xF0\x8F\xBF\xBF"}, bad(4)},
    {"surrogate", {"\xED\xA0\x80", "\xED\xBF\xBF"}, bad(6)},
    {"beyond U+10FFFF", {"\xF4\x90\x80\x80"}, bad(4)},
    {"bytes that start nothing", {"\xF5\xFE\xFF"}, bad(3)},
    {"stray continuation",
     {"a\x80",
      "\xBF"
      "b"},
     "a" + bad(2) + "b"},
    {"cut short by ascii",
     {"\xE2\x82"
      "A"},
     bad(2) + "A"},
    {"cut short across writes", {"\xE2\x82", "A"}, bad(2) + "A"},
    {"cut short by a new sequence", {"\xF0\x9F\x98", "\xC3\xA9"}, bad(3) + "\xC3\xA9"},
    {"truncated at the end", {"ab\xF0\x9F\x98"}, "ab" + bad(3)},
    {"lone lead at the end", {"\xC3"}, bad(1)},
};

TEST(Utf8Decode, Cases) {
    for (const DecodeCase& c : DECODE_CASES)
        EXPECT_EQ(decode(c.chunks), c.expected) << c.name;
}

// Wherever the bytes are split between two writes, the text is the same.
TEST(Utf8Decode, AnySplitGivesTheSameText) {
    for (const DecodeCase& c : DECODE_CASES) {
        std::string whole;
        for (const std::string& chunk : c.chunks)
            whole += chunk;
        // Both ends are included, so an empty first or second write is tried as well.
        for (size_t at = 0; at <= whole.size(); ++at)
            EXPECT_EQ(decode({whole.substr(0, at), whole.substr(at)}), c.expected) << c.name << " split at " << at;
    }
}

TEST(ConsoleHeadless, KeepsExactlyTheLastLines) {
    struct Case {
        int lines;
        bool open_tail;  // a last line without its end
    };
    // One below, at and one above the limit, then far past it, where lines have been dropped many
    // times over.
    const Case cases[] = {{CONSOLE_MAX_LINES - 1, false},      {CONSOLE_MAX_LINES, false},
                          {CONSOLE_MAX_LINES + 1, false},      {CONSOLE_MAX_LINES, true},
                          {3 * CONSOLE_MAX_LINES + 17, false}, {3 * CONSOLE_MAX_LINES + 17, true}};
    for (const Case& c : cases) {
        ConsolePtr console = console_headless_create();
        console_open(*console, "ctl");
        std::string all;
        for (int i = 0; i < c.lines; ++i)
            all += "line " + std::to_string(i) + "\n";
        if (c.open_tail)
            all += "tail";
        // Writes of an odd size, so that lines are split between them.
        for (size_t at = 0; at < all.size(); at += 37)
            console_write(*console, all.data() + at, std::min<size_t>(37, all.size() - at));

        std::vector<std::string> lines = lines_of(console_text(*console));
        const int whole = c.open_tail ? CONSOLE_MAX_LINES - 1 : CONSOLE_MAX_LINES;
        const int expected_whole = std::min(c.lines, whole);
        // Must stop the test on failure, as front() and the index below need lines to be there.
        ASSERT_EQ(lines.size(), static_cast<size_t>(expected_whole + (c.open_tail ? 1 : 0))) << c.lines << " lines";
        EXPECT_EQ(lines.front(), "line " + std::to_string(c.lines - expected_whole));
        EXPECT_EQ(lines[static_cast<size_t>(expected_whole) - 1], "line " + std::to_string(c.lines - 1));
        if (c.open_tail) {
            EXPECT_EQ(lines.back(), "tail");
        }
    }
}

TEST(ConsoleHeadless, NotesStandOnALineOfTheirOwn) {
    struct Case {
        const char* name;
        std::string before;  // written before the note
        std::string after;   // written after it
        std::string expected;
    };
    // A note first ends an open line but adds no blank line after a finished one. It also closes
    // an unfinished sequence, whose two bytes become bad(2) ahead of the line break.
    const Case cases[] = {
        {"nothing before", "", "", "the controller exited with status 3\n"},
        {"after an open line", "abc", "", "abc\nthe controller exited with status 3\n"},
        {"after a whole line", "abc\n", "", "abc\nthe controller exited with status 3\n"},
        {"after an open sequence", "ab\xE2\x82", "", "ab" + bad(2) + "\nthe controller exited with status 3\n"},
        {"output goes on below", "a", "b\n", "a\nthe controller exited with status 3\nb\n"},
    };
    for (const Case& c : cases) {
        ConsolePtr console = console_headless_create();
        console_write(*console, c.before.data(), c.before.size());
        console_note(*console, "the controller exited with status 3");
        console_write(*console, c.after.data(), c.after.size());
        EXPECT_EQ(console_text(*console), c.expected) << c.name;
    }
}

TEST(ConsoleHeadless, LineEndsAndLongLines) {
    struct Case {
        const char* name;
        std::string written;
        std::string expected;
    };
    const std::string x(CONSOLE_MAX_LINE_BYTES, 'x');
    const std::string e_acute = "\xC3\xA9";
    // Carriage returns are dropped without overwriting, so "50%\r60%\r" becomes "50%60%". In the
    // last case the first line holds one byte less than the limit; the two-byte character would
    // exceed it by one, so it moves down whole.
    const Case cases[] = {
        {"carriage returns go", "a\r\nb\r\n50%\r60%\r", "a\nb\n50%60%"},
        {"a line of the longest length stays", x + "\n", x + "\n"},
        {"a longer line goes on below", x + x + "yz\n", x + "\n" + x + "\nyz\n"},
        {"a character is never split", x.substr(1) + e_acute + "!", x.substr(1) + "\n" + e_acute + "!"},
    };
    for (const Case& c : cases) {
        ConsolePtr console = console_headless_create();
        // Byte by byte as well as in one go.
        for (bool bytewise : {false, true}) {
            // Clears the page of the previous round, since both rounds share one console.
            console_open(*console, "ctl");
            if (bytewise) {
                for (char b : c.written)
                    console_write(*console, &b, 1);
            } else {
                console_write(*console, c.written.data(), c.written.size());
            }
            EXPECT_EQ(console_text(*console), c.expected) << c.name << (bytewise ? " bytewise" : "");
        }
    }
}

TEST(ConsoleHeadless, OpenStartsACleanPage) {
    ConsolePtr console = console_headless_create();
    // A reference to the live record, so the checks at the end see what later calls changed.
    HeadlessConsole& record = console_headless(*console);
    EXPECT_FALSE(record.shown);
    console_open(*console, "./first");
    console_write(*console, "old \xE2\x82", 6);  // an open sequence too
    console_open(*console, "/usr/bin/second");
    // Had the open sequence outlived the second open, this byte would complete "\xE2\x82\xAC"; on
    // a clean page it is a stray continuation and gives bad(1).
    console_write(*console, "\xAC", 1);
    EXPECT_EQ(console_text(*console), bad(1));
    EXPECT_EQ(record.title, "/usr/bin/second");
    EXPECT_EQ(record.opens, 2);
    EXPECT_TRUE(record.shown);
}

// Several threads at once: every line arrives, whole and in its order.
TEST(ConsoleHeadless, WritesFromSeveralThreads) {
    ConsolePtr console = console_headless_create();
    constexpr int THREADS = 4;
    constexpr int LINES = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        // The thread number is captured by value because the loop goes on changing it; the console
        // is shared by reference and outlives the threads, which are joined below.
        threads.emplace_back([&console, t] {
            for (int i = 0; i < LINES; ++i) {
                std::string line = std::to_string(t) + " " + std::to_string(i) + "\n";
                console_write(*console, line.data(), line.size());
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Holds the next number due from each thread. Lines of different threads may mix in any order,
    // but those of one thread must count up without gaps.
    std::vector<int> next(THREADS, 0);
    std::vector<std::string> lines = lines_of(console_text(*console));
    // The 8000 lines have to fit within CONSOLE_MAX_LINES, or the oldest would be dropped and this
    // count would fail.
    ASSERT_EQ(lines.size(), static_cast<size_t>(THREADS * LINES));
    for (const std::string& line : lines) {
        const int t = std::stoi(line.substr(0, line.find(' ')));
        // Guards the index into next.
        ASSERT_TRUE(t >= 0 && t < THREADS) << line;
        EXPECT_EQ(line, std::to_string(t) + " " + std::to_string(next[static_cast<size_t>(t)]));
        ++next[static_cast<size_t>(t)];
    }
}

}  // namespace
