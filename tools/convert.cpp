// scuttel convert: a micromouse contest text as a .maz file, and a .maz
// file as a contest text.

#include <cstdio>
#include <memory>
#include <string>

#include "base/error_code.h"
#include "maze/maze.h"
#include "maze/maze_file.h"
#include "maze/maze_load.h"
#include "maze/micromouse.h"
#include "os/safe_save.h"
#include "tools/commands.h"

namespace {

struct ConvertOptions {
    std::string in;
    std::string out;
    std::string to;  // "maz", "text", or "" for the other format than in's
    int32_t goal_corn = 1;
};

// Tests whether the maze fits the contest format before OUT is opened, so a maze that does not fit
// leaves an existing OUT as it was.
int run_convert(const ConvertOptions& options) {
    MazeLoadReport loaded;
    std::unique_ptr<Maze> maze = maze_load_file(options.in, MazeLoadOptions{options.goal_corn}, loaded);
    if (!maze) {
        std::fprintf(stderr, "%s\n", maze_load_message(options.in, loaded).c_str());
        return 2;
    }
    // Mended lines go to standard error because standard output may be carrying the converted
    // maze. Unlike in scuttel check, they do not change the exit status.
    for (const std::string& line : loaded.mended)
        std::fprintf(stderr, "scuttel convert: %s\n", line.c_str());
    // Without --to, the format the loader reports decides, not the name of OUT: a .maz input gives
    // text = true, a contest text gives false. With --to maz, a .maz input is written as .maz
    // again.
    const bool text = options.to.empty() ? loaded.format == MazeFormat::Maz : options.to == "text";
    if (text) {
        std::string why = micromouse_fits(*maze);
        if (!why.empty()) {
            std::fprintf(stderr, "scuttel convert: %s cannot be written as a micromouse maze: %s\n", options.in.c_str(),
                         why.c_str());
            return 1;
        }
    }
    // One writer serves both destinations and turns the format writer's zero or nonzero result
    // into safe_save's codes. It captures by reference, so it must not outlive this call.
    auto write = [&](std::FILE* stream) {
        int written = text ? micromouse_write(*maze, stream) : maze_write(*maze, stream);
        return written == 0 ? int32_t{SAFE_SAVE_OK} : int32_t{SAFE_SAVE_WRITE_ERROR};
    };
    if (options.out == "-") {
        if (write(stdout) != SAFE_SAVE_OK) {
            std::fprintf(stderr, "write error on file\nstandard output\n");
            return 2;
        }
        return 0;
    }
    int32_t saved = safe_save(options.out, write);
    if (saved != SAFE_SAVE_OK) {
        std::fprintf(stderr, "%s\n", error_text(saved, options.out).c_str());
        return 2;
    }
    return 0;
}

}  // namespace

void add_convert_command(CLI::App& app, int& status) {
    // CLI11 fills the bound fields during the later parse, so the struct lives on the heap and the
    // callback's copy of the pointer keeps it alive. status is captured by reference and must
    // outlive the parse.
    auto options = std::make_shared<ConvertOptions>();
    CLI::App* command = app.add_subcommand(
        "convert", "Write a micromouse contest maze as a .maz file, or a .maz file as a contest maze");
    command->add_option("IN", options->in, "The maze: a .maz file or a contest text, - for standard input")->required();
    command->add_option("OUT", options->out, "Where to write it, - for standard output")->required();
    // IsMember turns other words away during the parse, so run_convert can take a value that is
    // neither empty nor "text" as maz.
    command->add_option("--to", options->to, "The format to write: maz or text (default: the other one)")
        ->check(CLI::IsMember({"maz", "text"}));
    add_goal_corn_option(*command, options->goal_corn);
    command->footer(
        "A contest text has rows of posts (o) with walls (---) between them and rows of\n"
        "fields with walls (|) between them; S marks the start, which becomes the home\n"
        "field (the bottom-left field when there is none), G a goal field, which gets\n"
        "--goal-corn grains. A .maz file fits a contest text when its walls agree on\n"
        "both sides, its home holds no corn and all its heaps are of one size.\n"
        "Exits with 0 when written, 1 when the maze does not fit the format asked\n"
        "for, 2 when a file cannot be read or written.\n"
        "\n"
        "Example: scuttel convert classic/japan2019.txt japan2019.maz");
    command->callback([options, &status] { status = run_convert(*options); });
}
