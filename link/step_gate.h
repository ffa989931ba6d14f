#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// Pause and single steps of a run. The reader passes the gate with each
// request it has read, before it applies it; while the run is paused the
// gate holds the request there (not applied, not answered) until a step or
// a resume lets it through, or the run is stopped. The controller meanwhile
// waits on its own read for the reply, whatever language it is written in,
// so holding a reply changes nothing of what the run does. A held reader
// sleeps on a condition variable: a paused run costs no CPU.
//
// Any thread may pause, resume, step and stop; only the reader passes.
struct StepGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool paused = false;
    bool pause_on_crash = false;
    bool stopped = false;
    int64_t steps = 0;  // requests a paused gate still lets through
    int64_t held = 0;   // the request held now, 0 when none is
};

// Readies the gate for a new run, paused or not; keeps pause_on_crash.
void gate_reset(StepGate& gate, bool paused);

// Holds the next request (the one being served goes on).
void gate_pause(StepGate& gate);

// Lets every request through again.
void gate_resume(StepGate& gate);

// Lets exactly one more request through a paused gate, then holds again;
// does nothing when the gate is not paused.
void gate_step(StepGate& gate);

// Wakes a held reader for good: every pass from now returns false.
void gate_stop(StepGate& gate);

// Pause after a step into a wall, when set.
void gate_set_pause_on_crash(StepGate& gate, bool on);

// On the reader, with request read and not yet applied: returns true at
// once when not paused, or once a step or a resume lets it through; false
// when the run is stopped (at once, or while it was held).
bool gate_pass(StepGate& gate, int64_t request);

// On the reader, after a request made the scuttel crash: pauses the gate
// when pause_on_crash is set.
void gate_crashed(StepGate& gate);

// Whether the gate is paused, and the request it holds now (0: none, as
// when the reader is still serving the last step or waits for the
// controller).
bool gate_paused(StepGate& gate);
int64_t gate_held(StepGate& gate);
