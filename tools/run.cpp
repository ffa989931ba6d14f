// scuttel run: one controller against one maze, with no window and no
// animation, through the same run code as the simulator.

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "link/diagnosis.h"
#include "link/explain.h"
#include "link/protocol.h"
#include "link/recording.h"
#include "link/run.h"
#include "maze/maze.h"
#include "maze/maze_file.h"
#include "maze/maze_load.h"
#include "maze/maze_save.h"
#include "os/safe_save.h"
#include "tools/commands.h"
#include "tools/run_report.h"
#include "tools/signals.h"

// The save's results are the run's own error codes.
static_assert(int{MAZE_SAVE_CANNOT_OPEN} == int{ERROR_OPEN_FILE} &&
              int{MAZE_SAVE_WRITE_ERROR} == int{ERROR_WRITE_FILE});

namespace {

struct RunOptions {
    std::string maze;
    int32_t goal_corn = 1;  // of a contest maze's goal fields
    bool json = false;
    std::string timeout;       // seconds, checked by check_timeout; "" for none
    int64_t max_requests = 0;  // 0 for no limit
    std::string save;
    std::string trace;
    std::string record;
    std::vector<std::string> command;  // controller and its arguments
};

// What the hooks of a run write to; their context.
struct RunOutput {
    std::FILE* trace = nullptr;           // the stream of trace_file; null: no trace
    SafeStream trace_file;                // takes its name once the run is over
    RecordingWriter* recorder = nullptr;  // null: no recording
    ControllerRun* run = nullptr;         // the run, once made
};

// What most likely went wrong, when that is known, then what happened in
// plain words and what to do, then the detail (which names the path where
// there is one), then the message and its number; the message with the
// path when there is no detail.
void print_error(void* context, int32_t code, const char* detail, const char* controller) {
    const RunOutput& output = *static_cast<RunOutput*>(context);
    const bool has_detail = detail && *detail;
    std::string text = has_detail ? error_text_alone(code) : error_text(code, controller);
    const std::string diagnosis = output.run ? run_diagnosis(*output.run) : "";
    if (!diagnosis.empty())
        std::fprintf(stderr, "scuttel run: %s\n", diagnosis.c_str());
    std::fprintf(stderr, "scuttel run: %s\n", learner_advice(code, has_detail ? detail : "").c_str());
    if (has_detail)
        std::fprintf(stderr, "%s\n", detail);
    std::fprintf(stderr, "%s (%d)\n", text.c_str(), code);
}

void pass_output(void*, const char* bytes, size_t size) { std::fwrite(bytes, 1, size, stderr); }

void write_run_trace(void* context, TraceKind kind, const char* bytes, size_t size) {
    const RunOutput& output = *static_cast<RunOutput*>(context);
    if (output.recorder)
        recording_trace(*output.recorder, kind, bytes, size);
    std::FILE* trace_file = output.trace;
    if (!trace_file)
        return;
    std::string line = protocol_trace_line(kind, bytes, size) + "\n";
    std::fwrite(line.data(), 1, line.size(), trace_file);
}

int fail(const std::string& text) {
    std::fprintf(stderr, "scuttel run: %s\n", text.c_str());
    return 2;
}

// Where a file cut by a failure or a kill was kept, told once.
void tell_kept(const char* what, const std::string& kept) {
    if (!kept.empty())
        std::fprintf(stderr, "scuttel run: the %s as far as it was written is kept in %s\n", what, kept.c_str());
}

// Ends the trace: put in place when the run was written whole, else kept
// as a part, whose name goes to kept. Returns whether it was written whole.
bool finish_trace(RunOutput& output, bool whole, std::string& kept) {
    if (!output.trace)
        return true;
    output.trace = nullptr;
    if (whole && safe_stream_commit(output.trace_file) == SAFE_SAVE_OK)
        return true;
    safe_stream_keep_partial(output.trace_file, kept);
    return false;
}

// The largest timeout that is waited for; a larger one is no limit at all.
constexpr double LONGEST_TIMEOUT = 1e12;  // seconds, over 30,000 years

// A timeout is a decimal number of seconds above 0; huge ones are clamped.
bool parse_timeout(const std::string& text, double& seconds) {
    char* end = nullptr;
    seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || std::isnan(seconds) || !(seconds > 0))
        return false;
    seconds = std::min(seconds, LONGEST_TIMEOUT);
    return true;
}

std::string check_timeout(const std::string& text) {
    double seconds = 0;
    if (parse_timeout(text, seconds))
        return {};
    return "expected a number of seconds above 0, got '" + text + "'";
}

// True when path is a file the maze can be saved to after the run: a file
// we may write, or a new name in a folder we may write. Checked up front so
// that no run is wasted on a result that cannot be kept.
bool can_save(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (std::filesystem::exists(status))
        return !std::filesystem::is_directory(status) && access(path.c_str(), W_OK) == 0;
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty())
        folder = ".";
    return access(folder.c_str(), W_OK | X_OK) == 0;
}

// How the run ended, as the JSON result and the recording tell it.
const char* end_of(const ControllerRun& run, bool timed_out) {
    if (run_error(run).code != 0)
        return "error";
    if (timed_out)
        return "timeout";
    return run_outcome(run) == RunOutcome::Limit ? "limit" : "done";
}

// Writes the result; false when standard output did not take all of it.
bool print_result(const RunOptions& options, const ControllerRun& run, bool timed_out,
                  const std::string& timeout_text) {
    const RunResult r = run_result(run);
    const RunError error = run_error(run);
    const int32_t code = error.code;
    if (options.json) {
        RunReport report;
        report.result = r;
        report.end = end_of(run, timed_out);
        report.error_code = code;
        if (code != 0) {
            report.error = error_text_alone(code);
            report.detail = error.detail;
        } else if (timed_out) {
            report.detail = timeout_text;
        }
        report.elapsed_ms = run_elapsed_ms(run);
        report.requests = run_requests(run);
        report.controller_exit = run_report_exit(run_controller_exit(run));
        nlohmann::ordered_json out;
        run_report_json(report, out);
        // A path or a detail may hold any byte; never let one stop the output.
        std::printf("%s\n", out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    } else {
        std::printf("Corn collected: %d\n", r.corn_collected);
        std::printf("Moves made: %d\n", r.moves_made);
        std::printf("Crashes against walls: %d\n", r.crashes_against_walls);
        std::printf("Score: %d\n", r.score);
    }
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

int run_command(const RunOptions& options, ProcessReaper& reaper) {
    std::unique_ptr<Maze> maze;
    if (!options.maze.empty()) {
        MazeLoadReport loaded;
        maze = maze_load_file(options.maze, MazeLoadOptions{options.goal_corn}, loaded);
        if (!maze)
            return fail(maze_load_message(options.maze, loaded));
    } else {
        maze = maze_create(20, 15);
        if (!maze)
            return fail(error_message(ERROR_NO_MEMORY));
    }
    if (!options.save.empty()) {
        std::error_code error;
        if (!options.maze.empty() && std::filesystem::equivalent(options.maze, options.save, error)) {
            std::fprintf(stderr, "scuttel run: --save would overwrite the maze file %s\n", options.maze.c_str());
            return 2;
        }
        if (!can_save(options.save))
            return fail(error_text(ERROR_OPEN_FILE, options.save));
    }
    double timeout = 0;
    if (!options.timeout.empty())
        parse_timeout(options.timeout, timeout);  // checked by check_timeout
    RunOutput output;
    if (!options.trace.empty()) {
        if (safe_stream_open(output.trace_file, options.trace) != SAFE_SAVE_OK)
            return fail(error_text(ERROR_OPEN_FILE, options.trace));
        output.trace = output.trace_file.stream;
    }

    std::string controller = options.command.empty() ? "cscuttel" : options.command[0];
    std::vector<std::string> arguments;
    if (options.command.size() > 1)
        arguments.assign(options.command.begin() + 1, options.command.end());

    RecordingWriter recording;
    if (!options.record.empty()) {
        RecordingHeader header;
        header.maze = recording_maze_text(*maze);
        header.controller = controller;
        header.arguments = arguments;
        if (const char* seed = std::getenv("SCUTTEL_SEED")) {
            header.has_seed = true;
            header.seed = seed;
        }
        header.started = recording_now();
        if (recording_open(recording, options.record, header) != 0) {
            if (output.trace)
                safe_stream_drop(output.trace_file);
            return fail(error_text(ERROR_OPEN_FILE, options.record));
        }
        output.recorder = &recording;
    }

    RunHooks hooks;
    hooks.context = &output;
    hooks.report_error = print_error;
    hooks.controller_output = pass_output;
    if (output.trace || output.recorder)
        hooks.trace = write_run_trace;

    RunPtr engine(run_create(hooks));
    if (!engine)
        return fail(error_message(ERROR_NO_MEMORY));
    ControllerRun& run = *engine;
    run_set_request_limit(run, options.max_requests);
    output.run = &run;
    bool timed_out = false;
    std::string timeout_text;  // what the run was waiting for when the timeout came
    // From here on a kill ends the controller with us (see below).
    end_signals_catch();
    // The run follows the command's start and the command ends with it:
    // the starts and ends of runs reap the orphans, no thread is needed.
    process_become_subreaper(reaper, false);
    ProcessOptions process_options;
    process_options.reaper = &reaper;
    int32_t started = run_start(run, *maze, controller, arguments, process_options);
    if (started == 0) {
        const int64_t no_limit = INT64_MAX / 2;
        const int64_t deadline =
            timeout > 0 ? run_clock_ms() + static_cast<int64_t>(std::ceil(timeout * 1000.0)) : no_limit;
        // Waits in short steps, so that a caught signal is seen at once.
        bool idle = false;
        while (!idle && end_signal_caught() == 0 && run_clock_ms() < deadline) {
            idle = run_wait_idle(run, std::min(deadline, run_clock_ms() + 20));
            Silence silence;
            if (!idle && run_silence_due(run, run_clock_ms(), silence)) {
                std::fprintf(stderr, "scuttel run: %s\n", diagnosis_silence(silence).c_str());
            }
        }
        if (!idle && end_signal_caught() == 0) {
            const Silence silence = run_silence(run, run_clock_ms());
            timed_out = run_stop(run);
            if (timed_out) {
                timeout_text = timeout_detail(timeout, silence.request, silence.waiting, silence.partial);
                std::fprintf(stderr, "scuttel run: %s\n", timeout_text.c_str());
                // What the controller was doing then, when its process tells.
                if (silence.waiting && silence.partial.empty() &&
                    (silence.activity == ControllerActivity::Busy ||
                     silence.activity == ControllerActivity::ReadingInput))
                    std::fprintf(stderr, "scuttel run: %s\n", diagnosis_silence(silence).c_str());
            }
            while (!run_wait_idle(run, run_clock_ms() + 20) && end_signal_caught() == 0) {
            }
        }
    }
    run_quit(run);  // joins the reader of a run that ended by itself
    // Killed: the run and everything it started is gone; die the same way.
    // The trace, and the recording with its whole lines and no end line,
    // are kept beside their names as parts; the old files stay. From here
    // on a signal ends scuttel at once, as it did before the run.
    if (const int signal = end_signals_release()) {
        std::string kept;
        finish_trace(output, false, kept);
        tell_kept("trace", kept);
        if (output.recorder) {
            recording_abandon(recording);
            tell_kept("recording", recording.partial);
        }
        end_signal_die(signal);
    }
    std::string trace_kept;
    const bool trace_written = finish_trace(output, true, trace_kept);

    const RunError error = run_error(run);
    const int32_t code = error.code;
    bool recorded = true;
    if (output.recorder) {
        RecordingEnd end;
        end.end = end_of(run, timed_out);
        end.error_code = code;
        end.has_error = code != 0;
        end.has_detail = code != 0 || timed_out;
        if (code != 0) {
            end.error = error_text_alone(code);
            end.detail = error.detail;
        } else if (timed_out) {
            end.detail = timeout_text;
        }
        end.result = run_result(run);
        recorded = recording_finish(recording, end) == 0;
        output.recorder = nullptr;
    }
    // The files' failures come after the result, each with its part.
    auto write_error = [](const std::string& name, const std::string& kept, const char* what) {
        int status = fail(error_text(ERROR_WRITE_FILE, name));
        tell_kept(what, kept);
        return status;
    };
    if (!print_result(options, run, timed_out, timeout_text))
        return fail(error_text(ERROR_WRITE_FILE, "standard output"));
    int failed = 0;
    if (!trace_written)
        failed = write_error(options.trace, trace_kept, "trace");
    if (!recorded)
        failed = write_error(options.record, recording.partial, "recording");
    if (failed != 0)
        return failed;

    if (!options.save.empty()) {
        int32_t saved = maze_save_file(*maze, options.save, safe_save);
        if (saved != MAZE_SAVE_OK)
            return fail(error_text(saved, options.save));
    }
    if (code != 0)
        return 1;
    return timed_out ? 3 : run_outcome(run) == RunOutcome::Limit ? 4 : 0;
}

}  // namespace

void add_run_command(CLI::App& app, int& status, ProcessReaper& reaper,
                     const std::vector<std::string>& controller_command) {
    auto options = std::make_shared<RunOptions>();
    CLI::App* cmd = app.add_subcommand("run", "Run a controller against a maze without a window and print its result");
    cmd->add_option("--maze", options->maze,
                    "The maze (a .maz file or a micromouse contest text); default: the cleared 20x15 maze");
    add_goal_corn_option(*cmd, options->goal_corn);
    cmd->add_flag("--json", options->json, "Print the result as one JSON object");
    cmd->add_option("--timeout", options->timeout, "Stop the run after SECONDS (a decimal number above 0)")
        ->type_name("SECONDS")
        ->check(CLI::Validator(check_timeout, ""));
    cmd->add_option("--max-requests", options->max_requests,
                    "End the run after N requests, as a suite's max_requests does (exit status 4)")
        ->type_name("N")
        ->check(CLI::Range(int64_t{1}, INT64_MAX));
    cmd->add_option("--save", options->save, "Write the maze as it stands after the run to FILE");
    cmd->add_option("--trace", options->trace, "Write every request and reply to FILE");
    cmd->add_option("--record", options->record,
                    "Write a recording of the run to FILE (.scuttelrec), for scuttel replay and render");
    // The controller and its arguments are not parsed: split_run_command
    // takes everything from the controller's path on, options included.
    cmd->footer(
        "CONTROLLER [ARG...]: the controller to run (default: cscuttel) and its arguments,\n"
        "passed exactly as given. It runs with this shell's environment, in this folder and\n"
        "without limits: it is yours (scuttel grade gives each run a fixed one of its own).\n"
        "\n"
        "Examples:\n"
        "  scuttel run --maze lab.maz ./my_scuttel\n"
        "                     run ./my_scuttel on lab.maz and print its result\n"
        "  scuttel run --json --timeout 10 --maze lab.maz --record run.scuttelrec -- python3 my_scuttel.py\n"
        "                     the same for a Python program, as JSON, at most 10 seconds, recorded");
    cmd->callback([options, &status, &reaper, &controller_command] {
        options->command = controller_command;
        status = run_command(*options, reaper);
    });
}

int split_run_command(CLI::App& app, int argc, char** argv, std::vector<std::string>& controller_command) {
    if (argc < 3 || std::string(argv[1]) != "run")
        return argc;
    CLI::App* cmd = app.get_subcommand("run");
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            controller_command.assign(argv + i + 1, argv + argc);
            return i;
        }
        if (arg.size() < 2 || arg[0] != '-') {  // the controller's path
            controller_command.assign(argv + i, argv + argc);
            return i;
        }
        const size_t equals = arg.find('=');
        const CLI::Option* option = cmd->get_option_no_throw(arg.substr(0, equals));
        if (!option)
            return argc;  // CLI11 reports it
        if (equals == std::string::npos && option->get_items_expected_max() > 0)
            ++i;  // its value
    }
    return argc;
}
