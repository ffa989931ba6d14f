#include "maze/maze_file.h"

#include <new>
#include <vector>

std::unique_ptr<Maze> maze_read(std::FILE* stream) {
    int xext = 0;
    int yext = 0;
    int home_x = 0;
    int home_y = 0;
    if (std::fscanf(stream, "%i %i ", &xext, &yext) != 2)
        return nullptr;
    if (std::fscanf(stream, "%i %i\n", &home_x, &home_y) != 2)
        return nullptr;
    if (xext <= 0)
        xext = 1;
    if (yext <= 0)
        yext = 1;
    const int64_t fields = int64_t{xext} * yext;
    if (fields > MAZE_MAX_FIELDS)
        return nullptr;

    // The header alone proves nothing: the words go into a buffer that grows
    // only as they arrive, and the maze is built once the last one was read,
    // so a short file that claims a huge maze costs no more than its size.
    std::vector<Cell> words;
    try {
        for (int64_t i = 0; i < fields; ++i) {
            unsigned short word = 0;
            if (std::fscanf(stream, "%04hx", &word) != 1)
                return nullptr;
            words.push_back(word);
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }

    std::unique_ptr<Maze> maze = maze_create(xext, yext);
    if (!maze)
        return nullptr;
    maze->home_x = home_x;
    maze->home_y = home_y;
    // The file lists the rows from the top down, each from left to right.
    size_t i = 0;
    for (int32_t y = yext - 1; y >= 0; --y)
        for (int32_t x = 0; x < xext; ++x)
            maze->cells[static_cast<size_t>(x)][static_cast<size_t>(y)] = words[i++];
    return maze;
}

int maze_write(const Maze& maze, std::FILE* stream) {
    std::fprintf(stream, "%i %i ", maze.xext, maze.yext);
    std::fprintf(stream, "%i %i\n", maze.home_x, maze.home_y);
    for (int32_t y = maze.yext - 1; y >= 0; --y) {
        for (int32_t x = 0; x < maze.xext; ++x) {
            Cell word = maze.cells[static_cast<size_t>(x)][static_cast<size_t>(y)];
            std::fprintf(stream, x < maze.xext - 1 ? "%04hx " : "%04hx\n", word);
        }
    }
    return std::ferror(stream) ? -1 : 0;
}
