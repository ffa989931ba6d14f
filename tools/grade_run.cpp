#include "tools/grade_run.h"

#include <cmath>
#include <mutex>

#include "link/explain.h"
#include "link/protocol.h"
#include "link/run.h"

namespace {

// What the hooks of one run write to. Its standard error may come from the
// reader or from the thread that ends the run: the mutex keeps them apart.
struct Sink {
    const CaseRun& run;
    CaseOutcome& outcome;
    std::mutex mutex;
};

void keep_output(void* context, const char* bytes, size_t size) {
    Sink& sink = *static_cast<Sink*>(context);
    std::lock_guard<std::mutex> guard(sink.mutex);
    CaseOutcome& out = sink.outcome;
    const size_t limit = sink.run.stderr_limit;
    size_t room = limit - std::min(limit, out.stderr_kept.size());
    size_t kept = std::min(room, size);
    out.stderr_kept.append(bytes, kept);
    out.stderr_dropped += size - kept;
}

// The trace, the recording and the digest of the requests; only the reader
// thread writes the recording and the digest.
void write_trace(void* context, TraceKind kind, const char* bytes, size_t size) {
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
    std::fwrite(line.data(), 1, line.size(), sink.run.trace);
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
    Sink sink{run, outcome, {}};
    RunHooks hooks;
    hooks.context = &sink;
    hooks.controller_output = keep_output;
    hooks.trace = write_trace;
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
    std::string timeout_text;  // what the run was waiting for when the timeout came
    if (run_start(*engine, maze, run.controller, run.arguments, run.options) == 0) {
        // Short slices: an interrupted grade is seen at once; an ordinary
        // end wakes the wait by itself.
        while (!run_wait_idle(*engine, std::min(deadline, run_clock_ms() + 20))) {
            const bool late = run_clock_ms() >= deadline;
            if (!late && !stop)
                continue;
            const Silence silence = run_silence(*engine, run_clock_ms());
            if (run_stop(*engine)) {
                timed_out = late;
                outcome.interrupted = !late;
                if (late)
                    timeout_text = timeout_detail(run.timeout, silence.request, silence.waiting, silence.partial);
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
        outcome.interrupted = false;
    } else if (run_outcome(*engine) == RunOutcome::Limit) {
        report.end = "limit";
        outcome.interrupted = false;
    } else {
        report.end = timed_out ? "timeout" : outcome.interrupted ? "stopped" : "done";
        if (timed_out)
            report.detail = timeout_text;
    }
    report.elapsed_ms = run_elapsed_ms(*engine);
    report.requests = run_requests(*engine);
    report.controller_exit = run_report_exit(run_controller_exit(*engine));
    return outcome;
}
