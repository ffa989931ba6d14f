/*
 * Decides how a submission is built and started, and carries out the build. grade_plan turns the
 * suite's settings into a build command and the words of the run command; grade_build runs that
 * build command through a shell, in a writable place of its own and under bounds adapted to a
 * compiler. While it reads the output, an Alarm on a second thread can wake it for the time limit
 * or a stop. The exit status, the deadline and the bounds then settle whether the build failed and
 * why.
 */
#include "tools/grade_build.h"

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "link/run.h"
#include "os/command_words.h"
#include "tools/run_report.h"

namespace {

// The compiler's output kept for the feedback.
constexpr size_t BUILD_OUTPUT_LIMIT = 64 * 1024;

struct Output {
    std::string text;
    uint64_t dropped = 0;
};

// Goes on counting past the limit, so the pipe is still drained and the compiler does not block on
// it. With 65000 bytes held, a piece of 4096 finds room for 536; the other 3560 go to dropped.
void keep(void* context, const char* bytes, size_t size) {
    Output& out = *static_cast<Output*>(context);
    const size_t room = BUILD_OUTPUT_LIMIT - std::min(BUILD_OUTPUT_LIMIT, out.text.size());
    out.text.append(bytes, std::min(room, size));
    out.dropped += size - std::min(room, size);
}

// Wakes a waker at a deadline, or at once when stop becomes true, unless it
// is gone first.
class Alarm {
public:
    Alarm(int waker, int64_t deadline_ms, const std::atomic<bool>& stop)
        : thread_([this, waker, deadline_ms, &stop] {
              std::unique_lock<std::mutex> held(mutex_);
              while (!done_) {
                  if (stop || run_clock_ms() >= deadline_ms) {
                      process_waker_wake(waker);
                      return;
                  }
                  // Nothing notifies this condition when stop changes, so it is polled: a stop is
                  // noticed within about 20 ms.
                  done_changed_.wait_for(held, std::chrono::milliseconds(20));
              }
          }) {}
    // Setting done_ under the mutex keeps the thread from missing it between its check and its
    // wait. After the join the waker is no longer used and may be closed.
    ~Alarm() {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            done_ = true;
        }
        done_changed_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_changed_;
    bool done_ = false;
    // Declared last, since members are built in this order and the thread uses the other three as
    // soon as it starts.
    std::thread thread_;
};

std::string limit_seconds_text(double seconds) {
    char text[32];
    // %g drops needless zeros: 10 gives "10" and 2.5 gives "2.5".
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

}  // namespace

// The first case that fits wins: a single file runs itself without a build, then comes the suite's
// own build command, then the rule that fits the folder, and last the suite's run command alone.
SubmissionPlan grade_plan(const Suite& suite, const Submission& s, const std::string& entry) {
    SubmissionPlan plan;
    std::string run;
    if (s.is_file) {
        plan.run = {"./" + s.entry.filename().string()};
    } else if (suite.build.on && !suite.build.command.empty()) {
        plan.build_command = suite.build.command;
        run = !suite.build.run.empty() ? suite.build.run : suite.run;
    } else if (const BuildRule* rule =
                   suite.build.on ? build_rule_for(suite.build.rules, s.folder.string()) : nullptr) {
        plan.rule = rule->language;
        plan.build_command = rule->command;
        run = rule->run;
    } else {
        run = suite.run;
    }
    std::string why;
    if (!run.empty())
        command_split(run, plan.run, why);  // the suite reader has split it once already
    // No run command was given, so the entry is started itself. "main" becomes "./main", which is
    // looked for in the folder and not in PATH; an absolute path stays as it is.
    if (plan.run.empty())
        plan.run = {entry.rfind('/', 0) == 0 ? entry : "./" + entry};
    plan.run_text = command_join(plan.run);
    return plan;
}

SubmissionBuild grade_build(const PlaceSettings& settings, const BoundsPlace& bounds, const SubmissionPlan& plan,
                            const Submission& s, const std::string& name, double timeout, const std::atomic<bool>& stop,
                            ProcessReaper& reaper) {
    SubmissionBuild build;
    build.command = plan.build_command;
    // Failed until an exit status of 0 proves otherwise, so the early returns below need only give
    // the reason.
    build.failed = true;
    const int64_t started = run_clock_ms();
    PlaceSettings writable = settings;
    writable.in_place = false;  // a build writes what the runs then run
    std::string error;
    if (!place_make(writable, name, s.folder.string(), "", build.place, error)) {
        build.why = error;
        return build;
    }
    // The controller's bounds of memory and CPU time are not the compiler's.
    BoundsPlace compiler = bounds;
    // The copy still shares the runs' pool, whose cgroups carry the runs' memory limit. That is
    // why bounds_start is called below without reuse. The bounds of processes and file size stay
    // in force.
    compiler.bounds.memory_mb = 0;
    compiler.bounds.cpu_seconds = 0;
    std::string program;
    std::vector<std::string> arguments;
    ProcessOptions options;
    options.reaper = &reaper;
    // The exec redirects the shell itself and so all it starts: no input to wait for, and errors
    // in one stream with the output, in the order written.
    const std::vector<std::string> command{"/bin/sh", "-c", "exec </dev/null 2>&1\n" + plan.build_command};
    RunBounds cgroup;
    if (!place_command(writable, build.place, command, place_environment(writable, build.place, ""),
                       bounds_inside(compiler), program, arguments, options, error) ||
        !bounds_start(compiler, name, options, cgroup, error)) {
        build.why = error;
        return build;
    }
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    Output out;
    Process process;
    bool timed_out = false;
    const int waker = process_waker_create();
    if (waker >= 0 && process_start(process, program, argv, error, options) == 0) {
        // Counted from before the place was made, so that time is part of the limit. A timeout of
        // 2.5 gives 2500 ms.
        const int64_t deadline = started + static_cast<int64_t>(std::ceil(timeout * 1000.0));
        {
            // The inner scope ends the alarm, and joins its thread, before the waker is closed.
            Alarm alarm(waker, deadline, stop);
            char buffer[4096];
            for (;;) {
                int64_t n = process_read(process, buffer, sizeof buffer, waker, keep, &out);
                if (n > 0) {
                    keep(&out, buffer, static_cast<size_t>(n));
                    continue;
                }
                timed_out = n == PROCESS_WOKEN;
                break;
            }
        }
        // Output can end before the process does. If it closes 3 s into a limit of 10 s, the
        // process has the other 7 s to end; after a wake it has none.
        process_end(process, timed_out ? 0 : std::max<int64_t>(deadline - run_clock_ms(), 0), keep, &out);
        build.failed = !process.ended_alone || !WIFEXITED(process.status) || WEXITSTATUS(process.status) != 0;
        // The alarm wakes for a stop and for the deadline alike, so stop is what tells them apart.
        if (timed_out)
            build.why = stop ? "stopped" : "time limit: " + limit_seconds_text(timeout) + " s";
        else if (build.failed)
            build.why = process.ended_alone ? run_report_exit(process_describe_exit(process))
                                            : "time limit: " + limit_seconds_text(timeout) + " s";
    } else {
        build.why = waker < 0 ? "no descriptor for the build's wait" : error;
    }
    process_waker_close(waker);
    // Also reached when the process never started, so the cgroup is given up in that case too.
    // build.why serves as the controller's exit, where a text such as "signal 25 " names the
    // bound.
    const std::string bound = bounds_end(compiler, cgroup, build.why, out.text);
    // A build that succeeded keeps its result even if its output happens to contain one of the
    // words looked for.
    if (!bound.empty() && build.failed)
        build.why = bounds_reason(compiler, bound);
    // Added after bounds_end, which is to search the compiler's own words only; the note may take
    // the text past the limit.
    if (out.dropped > 0)
        out.text += "\n[" + std::to_string(out.dropped) + " more bytes]\n";
    build.output = std::move(out.text);
    build.elapsed_ms = run_clock_ms() - started;
    return build;
}
