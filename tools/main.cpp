// scuttel: the simulator's command-line companion. It generates, checks and
// renders mazes and runs controllers without a window.

#include <cstdio>
#include <cstring>
#include <functional>

#include "os/process.h"
#include "scuttel_version.h"
#include "tools/commands.h"

namespace {

// A command that wrote all it had to say, as far as it knows, may still have
// lost some of it in the buffer of standard output (a full disk, /dev/full).
int check_output(int status) {
    if (status == 0 && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
        std::fprintf(stderr, "write error on file\nstandard output\n");
        return 2;
    }
    return status;
}

struct Subcommand {
    const char* name;
    std::function<void()> add;  // adds it to the app
};

}  // namespace

int main(int argc, char** argv) {
    // Whatever a run leaves orphaned comes here; only run and grade make
    // the program a subreaper, so the other commands start as fast as a
    // plain C program.
    ProcessReaper reaper;
    // The version alone, as CLI11 would print it, without building the
    // command line of every subcommand first.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("scuttel " SCUTTEL_VERSION "\n");
        return check_output(0);
    }
    CLI::App app{"scuttel: generate, check, render and run scuttel mazes, replay recordings, grade controllers"};
    app.require_subcommand(1);
    app.fallthrough(false);
    app.set_version_flag("--version", "scuttel " SCUTTEL_VERSION);

    int status = 0;
    // The controller and its arguments, taken off the command line before
    // CLI11 parses it (CLI11 would split "[a, b]" into two arguments).
    std::vector<std::string> controller_command;
    const Subcommand subcommands[] = {
        {"generate", [&] { add_generate_command(app, status); }},
        {"check", [&] { add_check_command(app, status); }},
        {"render", [&] { add_render_command(app, status); }},
        {"run", [&] { add_run_command(app, status, reaper, controller_command); }},
        {"replay", [&] { add_replay_command(app, status); }},
        {"convert", [&] { add_convert_command(app, status); }},
        {"grade", [&] { add_grade_command(app, status, reaper); }},
    };
    // Only the subcommand the command line names is built: building them
    // all is most of what a short command like check costs beyond the
    // program's own start. A command line that names none (--help, a
    // mistake) gets them all, for the help or the error it is given.
    const Subcommand* named = nullptr;
    for (const Subcommand& s : subcommands)
        if (argc > 1 && std::strcmp(argv[1], s.name) == 0)
            named = &s;
    if (named) {
        named->add();
    } else {
        for (const Subcommand& s : subcommands)
            s.add();
    }

    try {
        app.parse(split_run_command(app, argc, argv, controller_command), argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0)  // --help and friends
            return check_output(app.exit(e));
        std::fprintf(stderr, "scuttel: %s\n", e.what());
        std::fprintf(stderr, "Run with --help for more information.\n");
        return 2;
    }
    return check_output(status);
}
