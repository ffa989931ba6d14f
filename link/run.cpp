#include "link/run.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "link/reply_hold.h"
#include "os/cpu_place.h"
#include "os/process_tree.h"

// What the run was started with; borrowed or copied for one run.
struct RunGiven {
    Maze* maze = nullptr;    // borrowed for the run
    std::string controller;  // the path as given
    ProcessOptions options;  // how the controller is started
};

// The controller's process and its pipes, and the watcher that copies its
// standard error and sees its exit. A stop, or the exit, interrupts the
// reader's wait with a signal (process_interrupt), sent again every few
// milliseconds while the reader waits.
struct RunPipes {
    Process process;  // the controller and its pipes
    // Ends the watcher's wait. Made by run_start, closed only once the
    // reader and the watcher have been joined, so no thread can wake it
    // while it closes.
    int waker = -1;
    std::thread watcher;
    std::atomic<bool> exit_seen{false};   // the watcher saw the controller exit
    std::atomic<bool> exit_taken{false};  // the reader has seen exit_seen
    std::atomic<pid_t> pid{0};            // the controller's while it runs, for a look at it; 0 when none
    // The CPU that the reader and the controller share while the controller
    // wants no more (see CpuPlace); the watcher looks at it.
    CpuPlace place;
};

// The reader thread: it reads the requests and writes the replies itself,
// waiting in those calls alone.
struct RunReader {
    std::thread thread;
    std::atomic<std::thread::id> id{};  // set by the reader while it runs
    std::atomic<pthread_t> handle{};    // the reader's, set by itself before it waits
    std::atomic<bool> done{false};      // the reader has left run_reader
    std::atomic<bool> waits{false};     // in a read of requests or a wait for room
    std::atomic<pid_t> tid{0};          // the reader's thread id, set once it has its CPU
    ScuttelSlot slot;
    bool scuttel_added = false;  // add_scuttel said yes; remove_scuttel is due
    Protocol protocol;
    char buffer[4096];  // read ahead of the request stream
    size_t buffer_at = 0;
    size_t buffer_end = 0;
};

// Who ends the run, under mutex.
struct RunClaim {
    std::mutex mutex;
    std::condition_variable changed;
    RunState state = RunState::Idle;
    bool by_reader = false;
};

// The run lock; the reader holds it through reader_hold from a parsed
// request until its reply is written, except inside its waits.
struct RunLock {
    std::mutex mutex;
    std::unique_lock<std::mutex> reader_hold{mutex, std::defer_lock};
    std::condition_variable wake;  // the animation's waits, with mutex
};

// Pause and single steps, and the reply held for the side above.
struct RunPause {
    StepGate gate;
    ReplyHold reply;
    bool start_paused = false;   // for the next run_start
    int32_t crashes_before = 0;  // the reader's, before the request it serves
};

// The outcome of the last run.
struct RunRecord {
    RunResult result;
    int32_t error_code = 0;
    std::string error_detail;
    std::string exit_description;  // how the controller ended by itself
    RunOutcome outcome = RunOutcome::None;
    std::atomic<int64_t> requests{0};
    int64_t started_ms = 0;
    std::atomic<int64_t> elapsed_ms{0};  // at its end; 0 while the run goes on
    std::string unfinished;

    // For a diagnosis of the controller: the last bytes of its standard
    // error, and how it ended.
    std::mutex error_tail_mutex;
    std::string error_tail;
    ControllerEnd controller_end;
};

struct ControllerRun {
    explicit ControllerRun(const RunHooks& given_hooks) : hooks(given_hooks) {}
    ControllerRun(const ControllerRun&) = delete;
    ControllerRun& operator=(const ControllerRun&) = delete;

    const RunHooks hooks;
    int64_t max_requests = 0;    // 0: no limit
    bool refuse_thread = false;  // a test's failing thread start

    RunGiven given;
    RunPipes pipes;
    RunReader reader;
    RunClaim claim;
    RunLock lock;
    std::atomic<bool> stopping{false};
    std::atomic<bool> active{false};
    SilenceWatch silence;  // told by the reader, asked by anyone
    RunPause pause;
    RunRecord last;
};

namespace {

// How long the end of a failed run waits for its controller to end by
// itself. After the end of its request stream, or a request it broke, the
// controller is usually on its way out and gone in a millisecond or two:
// waiting for it makes how it ended the same every time, not the luck of
// which comes first, its exit or the kill.
constexpr int64_t OWN_END_MS = 500;

bool on_reader(const ControllerRun& run) { return run.reader.id.load() == std::this_thread::get_id(); }

// How much of the controller's standard error is kept for a diagnosis:
// the last line of a traceback is at its end.
constexpr size_t ERROR_TAIL = 4096;

void copy_output(void* context, const char* bytes, size_t size) {
    auto* run = static_cast<ControllerRun*>(context);
    {
        std::lock_guard<std::mutex> guard(run->last.error_tail_mutex);
        std::string& tail = run->last.error_tail;
        if (size >= ERROR_TAIL) {
            tail.assign(bytes + size - ERROR_TAIL, ERROR_TAIL);
        } else {
            tail.append(bytes, size);
            if (tail.size() > ERROR_TAIL)
                tail.erase(0, tail.size() - ERROR_TAIL);
        }
    }
    if (run->hooks.controller_output)
        run->hooks.controller_output(run->hooks.context, bytes, size);
}

// The request being read as far as it has come, without its line end.
std::string partial_request(const ControllerRun& run) {
    std::string text = run.reader.protocol.request.text;
    if (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Enters a wait that an interrupt ends: false, without waiting, when the
// run is stopping or the controller has gone. The mark comes before the
// look, and the interrupter looks at the mark after it has set its own, so
// that one of the two always sees the other.
bool enter_wait(ControllerRun& run) {
    run.reader.waits = true;
    if (run.stopping || run.pipes.exit_seen) {
        run.reader.waits = false;
        return false;
    }
    return true;
}

void leave_wait(ControllerRun& run) { run.reader.waits = false; }

// Reads the next bytes of the request stream into buffer: blocking, until a
// stop or the controller's exit interrupts. After the exit everything it
// wrote is in the pipe: what is there is the rest of the stream, whoever
// else still holds the pipe.
int64_t read_requests(ControllerRun& run) {
    for (;;) {
        if (run.stopping)
            return PROCESS_WOKEN;
        if (run.pipes.exit_seen) {
            run.pipes.exit_taken = true;
            return process_read_ready(run.pipes.process, run.reader.buffer, sizeof run.reader.buffer);
        }
        if (!enter_wait(run))
            continue;
        int64_t n = process_read_direct(run.pipes.process, run.reader.buffer, sizeof run.reader.buffer);
        leave_wait(run);
        if (n != PROCESS_WOKEN)
            return n;
    }
}

int32_t read_byte(void* context, uint8_t& byte) {
    auto& run = *static_cast<ControllerRun*>(context);
    if (run.reader.buffer_at == run.reader.buffer_end) {
        // Only here does the reader wait for the controller: the silence
        // watch counts from the last reply, but only while it waits.
        silence_waiting(run.silence, run.reader.protocol.number, partial_request(run));
        int64_t n = read_requests(run);
        silence_received(run.silence);
        if (n == 0)
            return 0;
        if (n < 0)
            return -1;  // a failure, or a stop, which the reader then keeps quiet
        run.reader.buffer_at = 0;
        run.reader.buffer_end = static_cast<size_t>(n);
    }
    byte = static_cast<uint8_t>(run.reader.buffer[run.reader.buffer_at++]);
    return 1;
}

// What has come already, without waiting: from the buffer, else what the
// pipe holds now.
int32_t take_ready(void* context, uint8_t& byte) {
    auto& run = *static_cast<ControllerRun*>(context);
    if (run.reader.buffer_at == run.reader.buffer_end) {
        int64_t n = process_read_ready(run.pipes.process, run.reader.buffer, sizeof run.reader.buffer);
        if (n <= 0)
            return 0;
        run.reader.buffer_at = 0;
        run.reader.buffer_end = static_cast<size_t>(n);
    }
    byte = static_cast<uint8_t>(run.reader.buffer[run.reader.buffer_at++]);
    return 1;
}

// A controller that closed its input before its reply came: whether it is
// ending. One that crashed while its reply was on the way closes its input
// a moment before its request stream ends; which of the two the reader
// meets first is luck. Waits (without the run lock, at most OWN_END_MS)
// for the watcher to see it exit: then the reply went to nobody, and the
// end of the stream, which the next read finds, is the run's one end.
// False when it lives on without its input, or the run is stopping.
bool ends_by_itself(ControllerRun& run) {
    const bool held = run.lock.reader_hold.owns_lock();
    if (held)
        run.lock.reader_hold.unlock();
    const int64_t deadline = run_clock_ms() + OWN_END_MS;
    while (!run.pipes.exit_seen && !run.stopping && run_clock_ms() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (held)
        run.lock.reader_hold.lock();
    return run.pipes.exit_seen && !run.stopping;
}

// Runs with the run lock held. Waiting for room in the pipe lets go of it,
// so a controller that never reads cannot hold up the window's painting.
int32_t write_reply(void* context, const char* bytes, size_t size) {
    auto& run = *static_cast<ControllerRun*>(context);
    size_t done = 0;
    while (done < size) {
        if (run.stopping)
            return -1;
        int64_t n = process_write_some(run.pipes.process, bytes + done, size - done);
        if (n < 0 && errno == EPIPE && ends_by_itself(run))
            break;
        if (n < 0)
            return -1;
        done += static_cast<size_t>(n);
        if (done == size)
            break;
        // The watcher copies the controller's standard error meanwhile, so
        // one that floods it cannot stall this wait.
        run.lock.reader_hold.unlock();
        int32_t r = PROCESS_WOKEN;
        if (enter_wait(run)) {
            r = process_wait_writable_direct(run.pipes.process);
            leave_wait(run);
        }
        if (r == PROCESS_FAILED && !run.pipes.exit_seen && !ends_by_itself(run)) {
            run.lock.reader_hold.lock();
            return -1;
        }
        run.lock.reader_hold.lock();
        if (r == PROCESS_FAILED || run.pipes.exit_seen)
            break;  // nobody is left to read it: the stream's end tells it
    }
    silence_replied(run.silence, run.reader.protocol.number, run_clock_ms());
    return 0;
}

int32_t crashes_of(const ControllerRun& run) { return run.reader.slot.scuttel ? run.reader.slot.scuttel->crashes : 0; }

// A parsed request first passes the step gate, where a paused run holds it
// without the run lock (the window paints meanwhile), then takes the lock.
bool hold(void* context, bool held) {
    auto& run = *static_cast<ControllerRun*>(context);
    if (!held) {
        if (crashes_of(run) != run.pause.crashes_before)
            gate_crashed(run.pause.gate);
        run.lock.reader_hold.unlock();
        return true;
    }
    const bool passed = gate_pass(run.pause.gate, run.reader.protocol.number);
    run.lock.reader_hold.lock();
    run.pause.crashes_before = crashes_of(run);
    return passed && !run.stopping;
}

int32_t create(void* context, ScuttelSlot& slot) {
    auto& run = *static_cast<ControllerRun*>(context);
    const RunHooks& hooks = run.hooks;
    // What shows the scuttel comes first: the observer shows it on Created.
    if (hooks.add_scuttel) {
        if (!hooks.add_scuttel(hooks.context, 0))
            return ERROR_NO_MEMORY;
        run.reader.scuttel_added = true;
    }
    slot.scuttel = scuttel_create(*run.given.maze, 0, 0, hooks.observer, hooks.context);
    return slot.scuttel ? 0 : ERROR_NO_MEMORY;
}

// A reply the side above holds waits without the run lock: a stop takes
// that lock to mark itself.
void applied(void* context) {
    auto& run = *static_cast<ControllerRun*>(context);
    const int64_t request = run.reader.protocol.number;
    if (!run.hooks.hold_reply || !run.hooks.hold_reply(run.hooks.context, request))
        return;
    run.lock.reader_hold.unlock();
    hold_wait(run.pause.reply, request);
    run.lock.reader_hold.lock();
}

void trace(void* context, TraceKind kind, const char* bytes, size_t size) {
    auto& run = *static_cast<ControllerRun*>(context);
    if (run.hooks.trace)
        run.hooks.trace(run.hooks.context, kind, bytes, size);
}

void mark(void* context, const Mark& mark) {
    auto& run = *static_cast<ControllerRun*>(context);
    if (run.hooks.mark)
        run.hooks.mark(run.hooks.context, mark);
}

void set_state(ControllerRun& run, RunState state) {
    std::lock_guard<std::mutex> guard(run.claim.mutex);
    run.claim.state = state;
    run.claim.changed.notify_all();
}

void mark_stopping(ControllerRun& run) {
    {
        // Under the run lock: the reader checks the mark there before it
        // applies a request or writes a reply.
        std::lock_guard<std::mutex> guard(run.lock.mutex);
        run.stopping = true;
    }
    run.lock.wake.notify_all();
    gate_stop(run.pause.gate);
    hold_stop(run.pause.reply);
    process_waker_wake(run.pipes.waker);
}

// Takes the result from the slot and empties it; the run lock keeps the
// window's painting off the scuttel's picture meanwhile.
void clear_slot(ControllerRun& run, bool keep_result) {
    std::unique_lock<std::mutex> guard(run.lock.mutex, std::defer_lock);
    const bool reader = on_reader(run);
    if (reader)
        run.lock.reader_hold.lock();
    else
        guard.lock();
    if (run.reader.slot.scuttel) {
        if (keep_result) {
            const Scuttel& s = *run.reader.slot.scuttel;
            run.last.result = {s.delivered, s.moves, s.crashes, s.score};
        }
        scuttel_destroy(std::move(run.reader.slot.scuttel));
    } else if (keep_result) {
        run.last.result = RunResult{};
    }
    if (run.reader.scuttel_added) {
        if (run.hooks.remove_scuttel)
            run.hooks.remove_scuttel(run.hooks.context, 0);
        run.reader.scuttel_added = false;
    }
    if (reader)
        run.lock.reader_hold.unlock();
}

void join_watcher(ControllerRun& run);

int64_t own_end_grace(const ControllerRun& run, RunOutcome outcome) {
    if (outcome != RunOutcome::Error)
        return 0;  // done, stopped, or at the request limit: the run ends it
    // One that waits in a read of its input for a reply will not end by
    // itself: no wait for it.
    const ProcessActivity activity = process_tree_activity(run.pipes.process.pid);
    return activity.known && activity.reading_input && !activity.running ? 0 : OWN_END_MS;
}

void end_process(ControllerRun& run, int32_t code, RunOutcome outcome) {
    join_watcher(run);
    run.pipes.pid = 0;
    process_end(run.pipes.process, own_end_grace(run, outcome), copy_output, &run);
    cpu_place_return(run.pipes.place);
    run.last.elapsed_ms = std::max<int64_t>(run_clock_ms() - run.last.started_ms, 1);
    // After a done request the controller's end is the run's normal one,
    // never told: whether it had gone before the run ended it is luck.
    run.last.exit_description =
        run.pipes.process.ended_alone && outcome != RunOutcome::Done ? process_describe_exit(run.pipes.process) : "";
    run.last.controller_end.ended_alone = run.pipes.process.ended_alone;
    run.last.controller_end.wait_status = run.pipes.process.status;
    std::string request = run.reader.protocol.request.text;
    while (!request.empty() && (request.back() == '\n' || request.back() == '\r'))
        request.pop_back();
    run.last.controller_end.last_request = request;
    if (code != 0 && !run.last.exit_description.empty())
        run.last.error_detail += " (the controller " + run.last.exit_description + ")";
    // After a done request the controller may or may not have gone yet:
    // its exit is the normal end of the run, told by neither.
    if (outcome != RunOutcome::Done && !run.last.exit_description.empty() && run.hooks.controller_exited)
        run.hooks.controller_exited(run.hooks.context, run.given.controller.c_str(), run.last.exit_description.c_str());
}

// A deadline far off ("never") would overflow the clock's nanoseconds: a
// year is as good as never here.
std::chrono::steady_clock::time_point time_point_of(int64_t deadline_ms) {
    int64_t most = run_clock_ms() + int64_t{365} * 24 * 3600 * 1000;
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(std::min(deadline_ms, most)));
}

// Interrupts the reader's wait, again every few milliseconds, until done()
// or the reader has left. A signal that comes just before the wait begins is
// lost; the next one finds it waiting. Only a wait is interrupted: a reader
// at any other work (writing a trace, showing a message) is left alone.
template <class Done>
void interrupt_reader(ControllerRun& run, Done done) {
    while (!run.reader.done && !done()) {
        if (run.reader.waits)
            process_interrupt(run.reader.handle);
        std::unique_lock<std::mutex> guard(run.claim.mutex);
        run.claim.changed.wait_for(guard, std::chrono::milliseconds(2), [&] { return run.reader.done.load(); });
    }
}

// The watcher's thread: copies the controller's standard error until the
// end of the run; when the controller exits, the reader is told.
void run_watcher(ControllerRun& run) {
    CpuPlace& place = run.pipes.place;
    auto looked = std::chrono::steady_clock::now();
    for (;;) {
        const bool looking = place.placeable && !place.freed;
        int32_t r =
            process_watch(run.pipes.process, run.pipes.waker, copy_output, &run, looking ? CPU_PLACE_LOOK_MS : -1);
        if (r == 0) {
            // A look at whether the controller wants more than its CPU.
            const auto now = std::chrono::steady_clock::now();
            const int64_t since = std::chrono::duration_cast<std::chrono::nanoseconds>(now - looked).count();
            looked = now;
            if (cpu_place_look(place, run.pipes.process.helper, since))
                cpu_place_free_thread(place, run.reader.tid);
            continue;
        }
        if (r != 1)
            break;
        run.pipes.exit_seen = true;
        interrupt_reader(run,
                         [&] { return run.pipes.exit_taken || run.stopping || process_waker_woken(run.pipes.waker); });
    }
}

// Ends the watcher: it copies nothing more (process_end takes the rest).
void join_watcher(ControllerRun& run) {
    if (!run.pipes.watcher.joinable())
        return;
    process_waker_wake(run.pipes.waker);
    run.pipes.watcher.join();
}

// Joins a reader that is gone or going, interrupting its waits; once no
// reader and no watcher is left, nothing can wake the waker any more, and
// it is closed.
void join_reader(ControllerRun& run) {
    if (run.reader.thread.joinable()) {
        if (run.reader.thread.get_id() == std::this_thread::get_id())
            return;
        if (run.stopping)
            interrupt_reader(run, [] { return false; });
        run.reader.thread.join();
    }
    join_watcher(run);
    process_waker_close(run.pipes.waker);
    run.pipes.waker = -1;
}

// Ends the run with code (0 for none), from the reader or the main thread.
// The first thread to claim the end does it; returns false, doing nothing,
// when the other thread had claimed it or no run was active.
bool run_end(ControllerRun& run, bool from_reader, int32_t code, RunOutcome how) {
    bool was_active;
    {
        std::lock_guard<std::mutex> guard(run.claim.mutex);
        if (run.claim.state == RunState::Starting && !from_reader) {
            was_active = false;
        } else if (run.claim.state == RunState::Active) {
            was_active = true;
            run.claim.state = RunState::Ending;
            run.claim.by_reader = from_reader;
        } else {
            // Idle, or the other thread is ending it already.
            return false;
        }
    }
    const RunHooks& hooks = run.hooks;
    if (from_reader)
        run.last.error_detail = code != 0 ? run.reader.protocol.detail : "";
    if (hooks.set_running)
        hooks.set_running(hooks.context, false);

    if (!from_reader && was_active) {
        // Stop the reader before anything of the run is touched: it wakes
        // from any wait, serves nothing more and reports nothing.
        mark_stopping(run);
        join_reader(run);
        run.stopping = false;  // nothing is left to stop; the end goes on normally
    }
    const RunOutcome outcome = code != 0 ? RunOutcome::Error : how;
    end_process(run, code, outcome);
    run.last.error_code = code;
    run.last.outcome = outcome;

    auto quiet = [&] { return run.stopping.load(); };  // Quit came meanwhile
    if (code != 0 && hooks.report_error && !quiet())
        hooks.report_error(hooks.context, code, run.last.error_detail.c_str(), run.given.controller.c_str());
    if (!was_active) {
        set_state(run, RunState::Idle);
        return true;
    }
    run.active = false;
    clear_slot(run, true);
    if (hooks.show_result && !quiet())
        hooks.show_result(hooks.context, run.last.result);
    if (hooks.ended && !quiet())
        hooks.ended(hooks.context, outcome);
    set_state(run, RunState::Idle);
    return true;
}

// Keeps the request the reader was in the middle of when the stream ended
// or failed, or the run was stopped.
void note_unfinished(ControllerRun& run) {
    const Request& request = run.reader.protocol.request;
    if (request.broken && !request.text.empty())
        run.last.unfinished = request.text;
}

// The body of the reader thread: serves requests until the done request, a
// failure, the request limit or a stop, and ends the run itself in all but
// the last case.
void run_reader(ControllerRun& run) {
    run.reader.id = std::this_thread::get_id();
    run.reader.handle = pthread_self();
    run.reader.tid = static_cast<pid_t>(gettid());
    for (;;) {
        int32_t r = serve_request(run.reader.protocol);
        if (r == 0 || r == 1)
            ++run.last.requests;
        if (r == 0) {
            // A run that goes on shares a CPU with its controller from here
            // (until it wants more); a short one is not worth a move, and
            // its processes stay where the scheduler put them.
            if (run.last.requests == CPU_PLACE_AFTER)
                cpu_place_apply(run.pipes.place, run.pipes.pid);
            if (run.max_requests > 0 && run.last.requests >= run.max_requests && !run.stopping) {
                run_end(run, true, 0, RunOutcome::Limit);
                break;
            }
            continue;
        }
        note_unfinished(run);
        if (run.stopping)
            break;  // the main thread ends the run; the stop's own failures go unsaid
        if (r == 1) {
            // Let the controller take its "d 0" before it is ended, but not
            // for longer than a second.
            const int64_t deadline = run_clock_ms() + 1000;
            auto pause = std::chrono::microseconds(20);
            while (process_replies_pending(run.pipes.process) > 0 && !run.pipes.exit_seen && !run.stopping &&
                   run_clock_ms() < deadline) {
                // The pipe tells of no reading: look again, soon at first
                // (a controller usually takes it at once), then every
                // millisecond.
                std::this_thread::sleep_for(pause);
                pause = std::min(pause * 2, std::chrono::microseconds(1000));
            }
            if (run.stopping)
                break;
            run_end(run, true, 0, RunOutcome::Done);
        } else {
            run_end(run, true, r, RunOutcome::Error);
        }
        break;
    }
    run.reader.id = std::thread::id();
    {
        std::lock_guard<std::mutex> guard(run.claim.mutex);
        run.reader.done = true;
    }
    run.claim.changed.notify_all();
}

}  // namespace

ControllerRun* run_create(const RunHooks& hooks) { return new (std::nothrow) ControllerRun(hooks); }

void run_destroy(ControllerRun* run) {
    if (!run)
        return;
    run_quit(*run);
    delete run;
}

void run_set_request_limit(ControllerRun& run, int64_t max_requests) {
    run.max_requests = max_requests > 0 ? max_requests : 0;
}

void run_refuse_next_thread(ControllerRun& run) { run.refuse_thread = true; }

void run_set_start_paused(ControllerRun& run, bool paused) { run.pause.start_paused = paused; }

void run_pause(ControllerRun& run) { gate_pause(run.pause.gate); }

void run_resume(ControllerRun& run) { gate_resume(run.pause.gate); }

void run_step(ControllerRun& run) { gate_step(run.pause.gate); }

void run_set_pause_on_crash(ControllerRun& run, bool on) { gate_set_pause_on_crash(run.pause.gate, on); }

bool run_paused(ControllerRun& run) { return gate_paused(run.pause.gate); }

int64_t run_held_request(ControllerRun& run) { return gate_held(run.pause.gate); }

namespace {

// Looks at what the controller does, once a silence has lasted long
// enough to be worth a look: a few small reads under /proc.
void look_at_controller(ControllerRun& run, Silence& silence, int64_t now_ms) {
    const pid_t pid = run.pipes.pid;
    if (pid <= 0 || !silence.waiting || silence.waited_ms < SILENCE_LOOK_MS)
        return;
    silence.activity = silence_observe(run.silence, process_tree_activity(pid), now_ms);
}

}  // namespace

Silence run_silence(ControllerRun& run, int64_t now_ms) {
    Silence silence = silence_at(run.silence, now_ms);
    look_at_controller(run, silence, now_ms);
    return silence;
}

bool run_silence_due(ControllerRun& run, int64_t now_ms, Silence& silence) {
    if (!silence_due(run.silence, now_ms, SILENCE_HINT_MS, silence)) {
        // Looks taken before the hint is due let it count the CPU time
        // over the silence, not at one moment.
        Silence before = silence_at(run.silence, now_ms);
        if (before.waited_ms < SILENCE_HINT_MS)
            look_at_controller(run, before, now_ms);
        return false;
    }
    look_at_controller(run, silence, now_ms);
    return true;
}

int64_t run_clock_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int32_t run_start(ControllerRun& run, Maze& maze, const std::string& controller,
                  const std::vector<std::string>& arguments, const ProcessOptions& options) {
    {
        std::lock_guard<std::mutex> guard(run.claim.mutex);
        if (run.claim.state != RunState::Idle)
            return 0;
        run.claim.state = RunState::Starting;
    }
    join_reader(run);  // the last reader has ended its run; let it finish
    run.given.maze = &maze;
    run.given.controller = controller;
    run.given.options = options;
    run.pipes.process = Process{};
    run.reader.buffer_at = run.reader.buffer_end = 0;
    run.reader.protocol = Protocol{};
    run.reader.protocol.stream = {&run, read_byte, write_reply, take_ready};
    run.reader.protocol.slot = &run.reader.slot;
    run.reader.protocol.context = &run;
    run.reader.protocol.create = create;
    run.reader.protocol.hold = hold;
    run.reader.protocol.applied = applied;
    run.reader.protocol.trace = trace;
    run.reader.protocol.mark = mark;
    run.reader.protocol.maze = &maze;
    run.stopping = false;
    run.claim.by_reader = false;
    run.last.error_code = 0;
    run.last.error_detail.clear();
    run.last.exit_description.clear();
    run.last.outcome = RunOutcome::None;
    run.last.requests = 0;
    run.last.started_ms = run_clock_ms();
    run.last.elapsed_ms = 0;
    run.last.unfinished.clear();
    run.last.result = RunResult{};
    run.reader.done = false;
    run.reader.waits = false;
    run.pipes.exit_seen = false;
    run.pipes.exit_taken = false;
    run.last.controller_end = ControllerEnd{};
    run.last.controller_end.controller = controller;
    {
        std::lock_guard<std::mutex> guard(run.last.error_tail_mutex);
        run.last.error_tail.clear();
    }

    process_ignore_sigpipe();
    process_interrupt_install();
    if (run.hooks.set_running)
        run.hooks.set_running(run.hooks.context, true);

    run.pipes.waker = process_waker_create();
    if (run.pipes.waker < 0) {
        run.last.error_detail = "no descriptor to wake the reader with";
        run_end(run, false, ERROR_OPEN_PIPE, RunOutcome::Error);
        join_reader(run);
        return ERROR_OPEN_PIPE;
    }
    std::vector<std::string> argv{controller};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string why;
    cpu_place_take(run.pipes.place, run.given.options.reaper ? &run.given.options.reaper->cpus : nullptr);
    int32_t r = process_start(run.pipes.process, controller, argv, why, run.given.options);
    if (r != 0) {
        run.last.error_detail = "'" + protocol_escape(controller) + "': " + why;
        run_end(run, false, r, RunOutcome::Error);
        join_reader(run);
        return r;
    }

    run.active = true;
    run.last.controller_end.started = true;
    run.pipes.pid = run.pipes.process.pid;
    silence_start(run.silence, run_clock_ms());
    gate_reset(run.pause.gate, run.pause.start_paused);
    hold_reset(run.pause.reply);
    run.pause.start_paused = false;
    set_state(run, RunState::Active);
    try {
        if (run.refuse_thread) {
            run.refuse_thread = false;
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "no thread for the reader");
        }
        process_block_requests(run.pipes.process);
        run.pipes.watcher = std::thread(run_watcher, std::ref(run));
        run.reader.thread = std::thread(run_reader, std::ref(run));
    } catch (const std::system_error& e) {
        // No reader ever ran: the run never started, and ends as a start
        // that failed, with its message and no result.
        run.active = false;
        set_state(run, RunState::Starting);
        run.last.error_detail = e.what();
        run_end(run, false, ERROR_START_THREAD, RunOutcome::Error);
        join_reader(run);
        return ERROR_START_THREAD;
    }
    return 0;
}

bool run_stop(ControllerRun& run) { return run_end(run, false, 0, RunOutcome::Stopped); }

void run_quit(ControllerRun& run) {
    RunState state;
    {
        std::lock_guard<std::mutex> guard(run.claim.mutex);
        state = run.claim.state;
        if (state == RunState::Active) {
            run.claim.state = RunState::Ending;
            run.claim.by_reader = false;
        }
    }
    if (state == RunState::Idle) {
        join_reader(run);
        return;
    }
    mark_stopping(run);
    if (state == RunState::Active) {
        join_reader(run);
        end_process(run, 0, RunOutcome::Stopped);
        run.last.outcome = RunOutcome::Stopped;
        run.active = false;
        clear_slot(run, false);
        set_state(run, RunState::Idle);
        run.stopping = false;
    } else if (run.claim.by_reader) {
        join_reader(run);  // it skips what it had left to report
        run.stopping = false;
    }
    // Ending on the main thread: Quit came from inside that end's own
    // dialogs; the end finishes without them once they return.
}

bool run_active(const ControllerRun& run) { return run.active; }

RunState run_state(ControllerRun& run) {
    std::lock_guard<std::mutex> guard(run.claim.mutex);
    return run.claim.state;
}

bool run_has_reader(const ControllerRun& run) { return run.reader.thread.joinable(); }

bool run_wait_idle(ControllerRun& run, int64_t deadline_ms) {
    std::unique_lock<std::mutex> guard(run.claim.mutex);
    auto deadline = time_point_of(deadline_ms);
    return run.claim.changed.wait_until(guard, deadline, [&] { return run.claim.state == RunState::Idle; });
}

void run_lock(ControllerRun& run) { run.lock.mutex.lock(); }

void run_unlock(ControllerRun& run) { run.lock.mutex.unlock(); }

void run_release_reply(ControllerRun& run, int64_t request) { hold_release(run.pause.reply, request); }

bool run_wait(ControllerRun& run, int64_t deadline_ms) {
    auto deadline = time_point_of(deadline_ms);
    if (on_reader(run) && run.lock.reader_hold.owns_lock()) {
        return !run.lock.wake.wait_until(run.lock.reader_hold, deadline, [&] { return run.stopping.load(); });
    }
    // Not the reader inside a request: sleep in slices, watching for a stop.
    for (;;) {
        if (run.stopping)
            return false;
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return true;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(10)));
    }
}

bool run_stopping(const ControllerRun& run) { return run.stopping; }

const Scuttel* run_scuttel(const ControllerRun& run) { return run.reader.slot.scuttel.get(); }

RunResult run_result(const ControllerRun& run) { return run.last.result; }

RunError run_error(const ControllerRun& run) { return {run.last.error_code, run.last.error_detail}; }

RunOutcome run_outcome(const ControllerRun& run) { return run.last.outcome; }

int64_t run_requests(const ControllerRun& run) { return run.last.requests; }

std::string run_controller_exit(const ControllerRun& run) { return run.last.exit_description; }

int64_t run_elapsed_ms(const ControllerRun& run) {
    if (run.last.started_ms == 0)
        return 0;
    int64_t elapsed = run.last.elapsed_ms;
    return elapsed != 0 ? elapsed : run_clock_ms() - run.last.started_ms;
}

std::string run_unfinished_request(const ControllerRun& run) { return run.last.unfinished; }

ControllerEnd run_controller_end(ControllerRun& run) {
    ControllerEnd end = run.last.controller_end;
    std::lock_guard<std::mutex> guard(run.last.error_tail_mutex);
    end.error_tail = run.last.error_tail;
    return end;
}
