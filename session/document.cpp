/*
 * Creates, reads and writes the maze of a session and keeps its file name, format and change flags
 * in step with it. document_load and document_save do the file work first and update the document
 * only after it succeeds. The format that a load leaves behind decides later whether a save writes
 * contest text or a .maz file.
 */
#include "session/document.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "base/error_code.h"
#include "maze/maze_file.h"
#include "maze/maze_save.h"
#include "maze/micromouse.h"
#include "os/safe_save.h"

// The save's results are the program's own codes: they are reported as they are.
static_assert(int{MAZE_SAVE_CANNOT_OPEN} == int{ERROR_OPEN_FILE} &&
              int{MAZE_SAVE_WRITE_ERROR} == int{ERROR_WRITE_FILE});

std::string absolute_file_name(const std::string& name) {
    if (name.empty()) {
        return name;
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(name, error);
    if (error) {
        return name;
    }
    // Leaving out "." is always safe; "a/../b" is not always "b" (a may be
    // a link to another folder), so ".." goes only where both name one file.
    const std::filesystem::path normal = absolute.lexically_normal();
    // With /a/link/../b, where link leads to /c/d, the system opens /c/b but normal says /a/b, so
    // the ".." must stay. equivalent is also false for a file that does not exist yet, which keeps
    // its ".." too.
    for (const std::filesystem::path& part : absolute) {
        if (part == ".." && !std::filesystem::equivalent(normal, absolute, error)) {
            return absolute.string();
        }
    }
    return normal.string();
}

bool document_start(Document& document, int32_t width, int32_t height) {
    document.maze = maze_create(width, height);
    document.file = NO_MAZE_FILE;
    document.format = MazeFormat::Maz;
    document.changed = false;
    document.saved = false;
    undo_clear(document.undo);
    // The other fields are reset even when maze is null, so after false the previous maze is gone.
    return document.maze != nullptr;
}

int32_t document_load(Document& document, const std::string& name, std::string& error) {
    std::FILE* stream = std::fopen(name.c_str(), "r");
    if (stream == nullptr) {
        // error is left untouched here; it is filled only along with ERROR_READ_FILE.
        return ERROR_OPEN_FILE;
    }
    MazeLoadReport loaded;
    std::unique_ptr<Maze> maze = maze_load(stream, MazeLoadOptions{}, loaded);
    std::fclose(stream);
    if (!maze) {
        error = loaded.error;
        return ERROR_READ_FILE;
    }
    document.format = loaded.format;
    document.maze = std::move(maze);
    document.file = name;
    document.changed = false;
    document.saved = false;
    return 0;
}

int32_t document_save(Document& document, const Maze& maze, const std::string& name, std::string& why_not) {
    // The names are compared as text, so another spelling of the same file counts as a new name.
    const bool contest = document.format == MazeFormat::Micromouse && name == document.file;
    if (contest) {
        // Checked before safe_save is called, so a maze that does not fit never reaches the file.
        why_not = micromouse_fits(maze);
        if (!why_not.empty()) {
            return DOCUMENT_DOES_NOT_FIT;
        }
    }
    const int32_t code = contest ? safe_save(name,
                                             [&maze](std::FILE* stream) {
                                                 return micromouse_write(maze, stream) == 0
                                                            ? int32_t{SAFE_SAVE_OK}
                                                            : int32_t{SAFE_SAVE_WRITE_ERROR};
                                             })
                                 : maze_save_file(maze, name, safe_save);
    if (code != 0) {
        return code;
    }
    // A contest text a.txt saved as b.maz makes this a .maz document; saving it as a.txt
    // afterwards writes the .maz format there too.
    if (!contest) {
        document.format = MazeFormat::Maz;
    }
    document.file = name;
    document.changed = false;
    document.saved = true;
    return 0;
}
