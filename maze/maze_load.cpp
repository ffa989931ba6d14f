/*
 * Picks the reader for a maze text by its first byte other than a blank, then runs that reader on
 * the same stream. maze_load_file adds opening, closing and an error code, and maze_load_message
 * turns the filled report into text. maze_load clears the report first, so a code must be set
 * after it returns.
 */
#include "maze/maze_load.h"

#include "base/error_code.h"
#include "maze/maze_file.h"
#include "maze/micromouse.h"

std::unique_ptr<Maze> maze_load(std::FILE* stream, const MazeLoadOptions& options, MazeLoadReport& report) {
    report = MazeLoadReport{};
    // The blanks before the first mark mean nothing to either reader; the
    // contest reader is told how many lines they took.
    int64_t lines = 0;
    int64_t blanks = 0;  // on the line of the first mark
    int c;
    while ((c = std::getc(stream)) != EOF &&
           (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')) {
        ++blanks;
        if (c == '\n') {
            ++lines;
            blanks = 0;
        }
    }
    // The reader chosen below must see the mark again as its first byte.
    if (c != EOF)
        std::ungetc(c, stream);
    // An empty or all-blank stream leaves c at EOF, which goes to maze_read and comes back as
    // null.
    if (!micromouse_recognised(c))
        return maze_read(stream);
    report.format = MazeFormat::Micromouse;
    if (blanks > 0) {
        report.error = "line " + std::to_string(lines + 1) + ", column " + std::to_string(blanks + 1) +
                       ": the first row of posts must start at the beginning of its line";
        return nullptr;
    }
    MicromouseReport contest;
    std::unique_ptr<Maze> maze = micromouse_read(stream, MicromouseOptions{options.goal_corn}, contest, lines);
    report.error = std::move(contest.error);
    report.mended = std::move(contest.mended);
    return maze;
}

std::unique_ptr<Maze> maze_load_file(const std::string& name, const MazeLoadOptions& options, MazeLoadReport& report) {
    const bool from_stdin = name == "-";
    std::FILE* stream = from_stdin ? stdin : std::fopen(name.c_str(), "r");
    if (!stream) {
        report = MazeLoadReport{};
        report.code = ERROR_OPEN_FILE;
        return nullptr;
    }
    std::unique_ptr<Maze> maze = maze_load(stream, options, report);
    if (!from_stdin)
        std::fclose(stream);
    if (!maze)
        report.code = ERROR_READ_FILE;
    return maze;
}

std::string maze_load_message(const std::string& name, const MazeLoadReport& report) {
    std::string text = error_text(report.code != 0 ? report.code : ERROR_READ_FILE, name);
    if (!report.error.empty())
        text += "\n" + report.error;
    return text;
}
