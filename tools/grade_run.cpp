#include "tools/grade_run.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>

#include "link/diagnosis.h"
#include "link/explain.h"
#include "link/protocol.h"
#include "link/run.h"
#include "os/safe_save.h"
#include "tools/grade_build.h"
#include "tools/grade_logs.h"
#include "tools/grade_picture.h"
#include "tools/grade_place.h"
#include "tools/grade_sandbox.h"
#include "tools/signals.h"

namespace {

// What the hooks of one run write to. Its standard error may come from the
// reader or from the thread that ends the run: the mutex keeps them apart.
struct Sink {
    const CaseRun& run;
    CaseOutcome& outcome;
    std::mutex mutex;
    uint64_t trace_written = 0;
    size_t skipped = 0;  // bytes of run.stderr_skip seen so far
};

void keep_output_locked(Sink& sink, const char* bytes, size_t size) {
    CaseOutcome& out = sink.outcome;
    const size_t limit = sink.run.stderr_limit;
    size_t room = limit - std::min(limit, out.stderr_kept.size());
    size_t kept = std::min(room, size);
    out.stderr_kept.append(bytes, kept);
    out.stderr_dropped += size - kept;
}

void keep_output(void* context, const char* bytes, size_t size) {
    Sink& sink = *static_cast<Sink*>(context);
    std::lock_guard<std::mutex> guard(sink.mutex);
    // The grader's own first line is left out, as far as it matches.
    const std::string& skip = sink.run.stderr_skip;
    while (sink.skipped < skip.size() && size > 0) {
        if (*bytes != skip[sink.skipped]) {
            std::string matched = skip.substr(0, sink.skipped);
            sink.skipped = skip.size();
            keep_output_locked(sink, matched.data(), matched.size());
            break;
        }
        sink.skipped++;
        bytes++;
        size--;
    }
    keep_output_locked(sink, bytes, size);
}

// The trace, the recording and the digest of the requests; only the reader
// thread writes the recording and the digest.
void write_case_trace(void* context, TraceKind kind, const char* bytes, size_t size) {
    Sink& sink = *static_cast<Sink*>(context);
    if (kind == TraceKind::Request) {
        uint64_t digest = sink.outcome.requests_digest;
        for (size_t i = 0; i < size; i++)
            digest = (digest ^ static_cast<unsigned char>(bytes[i])) * 0x100000001b3u;
        sink.outcome.requests_digest = (digest ^ '\n') * 0x100000001b3u;
    }
    if (sink.run.recording)
        recording_trace(*sink.run.recording, kind, bytes, size);
    if (!sink.run.trace)
        return;
    std::string line = protocol_trace_line(kind, bytes, size) + "\n";
    std::lock_guard<std::mutex> guard(sink.mutex);
    // Past the limit every later line is dropped too, and counted.
    const uint64_t limit = sink.run.trace_limit;
    if (limit > 0 && (sink.outcome.trace_dropped > 0 || sink.trace_written + line.size() > limit)) {
        sink.outcome.trace_dropped += line.size();
        return;
    }
    sink.trace_written += line.size();
    std::fwrite(line.data(), 1, line.size(), sink.run.trace);
}

// The bound the run has hit so far, from its cgroup or, without one, from
// its standard error so far.
std::string hit_so_far(Sink& sink, const RunBounds& bounds) {
    if (!bounds.watch_forks)
        return bounds_hit(bounds);
    std::lock_guard<std::mutex> guard(sink.mutex);
    return bounds_hit(bounds, sink.outcome.stderr_kept);
}

}  // namespace

CaseOutcome grade_run_case(const CaseRun& run, const std::atomic<bool>& stop) {
    CaseOutcome outcome;
    RunReport& report = outcome.report;
    if (stop) {
        outcome.interrupted = true;
        report.end = "stopped";
        return outcome;
    }
    Maze maze = *run.maze;
    outcome.requests_digest = 0xcbf29ce484222325u;
    Sink sink{run, outcome, {}, 0, 0};
    RunHooks hooks;
    hooks.context = &sink;
    hooks.controller_output = keep_output;
    hooks.trace = write_case_trace;
    RunPtr engine(run_create(hooks));
    if (!engine) {
        report.end = "error";
        report.error_code = ERROR_NO_MEMORY;
        report.error = error_text_alone(ERROR_NO_MEMORY);
        return outcome;
    }
    run_set_request_limit(*engine, run.max_requests);

    const int64_t deadline =
        run.timeout > 0 ? run_clock_ms() + static_cast<int64_t>(std::ceil(run.timeout * 1000.0)) : INT64_MAX / 2;
    bool timed_out = false;
    bool hit_bound = false;    // stopped at a bound its cgroup told
    std::string timeout_text;  // what the run was waiting for when the timeout came
    std::string diagnosis;     // what most likely went wrong, in the learner's words
    if (run_start(*engine, maze, run.controller, run.arguments, run.options) == 0) {
        // Short slices: an interrupted grade is seen at once; an ordinary
        // end wakes the wait by itself.
        while (!run_wait_idle(*engine, std::min(deadline, run_clock_ms() + 20))) {
            const bool late = run_clock_ms() >= deadline;
            // A bound is seen within a slice: a fork bomb or a hog ends now,
            // not at the timeout.
            const bool bounded = !late && !stop && run.bounds && !hit_so_far(sink, *run.bounds).empty();
            if (!late && !stop && !bounded)
                continue;
            const Silence silence = run_silence(*engine, run_clock_ms());
            if (run_stop(*engine)) {
                timed_out = late;
                hit_bound = bounded;
                outcome.interrupted = !late && !bounded;
                if (late) {
                    timeout_text = timeout_detail(run.timeout, silence.request, silence.waiting, silence.partial);
                    diagnosis = diagnosis_silence(silence);
                }
            }
            run_wait_idle(*engine, INT64_MAX / 2);
            break;
        }
    }
    run_quit(*engine);

    const RunError error = run_error(*engine);
    report.result = run_result(*engine);
    report.error_code = error.code;
    if (error.code != 0) {
        report.end = "error";
        report.error = error_text_alone(error.code);
        report.detail = error.detail;
        diagnosis = run_diagnosis(*engine);
        outcome.interrupted = false;
    } else if (run_outcome(*engine) == RunOutcome::Limit) {
        report.end = "limit";
        outcome.interrupted = false;
    } else {
        report.end = timed_out ? "timeout" : hit_bound ? "bound" : outcome.interrupted ? "stopped" : "done";
        if (timed_out)
            report.detail = timeout_text;
    }
    report.elapsed_ms = run_elapsed_ms(*engine);
    report.requests = run_requests(*engine);
    report.controller_exit = run_report_exit(run_controller_exit(*engine));
    report.reason = run_report_reason(report, diagnosis, outcome.stderr_kept);
    return outcome;
}

namespace {

namespace fs = std::filesystem;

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

void write_text(const fs::path& path, const std::string& text) {
    const int32_t saved = safe_save(path, [&](std::FILE* file) {
        return std::fwrite(text.data(), 1, text.size(), file) == text.size() ? int32_t{SAFE_SAVE_OK}
                                                                             : int32_t{SAFE_SAVE_WRITE_ERROR};
    });
    if (saved != SAFE_SAVE_OK)
        std::fprintf(stderr, "scuttel grade: write error on file %s\n", path.c_str());
}

// What every run of a grade reads, made once: how each submission is built
// and run, its build, and each case's maze as the recordings keep it.
struct Shared {
    Shared(const Suite& s, const std::vector<Submission>& subs, const std::vector<GradeJob>& j,
           const GradeRunSettings& g, ProcessReaper& r)
        : suite(s), submissions(subs), jobs(j), settings(g), reaper(r) {}
    const Suite& suite;
    const std::vector<Submission>& submissions;
    const std::vector<GradeJob>& jobs;
    const GradeRunSettings& settings;
    ProcessReaper& reaper;
    std::atomic<bool> stop{false};
    PlaceSettings place;
    BoundsPlace bounds;
    std::vector<SubmissionPlan> plans;
    std::vector<SubmissionBuild> builds;  // of each submission; built only where plans ask
    std::vector<std::string> maze_texts;
};

// The run of a submission whose build failed: 0 points, with the
// compiler's output for the feedback.
GradedRun build_failed_run(const Shared& shared, const GradeJob& job) {
    const SubmissionBuild& build = shared.builds[job.submission];
    const SuiteCase& c = shared.suite.cases[job.case_index];
    GradedRun r;
    r.submission = shared.submissions[job.submission].name;
    r.case_name = c.name;
    r.max_points = c.points;
    r.report.end = "build failed";
    // The compiler's first error is what a student reads first.
    std::string first_error;
    std::istringstream lines(build.output);
    for (std::string line; first_error.empty() && std::getline(lines, line);)
        if (line.find("error") != std::string::npos)
            first_error = line.substr(0, 200);
    r.report.reason =
        "build failed" + (first_error.empty() ? "" : ": " + first_error) + "\n" + build.command + ": " + build.why;
    r.stderr_excerpt = grade_stderr_excerpt(build.output);
    // Never a pass, whatever the rule: the conditions it missed, as for any
    // run that ended otherwise than the rule wants.
    pass_rule_holds(c.pass, r.report.end, r.report.result, c.corn_available, r.failure);
    return r;
}

// Builds every submission that has a run to make and a build to make,
// side by side; with --logs each build's output goes to SUBMISSION/build.log.
void build_all(Shared& shared) {
    std::vector<bool> wanted(shared.submissions.size(), false);
    for (const GradeJob& job : shared.jobs)
        wanted[job.submission] = !shared.plans[job.submission].build_command.empty();
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t s; (s = next++) < shared.submissions.size() && !shared.stop;) {
            if (!wanted[s])
                continue;
            SubmissionBuild& build = shared.builds[s];
            build = grade_build(shared.place, shared.bounds, shared.plans[s], shared.submissions[s],
                                "build-" + std::to_string(s), shared.suite.build_timeout, shared.stop, shared.reaper);
            if (!shared.settings.logs.empty())
                write_text(fs::path(shared.settings.logs) / shared.submissions[s].name / "build.log",
                           "$ " + build.command + "\n" + build.output + (build.failed ? build.why + "\n" : ""));
        }
    };
    std::vector<std::thread> threads;
    for (size_t i = 0; i < std::min(shared.settings.workers, shared.submissions.size()); i++)
        threads.emplace_back(work);
    for (std::thread& t : threads)
        t.join();
}

// A run that could not be started, as the run engine tells one; program is
// where its program lies on this machine, looked at for the diagnosis.
CaseOutcome not_started(const std::string& what, const std::string& program, const std::string& why) {
    CaseOutcome outcome;
    outcome.report.end = "error";
    outcome.report.error_code = ERROR_START_CHILD;
    outcome.report.error = error_text_alone(ERROR_START_CHILD);
    outcome.report.detail = "'" + protocol_escape(what) + "': " + why;
    ControllerEnd end;
    end.controller = program;
    outcome.report.reason = run_report_reason(outcome.report, diagnosis_of_end(ERROR_START_CHILD, 0, end));
    return outcome;
}

// Makes run i in a place of its own, with its bounds; its cgroup and its
// place are gone when it returns.
CaseOutcome make_run(Shared& shared, size_t i, CaseRun& run) {
    const GradeJob& job = shared.jobs[i];
    const Submission& sub = shared.submissions[job.submission];
    const SuiteCase& c = shared.suite.cases[job.case_index];
    const SubmissionPlan& plan = shared.plans[job.submission];
    const SubmissionBuild& build = shared.builds[job.submission];
    const std::string name = "run-" + std::to_string(i);
    // A program given as a file: alone in the sandbox, in a copy of its own;
    // without it, from where it lies (beside the files it may need, such as
    // a library it imports), in a working folder of its own.
    std::vector<std::string> argv = plan.run;
    std::string source = !build.place.work.empty() ? build.place.work : sub.folder.string();
    std::string only_file;
    if (sub.is_file && shared.place.bwrap.empty() && !shared.place.in_place) {
        source.clear();
        argv = {sub.entry.string()};
    } else if (sub.is_file) {
        only_file = sub.entry.filename().string();
    }
    // Where the program lies here, for the diagnosis of one that did not start.
    const std::string program = argv[0].find('/') == std::string::npos || argv[0][0] == '/'
                                    ? argv[0]
                                    : (fs::path(source.empty() ? sub.folder.string() : source) / argv[0]).string();
    RunPlace place;
    std::string error;
    if (!place_make(shared.place, name, source, only_file, place, error))
        return not_started(plan.run_text, program, error);
    CaseOutcome outcome;
    RunBounds bounds;
    const uint64_t memory_mb = shared.settings.bounds.memory_mb;
    if (!place_command(shared.place, place, argv,
                       place_environment(shared.place, place, std::to_string(c.seed), memory_mb),
                       bounds_inside(shared.bounds), run.controller, run.arguments, run.options, error)) {
        outcome = not_started(plan.run_text, program, error);
    } else if (!bounds_start(shared.bounds, name, run.options, bounds, error, true)) {
        outcome = not_started(plan.run_text, program, "no cgroup for its bounds: " + error);
    } else {
        run.bounds = &bounds;
        if (memory_mb > 0)
            run.stderr_skip = place_java_notice(memory_mb);
        outcome = grade_run_case(run, shared.stop);
        run.bounds = nullptr;
        const std::string bound =
            bounds_end(shared.bounds, bounds, outcome.report.controller_exit, outcome.stderr_kept);
        if (!bound.empty() && !outcome.interrupted && outcome.report.end != "done") {
            outcome.report.end = "bound";
            outcome.report.bound = bound;
            outcome.report.reason = bounds_reason(shared.bounds, bound);
        }
    }
    place_remove(place);
    return outcome;
}

// Makes job i with its logs (or a recording of its own for the picture)
// and grades it into r. False when the grade was interrupted meanwhile.
bool grade_job(Shared& shared, size_t i, GradedRun& r, std::atomic<bool>& log_failed) {
    const GradeRunSettings& settings = shared.settings;
    const GradeJob& job = shared.jobs[i];
    const Submission& sub = shared.submissions[job.submission];
    const SuiteCase& c = shared.suite.cases[job.case_index];
    const bool keeps_logs = !settings.logs.empty();
    CaseRun run;
    run.maze = c.maze.get();
    run.entry = shared.plans[job.submission].run_text;
    run.timeout = settings.timeout;
    run.max_requests = settings.max_requests;
    run.stderr_limit = settings.stderr_limit;
    run.options.reaper = &shared.reaper;
    // The logs, or without them a recording of its own for the picture,
    // which goes once the picture is made.
    CaseLogs logs;
    std::vector<std::string> messages;
    if (keeps_logs || settings.pictures) {
        // What the submission was run on, as scuttel run records it.
        RecordingHeader header;
        header.maze = shared.maze_texts[job.case_index];
        header.controller = run.entry;
        header.has_seed = true;
        header.seed = std::to_string(c.seed);
        header.started = recording_now();
        const std::string folder = keeps_logs ? (fs::path(settings.logs) / sub.name).string() : settings.scratch;
        const std::string name = keeps_logs ? c.name : std::to_string(i);
        if (!case_logs_open(logs, folder, name, header, settings.log_limit_mb, keeps_logs, run, messages))
            log_failed = true;
    }

    CaseOutcome outcome = make_run(shared, i, run);
    bool recorded = false;
    if (outcome.interrupted) {
        case_logs_abandon(logs);  // a run cut off
    } else if (!case_logs_finish(logs, outcome, messages, recorded)) {
        log_failed = true;
    }
    for (const std::string& message : messages)
        std::fprintf(stderr, "scuttel grade: %s\n", message.c_str());
    if (outcome.interrupted)
        return false;
    const std::string recording_path = logs.base + ".scuttelrec";

    r.submission = sub.name;
    r.case_name = c.name;
    r.max_points = c.points;
    r.report = outcome.report;
    if (r.report.reason.empty())
        r.report.reason = run_report_reason(r.report, "");
    r.stderr_excerpt = grade_stderr_excerpt(outcome.stderr_kept);
    char digest[17];
    std::snprintf(digest, sizeof digest, "%016" PRIx64, outcome.requests_digest);
    r.requests_digest = digest;
    if (settings.pictures && recorded)
        r.picture = grade_picture(recording_path);
    if (!keeps_logs && logs.open)
        std::remove(recording_path.c_str());
    r.passed = pass_rule_holds(c.pass, r.report.end, r.report.result, c.corn_available, r.failure);
    r.points = r.passed ? c.points : 0;
    return true;
}

// What every run shares, made once: where the runs' places are made and
// how, the bounds (whose lines it returns), each submission's plan, each
// case's maze as the recordings keep it.
std::vector<std::string> prepare_shared(Shared& shared) {
    const GradeRunSettings& settings = shared.settings;
    shared.place.scratch = settings.scratch;
    shared.place.bwrap = settings.bwrap;
    shared.place.helper = process_helper_path();
    if (!settings.bwrap.empty())
        sandbox_user(shared.place.user, shared.place.group);
    shared.place.in_place = settings.in_place;
    shared.place.tmp_bytes = settings.bounds.file_size_mb << 20;
    shared.place.env = settings.env;
    std::vector<std::string> bounds =
        bounds_prepare(shared.bounds, settings.bounds, !settings.bwrap.empty(), settings.workers);
    for (const Submission& sub : shared.submissions)
        shared.plans.push_back(grade_plan(shared.suite, sub, settings.entry));
    shared.builds.resize(shared.submissions.size());
    const bool keeps_logs = !settings.logs.empty();
    if (keeps_logs || settings.pictures) {
        for (const SuiteCase& c : shared.suite.cases)
            shared.maze_texts.push_back(recording_maze_text(*c.maze));
    }
    if (keeps_logs) {
        for (const SuiteCase& c : shared.suite.cases) {
            const std::string name = grade_log_name(c.name);
            if (name != c.name)
                std::fprintf(stderr,
                             "scuttel grade: the name of case '%s' is too long for a file name; its logs are %s.log, "
                             ".trace and .scuttelrec in each submission's folder of %s\n",
                             c.name.c_str(), name.c_str(), settings.logs.c_str());
        }
    }
    return bounds;
}

}  // namespace

GradeRuns grade_run_all(const Suite& suite, const std::vector<Submission>& submissions,
                        const std::vector<GradeJob>& jobs, const GradeRunSettings& settings, ProcessReaper& reaper,
                        bool* logs_failed) {
    GradeRuns made;
    made.runs.resize(jobs.size());
    Shared shared(suite, submissions, jobs, settings, reaper);
    std::atomic<bool> log_failed{false};
    Progress progress(jobs.size(), isatty(STDERR_FILENO) == 1);
    SignalWatch signals(shared.stop, progress);

    made.bounds = prepare_shared(shared);
    build_all(shared);

    std::atomic<size_t> next{0};
    auto work = [&] {
        for (;;) {
            size_t i = next++;
            if (i >= jobs.size() || shared.stop)
                return;
            const GradeJob& job = jobs[i];
            if (shared.builds[job.submission].failed) {
                made.runs[i] = build_failed_run(shared, job);
                progress.ran(false);
                continue;
            }
            if (!grade_job(shared, i, made.runs[i], log_failed))
                return;
            const GradedRun& r = made.runs[i];
            progress.ran(r.passed);
        }
    };

    const size_t workers = std::min(settings.workers, std::max<size_t>(jobs.size(), 1));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < workers; i++)
        threads.emplace_back(work);
    for (std::thread& t : threads)
        t.join();
    for (SubmissionBuild& build : shared.builds)
        place_remove(build.place);
    bounds_finish(shared.bounds);
    if (!settings.scratch.empty()) {
        std::error_code ec;
        fs::remove_all(settings.scratch, ec);
    }
    signals.finish();  // does not return after a signal
    progress.clear();
    if (logs_failed)
        *logs_failed = log_failed;
    return made;
}
