#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/error_code.h"
#include "link/explain.h"
#include "link/protocol.h"
#include "link/silence.h"
#include "link/step_gate.h"
#include "maze/maze.h"
#include "os/process.h"
#include "sim/scuttel.h"

// The run engine: one controller program against one maze, on a reader
// thread of its own. A run is a value its owner holds; any number of runs
// can live side by side in one process, each with its own maze. The engine
// knows nothing of windows: it tells the side above what happened through
// its hooks, and that side decides what to show.

// The result of the last run; all 0 when it ended before its scuttel was
// created.
struct RunResult {
    int32_t corn_collected = 0;
    int32_t moves_made = 0;
    int32_t crashes_against_walls = 0;
    int32_t score = 0;
};

// How the last run ended: None before the first end and while a run is
// going; Done after the done request, Error after a failure (run_error
// gives it), Stopped by run_stop or run_quit, Limit when it had served as
// many requests as it was allowed (run_set_request_limit).
enum class RunOutcome { None, Done, Error, Stopped, Limit };

// The last run's failure: code 0 for none; detail says which request failed
// and why, or why the controller could not be started.
struct RunError {
    int32_t code = 0;
    std::string detail;
};

// What the run tells the side above, as plain functions that all get
// context first; any may be null.
//
// Called by the reader thread while it holds the run lock, so they must not
// wait for the main thread: add_scuttel, remove_scuttel, observer (through
// the scuttel), trace, mark and hold_reply.
// Called by the reader thread without the run lock, after it has claimed
// the end of the run: set_running, report_error, show_result and ended.
// None of them may wait for the main thread, which may be joining the
// reader (Quit): whatever they tell is for the main thread to show later.
// controller_output is called without the run lock from whichever thread
// reads the controller's standard error.
// On the main thread (run_start, run_stop, run_quit) each is called directly.
struct RunHooks {
    void* context = nullptr;  // handed to every hook, and to the observer
    void (*set_running)(void* context, bool running) = nullptr;
    // code's message (with controller for "%s"), and detail on a line below.
    void (*report_error)(void* context, int32_t code, const char* detail, const char* controller) = nullptr;
    void (*show_result)(void* context, const RunResult& result) = nullptr;
    // The run has ended with outcome, after its message and its result;
    // not called when Quit abandons a run, nor for a run that never started.
    void (*ended)(void* context, RunOutcome outcome) = nullptr;
    // The scuttel of id is about to be created: whatever shows it is made
    // now, since the observer is told of its creation at once. Returns
    // false when memory runs out (the create request then fails).
    bool (*add_scuttel)(void* context, int32_t id) = nullptr;
    // The scuttel of id has been destroyed (at the end of the run), or its
    // creation failed after add_scuttel.
    void (*remove_scuttel)(void* context, int32_t id) = nullptr;
    // Every change of the scuttel: it moved, turned, changed its field or
    // its score (see ScuttelEvent).
    ScuttelObserver observer = nullptr;
    void (*controller_output)(void* context, const char* bytes, size_t size) = nullptr;  // its stderr
    // The controller (the path the run was started with) ended by itself
    // before the run ended it, with how: "exited with status 0", "was
    // killed by signal 11 (SIGSEGV)". Never after a done request: the end
    // of such a run is the normal one. Called without the run lock by the
    // thread that ends the run.
    void (*controller_exited)(void* context, const char* controller, const char* description) = nullptr;
    // Each request as received and each reply as written (see Protocol).
    void (*trace)(void* context, TraceKind kind, const char* bytes, size_t size) = nullptr;
    // Each mark the controller makes on a field of the maze, and each clear
    // (see Protocol), before its reply is written. A run's marks start
    // empty: whoever keeps them forgets them as the run starts.
    void (*mark)(void* context, const Mark& mark) = nullptr;
    // A request has been applied (the observer and mark told what it did)
    // and its reply is about to be written: true holds the reply, without
    // the run lock, until run_release_reply lets it go or the run is being
    // stopped, so that the side above shows what the request did before the
    // controller goes on.
    bool (*hold_reply)(void* context, int64_t request) = nullptr;
};

// Who stands where in a run: Idle (no run), Starting (run_start at work),
// Active (controller and reader present), Ending (one thread ends the run).
enum class RunState { Idle, Starting, Active, Ending };

// A run: its controller, its reader, its lock and the outcome of the last
// run. Only link/ sees inside.
struct ControllerRun;

// Makes an idle run that tells hooks what happens; null when memory runs
// out.
ControllerRun* run_create(const RunHooks& hooks);

// Abandons an active run as Quit does, then frees it (null is ignored).
void run_destroy(ControllerRun* run);

struct RunDeleter {
    void operator()(ControllerRun* run) const { run_destroy(run); }
};
using RunPtr = std::unique_ptr<ControllerRun, RunDeleter>;

// Ends the next runs as if stopped once they have served max_requests
// requests (outcome Limit); 0 for no limit. Call it while the run is idle.
void run_set_request_limit(ControllerRun& run, int64_t max_requests);

// Starts a run of controller with arguments on maze, which the run borrows
// until it has ended; does nothing (and returns 0) while a run is active.
// Returns 0 once the controller and the reader run, or ERROR_OPEN_PIPE,
// ERROR_START_CHILD or ERROR_START_THREAD after the failure was reported
// (no result: the run never started) and the run torn down. Main thread.
int32_t run_start(ControllerRun& run, Maze& maze, const std::string& controller,
                  const std::vector<std::string>& arguments, const ProcessOptions& options = {});

// Stop and closing the window: ends an active run from the main thread with
// its Result dialog. Returns false when there was no run to end.
bool run_stop(ControllerRun& run);

// Quit: abandons the run from the main thread: ends the controller, stops
// and joins the reader; no result is written, nothing is reported. Also
// joins the reader of a run that has ended by itself.
void run_quit(ControllerRun& run);

// True from the start of the controller until its run has been ended.
bool run_active(const ControllerRun& run);

// Where the run stands (see RunState); any thread.
RunState run_state(ControllerRun& run);

// True while the run has a reader thread that has not been joined (it may
// have ended its run already). Main thread.
bool run_has_reader(const ControllerRun& run);

// Waits until no thread is starting, running or ending a run, or until the
// steady clock reaches deadline_ms. Returns true when the run is idle.
bool run_wait_idle(ControllerRun& run, int64_t deadline_ms);

// Takes and lets go of the run lock, which the reader holds while it
// applies a request and writes its reply.
void run_lock(ControllerRun& run);
void run_unlock(ControllerRun& run);

// Lets the held reply to request go (hold_reply), and any before it. Any
// thread.
void run_release_reply(ControllerRun& run, int64_t request);

// The animation's wait: on the reader inside a request, lets go of the run
// lock, sleeps until the steady clock reaches deadline_ms or the run is
// being stopped and takes the lock again; elsewhere sleeps, watching for a
// stop. False when stopping.
bool run_wait(ControllerRun& run, int64_t deadline_ms);

// True while the run is being stopped: the observer returns at once.
bool run_stopping(const ControllerRun& run);

// The scuttel of the run while it exists (from its create request to the
// end of the run); null otherwise. Read it under the run lock.
const Scuttel* run_scuttel(const ControllerRun& run);

// The outcome of the last run; read them once the run is idle.
RunResult run_result(const ControllerRun& run);
RunError run_error(const ControllerRun& run);
RunOutcome run_outcome(const ControllerRun& run);

// The requests the last run served (the current run's so far).
int64_t run_requests(const ControllerRun& run);

// How the controller of the last run ended when it ended by itself before
// the run ended it ("exited with status 3"); "" when it was still running
// then, or never started, and always after a done request (its end is the
// normal one). A failed run waits a moment for the controller's own end,
// so that a crash is told as one every time.
std::string run_controller_exit(const ControllerRun& run);

// Milliseconds from the start of the last run to its end (to now while it
// is going); 0 before the first start.
int64_t run_elapsed_ms(const ControllerRun& run);

// The request that was being read when the last run ended, as far as it
// had come (without a line end; a long one cut as Request keeps it): the
// controller stopped or was stopped in the middle of a line. "" when the
// run ended between requests.
std::string run_unfinished_request(const ControllerRun& run);

// What the end of the last run tells of its controller, for a diagnosis
// of what went wrong (link/diagnosis.h).
struct ControllerEnd {
    std::string controller;    // the program as given to run_start
    bool started = false;      // its process ran
    bool ended_alone = false;  // it exited before the run ended it
    int wait_status = 0;       // how, when it ended alone (as waitpid tells)
    std::string last_request;  // the request read last (the one that failed), without its line end
    std::string error_tail;    // the last bytes of its standard error, up to 4 KiB
};

// Read it once the run has ended (its hooks report_error, show_result and
// ended may, on the thread that calls them).
ControllerEnd run_controller_end(ControllerRun& run);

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

// How long a silence lasts before the controller's process is looked at
// (what it does is then part of the silence).
constexpr int64_t SILENCE_LOOK_MS = 1000;

// Where the reader stands towards the controller at now_ms (run_clock_ms,
// or a later time to see ahead): the request it waits for, whether it waits
// for bytes now, how long since the start or the last reply, what has come
// of the request, and, once it has waited SILENCE_LOOK_MS, what the
// controller does meanwhile (its CPU time is compared with the first look
// of this silence, so a caller that asks now and then from the first
// second on gets the surest answer). Any thread.
Silence run_silence(ControllerRun& run, int64_t now_ms);

// True once per silence, when the reader has waited SILENCE_HINT_MS or more
// at now_ms for a complete request; the silence is then in silence. Any
// thread.
bool run_silence_due(ControllerRun& run, int64_t now_ms, Silence& silence);

// The steady clock in milliseconds, as run_wait and run_wait_idle count.
int64_t run_clock_ms();

// For tests: the next start's reader thread fails to start, as when the
// system has no thread left to give.
void run_refuse_next_thread(ControllerRun& run);
