#pragma once

// The .maz reader as the C library's scanner defines it, one fscanf per
// number: the reference that the hand-written reader must match byte for
// byte. Header numbers are read as long long and refused outside the range
// of a 32-bit int. Shared by the reader's tests and its fuzz harness.

#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

#include "maze/maze.h"

inline std::unique_ptr<Maze> maze_read_reference(std::FILE* stream) {
    long long header[4] = {0, 0, 0, 0};
    if (std::fscanf(stream, "%lli %lli ", &header[0], &header[1]) != 2)
        return nullptr;
    if (std::fscanf(stream, "%lli %lli\n", &header[2], &header[3]) != 2)
        return nullptr;
    for (long long number : header)
        if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max())
            return nullptr;
    int32_t xext = header[0] <= 0 ? 1 : static_cast<int32_t>(header[0]);
    int32_t yext = header[1] <= 0 ? 1 : static_cast<int32_t>(header[1]);
    const int64_t fields = int64_t{xext} * yext;
    if (fields > MAZE_MAX_FIELDS)
        return nullptr;
    std::vector<Cell> words;
    for (int64_t i = 0; i < fields; ++i) {
        unsigned short word = 0;
        if (std::fscanf(stream, "%04hx", &word) != 1)
            return nullptr;
        words.push_back(word);
    }
    std::unique_ptr<Maze> maze = maze_create(xext, yext);
    if (!maze)
        return nullptr;
    maze->home_x = static_cast<int32_t>(header[2]);
    maze->home_y = static_cast<int32_t>(header[3]);
    size_t i = 0;
    for (int32_t y = yext - 1; y >= 0; --y)
        for (int32_t x = 0; x < xext; ++x)
            maze->cells[maze_index(*maze, x, y)] = words[i++];
    return maze;
}
