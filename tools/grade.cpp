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
#include "os/safe_save.h"
#include "tools/commands.h"
#include "tools/grade_html.h"
#include "tools/grade_picture.h"
#include "tools/grade_report.h"
#include "tools/grade_run.h"
#include "tools/grade_shard.h"
#include "tools/grade_suite.h"
#include "tools/signals.h"

namespace {

namespace fs = std::filesystem;

// The files a grade or a merge writes; "" for those not asked for.
struct OutputFiles {
    std::string json, gradescope, junit, csv, csv_excel, html;
};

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
    OutputFiles out;
    bool pictures = false;  // keep each run's picture in the JSON (always for --html)
    std::string shard;
    size_t shard_count = 0;   // with --shard auto where the batch system tells only the index
    std::string update;       // results to update: these submissions' runs made anew
    std::string only_failed;  // results to update: the runs of these submissions that did not pass
};

struct MergeOptions {
    OutputFiles out;
    std::vector<std::string> parts;
    bool allow_missing = false;
};

struct Submission {
    std::string given;  // as given, without a trailing slash
    std::string name;   // its name in the results, and its folder under --logs
    fs::path folder;    // its working directory, and all the sandbox shows of it
    fs::path entry;     // the program to start
};

int usage(const std::string& text) {
    std::fprintf(stderr, "scuttel grade: %s\n", text.c_str());
    return 2;
}

// Every file of a grade is written through the safe save: a result that
// could not be written whole leaves the old one as it was.
bool write_text(const std::string& path, const std::string& text) {
    const int32_t saved = safe_save(path, [&](std::FILE* file) {
        return std::fwrite(text.data(), 1, text.size(), file) == text.size() ? int32_t{SAFE_SAVE_OK}
                                                                             : int32_t{SAFE_SAVE_WRITE_ERROR};
    });
    if (saved == SAFE_SAVE_CANNOT_OPEN) {
        std::fprintf(stderr, "scuttel grade: cannot open file %s\n", path.c_str());
        return false;
    }
    if (saved != SAFE_SAVE_OK) {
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
bool write_outputs(const GradeBook& book, const OutputFiles& out) {
    bool ok = true;
    if (!out.json.empty())
        ok = write_text(out.json, dump(grade_json(book))) && ok;
    if (!out.gradescope.empty())
        ok = write_text(out.gradescope, dump(grade_gradescope(book))) && ok;
    if (!out.junit.empty())
        ok = write_text(out.junit, grade_junit(book)) && ok;
    if (!out.csv.empty())
        ok = write_text(out.csv, grade_csv(book)) && ok;
    if (!out.csv_excel.empty())
        ok = write_text(out.csv_excel, grade_csv(book, true)) && ok;
    if (!out.html.empty())
        ok = write_text(out.html, grade_html(book)) && ok;
    std::fputs(grade_table(book).c_str(), stdout);
    std::fflush(stdout);
    return ok;
}

// A grade's results as written by --json; false with a message on
// standard error when the file cannot be read or is not one.
bool read_results(const std::string& path, GradeBook& book) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "scuttel grade: cannot open file %s\n", path.c_str());
        return false;
    }
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    std::string error;
    if (doc.is_discarded() || !grade_from_json(doc, book, error)) {
        std::fprintf(stderr, "scuttel grade: %s: %s\n", path.c_str(), error.empty() ? "not JSON" : error.c_str());
        return false;
    }
    return true;
}

// This machine's name, for the reports.
std::string host_name() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return "";
    return name;
}

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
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

// The last parts of path that name it; more of them where two would be
// alike.
std::vector<std::string> path_parts(const std::string& given) {
    std::error_code ec;
    fs::path path = fs::absolute(given, ec).lexically_normal();
    std::vector<std::string> parts;
    for (const fs::path& part : path)
        if (!part.empty() && part != path.root_path() && part != "/")
            parts.push_back(part.string());
    if (parts.empty())
        parts.push_back(path.string());
    return parts;
}

// Names each submission by its folder's name (its program's, for a
// program), or by as many of its path's last parts as set it apart from
// the others. False with error set when two are the same path.
bool name_submissions(std::vector<Submission>& subs, std::string& error) {
    std::vector<std::vector<std::string>> parts;
    for (const Submission& s : subs)
        parts.push_back(path_parts(s.given));
    std::vector<size_t> used(subs.size(), 1);
    auto name = [&](size_t i) {
        std::string text;
        const size_t n = std::min(used[i], parts[i].size());
        for (size_t k = parts[i].size() - n; k < parts[i].size(); k++)
            text += (text.empty() ? "" : "/") + parts[i][k];
        return text;
    };
    for (bool clash = true; clash;) {
        clash = false;
        std::map<std::string, std::vector<size_t>> by;
        for (size_t i = 0; i < subs.size(); i++)
            by[name(i)].push_back(i);
        for (const auto& [text, group] : by) {
            if (group.size() < 2)
                continue;
            for (size_t i : group) {
                if (used[i] >= parts[i].size()) {
                    error = "submission " + subs[i].given + " is given twice";
                    return false;
                }
                used[i]++;
            }
            clash = true;
        }
    }
    for (size_t i = 0; i < subs.size(); i++)
        subs[i].name = name(i);
    return true;
}

// The submissions as given: an executable, or a folder holding entry.
bool resolve_submissions(const GradeOptions& options, std::vector<Submission>& out, std::string& error) {
    std::set<std::string> names;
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
        s.given = name;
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
        if (!names.insert(s.given).second) {
            error = "submission " + name + " is given twice";
            return false;
        }
        out.push_back(std::move(s));
    }
    return name_submissions(out, error);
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

// The runs a grade keeps from the results it updates: those it does not
// make anew, of the suite's cases, judged again by the suite's pass rules
// and points (a rule or the points may have changed since).
std::vector<GradedRun> kept_runs(const GradeBook& base, const Suite& suite,
                                 const std::set<std::pair<std::string, std::string>>& remade) {
    std::vector<GradedRun> kept;
    for (const GradedRun& run : base.runs) {
        if (remade.count({run.submission, run.case_name}))
            continue;
        for (const SuiteCase& c : suite.cases) {
            if (c.name != run.case_name)
                continue;
            GradedRun r = run;
            r.passed = pass_rule_holds(c.pass, r.report.end, r.report.result, c.corn_available, r.failure);
            r.points = r.passed ? c.points : 0;
            r.max_points = c.points;
            kept.push_back(std::move(r));
        }
    }
    return kept;
}

// The book of a grade: the suite's cases, the submissions of the results
// it updates and then those given, the runs kept and the runs made.
GradeBook make_book(const Suite& suite, const std::vector<Submission>& submissions, const GradeBook& base,
                    std::vector<GradedRun> made) {
    GradeBook book;
    book.suite = suite.name;
    for (const SuiteCase& c : suite.cases)
        book.cases.push_back({c.name, c.points, c.hidden, c.visibility});
    book.submissions = base.submissions;
    for (const Submission& s : submissions)
        if (std::find(book.submissions.begin(), book.submissions.end(), s.name) == book.submissions.end())
            book.submissions.push_back(s.name);
    std::set<std::pair<std::string, std::string>> remade;
    for (const GradedRun& r : made)
        remade.insert({r.submission, r.case_name});
    book.runs = kept_runs(base, suite, remade);
    for (GradedRun& r : made)
        book.runs.push_back(std::move(r));
    grade_sort(book);
    return book;
}

// A private folder for the recordings of the pictures, when --logs keeps
// none; "" when none can be made.
std::string make_scratch_folder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/scuttel-grade-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    return mkdtemp(name.data()) ? std::string(name.data()) : "";
}

int grade_command(const GradeOptions& options, ProcessReaper& reaper) {
    const int64_t started_ms = now_ms();
    const int64_t started_clock = run_clock_ms();
    if (options.suite.empty() || options.submissions.empty())
        return usage("give a suite and at least one submission (scuttel grade SUITE SUBMISSION...)");
    size_t shard_k = 1, shard_n = 1;
    if (options.shard == "auto") {
        std::string why;
        if (!grade_shard_auto(options.shard_count, shard_k, shard_n, why))
            return usage("--shard auto: " + why);
    } else if (!options.shard.empty() && !parse_shard(options.shard, shard_k, shard_n)) {
        return usage("--shard wants K/N with 1 <= K <= N, or auto, got '" + options.shard + "'");
    } else if (options.shard_count > 0) {
        return usage("--shard-count goes with --shard auto");
    }
    if (!options.update.empty() && !options.only_failed.empty())
        return usage("give --update or --only-failed, not both");
    const std::string& base_path = options.update.empty() ? options.only_failed : options.update;
    if (!base_path.empty() && !options.shard.empty())
        return usage("--update and --only-failed change a whole result, not a shard of one");

    Suite suite;
    std::string error;
    if (!suite_read(options.suite, suite, error)) {
        std::fprintf(stderr, "scuttel grade: %s\n", error.c_str());
        return 2;
    }
    std::vector<Submission> submissions;
    if (!resolve_submissions(options, submissions, error))
        return usage(error);
    GradeBook base;
    if (!base_path.empty()) {
        if (!read_results(base_path, base))
            return 2;
        if (base.suite != suite.name)
            return usage(base_path + " holds the results of the suite \"" + base.suite + "\", not of \"" + suite.name +
                         "\"");
    }
    OutputFiles out = options.out;
    if (!base_path.empty() && out.json.empty())
        out.json = base_path;  // the results updated in place
    {
        std::set<std::string> all(base.submissions.begin(), base.submissions.end());
        for (const Submission& s : submissions)
            all.insert(s.name);
        if (!out.gradescope.empty() && all.size() != 1)
            return usage("--gradescope writes the results of one submission; " + std::to_string(all.size()) +
                         " were given");
    }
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
            fs::create_directories(fs::path(options.logs) / s.name, ec);
            if (ec)
                return usage("cannot make the log folder " + (fs::path(options.logs) / s.name).string() + ": " +
                             ec.message());
        }
    }
    const bool pictures = options.pictures || !out.html.empty();
    const std::string scratch = pictures && options.logs.empty() ? make_scratch_folder() : "";

    // The runs the results to update ask for again: all of those
    // submissions', or those that did not pass (failed, missing, new).
    std::set<std::pair<std::string, std::string>> passed_before;
    for (const GradedRun& r : base.runs)
        if (r.passed)
            passed_before.insert({r.submission, r.case_name});
    // A stable split of submission x case: the same for every shard.
    std::vector<Job> jobs;
    for (size_t s = 0; s < submissions.size(); s++)
        for (size_t c = 0; c < suite.cases.size(); c++)
            if ((s * suite.cases.size() + c) % shard_n == shard_k - 1 &&
                (options.only_failed.empty() || !passed_before.count({submissions[s].name, suite.cases[c].name})))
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
    if (!options.logs.empty() || !scratch.empty()) {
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
            fs::path log_base = fs::path(options.logs) / sub.name / c.name;
            // The recording the picture is drawn from: the log's, or one of
            // its own that goes once the picture is made.
            const std::string recording_path = !options.logs.empty() ? log_base.string() + ".scuttelrec"
                                               : !scratch.empty()    ? scratch + "/" + std::to_string(i)
                                                                     : "";
            RecordingWriter recording;
            if (!options.logs.empty())
                run.trace = std::fopen((log_base.string() + ".trace").c_str(), "w");
            if (!recording_path.empty()) {
                // What the submission was run on, as scuttel run records it.
                RecordingHeader header;
                header.maze = maze_texts[jobs[i].case_index];
                header.controller = run.entry;
                header.has_seed = true;
                header.seed = std::to_string(c.seed);
                header.started = recording_now();
                if (recording_open(recording, recording_path, header) == 0)
                    run.recording = &recording;
                else
                    std::fprintf(stderr, "scuttel grade: cannot open file %s: %s\n", recording_path.c_str(),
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
            bool recorded = false;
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
                    recorded = recording_finish(recording, end) == 0;
                    if (!recorded)
                        std::fprintf(stderr, "scuttel grade: write error on file %s\n", recording_path.c_str());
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
            if (r.report.reason.empty())
                r.report.reason = run_report_reason(r.report);
            r.stderr_excerpt = grade_stderr_excerpt(outcome.stderr_kept);
            char digest[17];
            std::snprintf(digest, sizeof digest, "%016" PRIx64, outcome.requests_digest);
            r.requests_digest = digest;
            if (pictures && recorded)
                r.picture = grade_picture(recording_path);
            if (!scratch.empty())
                std::remove(recording_path.c_str());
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
    if (!scratch.empty()) {
        std::error_code ec;
        fs::remove_all(scratch, ec);
    }
    signals.finish();  // does not return after a signal
    progress.clear();

    GradeBook book = make_book(suite, submissions, base, std::move(results));
    book.started_ms = started_ms;
    book.elapsed_ms = run_clock_ms() - started_clock;
    book.host = host_name();
    if (shard_n > 1)
        book.shard = std::to_string(shard_k) + "/" + std::to_string(shard_n);
    if (!write_outputs(book, out))
        return 2;
    return grade_status(book);
}

int merge_command(const MergeOptions& options) {
    std::vector<GradeBook> parts;
    for (const std::string& path : options.parts) {
        GradeBook book;
        if (!read_results(path, book))
            return 2;
        parts.push_back(std::move(book));
    }
    if (!options.out.gradescope.empty() && !parts.empty() && parts[0].submissions.size() != 1)
        return usage("--gradescope writes the results of one submission");
    GradeBook merged;
    std::string error;
    if (!grade_merge(parts, merged, error))
        return usage(error);
    const auto missing = grade_missing(merged);
    if (!missing.empty()) {
        const size_t all = merged.submissions.size() * merged.cases.size();
        std::string shards = grade_shards_missing(parts);
        std::fprintf(stderr, "scuttel grade merge: %zu of %zu runs are missing%s:\n%s", missing.size(), all,
                     shards.empty() ? "" : (" (" + shards + ")").c_str(), grade_missing_text(merged).c_str());
        if (!options.allow_missing) {
            std::fprintf(stderr,
                         "scuttel grade merge: nothing written; merge the missing parts too, or give "
                         "--allow-missing to write what there is\n");
            return 2;
        }
    }
    if (!write_outputs(merged, options.out))
        return 2;
    return grade_status(merged);
}

void add_output_options(CLI::App* cmd, OutputFiles& out) {
    cmd->add_option("--gradescope", out.gradescope, "Write Gradescope's results.json (one submission) to FILE")
        ->type_name("FILE");
    cmd->add_option("--junit", out.junit, "Write JUnit XML to FILE")->type_name("FILE");
    cmd->add_option("--csv", out.csv, "Write the points as CSV to FILE")->type_name("FILE");
    cmd->add_option("--csv-excel", out.csv_excel, "Write the points as CSV for a spreadsheet (a byte order mark first)")
        ->type_name("FILE");
    cmd->add_option("--html", out.html, "Write the class report, one self-contained page, to FILE")->type_name("FILE");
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
    cmd->add_option("--logs", options->logs,
                    "Keep each run's standard error, trace and recording in DIR/SUBMISSION/CASE")
        ->type_name("DIR");
    cmd->add_option("--json", options->out.json, "Write every run as JSON to FILE")->type_name("FILE");
    add_output_options(cmd, options->out);
    cmd->add_flag("--pictures", options->pictures,
                  "Keep a picture of each run's trail in the JSON, for a later --html (--html makes them anyway)");
    cmd->add_option("--shard", options->shard,
                    "Run only the K-th of N parts of the runs; auto: K and N from the batch system")
        ->type_name("K/N|auto");
    cmd->add_option("--shard-count", options->shard_count,
                    "N for --shard auto where the batch system tells only the index (Kubernetes)")
        ->type_name("N")
        ->check(CLI::Range(size_t{1}, size_t{1} << 20));
    cmd->add_option("--update", options->update,
                    "Grade the submissions given anew, replacing their runs in the results of FILE")
        ->type_name("FILE");
    cmd->add_option("--only-failed", options->only_failed,
                    "Run again only what did not pass in the results of FILE (failed, missing or new runs)")
        ->type_name("FILE");
    cmd->add_option("suite", options->suite, "The suite (TOML)")->type_name("SUITE");
    cmd->add_option("submissions", options->submissions, "Executables, or folders holding --entry")
        ->type_name("SUBMISSION");

    cmd->footer(
        "Examples:\n"
        "  scuttel grade week3.toml submissions/*/\n"
        "                     every submission on every case; a table of who passed\n"
        "  scuttel grade --sandbox --logs logs --csv grades.csv week3.toml submissions/*/\n"
        "                     each run under bubblewrap, its logs and recording kept, points as CSV\n"
        "  scuttel grade --shard 1/4 --json part1.json week3.toml submissions/*/\n"
        "                     the first of four parts, for scuttel grade merge");

    auto merge = std::make_shared<MergeOptions>();
    CLI::App* m = cmd->add_subcommand("merge", "Join the --json results of shards into the same outputs");
    add_output_options(m, merge->out);
    m->add_flag("--allow-missing", merge->allow_missing,
                "Write what there is when runs are missing, each marked missing");
    m->add_option("out", merge->out.json, "The merged JSON")->type_name("OUT.json")->required();
    m->add_option("parts", merge->parts, "The shards' JSON")->type_name("IN.json")->required();
    m->footer(
        "Example:\n"
        "  scuttel grade merge --csv grades.csv all.json part1.json part2.json\n"
        "                     the grade of both shards, as one grade of everything would give it");
    m->callback([merge, &status] { status = merge_command(*merge); });

    cmd->callback([options, cmd, m, &status, &reaper] {
        if (cmd->got_subcommand(m))
            return;
        status = grade_command(*options, reaper);
    });
}
