// scuttel check: reads a maze file as the simulator does and lists where it
// breaks the rules that the simulator's own mazes keep.

#include <cstdio>
#include <memory>
#include <string>

#include "maze/maze.h"
#include "maze/maze_check.h"
#include "maze/maze_file.h"
#include "tools/commands.h"

namespace {

void print_fault(void* context, const MazeFault& fault) {
    const Maze& maze = *static_cast<const Maze*>(context);
    std::printf("%s\n", maze_fault_text(maze, fault).c_str());
}

int run_check(const std::string& path) {
    const bool from_stdin = path == "-";
    std::FILE* file = from_stdin ? stdin : std::fopen(path.c_str(), "r");
    if (!file) {
        std::fprintf(stderr, "cannot open file\n%s\n", path.c_str());
        return 2;
    }
    std::unique_ptr<Maze> maze = maze_read(file);
    if (!from_stdin)
        std::fclose(file);
    if (!maze) {
        std::fprintf(stderr, "read error on file\n%s\n", path.c_str());
        return 2;
    }
    int64_t faults = maze_check(*maze, print_fault, maze.get());
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "write error on file\nstandard output\n");
        return 2;
    }
    return faults == 0 ? 0 : 1;
}

}  // namespace

void add_check_command(CLI::App& app, int& status) {
    auto path = std::make_shared<std::string>();
    CLI::App* command =
        app.add_subcommand("check", "Read a maze file as the simulator does and list where it breaks the maze rules");
    command->add_option("FILE", *path, "The .maz file, or - for standard input")->required();
    command->footer(
        "Prints one line per broken rule and exits with 0 when there is none, 1 when\n"
        "there are some, 2 when the file cannot be read. Fields are named (x, y):\n"
        "x = 0 is the left column, y = 0 the bottom row, which is the last line of\n"
        "the file; the sides are +x (right), +y (up), -x (left) and -y (down).");
    command->callback([path, &status] { status = run_check(*path); });
}
