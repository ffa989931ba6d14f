// scuttel grade: every submission on every case of a suite, side by side,
// with limits and an optional sandbox, and the outputs autograders read.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "link/recording.h"
#include "link/run.h"
#include "tools/commands.h"
#include "tools/grade_report.h"
#include "tools/grade_run.h"
#include "tools/grade_suite.h"
#include "tools/signals.h"

namespace {

namespace fs = std::filesystem;

struct GradeOptions {
    std::string suite;
    std::vector<std::string> submissions;
    std::string entry = "controller";
    int jobs = 0;  // 0: one per core
    double timeout = 0;
    int64_t max_requests = 0;
    uint64_t memory_mb = 0;
    uint64_t cpu_seconds = 0;
    uint64_t stderr_limit_kb = 64;
    bool sandbox = false;
    std::string logs;
    std::string json, gradescope, junit, csv;
    std::string shard;
};

struct MergeOptions {
    std::string out;
    std::vector<std::string> parts;
    std::string gradescope, junit, csv;
};

struct Submission {
    std::string name;      // as given, without a trailing slash
    fs::path folder;       // its working directory, and all the sandbox shows of it
    fs::path entry;        // the program to start
    std::string log_name;  // its folder under --logs
};

int usage(const std::string& text) {
    std::fprintf(stderr, "scuttel grade: %s\n", text.c_str());
    return 2;
}

bool write_text(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) {
        std::fprintf(stderr, "scuttel grade: cannot open file %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    size_t written = std::fwrite(text.data(), 1, text.size(), file);
    if (std::fclose(file) != 0 || written != text.size()) {
        std::fprintf(stderr, "scuttel grade: write error on file %s\n", path.c_str());
        return false;
    }
    return true;
}

std::string dump(const nlohmann::ordered_json& doc) {
    // A path or a detail may hold any byte; never let one stop the output.
    return doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// The table and every file output the options ask for; false when a file
// could not be written.
bool write_outputs(const GradeBook& book, const std::string& json, const std::string& gradescope,
                   const std::string& junit, const std::string& csv) {
    bool ok = true;
    if (!json.empty())
        ok = write_text(json, dump(grade_json(book))) && ok;
    if (!gradescope.empty())
        ok = write_text(gradescope, dump(grade_gradescope(book))) && ok;
    if (!junit.empty())
        ok = write_text(junit, grade_junit(book)) && ok;
    if (!csv.empty())
        ok = write_text(csv, grade_csv(book)) && ok;
    std::fputs(grade_table(book).c_str(), stdout);
    std::fflush(stdout);
    return ok;
}

bool parse_shard(const std::string& text, size_t& k, size_t& n) {
    unsigned long a = 0, b = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%lu/%lu%c", &a, &b, &tail) != 2 || b < 1 || a < 1 || a > b ||
        text.find_first_not_of("0123456789/") != std::string::npos)
        return false;
    k = a;
    n = b;
    return true;
}

// The submissions as given: an executable, or a folder holding entry.
bool resolve_submissions(const GradeOptions& options, std::vector<Submission>& out, std::string& error) {
    std::set<std::string> names, log_names;
    for (std::string name : options.submissions) {
        while (name.size() > 1 && name.back() == '/')
            name.pop_back();
        std::error_code ec;
        fs::file_status status = fs::status(name, ec);
        if (ec || !fs::exists(status)) {
            error = "no submission " + name;
            return false;
        }
        Submission s;
        s.name = name;
        if (fs::is_directory(status)) {
            s.folder = fs::canonical(name, ec);
            s.entry = s.folder / options.entry;
        } else {
            // The folder as it really is, the program under the name given:
            // a link to a program elsewhere still runs in the submission's folder.
            fs::path given = fs::absolute(name, ec);
            s.folder = fs::canonical(given.parent_path(), ec);
            s.entry = s.folder / given.filename();
        }
        if (ec) {
            error = "no submission " + name + ": " + ec.message();
            return false;
        }
        s.log_name = fs::path(name).filename().string();
        if (s.log_name.empty() || s.log_name == "." || s.log_name == "..")
            s.log_name = s.folder.filename().string();
        if (!names.insert(s.name).second) {
            error = "submission " + name + " is given twice";
            return false;
        }
        if (!options.logs.empty() && !log_names.insert(s.log_name).second) {
            error = "two submissions are named " + s.log_name + ", which --logs cannot tell apart";
            return false;
        }
        out.push_back(std::move(s));
    }
    return true;
}

// bwrap on PATH, as the sandbox requires; "" when there is none.
std::string find_bwrap() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t at = 0;
    while (at <= dirs.size()) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(at, end - at);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/bwrap";
        if (access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate))
            return candidate;
        at = end + 1;
    }
    return "";
}

// The sandbox around one submission: the system folders read-only, a
// private /tmp, /proc and /dev of its own, no network, and its own folder
// read-only; nothing else of the file system exists inside.
std::vector<std::string> sandbox_arguments(const fs::path& folder) {
    std::vector<std::string> args{"--unshare-all", "--die-with-parent", "--new-session", "--ro-bind", "/usr", "/usr"};
    for (const char* dir : {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/etc"}) {
        std::error_code ec;
        fs::file_status link = fs::symlink_status(dir, ec);
        if (ec || !fs::exists(link))
            continue;
        if (fs::is_symlink(link)) {
            args.insert(args.end(), {"--symlink", fs::read_symlink(dir, ec).string(), dir});
        } else if (fs::is_directory(link)) {
            args.insert(args.end(), {"--ro-bind", dir, dir});
        }
    }
    args.insert(args.end(), {"--proc", "/proc", "--dev", "/dev", "--tmpfs", "/tmp"});
    args.insert(args.end(), {"--ro-bind", folder.string(), folder.string(), "--chdir", folder.string()});
    return args;
}

void collect(void* context, const char* bytes, size_t size) { static_cast<std::string*>(context)->append(bytes, size); }

// Tries the sandbox once with /bin/true, so that a machine without user
// namespaces fails the grade at once instead of failing every run.
bool sandbox_works(const std::string& bwrap, ProcessReaper& reaper, std::string& why) {
    std::vector<std::string> argv{bwrap};
    std::vector<std::string> args = sandbox_arguments("/tmp");
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"--", "/bin/true"});
    Process process;
    std::string message;
    ProcessOptions options;
    options.reaper = &reaper;
    if (process_start(process, bwrap, argv, why, options) != 0)
        return false;
    char buffer[256];
    while (process_read(process, buffer, sizeof buffer, -1, collect, &message) > 0) {
    }
    process_end(process, 5000, collect, &message);
    if (process.ended_alone && WIFEXITED(process.status) && WEXITSTATUS(process.status) == 0)
        return true;
    while (!message.empty() && message.back() == '\n')
        message.pop_back();
    why = message.empty() ? "bwrap " + process_describe_exit(process) : message;
    return false;
}

// Draws the progress line on a terminal; every call redraws it whole.
class Progress {
public:
    Progress(size_t total, bool shown) : total_(total), shown_(shown), start_(run_clock_ms()) {}
    void ran(bool passed) {
        std::lock_guard<std::mutex> guard(mutex_);
        (passed ? passed_ : failed_)++;
        draw_locked();
    }
    void draw() {
        std::lock_guard<std::mutex> guard(mutex_);
        draw_locked();
    }
    void clear() {
        std::lock_guard<std::mutex> guard(mutex_);
        if (shown_)
            std::fputs("\r\x1b[K", stderr);
        shown_ = false;
    }

private:
    static std::string clock(int64_t ms) {
        char text[32];
        int64_t s = ms / 1000;
        std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64, s / 60, s % 60);
        return text;
    }
    void draw_locked() {
        if (!shown_)
            return;
        size_t done = passed_ + failed_;
        int64_t elapsed = run_clock_ms() - start_;
        constexpr size_t WIDTH = 24;
        size_t filled = total_ ? done * WIDTH / total_ : WIDTH;
        std::string bar = std::string(filled, '#') + std::string(WIDTH - filled, '-');
        std::string left =
            done ? clock(elapsed * static_cast<int64_t>(total_ - done) / static_cast<int64_t>(done)) : std::string("?");
        std::fprintf(stderr, "\r[%s] %zu/%zu runs, %zu passed, %zu failed, %s elapsed, %s left\x1b[K", bar.c_str(),
                     done, total_, passed_, failed_, clock(elapsed).c_str(), left.c_str());
        std::fflush(stderr);
    }
    std::mutex mutex_;
    size_t total_;
    size_t passed_ = 0;
    size_t failed_ = 0;
    bool shown_;
    int64_t start_;
};

// SIGINT, SIGTERM and SIGHUP end every run in flight, and then the grade
// dies of the same signal. The signals are only recorded (any thread may
// take one); a watcher sees the mark, stops the runs, and also keeps the
// progress line's clock going.
class SignalWatch {
public:
    SignalWatch(std::atomic<bool>& stop, Progress& progress) : stop_(stop), progress_(progress) {
        end_signals_catch();
        thread_ = std::thread([this] { watch(); });
    }
    // Ends the watcher; when a signal came, dies of it.
    void finish() {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            finished_ = true;
        }
        wake_.notify_all();
        thread_.join();
        if (const int signal = end_signals_release()) {
            progress_.clear();
            std::fflush(stdout);
            end_signal_die(signal);
        }
    }

private:
    void watch() {
        std::unique_lock<std::mutex> held(mutex_);
        int64_t drawn = run_clock_ms();
        while (!wake_.wait_for(held, std::chrono::milliseconds(20), [this] { return finished_; })) {
            if (end_signal_caught() != 0)
                stop_ = true;
            if (run_clock_ms() - drawn >= 500) {
                progress_.draw();
                drawn = run_clock_ms();
            }
        }
    }
    std::atomic<bool>& stop_;
    Progress& progress_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool finished_ = false;
    std::thread thread_;
};

void write_log(const fs::path& path, const CaseOutcome& outcome) {
    std::string text = outcome.stderr_kept;
    if (outcome.stderr_dropped > 0) {
        if (!text.empty() && text.back() != '\n')
            text += '\n';
        text += "[scuttel grade: " + std::to_string(outcome.stderr_dropped) +
                " more bytes of standard error were dropped]\n";
    }
    write_text(path.string(), text);
}

struct Job {
    size_t submission;
    size_t case_index;
};

int grade_command(const GradeOptions& options, ProcessReaper& reaper) {
    if (options.suite.empty() || options.submissions.empty())
        return usage("give a suite and at least one submission (scuttel grade SUITE SUBMISSION...)");
    size_t shard_k = 1, shard_n = 1;
    if (!options.shard.empty() && !parse_shard(options.shard, shard_k, shard_n))
        return usage("--shard wants K/N with 1 <= K <= N, got '" + options.shard + "'");
    if (!options.gradescope.empty() && options.submissions.size() != 1)
        return usage("--gradescope writes the results of one submission; " +
                     std::to_string(options.submissions.size()) + " were given");

    Suite suite;
    std::string error;
    if (!suite_read(options.suite, suite, error)) {
        std::fprintf(stderr, "scuttel grade: %s\n", error.c_str());
        return 2;
    }
    std::vector<Submission> submissions;
    if (!resolve_submissions(options, submissions, error))
        return usage(error);
    std::string bwrap;
    if (options.sandbox) {
        bwrap = find_bwrap();
        if (bwrap.empty())
            return usage("--sandbox needs bubblewrap (the program bwrap, Debian's package bubblewrap) on PATH");
        std::string why;
        if (!sandbox_works(bwrap, reaper, why))
            return usage("bubblewrap cannot make a sandbox on this machine: " + why);
    }
    if (!options.logs.empty()) {
        for (const Submission& s : submissions) {
            std::error_code ec;
            fs::create_directories(fs::path(options.logs) / s.log_name, ec);
            if (ec)
                return usage("cannot make the log folder " + (fs::path(options.logs) / s.log_name).string() + ": " +
                             ec.message());
        }
    }

    // A stable split of submission x case: the same for every shard.
    std::vector<Job> jobs;
    for (size_t s = 0; s < submissions.size(); s++)
        for (size_t c = 0; c < suite.cases.size(); c++)
            if ((s * suite.cases.size() + c) % shard_n == shard_k - 1)
                jobs.push_back({s, c});

    double timeout = options.timeout > 0 ? options.timeout : suite.timeout;
    int64_t max_requests = options.max_requests > 0 ? options.max_requests : suite.max_requests;
    std::vector<GradedRun> results(jobs.size());
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    Progress progress(jobs.size(), isatty(STDERR_FILENO) == 1);

    // What every run of a submission or a case shares, made once: the
    // sandbox's view of each submission, and each case's maze as the
    // recordings keep it.
    std::vector<std::vector<std::string>> sandboxes;
    if (options.sandbox) {
        for (const Submission& sub : submissions)
            sandboxes.push_back(sandbox_arguments(sub.folder));
    }
    std::vector<std::string> maze_texts;
    if (!options.logs.empty()) {
        for (const SuiteCase& c : suite.cases)
            maze_texts.push_back(recording_maze_text(*c.maze));
    }

    auto work = [&] {
        for (;;) {
            size_t i = next++;
            if (i >= jobs.size() || stop)
                return;
            const Submission& sub = submissions[jobs[i].submission];
            const SuiteCase& c = suite.cases[jobs[i].case_index];
            CaseRun run;
            run.maze = c.maze.get();
            run.entry = sub.entry.string();
            run.timeout = timeout;
            run.max_requests = max_requests;
            run.stderr_limit = options.stderr_limit_kb * 1024;
            run.options.working_directory = sub.folder.string();
            run.options.environment = {"SCUTTEL_SEED=" + std::to_string(c.seed)};
            run.options.memory_bytes = options.memory_mb * 1024 * 1024;
            run.options.cpu_seconds = options.cpu_seconds;
            run.options.reaper = &reaper;
            if (options.sandbox) {
                run.controller = bwrap;
                run.arguments = sandboxes[jobs[i].submission];
                run.arguments.insert(run.arguments.end(), {"--", run.entry});
                run.options.environment.insert(run.options.environment.end(), {"HOME=/tmp", "TMPDIR=/tmp"});
            } else {
                run.controller = run.entry;
            }
            fs::path log_base = fs::path(options.logs) / sub.log_name / c.name;
            RecordingWriter recording;
            if (!options.logs.empty()) {
                run.trace = std::fopen((log_base.string() + ".trace").c_str(), "w");
                // What the submission was run on, as scuttel run records it.
                RecordingHeader header;
                header.maze = maze_texts[jobs[i].case_index];
                header.controller = run.entry;
                header.has_seed = true;
                header.seed = std::to_string(c.seed);
                header.started = recording_now();
                const std::string path = log_base.string() + ".scuttelrec";
                if (recording_open(recording, path, header) == 0)
                    run.recording = &recording;
                else
                    std::fprintf(stderr, "scuttel grade: cannot open file %s: %s\n", path.c_str(),
                                 std::strerror(errno));
            }

            CaseOutcome outcome;
            if (options.sandbox && access(run.entry.c_str(), X_OK) != 0) {
                // Inside the sandbox the failure would look like an early exit.
                outcome.report.end = "error";
                outcome.report.error_code = ERROR_START_CHILD;
                outcome.report.error = error_text_alone(ERROR_START_CHILD);
                outcome.report.detail = "'" + protocol_escape(run.entry) + "': " + std::strerror(errno);
            } else {
                outcome = grade_run_case(run, stop);
            }
            if (run.trace)
                std::fclose(run.trace);
            if (run.recording) {
                const RunReport& report = outcome.report;
                if (outcome.interrupted) {
                    recording_abandon(recording);  // a run cut off
                } else {
                    RecordingEnd end;
                    end.end = report.end;
                    end.error_code = report.error_code;
                    end.has_error = !report.error.empty();
                    end.error = report.error;
                    end.has_detail = !report.detail.empty();
                    end.detail = report.detail;
                    end.result = report.result;
                    if (recording_finish(recording, end) != 0)
                        std::fprintf(stderr, "scuttel grade: write error on file %s.scuttelrec\n",
                                     log_base.string().c_str());
                }
            }
            if (outcome.interrupted)
                return;
            if (!options.logs.empty())
                write_log(log_base.string() + ".log", outcome);

            GradedRun& r = results[i];
            r.submission = sub.name;
            r.case_name = c.name;
            r.max_points = c.points;
            r.report = outcome.report;
            r.passed = pass_rule_holds(c.pass, r.report.end, r.report.result, c.corn_available, r.failure);
            r.points = r.passed ? c.points : 0;
            progress.ran(r.passed);
        }
    };

    size_t workers =
        options.jobs > 0 ? static_cast<size_t>(options.jobs) : std::max(1u, std::thread::hardware_concurrency());
    workers = std::min(workers, std::max<size_t>(jobs.size(), 1));
    SignalWatch signals(stop, progress);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < workers; i++)
        threads.emplace_back(work);
    for (std::thread& t : threads)
        t.join();
    signals.finish();  // does not return after a signal
    progress.clear();

    GradeBook book;
    book.suite = suite.name;
    for (const SuiteCase& c : suite.cases)
        book.cases.push_back({c.name, c.points});
    for (const Submission& s : submissions)
        book.submissions.push_back(s.name);
    book.runs = std::move(results);
    if (!write_outputs(book, options.json, options.gradescope, options.junit, options.csv))
        return 2;
    return grade_status(book);
}

int merge_command(const MergeOptions& options) {
    std::vector<GradeBook> parts;
    for (const std::string& path : options.parts) {
        std::ifstream in(path);
        if (!in)
            return usage("cannot open file " + path);
        nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
        GradeBook book;
        std::string error;
        if (doc.is_discarded() || !grade_from_json(doc, book, error))
            return usage(path + ": " + (error.empty() ? "not JSON" : error));
        parts.push_back(std::move(book));
    }
    if (!options.gradescope.empty() && !parts.empty() && parts[0].submissions.size() != 1)
        return usage("--gradescope writes the results of one submission");
    GradeBook merged;
    std::string error;
    if (!grade_merge(parts, merged, error))
        return usage(error);
    if (!write_outputs(merged, options.out, options.gradescope, options.junit, options.csv))
        return 2;
    return grade_status(merged);
}

void add_output_options(CLI::App* cmd, std::string& gradescope, std::string& junit, std::string& csv) {
    cmd->add_option("--gradescope", gradescope, "Write Gradescope's results.json (one submission) to FILE")
        ->type_name("FILE");
    cmd->add_option("--junit", junit, "Write JUnit XML to FILE")->type_name("FILE");
    cmd->add_option("--csv", csv, "Write the points as CSV to FILE")->type_name("FILE");
}

}  // namespace

void add_grade_command(CLI::App& app, int& status, ProcessReaper& reaper) {
    auto options = std::make_shared<GradeOptions>();
    CLI::App* cmd = app.add_subcommand("grade", "Run every submission on every case of a suite and grade the runs");
    cmd->add_option("-j,--jobs", options->jobs, "Runs side by side; default: the number of cores")
        ->type_name("N")
        ->check(CLI::Range(1, 1024));
    cmd->add_option("--entry", options->entry, "The program in a submission's folder (default: controller)")
        ->type_name("NAME");
    cmd->add_option("--timeout", options->timeout, "Seconds per run, over the suite's timeout")
        ->type_name("S")
        ->check(CLI::PositiveNumber);
    cmd->add_option("--max-requests", options->max_requests, "End a run after N requests, over the suite's value")
        ->type_name("N")
        ->check(CLI::Range(int64_t{1}, INT64_MAX));
    cmd->add_option("--memory", options->memory_mb, "Address space of a controller in MB")
        ->type_name("MB")
        ->check(CLI::Range(uint64_t{1}, uint64_t{1} << 40));
    cmd->add_option("--cpu", options->cpu_seconds, "CPU seconds of a controller")
        ->type_name("S")
        ->check(CLI::Range(uint64_t{1}, uint64_t{1} << 31));
    cmd->add_option("--stderr-limit", options->stderr_limit_kb, "KB of a run's standard error kept in its log (64)")
        ->type_name("KB")
        ->check(CLI::Range(uint64_t{0}, uint64_t{1} << 30));
    cmd->add_flag("--sandbox", options->sandbox, "Run each controller under bubblewrap (bwrap)");
    cmd->add_option("--logs", options->logs, "Keep each run's standard error and trace in DIR/SUBMISSION/CASE")
        ->type_name("DIR");
    cmd->add_option("--json", options->json, "Write every run as JSON to FILE")->type_name("FILE");
    add_output_options(cmd, options->gradescope, options->junit, options->csv);
    cmd->add_option("--shard", options->shard, "Run only the K-th of N parts of the runs")->type_name("K/N");
    cmd->add_option("suite", options->suite, "The suite (TOML)")->type_name("SUITE");
    cmd->add_option("submissions", options->submissions, "Executables, or folders holding --entry")
        ->type_name("SUBMISSION");

    auto merge = std::make_shared<MergeOptions>();
    CLI::App* m = cmd->add_subcommand("merge", "Join the --json results of shards into the same outputs");
    add_output_options(m, merge->gradescope, merge->junit, merge->csv);
    m->add_option("out", merge->out, "The merged JSON")->type_name("OUT.json")->required();
    m->add_option("parts", merge->parts, "The shards' JSON")->type_name("IN.json")->required();
    m->callback([merge, &status] { status = merge_command(*merge); });

    cmd->callback([options, cmd, m, &status, &reaper] {
        if (cmd->got_subcommand(m))
            return;
        status = grade_command(*options, reaper);
    });
}
