#include "link/run.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <system_error>

namespace {

// The run whose reader or main thread last started it; the animation's wait
// and the observer find it here, since their signatures carry no run.
std::atomic<ControllerRun*> current_run{nullptr};

// The run served by this thread, on the reader thread only.
thread_local ControllerRun* reader_of = nullptr;

ControllerRun* this_run() {
    return reader_of ? reader_of : current_run.load();
}

void copy_output(void* context, const char* bytes, size_t size) {
    auto* run = static_cast<ControllerRun*>(context);
    if (run->hooks.controller_output)
        run->hooks.controller_output(bytes, size);
}

// The request being read as far as it has come, without its line end.
std::string partial_request(const ControllerRun& run) {
    std::string text = run.protocol.request.text;
    if (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

int32_t read_byte(void* context, uint8_t& byte) {
    auto& run = *static_cast<ControllerRun*>(context);
    if (run.buffer_at == run.buffer_end) {
        // Only here does the reader wait for the controller: the silence
        // watch counts from the last reply, but only while it waits.
        silence_waiting(run.silence, run.protocol.number, partial_request(run));
        int64_t n = process_read(run.process, run.buffer, sizeof run.buffer, run.waker,
                                 copy_output, &run);
        silence_received(run.silence);
        if (n == 0)
            return 0;
        if (n < 0)
            return -1;  // a failure, or a stop, which the reader then keeps quiet
        run.buffer_at = 0;
        run.buffer_end = static_cast<size_t>(n);
    }
    byte = static_cast<uint8_t>(run.buffer[run.buffer_at++]);
    return 1;
}

// What has come already, without waiting: from the buffer, else what the
// pipe holds now.
int32_t take_ready(void* context, uint8_t& byte) {
    auto& run = *static_cast<ControllerRun*>(context);
    if (run.buffer_at == run.buffer_end) {
        pollfd ready{run.process.request_fd, POLLIN, 0};
        if (ready.fd < 0 || poll(&ready, 1, 0) != 1 || !(ready.revents & POLLIN))
            return 0;
        ssize_t n = read(ready.fd, run.buffer, sizeof run.buffer);
        if (n <= 0)
            return 0;
        run.buffer_at = 0;
        run.buffer_end = static_cast<size_t>(n);
    }
    byte = static_cast<uint8_t>(run.buffer[run.buffer_at++]);
    return 1;
}

// Runs with the run lock held. Waiting for room in the pipe lets go of it,
// so a controller that never reads cannot hold up the window's painting.
int32_t write_reply(void* context, const char* bytes, size_t size) {
    auto& run = *static_cast<ControllerRun*>(context);
    size_t done = 0;
    while (done < size) {
        if (run.stopping)
            return -1;
        int64_t n = process_write_some(run.process, bytes + done, size - done);
        if (n < 0)
            return -1;
        done += static_cast<size_t>(n);
        if (done == size)
            break;
        run.reader_hold.unlock();
        int32_t r = process_wait_writable(run.process, run.waker, copy_output, &run);
        run.reader_hold.lock();
        if (r != 1)
            return -1;
    }
    silence_replied(run.silence, run.protocol.number, run_clock_ms());
    return 0;
}

int32_t crashes_of(const ControllerRun& run) {
    return run.slot.scuttel ? run.slot.scuttel->crashes : 0;
}

// A parsed request first passes the step gate, where a paused run holds it
// without the run lock (the window paints meanwhile), then takes the lock.
bool hold(void* context, bool held) {
    auto& run = *static_cast<ControllerRun*>(context);
    if (!held) {
        if (crashes_of(run) != run.crashes_before)
            gate_crashed(run.gate);
        run.reader_hold.unlock();
        return true;
    }
    const bool passed = gate_pass(run.gate, run.protocol.number);
    run.reader_hold.lock();
    run.crashes_before = crashes_of(run);
    return passed && !run.stopping;
}

int32_t create(void* context, ScuttelSlot& slot) {
    auto& run = *static_cast<ControllerRun*>(context);
    // The sprite comes first: the observer shows it on Created.
    if (run.hooks.create_sprite) {
        slot.sprite = run.hooks.create_sprite();
        if (!slot.sprite)
            return ERROR_NO_MEMORY;
    }
    slot.scuttel = scuttel_create(*run.maze, 0, 0, run.hooks.observer);
    return slot.scuttel ? 0 : ERROR_NO_MEMORY;
}

void trace(void* context, TraceKind kind, const char* bytes, size_t size) {
    auto& run = *static_cast<ControllerRun*>(context);
    if (run.hooks.trace)
        run.hooks.trace(kind, bytes, size);
}

void set_state(ControllerRun& run, RunState state) {
    std::lock_guard<std::mutex> guard(run.state_mutex);
    run.state = state;
    run.state_changed.notify_all();
}

void mark_stopping(ControllerRun& run) {
    {
        // Under the run lock: the reader checks the mark there before it
        // applies a request or writes a reply.
        std::lock_guard<std::mutex> guard(run.lock);
        run.stopping = true;
    }
    run.wake.notify_all();
    gate_stop(run.gate);
    process_waker_wake(run.waker);
}

// Takes the result from the slot and empties it; the run lock keeps the
// window's painting off the sprite meanwhile.
void clear_slot(ControllerRun& run, bool keep_result) {
    std::unique_lock<std::mutex> guard(run.lock, std::defer_lock);
    if (reader_of == &run)
        run.reader_hold.lock();
    else
        guard.lock();
    if (run.slot.scuttel) {
        if (keep_result) {
            const Scuttel& s = *run.slot.scuttel;
            run.result = {s.delivered, s.moves, s.crashes, s.score};
        }
        scuttel_destroy(std::move(run.slot.scuttel));
    } else if (keep_result) {
        run.result = RunResult{};
    }
    if (run.slot.sprite) {
        if (run.hooks.destroy_sprite)
            run.hooks.destroy_sprite(run.slot.sprite);
        run.slot.sprite = nullptr;
    }
    if (run.hooks.present)
        run.hooks.present();
    if (reader_of == &run)
        run.reader_hold.unlock();
}

void end_process(ControllerRun& run, int32_t code) {
    // After the end of the request stream the controller is usually on its
    // way out: give it a moment, so its exit status can be told.
    process_end(run.process, code == ERROR_BROKEN_PIPE ? 200 : 0, copy_output, &run);
    run.exit_description = process_describe_exit(run.process);
    if (code != 0 && run.process.ended_alone && !run.exit_description.empty())
        run.error_detail += " (the controller " + run.exit_description + ")";
    if (run.process.ended_alone && !run.exit_description.empty() && run.hooks.controller_exited)
        run.hooks.controller_exited(run.exit_description.c_str());
    process_waker_close(run.waker);
    run.waker = -1;
}

// A deadline far off ("never") would overflow the clock's nanoseconds: a
// year is as good as never here.
std::chrono::steady_clock::time_point time_point_of(int64_t deadline_ms) {
    int64_t most = run_clock_ms() + int64_t{365} * 24 * 3600 * 1000;
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(std::min(deadline_ms, most)));
}

void join_reader(ControllerRun& run) {
    if (run.reader.joinable() && run.reader.get_id() != std::this_thread::get_id())
        run.reader.join();
}

}  // namespace

ControllerRun::~ControllerRun() {
    run_quit(*this);
    if (current_run.load() == this)
        current_run = nullptr;
}

void run_set_start_paused(ControllerRun& run, bool paused) {
    run.start_paused = paused;
}

void run_pause(ControllerRun& run) {
    gate_pause(run.gate);
}

void run_resume(ControllerRun& run) {
    gate_resume(run.gate);
}

void run_step(ControllerRun& run) {
    gate_step(run.gate);
}

void run_set_pause_on_crash(ControllerRun& run, bool on) {
    gate_set_pause_on_crash(run.gate, on);
}

bool run_paused(ControllerRun& run) {
    return gate_paused(run.gate);
}

int64_t run_held_request(ControllerRun& run) {
    return gate_held(run.gate);
}

Silence run_silence(ControllerRun& run, int64_t now_ms) {
    return silence_at(run.silence, now_ms);
}

bool run_silence_due(ControllerRun& run, int64_t now_ms, Silence& silence) {
    return silence_due(run.silence, now_ms, SILENCE_HINT_MS, silence);
}

int64_t run_clock_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int32_t run_start(ControllerRun& run, Maze& maze, const std::string& controller,
                  const std::vector<std::string>& arguments, const RunHooks& hooks,
                  const ProcessOptions& options) {
    {
        std::lock_guard<std::mutex> guard(run.state_mutex);
        if (run.state != RunState::Idle)
            return 0;
        run.state = RunState::Starting;
    }
    join_reader(run);  // the last reader has ended its run; let it finish
    run.hooks = hooks;
    run.maze = &maze;
    run.controller = controller;
    run.arguments = arguments;
    run.options = options;
    run.process = Process{};
    run.buffer_at = run.buffer_end = 0;
    run.protocol = Protocol{};
    run.protocol.stream = {&run, read_byte, write_reply, take_ready};
    run.protocol.slot = &run.slot;
    run.protocol.context = &run;
    run.protocol.create = create;
    run.protocol.hold = hold;
    run.protocol.trace = trace;
    run.protocol.maze = &maze;
    run.stopping = false;
    run.ending_by_reader = false;
    run.error_code = 0;
    run.error_detail.clear();
    run.exit_description.clear();
    current_run = &run;

    process_ignore_sigpipe();
    if (run.hooks.set_running)
        run.hooks.set_running(true);

    run.waker = process_waker_create();
    if (run.waker < 0) {
        run.error_detail = "no descriptor to wake the reader with";
        run_end(run, false, ERROR_OPEN_PIPE);
        return ERROR_OPEN_PIPE;
    }
    std::vector<std::string> argv{controller};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string why;
    int32_t r = process_start(run.process, controller, argv, why, run.options);
    if (r != 0) {
        run.error_detail = "'" + protocol_escape(controller) + "': " + why;
        run_end(run, false, r);
        return r;
    }

    run.active = true;
    silence_start(run.silence, run_clock_ms());
    gate_reset(run.gate, run.start_paused);
    run.start_paused = false;
    set_state(run, RunState::Active);
    try {
        run.reader = std::thread(run_reader, std::ref(run));
    } catch (const std::system_error& e) {
        run.error_detail = e.what();
        run_end(run, false, ERROR_START_THREAD);
        return ERROR_START_THREAD;
    }
    return 0;
}

void run_reader(ControllerRun& run) {
    reader_of = &run;
    for (;;) {
        int32_t r = serve_request(run.protocol);
        if (r == 0)
            continue;
        if (run.stopping)
            break;  // the main thread ends the run; the stop's own failures go unsaid
        if (r == 1) {
            // Let the controller take its "d 0" before it is ended, but not
            // for longer than a second.
            int32_t drained = process_wait_drained(run.process, run.waker, 1000, copy_output, &run);
            if (drained == PROCESS_WOKEN || run.stopping)
                break;
            run_end(run, true, 0);
        } else {
            run_end(run, true, r);
        }
        break;
    }
    reader_of = nullptr;
}

bool run_end(ControllerRun& run, bool from_reader, int32_t code) {
    bool was_active;
    {
        std::lock_guard<std::mutex> guard(run.state_mutex);
        if (run.state == RunState::Starting && !from_reader) {
            was_active = false;
        } else if (run.state == RunState::Active) {
            was_active = true;
            run.state = RunState::Ending;
            run.ending_by_reader = from_reader;
        } else {
            // Idle, or the other thread is ending it already.
            return false;
        }
    }
    const RunHooks& hooks = run.hooks;
    if (from_reader)
        run.error_detail = code != 0 ? run.protocol.detail : "";
    if (hooks.set_running)
        hooks.set_running(false);

    if (!from_reader && was_active) {
        // Stop the reader before anything of the run is touched: it wakes
        // from any wait, serves nothing more and reports nothing.
        mark_stopping(run);
        join_reader(run);
        run.stopping = false;  // nothing is left to stop; the end goes on normally
    }
    end_process(run, code);
    run.error_code = code;

    auto quiet = [&] { return run.stopping.load(); };  // Quit came meanwhile
    if (code != 0 && hooks.report_error && !quiet())
        hooks.report_error(code, run.error_detail.c_str(), run.controller.c_str());
    if (!was_active) {
        set_state(run, RunState::Idle);
        return true;
    }
    run.active = false;
    clear_slot(run, true);
    if (hooks.show_result && !quiet())
        hooks.show_result(run.result);
    // Fast runs are not animated: the maze is repainted once at their end.
    if (hooks.invalidate && hooks.speed && hooks.speed() >= 100.0f && !quiet())
        hooks.invalidate();
    if (hooks.set_title && !quiet())
        hooks.set_title("wscuttel");
    set_state(run, RunState::Idle);
    return true;
}

bool run_stop(ControllerRun& run) {
    return run_end(run, false, 0);
}

void run_quit(ControllerRun& run) {
    RunState state;
    {
        std::lock_guard<std::mutex> guard(run.state_mutex);
        state = run.state;
        if (state == RunState::Active) {
            run.state = RunState::Ending;
            run.ending_by_reader = false;
        }
    }
    if (state == RunState::Idle) {
        join_reader(run);
        return;
    }
    mark_stopping(run);
    if (state == RunState::Active) {
        join_reader(run);
        end_process(run, 0);
        run.active = false;
        clear_slot(run, false);
        set_state(run, RunState::Idle);
        run.stopping = false;
    } else if (run.ending_by_reader) {
        join_reader(run);  // it skips what it had left to report
        run.stopping = false;
    }
    // Ending on the main thread: Quit came from inside that end's own
    // dialogs; the end finishes without them once they return.
}

bool run_active(const ControllerRun& run) {
    return run.active;
}

bool run_wait_idle(ControllerRun& run, int64_t deadline_ms) {
    std::unique_lock<std::mutex> guard(run.state_mutex);
    auto deadline = time_point_of(deadline_ms);
    return run.state_changed.wait_until(guard, deadline, [&] { return run.state == RunState::Idle; });
}

void run_lock(ControllerRun& run) {
    run.lock.lock();
}

void run_unlock(ControllerRun& run) {
    run.lock.unlock();
}

bool run_wait(int64_t deadline_ms) {
    auto deadline = time_point_of(deadline_ms);
    ControllerRun* run = reader_of;
    if (run && run->reader_hold.owns_lock()) {
        return !run->wake.wait_until(run->reader_hold, deadline, [&] { return run->stopping.load(); });
    }
    // Not the reader inside a request: sleep in slices, watching for a stop.
    for (;;) {
        if (run_stopping())
            return false;
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            deadline - now, std::chrono::milliseconds(10)));
    }
}

bool run_stopping() {
    ControllerRun* run = this_run();
    return run && run->stopping;
}

ScuttelSlot* run_slot(int32_t id) {
    ControllerRun* run = this_run();
    return run && id == 0 ? &run->slot : nullptr;
}
