/*
 * Gives save a writer that borrows maze and maps a maze_write failure to MAZE_SAVE_WRITE_ERROR.
 */
#include "maze/maze_save.h"

#include "maze/maze_file.h"

int32_t maze_save_file(const Maze& maze, const std::string& name, MazeFileSave save) {
    return save(name, [&maze](std::FILE* stream) {
        return maze_write(maze, stream) == 0 ? int32_t{MAZE_SAVE_OK} : int32_t{MAZE_SAVE_WRITE_ERROR};
    });
}
