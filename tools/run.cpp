// scuttel run: one controller against one maze, with no window and no
// animation, through the same run code as the simulator.

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "link/protocol.h"
#include "link/run.h"
#include "maze/maze.h"
#include "maze/maze_file.h"
#include "tools/commands.h"

namespace {

struct RunOptions {
    std::string maze;
    bool json = false;
    double timeout = 0;  // seconds; 0 for none
    std::string save;
    std::string trace;
    std::vector<std::string> command;  // controller and its arguments
};

// The hooks are plain functions: the trace file is reached from here.
std::FILE* trace_file = nullptr;

void print_error(int32_t code, const char* detail, const char* controller) {
    std::string text = error_text(code, controller);
    std::fprintf(stderr, "scuttel run: %s\n", text.c_str());
    if (detail && *detail)
        std::fprintf(stderr, "%s\n", detail);
}

void pass_output(const char* bytes, size_t size) {
    std::fwrite(bytes, 1, size, stderr);
}

void write_trace(TraceKind kind, const char* bytes, size_t size) {
    std::string line = protocol_trace_line(kind, bytes, size) + "\n";
    std::fwrite(line.data(), 1, line.size(), trace_file);
}

int fail(const std::string& text) {
    std::fprintf(stderr, "scuttel run: %s\n", text.c_str());
    return 2;
}

int run_command(const RunOptions& options) {
    std::unique_ptr<Maze> maze;
    if (!options.maze.empty()) {
        std::FILE* file = std::fopen(options.maze.c_str(), "r");
        if (!file)
            return fail(error_text(ERROR_OPEN_FILE, options.maze));
        maze = maze_read(file);
        std::fclose(file);
        if (!maze)
            return fail(error_text(ERROR_READ_FILE, options.maze));
    } else {
        maze = maze_create(20, 15);
        if (!maze)
            return fail(error_message(ERROR_NO_MEMORY));
    }
    if (!options.trace.empty()) {
        trace_file = std::fopen(options.trace.c_str(), "w");
        if (!trace_file)
            return fail(error_text(ERROR_OPEN_FILE, options.trace));
    }

    std::string controller = options.command.empty() ? "cscuttel" : options.command[0];
    std::vector<std::string> arguments;
    if (options.command.size() > 1)
        arguments.assign(options.command.begin() + 1, options.command.end());

    RunHooks hooks;
    hooks.report_error = print_error;
    hooks.controller_output = pass_output;
    if (trace_file)
        hooks.trace = write_trace;

    ControllerRun run;
    bool timed_out = false;
    int32_t started = run_start(run, *maze, controller, arguments, hooks);
    if (started == 0) {
        int64_t deadline = INT64_MAX / 2;
        if (options.timeout > 0)
            deadline = run_clock_ms() + static_cast<int64_t>(std::ceil(options.timeout * 1000.0));
        if (!run_wait_idle(run, deadline)) {
            timed_out = run_stop(run);
            if (timed_out)
                std::fprintf(stderr, "scuttel run: stopped after %g seconds\n", options.timeout);
            run_wait_idle(run, INT64_MAX / 2);
        }
    }
    run_quit(run);  // joins the reader of a run that ended by itself
    if (trace_file) {
        std::fclose(trace_file);
        trace_file = nullptr;
    }

    const RunResult& r = run.result;
    int32_t code = run.error_code;
    if (options.json) {
        nlohmann::ordered_json out;
        out["corn_collected"] = r.corn_collected;
        out["moves_made"] = r.moves_made;
        out["crashes_against_walls"] = r.crashes_against_walls;
        out["score"] = r.score;
        out["end"] = code != 0 ? "error" : timed_out ? "timeout" : "done";
        out["error_code"] = code;
        if (code != 0) {
            out["error"] = error_text(code, controller);
            out["detail"] = run.error_detail;
        } else {
            out["error"] = nullptr;
            out["detail"] = nullptr;
        }
        // A path or a detail may hold any byte; never let one stop the output.
        std::printf("%s\n", out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    } else {
        std::printf("Corn collected: %d\n", r.corn_collected);
        std::printf("Moves made: %d\n", r.moves_made);
        std::printf("Crashes against walls: %d\n", r.crashes_against_walls);
        std::printf("Score: %d\n", r.score);
    }
    std::fflush(stdout);

    if (!options.save.empty()) {
        std::FILE* file = std::fopen(options.save.c_str(), "w");
        if (!file)
            return fail(error_text(ERROR_OPEN_FILE, options.save));
        int written = maze_write(*maze, file);
        if (std::fclose(file) != 0 || written != 0)
            return fail(error_text(ERROR_WRITE_FILE, options.save));
    }
    if (code != 0)
        return 1;
    return timed_out ? 3 : 0;
}

}  // namespace

void add_run_command(CLI::App& app, int& status) {
    auto options = std::make_shared<RunOptions>();
    CLI::App* cmd = app.add_subcommand(
        "run", "Run a controller against a maze without a window and print its result");
    cmd->add_option("--maze", options->maze, "The maze (.maz file); default: the cleared 20x15 maze");
    cmd->add_flag("--json", options->json, "Print the result as one JSON object");
    cmd->add_option("--timeout", options->timeout, "Stop the run after SECONDS (a decimal number)")
        ->check(CLI::PositiveNumber);
    cmd->add_option("--save", options->save, "Write the maze as it stands after the run to FILE");
    cmd->add_option("--trace", options->trace, "Write every request and reply to FILE");
    cmd->add_option("command", options->command,
                    "CONTROLLER [ARG...]; default: cscuttel; put -- before it if an argument starts with -");
    cmd->callback([options, &status] { status = run_command(*options); });
}
