// scuttel: the simulator's command-line companion. It generates, checks and
// renders mazes and runs controllers without a window.

#include <cstdio>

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

}  // namespace

int main(int argc, char** argv) {
    ProcessReaper reaper;  // whatever a run leaves orphaned comes here
    process_become_subreaper(reaper);
    CLI::App app{"scuttel: generate, check, render and run scuttel mazes, replay recordings, grade controllers"};
    app.require_subcommand(1);
    app.fallthrough(false);
    app.set_version_flag("--version", "scuttel " SCUTTEL_VERSION);

    int status = 0;
    add_generate_command(app, status);
    add_check_command(app, status);
    add_render_command(app, status);
    // The controller and its arguments, taken off the command line before
    // CLI11 parses it (CLI11 would split "[a, b]" into two arguments).
    std::vector<std::string> controller_command;
    add_run_command(app, status, reaper, controller_command);
    add_replay_command(app, status);
    add_convert_command(app, status);
    add_grade_command(app, status, reaper);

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
