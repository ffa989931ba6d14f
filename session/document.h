#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "maze/maze.h"
#include "maze/maze_load.h"
#include "session/undo.h"

// The name of a maze that has no file yet.
inline constexpr const char* NO_MAZE_FILE = "<noname>";

// The maze of a session as loaded or edited: the maze itself, the file it
// was read from or saved to, the text that file holds, whether it has
// changes that are not in the file (edits, Clear, Randomize, Set Size and
// the corn a run takes or drops), and Undo.
struct Document {
    std::unique_ptr<Maze> maze;  // made by document_start; replaced whole by a load
    std::string file = NO_MAZE_FILE;
    MazeFormat format = MazeFormat::Maz;
    std::atomic<bool> changed{false};  // a run's reader marks it too
    bool saved = false;                // the file was last written, not read
    UndoHistory undo;
};

// name as an absolute path (without "." and ".." where leaving them out
// names the same file), so that lists kept between launches find it from
// any folder; name itself when it is "" or cannot be made absolute.
std::string absolute_file_name(const std::string& name);

// A new document: a cleared maze of width x height fields, no file, no
// changes, no Undo. False when memory runs out.
bool document_start(Document& document, int32_t width, int32_t height);

// Reads the maze file name (a .maz file or a micromouse contest text; a
// file named "-" is a file here, not standard input). On success the maze,
// the file and its format are the document's, without changes; returns 0.
// Otherwise the document stays as it was and the result is ERROR_OPEN_FILE,
// or ERROR_READ_FILE with what is wrong in error.
int32_t document_load(Document& document, const std::string& name, std::string& error);

// Writes maze as the file name. A maze read from a micromouse contest text
// is written back as one under the same name as long as it can be; any
// other name gets a .maz file. On success the file is the document's and
// it has no changes; returns 0. Otherwise the document stays as it was and
// the result is the error code of the failure, or DOCUMENT_DOES_NOT_FIT
// with why in why_not (the maze no longer fits the contest's text).
constexpr int32_t DOCUMENT_DOES_NOT_FIT = 1;
int32_t document_save(Document& document, const Maze& maze, const std::string& name, std::string& why_not);
