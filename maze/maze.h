#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "maze/cell.h"

// The largest maze: 4096 x 4096 fields. Keeping xext * yext at or below it
// keeps every product derived from the extents (the linear index, pixel
// sizes) inside 32 bits.
constexpr int64_t MAZE_MAX_FIELDS = 16777216;

// A rectangle of fields; (0, 0) is the bottom-left one, y grows upward.
struct Maze {
    int32_t xext;    // columns, at least 1
    int32_t yext;    // rows, at least 1
    int32_t home_x;  // -1 when there is no home field
    int32_t home_y;
    // xext * yext words in one block, in the order of the file: the rows
    // from the top down, each from left to right (see maze_index).
    std::vector<Cell> cells;
};

// The place of field (x, y) in maze.cells; (x, y) must be a field of the
// grid.
inline size_t maze_index(const Maze& maze, int32_t x, int32_t y) {
    return static_cast<size_t>(maze.yext - 1 - y) * static_cast<size_t>(maze.xext) + static_cast<size_t>(x);
}

// Creates a cleared maze; an extent of 0 or less becomes 1. Returns null when
// memory runs out or the maze would exceed MAZE_MAX_FIELDS.
std::unique_ptr<Maze> maze_create(int32_t xext, int32_t yext);

// Reads the field word at (x, y); 0 for any position outside the grid.
Cell maze_cell(const Maze& maze, int32_t x, int32_t y);

// Writes the bits of mask from value into field (x, y), keeping walls
// consistent with the neighbours and the border closed. Returns the field's
// final word, or 0 (and changes nothing) outside the grid.
Cell maze_set_cell(Maze& maze, int32_t x, int32_t y, Cell mask, Cell value);

// Makes (x, y) the home field, moving its corn to the old home field; a
// position outside the grid leaves the maze without a home (-1, -1).
void maze_set_home(Maze& maze, int32_t x, int32_t y);

// Puts the maze into its cleared state: border walls only, no corn, home
// field (0, 0).
void maze_clear(Maze& maze);

// A source of random numbers in [0, 1).
using RandomSource = double (*)();

// The program's source: rand() & 0x7FFF, times 2^-15.
double random_source();

// The program's source without the C library's lock, for long generations:
// a stream seeded with random_stream_seed(stream, seed) draws what
// random_source draws after std::srand(seed), one for one (the C library's
// additive generator, computed here). Its state is its own, not rand()'s;
// one thread at a time per stream.
struct RandomStream {
    static constexpr int LAG = 31;
    static constexpr int BLOCK = 255;  // words made at a time
    uint32_t words[LAG + BLOCK];       // the 31 words before the block, then the block
    int next;                          // the block's next unused word
};
void random_stream_seed(RandomStream& stream, uint32_t seed);
double random_stream_draw(RandomStream& stream);

// Refills the maze in place: clears it, carves a random maze (when there is
// a source and wall_probability > 0), lays out total_corn grains in heaps of
// at most max_heap, and places the home field. Without a source and with no
// corn it gives the cleared maze. Never fails, allocates nothing.
void maze_generate(Maze& maze, RandomSource random, float wall_probability, int32_t total_corn, int32_t max_heap);

// maze_generate with the stream's draws: the same maze as random_source
// gives after std::srand with the stream's seed.
void maze_generate_stream(Maze& maze, RandomStream& stream, float wall_probability, int32_t total_corn,
                          int32_t max_heap);
