#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/explain.h"
#include "link/protocol.h"
#include "link/silence.h"
#include "link/step_gate.h"
#include "maze/maze.h"
#include "platform/process.h"
#include "sim/scuttel.h"

struct Sprite;

// The result of the last run; all 0 when it ended before its scuttel was
// created.
struct RunResult {
    int32_t corn_collected = 0;
    int32_t moves_made = 0;
    int32_t crashes_against_walls = 0;
    int32_t score = 0;
};

// Everything a run needs of the window, as plain functions; any may be null.
//
// Called by the reader thread while it holds the run lock, so they must not
// wait for the main thread: create_sprite, destroy_sprite, observer (through
// the scuttel), speed, set_title, invalidate, present, trace.
// Called by the reader thread without the run lock, after it has claimed the
// end of the run: set_running (which may be queued), report_error and
// show_result, which block until the main thread has shown them. While they
// wait they must return once run_stopping() is true (Quit), or run_quit
// cannot join the reader.
// controller_output is called without the run lock from whichever thread
// reads the controller's standard error.
// On the main thread (run_start, run_stop, run_quit) each is called directly.
struct RunHooks {
    void (*set_running)(bool running) = nullptr;
    // code's message (with controller for "%s"), and detail on a line below.
    void (*report_error)(int32_t code, const char* detail, const char* controller) = nullptr;
    void (*show_result)(const RunResult& result) = nullptr;
    void (*set_title)(const char* title) = nullptr;
    void (*invalidate)() = nullptr;  // repaint the whole maze
    void (*present)() = nullptr;     // the window surface has changed
    Sprite* (*create_sprite)() = nullptr;        // null when memory runs out
    void (*destroy_sprite)(Sprite* sprite) = nullptr;  // hides it, then destroys it
    ScuttelObserver observer = nullptr;          // handed to scuttel_create
    float (*speed)() = nullptr;                  // fields per second
    void (*controller_output)(const char* bytes, size_t size) = nullptr;  // its stderr
    // The controller ended by itself (not by the end of the run), with how:
    // "exited with status 0", "was killed by signal 11 (SIGSEGV)". Called
    // without the run lock by the thread that ends the run.
    void (*controller_exited)(const char* description) = nullptr;
    // Each request as received and each reply as written (see Protocol).
    void (*trace)(TraceKind kind, const char* bytes, size_t size) = nullptr;
};

// Who stands where in a run: Idle (no run), Starting (run_start at work),
// Active (controller and reader present), Ending (one thread ends the run).
enum class RunState { Idle, Starting, Active, Ending };

// The one run that can be active at a time, with the outcome of the last.
struct ControllerRun {
    ControllerRun() = default;
    ControllerRun(const ControllerRun&) = delete;
    ControllerRun& operator=(const ControllerRun&) = delete;
    ~ControllerRun();  // abandons an active run as Quit does

    RunHooks hooks;
    Maze* maze = nullptr;                // borrowed for the run
    std::string controller;              // the path as given
    std::vector<std::string> arguments;  // after the path
    ProcessOptions options;              // how the controller is started

    Process process;      // the controller, its pipes and their waker
    int waker = -1;
    std::thread reader;
    ScuttelSlot slot;
    Protocol protocol;
    char buffer[4096];    // read ahead of the request stream
    size_t buffer_at = 0;
    size_t buffer_end = 0;

    // Who ends the run, under state_mutex.
    std::mutex state_mutex;
    std::condition_variable state_changed;
    RunState state = RunState::Idle;
    bool ending_by_reader = false;

    // The run lock; the reader holds it through reader_hold from a parsed
    // request until its reply is written, except inside its waits.
    std::mutex lock;
    std::unique_lock<std::mutex> reader_hold{lock, std::defer_lock};
    std::condition_variable wake;  // the animation's waits, with lock
    std::atomic<bool> stopping{false};
    std::atomic<bool> active{false};
    SilenceWatch silence;  // told by the reader, asked by anyone
    StepGate gate;         // pause and single steps
    bool start_paused = false;   // for the next run_start
    int32_t crashes_before = 0;  // the reader's, before the request it serves

    // The outcome of the last run.
    RunResult result;
    int32_t error_code = 0;
    std::string error_detail;
    std::string exit_description;  // how the controller ended: "exited with status 0"
};

// Starts a run of controller with arguments on maze; does nothing (and
// returns 0) while a run is active. Returns 0 once the controller and the
// reader run, or ERROR_OPEN_PIPE, ERROR_START_CHILD or ERROR_START_THREAD
// after the failure was reported and the run torn down. Main thread.
int32_t run_start(ControllerRun& run, Maze& maze, const std::string& controller,
                  const std::vector<std::string>& arguments, const RunHooks& hooks,
                  const ProcessOptions& options = {});

// The body of the reader thread: serves requests until the done request, a
// failure or a stop, and ends the run itself in the first two cases.
void run_reader(ControllerRun& run);

// Ends the run with code (0 for none), from the reader or the main thread.
// The first thread to claim the end does it; returns false, doing nothing,
// when the other thread had claimed it or no run was active.
bool run_end(ControllerRun& run, bool from_reader, int32_t code);

// Stop and closing the window: ends an active run from the main thread with
// its Result dialog. Returns false when there was no run to end.
bool run_stop(ControllerRun& run);

// Quit: abandons the run from the main thread: ends the controller, stops
// and joins the reader; no result is written, nothing is reported.
void run_quit(ControllerRun& run);

// True from the start of the controller until its run has been ended.
bool run_active(const ControllerRun& run);

// Waits until no thread is starting, running or ending a run, or until the
// steady clock reaches deadline_ms. Returns true when the run is idle.
bool run_wait_idle(ControllerRun& run, int64_t deadline_ms);

// Takes and lets go of the run lock (main thread: painting during a run).
void run_lock(ControllerRun& run);
void run_unlock(ControllerRun& run);

// The animation's wait: lets go of the run lock, sleeps until the steady
// clock reaches deadline_ms or the run is being stopped, takes the lock
// again; false when stopping. Install it with sprite_set_wait.
bool run_wait(int64_t deadline_ms);

// True while the current run is being stopped: the observer returns at once.
bool run_stopping();

// The slot of the current run for id (only 0 has one); null otherwise.
ScuttelSlot* run_slot(int32_t id);

// Pause and single steps. A paused run reads the next request and holds it,
// not applied and not answered, until run_step lets exactly that one
// through (its reply is written, the next one is held) or run_resume lets
// every one through; Stop and Quit end a paused run at once. The protocol
// and the run's results stay exactly as without a pause. Any thread.
//
// run_set_start_paused: the next run_start starts a run that holds its
// first request (main thread, while no run is active).
void run_set_start_paused(ControllerRun& run, bool paused);
void run_pause(ControllerRun& run);
void run_resume(ControllerRun& run);
void run_step(ControllerRun& run);
// After a step into a wall the run pauses, when on; kept from run to run.
void run_set_pause_on_crash(ControllerRun& run, bool on);
bool run_paused(ControllerRun& run);
// The request held now, 0 when none is (not paused, or the reader still
// serves the last step or waits for the controller's next request).
int64_t run_held_request(ControllerRun& run);

// Where the reader stands towards the controller at now_ms (run_clock_ms,
// or a later time to see ahead): the request it waits for, whether it waits
// for bytes now, how long since the start or the last reply, what has come
// of the request. Any thread.
Silence run_silence(ControllerRun& run, int64_t now_ms);

// True once per silence, when the reader has waited SILENCE_HINT_MS or more
// at now_ms for a complete request; the silence is then in silence. Any
// thread.
bool run_silence_due(ControllerRun& run, int64_t now_ms, Silence& silence);

// The steady clock in milliseconds, as run_wait and run_wait_idle count.
int64_t run_clock_ms();
