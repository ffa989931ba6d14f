#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "maze/maze.h"

// The text format of micromouse contest mazes: rows of posts "o" with
// horizontal walls "---" (or three blanks) between them, and rows of fields
// with vertical walls "|" (or a blank) between three characters of content,
// blank, "S" for the start or "G" for a goal field. The top line is the top
// border; LF and CR LF line ends both do.
//
//   o---o---o---o
//   |     G     |
//   o   o---o   o
//   | S |       |
//   o---o---o---o

// What a contest text makes of its marks: the corn each goal field gets.
struct MicromouseOptions {
    int32_t goal_corn = 1;  // 1..255
};

// What reading a contest text tells besides the maze: why it was refused
// ("line 3, column 5: a post is missing"), and what was mended on the way
// (a border with a gap is closed, as every maze's border must be).
struct MicromouseReport {
    std::string error;
    std::vector<std::string> mended;
};

// Tells whether text that starts with byte c is a contest text rather than
// a .maz file (whose first byte, after blanks, is a digit or a sign).
bool micromouse_recognised(int c);

// Reads a contest text from stream, skipping first_lines already read
// (blank lines the caller has taken) when it counts lines. The start field
// becomes the home field, the bottom-left field when there is none; each
// goal field gets options.goal_corn grains; a gap in the border is closed
// and said in report.mended. Returns null, with report.error naming the line
// and column, for a text that breaks the format (a missing post, a ragged
// line, a wall mark where none can stand, two starts, two marks in a field)
// or a maze larger than MAZE_MAX_FIELDS; "not enough memory" when memory
// runs out. The caller closes the stream.
std::unique_ptr<Maze> micromouse_read(std::FILE* stream, const MicromouseOptions& options, MicromouseReport& report,
                                      int64_t first_lines = 0);

// Tells whether maze can be written as a contest text without losing what
// it holds: a home field without corn, walls on which neighbours agree, and
// corn heaps all of one size (the goals). Returns an empty string when it
// can, or why not, naming the field.
std::string micromouse_fits(const Maze& maze);

// Writes maze as a contest text: the home field is the start, every field
// with corn a goal. The maze should fit (micromouse_fits); a wall on which
// neighbours disagree is written as a wall. Returns 0, or -1 when the
// stream reports an error. The caller closes the stream.
int micromouse_write(const Maze& maze, std::FILE* stream);
