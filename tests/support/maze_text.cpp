/*
 * Runs the maze reader and writer on strings through stdio streams, so that tests need no maze
 * file on disk.
 */
#include "tests/support/maze_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "maze/maze_file.h"

std::unique_ptr<Maze> maze_from_text(const std::string& text) {
    // fmemopen takes no empty buffer; an empty file reads the same.
    std::FILE* stream =
        text.empty() ? std::fopen("/dev/null", "r") : fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (!stream) {
        ADD_FAILURE() << "cannot open a stream on the text";
        return nullptr;
    }
    std::unique_ptr<Maze> maze = maze_read(stream);
    std::fclose(stream);
    return maze;
}

std::string maze_to_text(const Maze& maze) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* stream = open_memstream(&buffer, &size);
    if (!stream) {
        ADD_FAILURE() << "cannot open a stream in memory";
        return "";
    }
    EXPECT_EQ(maze_write(maze, stream), 0);
    // Closing flushes the stream and settles buffer and size, so it comes before the copy. The
    // buffer is from malloc and remains the caller's to free.
    std::fclose(stream);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}
