#include "maze/maze_save.h"

#include <cstdio>

#include "maze/maze_file.h"

int32_t maze_save_file(const Maze& maze, const std::string& name) {
    return safe_save(name, [&maze](std::FILE* stream) {
        return maze_write(maze, stream) == 0 ? int32_t{SAFE_SAVE_OK} : int32_t{SAFE_SAVE_WRITE_ERROR};
    });
}

int32_t maze_save_check(const std::string& name) {
    return safe_save_check(name);
}
