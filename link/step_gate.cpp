/*
 * Blocks the reader in gate_pass while the gate is paused, has no step left and is not stopped.
 * The other functions change these fields under the mutex, and those that can let a request
 * through then notify the condition variable. A stopped gate passes nothing until gate_reset
 * clears it.
 */
#include "link/step_gate.h"

void gate_reset(StepGate& gate, bool paused) {
    std::lock_guard<std::mutex> hold(gate.mutex);
    gate.paused = paused;
    gate.stopped = false;
    gate.steps = 0;
    gate.held = 0;
}

void gate_pause(StepGate& gate) {
    std::lock_guard<std::mutex> hold(gate.mutex);
    gate.paused = true;
    // Unused steps are dropped, so the very next request is held.
    gate.steps = 0;
}

void gate_resume(StepGate& gate) {
    {
        std::lock_guard<std::mutex> hold(gate.mutex);
        gate.paused = false;
        gate.steps = 0;
    }
    gate.changed.notify_all();
}

void gate_step(StepGate& gate) {
    {
        std::lock_guard<std::mutex> hold(gate.mutex);
        if (!gate.paused)
            return;
        // Steps add up: two calls while the reader is busy let two requests through.
        gate.steps++;
    }
    gate.changed.notify_all();
}

void gate_stop(StepGate& gate) {
    {
        std::lock_guard<std::mutex> hold(gate.mutex);
        gate.stopped = true;
    }
    gate.changed.notify_all();
}

void gate_set_pause_on_crash(StepGate& gate, bool on) {
    std::lock_guard<std::mutex> hold(gate.mutex);
    gate.pause_on_crash = on;
}

bool gate_pass(StepGate& gate, int64_t request) {
    std::unique_lock<std::mutex> hold(gate.mutex);
    if (gate.paused && gate.steps == 0 && !gate.stopped) {
        gate.held = request;
        // Waiting lets go of the mutex, and the condition is tested again after each wakeup, so a
        // spurious one lets nothing through.
        gate.changed.wait(hold, [&] { return !gate.paused || gate.steps > 0 || gate.stopped; });
        gate.held = 0;
    }
    if (gate.stopped)
        return false;
    // A paused gate gets here only with steps above 0, so the count cannot turn negative.
    if (gate.paused)
        gate.steps--;
    return true;
}

void gate_crashed(StepGate& gate) {
    std::lock_guard<std::mutex> hold(gate.mutex);
    if (gate.pause_on_crash) {
        gate.paused = true;
        gate.steps = 0;
    }
}

bool gate_paused(StepGate& gate) {
    std::lock_guard<std::mutex> hold(gate.mutex);
    return gate.paused;
}

int64_t gate_held(StepGate& gate) {
    std::lock_guard<std::mutex> hold(gate.mutex);
    return gate.held;
}
