/*
 * Checks the text form of a maze in both directions: the exact text written, the notations the
 * reader accepts, the files it must refuse, and where it leaves the stream. Most tests go through
 * strings with read_text and write_text. The later ones open streams, because they also compare
 * the position after the last word. For generated input the expected result comes from a reference
 * reader given a second stream over the same bytes. The generators start from fixed seeds, so a
 * failing text comes up again on the next run.
 */
#include "maze/maze_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "maze/maze.h"
#include "tests/maze/maze_read_reference.h"
#include "tests/support/allocations.h"
#include "tests/support/maze_text.h"

namespace {

// Reads a maze from the text, as a file holding it would be read.
std::unique_ptr<Maze> read_text(const std::string& text) { return maze_from_text(text); }

// What maze_write writes for the maze.
std::string write_text(const Maze& maze) { return maze_to_text(maze); }

// The separator goes between the words only, with none after the last, so the caller adds the
// row's end. A count of 0 gives an empty string.
std::string repeat(const std::string& word, int count, const std::string& separator) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? separator : "") + word;
    return text;
}

// Collects the cells in the order the file holds them: the row with the largest y first, and x
// rising within a row. This lets the result be compared directly with a list of words as written
// in a text.
std::vector<Cell> words_top_down(const Maze& maze) {
    std::vector<Cell> all;
    for (int32_t y = maze.yext - 1; y >= 0; --y)
        for (int32_t x = 0; x < maze.xext; ++x)
            all.push_back(maze_cell(maze, x, y));
    return all;
}

}  // namespace

TEST(MazeWrite, WorkedExample) {
    std::unique_ptr<Maze> maze = maze_create(4, 2);
    ASSERT_TRUE(maze);
    // Moving the home takes the mark 0800 away from (0, 0), which ends as c002, and puts it at (1,
    // 0), which ends as 8800. The east wall set at (1, 1) shows up twice in the top row: as 1000
    // in the 3000 of x = 1 and as 4000 in the 6000 of its neighbour x = 2.
    maze_set_home(*maze, 1, 0);
    maze_set_cell(*maze, 1, 1, WALL_EAST, WALL_EAST);
    maze_set_cell(*maze, 3, 1, CELL_CORN, 7);
    maze_set_cell(*maze, 0, 0, CELL_CORN, 2);
    EXPECT_EQ(write_text(*maze),
              "4 2 1 0\n"
              "6000 3000 6000 3007\n"
              "c002 8800 8000 9000\n");
}

TEST(MazeWrite, ClearedTwentyByFifteen) {
    std::unique_ptr<Maze> maze = maze_create(20, 15);
    ASSERT_TRUE(maze);
    // The outer walls alone give every digit here: 2000 along the top, 8000 along the bottom, 4000
    // on the left and 1000 on the right. Corners add two of them, and the lower left one also has
    // the home mark, c800. Between the corners lie 18 columns and 13 rows.
    std::string want = "20 15 0 0\n";
    want += "6000 " + repeat("2000", 18, " ") + " 3000\n";
    for (int i = 0; i < 13; ++i)
        want += "4000 " + repeat("0000", 18, " ") + " 1000\n";
    want += "c800 " + repeat("8000", 18, " ") + " 9000\n";
    EXPECT_EQ(write_text(*maze), want);
}

TEST(MazeWrite, ReportsStreamErrors) {
    std::unique_ptr<Maze> big = maze_create(64, 64);  // more than a stdio buffer
    ASSERT_TRUE(big);
    // On Linux each write to this device fails for lack of space, but stdio notices only when its
    // buffer is passed on. The 4096 words take about 20 KB, so that happens while maze_write is
    // still running.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(maze_write(*big, full), -1);
    std::fclose(full);

    // A stream opened for reading refuses output at once, so here even a maze of four fields must
    // report the error.
    std::FILE* read_only = std::fopen("/dev/null", "r");
    ASSERT_NE(read_only, nullptr);
    std::unique_ptr<Maze> small = maze_create(2, 2);
    EXPECT_EQ(maze_write(*small, read_only), -1);
    std::fclose(read_only);
}

TEST(MazeRead, RoundTrip) {
    struct Case {
        int32_t xext, yext, home_x, home_y;
    };
    // The home may lie outside the maze and must come back unchanged, up to both ends of the int
    // range. The lowest int is written as a difference because 2147483648 itself does not fit an
    // int.
    const Case cases[] = {
        {4, 2, 1, 0},     {1, 1, 0, 0}, {7, 5, -1, -1}, {3, 9, 100, -3}, {64, 1, 2147483647, -2147483647 - 1},
        {300, 200, 5, 5},  // many times the reader's and the writer's blocks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.xext) + " by " + std::to_string(c.yext));
        std::unique_ptr<Maze> maze = maze_create(c.xext, c.yext);
        ASSERT_TRUE(maze);
        // Every bit pattern, inconsistent walls and spare bits included.
        uint32_t state = 12345;
        // The cells are filled directly, not through maze_set_cell, so neighbours may disagree
        // about a shared wall. The state wraps at 32 bits, and its upper 16 become the cell.
        for (Cell& cell : maze->cells)
            cell = static_cast<Cell>((state = state * 1103515245u + 12345u) >> 16);
        maze->cells[maze_index(*maze, 0, 0)] = 0xFFFF;
        maze->home_x = c.home_x;
        maze->home_y = c.home_y;
        std::unique_ptr<Maze> back = read_text(write_text(*maze));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->xext, c.xext);
        EXPECT_EQ(back->yext, c.yext);
        EXPECT_EQ(back->home_x, c.home_x);
        EXPECT_EQ(back->home_y, c.home_y);
        EXPECT_EQ(words_top_down(*back), words_top_down(*maze));
    }
}

TEST(MazeRead, LenientNotation) {
    struct Case {
        const char* name;
        std::string text;
        int32_t xext, yext, home_x, home_y;
        std::vector<Cell> want;  // top row first; empty: not compared
    };
    // Header numbers follow C notation, so 0x14 and 024 are both 20 and the first case needs 400
    // words. The words are hexadecimal without needing a prefix, and one ends after at most four
    // characters: 12345 is read as 1234 and 5, and 0x1234 as 0x12 and 34.
    const Case cases[] = {
        {"hex and octal header", "0x14 024 1 1\n" + repeat("0", 400, " "), 20, 20, 1, 1, {}},
        {"extents of 0 or less become 1", "0 -3 0 0\nf800\n", 1, 1, 0, 0, {0xF800}},
        {"signs and home outside", "+2 1 -1 -1\n1 2\n", 2, 1, -1, -1, {0x0001, 0x0002}},
        {"home far away", "1 2 7 99 0 0", 1, 2, 7, 99, {0, 0}},
        {"header over several lines", "2\n\n1\t\t5\n  6\n3 4", 2, 1, 5, 6, {3, 4}},
        {"all words on one line", "2 2 0 0 6000 3000 c800 9000", 2, 2, 0, 0, {0x6000, 0x3000, 0xC800, 0x9000}},
        {"one word per line", "2 2 0 0\n6000\n3000\n\n\nc800\n9000\n", 2, 2, 0, 0, {0x6000, 0x3000, 0xC800, 0x9000}},
        {"uppercase digits", "2 1 0 0\nABCD Ef01\n", 2, 1, 0, 0, {0xABCD, 0xEF01}},
        {"five digits split", "2 1 0 0\n12345\n", 2, 1, 0, 0, {0x1234, 0x0005}},
        {"short words", "3 1 0 0\n1 a 07\n", 3, 1, 0, 0, {0x0001, 0x000A, 0x0007}},
        {"0x counts towards four digits", "2 1 0 0\n0x1234\n", 2, 1, 0, 0, {0x0012, 0x0034}},
        {"tabs and CR LF", "2 1 0 0\r\n\t8000\t8000\r\n", 2, 1, 0, 0, {0x8000, 0x8000}},
        {"anything after the last word", "1 1 0 0\nf800 this is ignored\n", 1, 1, 0, 0, {0xF800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Maze> maze = read_text(c.text);
        ASSERT_TRUE(maze);
        EXPECT_EQ(maze->xext, c.xext);
        EXPECT_EQ(maze->yext, c.yext);
        EXPECT_EQ(maze->home_x, c.home_x);
        EXPECT_EQ(maze->home_y, c.home_y);
        // An empty list means that only the header is compared, as for the 400 zeros of the first
        // case.
        if (!c.want.empty()) {
            EXPECT_EQ(words_top_down(*maze), c.want);
        }
    }
}

TEST(MazeRead, WordsGoTopRowFirst) {
    std::unique_ptr<Maze> maze = read_text("3 2 0 0\n0001 0002 0003\n0004 0005 0006\n");
    ASSERT_TRUE(maze);
    EXPECT_EQ(maze_cell(*maze, 0, 1), 1);
    EXPECT_EQ(maze_cell(*maze, 2, 1), 3);
    EXPECT_EQ(maze_cell(*maze, 0, 0), 4);
    EXPECT_EQ(maze_cell(*maze, 2, 0), 6);
}

TEST(MazeRead, BrokenFilesFail) {
    struct Case {
        const char* name;
        std::string text;
    };
    // The bound is 16,777,216 fields, which 4097 by 4096 exceeds and 16777217 by 1 misses by one.
    // The wrapping cases come with enough words for the wrong size: 4294967304 is 2^32 + 8, so a
    // reader that cut it to 32 bits would find its 8 words and succeed.
    const Case cases[] = {
        {"empty", ""},
        {"blank", "  \n\n"},
        {"header of two numbers", "4 2\n"},
        {"header of three numbers", "4 2 1\n"},
        {"letters in the header", "four two 1 0\n"},
        {"letters in the home", "4 2 x y\n"},
        {"no words", "2 2 0 0\n"},
        {"one word short", "2 2 0 0\n6000 3000\nc800\n"},
        {"letter where a word starts", "2 2 0 0\n6000 3000\nc800 g000\n"},
        {"punctuation where a word starts", "2 1 0 0\n8000,8000\n"},
        {"beyond the field bound", "4097 4096 0 0\n0000\n"},
        {"a single row beyond the bound", "16777217 1 0 0\n0000\n"},
        {"largest extents", "2147483647 2147483647 0 0\n0000\n"},
        {"product wraps in 32 bits", "65536 65536 0 0\n0000\n"},
        {"extent wraps to 8", "4294967304 1 0 0\n" + repeat("0000", 8, " ")},
        {"extents wrap to 1 by 1", "2147483648 2147483648 0 0\n0000\n"},
        {"home beyond int", "1 1 2147483648 0\n0000\n"},
        {"home below int", "1 1 0 -2147483649\n0000\n"},
        {"hex beyond int", "1 1 0x80000000 0\n0000\n"},
        {"beyond 64 bits", "1 1 99999999999999999999999 0\n0000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_text(c.text), nullptr);
    }
}

TEST(MazeRead, HugeHeaderOnTinyFileAllocatesLittle) {
    // Within the bound, the header asks for 16,777,216 fields; the file holds
    // three words. The reader must fail without building anything near that.
    const std::string texts[] = {
        "4096 4096 0 0\n0000 0000 0000\n",
        "1 16777216 0 0\nffff\n",
        "16777216 1 0 0\nffff ffff\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // The reset comes just before the read, so that earlier allocations, such as those for the
        // texts, do not count. Even one byte a field would need 16 MB, far above the limit of 4096
        // checked below.
        reset_largest_allocation();
        EXPECT_EQ(read_text(text), nullptr);
        EXPECT_LT(largest_allocation(), size_t{4096});
    }
}

namespace {

// A maze file made of pieces that probe the scanner's rules: numbers in
// every notation, signs, prefixes, short and long words, odd blanks and
// stray characters. Mostly well formed, so that most cases read through.
std::string random_maze_text(uint32_t& state) {
    // Gives a number from 0 to n - 1; n must not be 0. The lowest 8 bits are dropped because in a
    // generator that wraps at a power of two they repeat after short cycles. The state belongs to
    // the caller, so each call continues the sequence and yields another text.
    auto next = [&state](uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    // The draws below use next(9), which must stay equal to the number of entries here. The empty
    // entry lets neighbours run together, so that "1" and "2" can become the single number 12.
    static const char* const blanks[] = {" ", " ", "\n", "\t", "\r\n", "\v", "\f", "   ", ""};
    static const char* const extents[] = {
        "1",  "2",  "3",  "02",         "0x3",        "0X2",         "+2",         "-1", "0", "003", "2 ", "08",
        "0x", "1x", "-0", "2147483647", "4294967298", "-2147483648", "0x80000001", "-",  "+", "a",   "3\v"};
    // Holds both ends of the int range and the first value beyond each, where reading must turn
    // from success to failure.
    static const char* const homes[] = {"0",           "1",    "-1",         "07",          "0x1F",
                                        "0X",          "-0x1", "2147483647", "-2147483648", "2147483648",
                                        "-2147483649", "09",   "+0",         "x",           ""};
    static const char* const words[] = {"0000", "f800", "ABCD", "aBcD", "1",    "a",     "07",    "-1",  "+f", "-0",
                                        "0x12", "0X1",  "0x",   "0xg",  "-0x1", "+0x",   "12345", "-",   "+",  "--1",
                                        "g",    ",",    "x",    "0x0x", "ffff", "00000", "-fff",  "+-1", "9"};
    std::string text;
    for (int i = 0; i < 2; ++i) {
        text += blanks[next(9)];
        text += extents[next(sizeof extents / sizeof *extents)];
        text += blanks[next(9)];
    }
    for (int i = 0; i < 2; ++i) {
        text += homes[next(sizeof homes / sizeof *homes)];
        text += blanks[next(9)];
    }
    // The 0 to 13 words are drawn without regard to the extents, so some files run short and
    // others have text left over after the last field.
    const uint32_t count = next(14);
    for (uint32_t i = 0; i < count; ++i) {
        text += words[next(sizeof words / sizeof *words)];
        text += blanks[next(9)];
    }
    // One text in four ends in a byte of any value, 0 included, which is why the streams are
    // opened with an explicit length.
    if (next(4) == 0)
        text += std::string(1, static_cast<char>(next(256)));
    return text;
}

}  // namespace

TEST(MazeRead, MatchesTheLibraryScanner) {
    // The reader must accept exactly what the C library's scanner accepts,
    // read the same numbers, and stop at the same byte.
    uint32_t state = 2024;
    int read_through = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string text = random_maze_text(state);
        // Each reader gets its own stream, so that the two positions can be compared afterwards.
        // Mode "r" never writes to the buffer, which makes the const_cast harmless, but the text
        // must outlive both streams.
        std::FILE* ours = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
        std::FILE* theirs = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
        ASSERT_TRUE(ours && theirs);
        std::unique_ptr<Maze> got = maze_read(ours);
        std::unique_ptr<Maze> want = maze_read_reference(theirs);
        SCOPED_TRACE(::testing::PrintToString(text));
        // Both must succeed or both must fail. The stream position is compared only after a
        // success.
        ASSERT_EQ(got != nullptr, want != nullptr);
        if (want) {
            ++read_through;
            EXPECT_EQ(got->xext, want->xext);
            EXPECT_EQ(got->yext, want->yext);
            EXPECT_EQ(got->home_x, want->home_x);
            EXPECT_EQ(got->home_y, want->home_y);
            EXPECT_EQ(words_top_down(*got), words_top_down(*want));
            EXPECT_EQ(std::ftell(ours), std::ftell(theirs));
        }
        std::fclose(ours);
        std::fclose(theirs);
    }
    // Guards the test itself: if nearly all of the 20000 texts were refused, the comparisons of
    // numbers and positions above would hardly ever run.
    EXPECT_GT(read_through, 1000);
}

TEST(MazeRead, FileLeftAfterTheLastWord) {
    // A maze file read through a real file: sized at once, and the stream
    // stands where the maze ends, for whatever follows it.
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const std::string text = "2 1 0 0\nc800 9000 trailing\n";
    std::fwrite(text.data(), 1, text.size(), file);
    // Moves back to the start and also allows the switch from writing to reading, which C forbids
    // on one stream without a flush or a repositioning in between.
    std::rewind(file);
    std::unique_ptr<Maze> maze = maze_read(file);
    ASSERT_TRUE(maze);
    EXPECT_EQ(words_top_down(*maze), (std::vector<Cell>{0xC800, 0x9000}));
    // The header line takes 8 bytes, "c800 " takes 5 and "9000" takes 4, so the stream stands at
    // 17, on the blank before "trailing".
    EXPECT_EQ(std::ftell(file), 17);
    std::fclose(file);
}

TEST(MazeRead, WordsAcrossTheReadersBlocksMatchTheLibraryScanner) {
    // Long files of words in every notation: the reader takes the stream in
    // blocks, so words and blanks fall across every place a block ends.
    static const char* const forms[] = {"0000", "f800", "AbCd", "1",    "a",     "07",    "-1",   "+f", "-0",
                                        "0x12", "0X1",  "0x",   "-0x1", "12345", "00000", "-fff", "9",  "ffff"};
    static const char* const blanks[] = {" ", "\n", "\t", "\r\n", "   ", "", "\v\f"};
    uint32_t state = 77;
    auto next = [&state](uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    for (int round = 0; round < 6; ++round) {
        std::string body;
        // Each round asks for 4099 bytes more than the one before, from 150,000 up to 170,495, so
        // the end of the text falls at a different place each time.
        while (body.size() < 150000 + static_cast<size_t>(round) * 4099) {
            body += forms[next(sizeof forms / sizeof *forms)];
            body += blanks[next(sizeof blanks / sizeof *blanks)];
            if (body.back() != ' ' && body.back() != '\n')
                body += ' ';  // keep the words apart, so the count is known
        }
        // As many fields as the body holds words, as the library counts them.
        std::FILE* count = fmemopen(body.data(), body.size(), "r");
        int64_t n = 0;
        unsigned short word;
        // Counting the pieces appended would give the wrong number, since 12345 makes two words.
        // The values are thrown away; only the count goes into the header, as a single row of n
        // fields.
        while (std::fscanf(count, "%04hx", &word) == 1)
            ++n;
        std::fclose(count);
        const std::string text = std::to_string(n) + " 1 0 0\n" + body;
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(n) + " words");
        std::FILE* ours = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
        std::FILE* theirs = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
        std::unique_ptr<Maze> got = maze_read(ours);
        std::unique_ptr<Maze> want = maze_read_reference(theirs);
        ASSERT_TRUE(got && want);
        EXPECT_EQ(words_top_down(*got), words_top_down(*want));
        // The body ends in a blank, so there is input left after the last word. A reader that has
        // taken in a whole block must put the stream back to the end of that word.
        EXPECT_EQ(std::ftell(ours), std::ftell(theirs));
        std::fclose(ours);
        std::fclose(theirs);
    }
}
