// scuttel check: reads a maze file as the simulator does and lists where it
// breaks the rules that the simulator's own mazes keep.

#include <cstdio>
#include <memory>
#include <string>

#include "maze/maze.h"
#include "maze/maze_check.h"
#include "maze/maze_load.h"
#include "tools/commands.h"

namespace {

void print_fault(void* context, const MazeFault& fault) {
    const Maze& maze = *static_cast<const Maze*>(context);
    std::printf("%s\n", maze_fault_text(maze, fault).c_str());
}

int run_check(const std::string& path, int32_t goal_corn) {
    MazeLoadReport loaded;
    std::unique_ptr<Maze> maze = maze_load_file(path, MazeLoadOptions{goal_corn}, loaded);
    if (!maze) {
        std::fprintf(stderr, "%s\n", maze_load_message(path, loaded).c_str());
        return 2;
    }
    // What the reader of a contest text mended is a fault of the file,
    // though the maze read from it keeps the rules.
    for (const std::string& line : loaded.mended)
        std::printf("%s\n", line.c_str());
    int64_t faults = static_cast<int64_t>(loaded.mended.size()) + maze_check(*maze, print_fault, maze.get());
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "write error on file\nstandard output\n");
        return 2;
    }
    return faults == 0 ? 0 : 1;
}

}  // namespace

void add_check_command(CLI::App& app, int& status) {
    auto path = std::make_shared<std::string>();
    auto goal_corn = std::make_shared<int32_t>(1);
    CLI::App* command =
        app.add_subcommand("check", "Read a maze file as the simulator does and list where it breaks the maze rules");
    command->add_option("FILE", *path, "The maze (a .maz file or a micromouse contest text), or - for standard input")
        ->required();
    add_goal_corn_option(*command, *goal_corn);
    command->footer(
        "Prints one line per broken rule and exits with 0 when there is none, 1 when\n"
        "there are some, 2 when the file cannot be read. Fields are named (x, y):\n"
        "x = 0 is the left column, y = 0 the bottom row, which is the last line of\n"
        "the file; the sides are +x (right), +y (up), -x (left) and -y (down). A\n"
        "micromouse contest text is read too (see scuttel convert); a gap in its border\n"
        "is a broken rule, which the simulator closes when it reads the file.\n"
        "\n"
        "Examples:\n"
        "  scuttel check lab.maz && echo \"lab.maz is fine\"\n"
        "  scuttel generate --seed 7 | scuttel check -");
    command->callback([path, goal_corn, &status] { status = run_check(*path, *goal_corn); });
}
