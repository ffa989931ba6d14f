/*
 * Keeps, under one mutex, the state that tells how long a run has gone without a complete request.
 * silence_start and silence_replied open a new silence, silence_waiting and silence_received
 * switch the waiting flag within it, and silence_at and silence_due copy the state out.
 * silence_observe measures CPU time against a baseline taken at the first known look of the same
 * silence.
 */
#include "link/silence.h"

void silence_start(SilenceWatch& watch, int64_t now_ms) {
    std::lock_guard<std::mutex> hold(watch.mutex);
    watch.since_ms = now_ms;
    watch.request = 1;
    watch.waiting = false;
    watch.hinted = false;
    watch.partial.clear();
    // Makes the next silence_observe take a new baseline; sample_cpu_ms is written along with it
    // then.
    watch.sample_ms = -1;
}

void silence_replied(SilenceWatch& watch, int64_t request, int64_t now_ms) {
    std::lock_guard<std::mutex> hold(watch.mutex);
    watch.since_ms = now_ms;
    watch.request = request + 1;
    watch.waiting = false;
    watch.hinted = false;
    watch.partial.clear();
    watch.sample_ms = -1;
}

// Leaves since_ms alone, so a request arriving in pieces does not restart the silence.
void silence_waiting(SilenceWatch& watch, int64_t request, const std::string& partial) {
    std::lock_guard<std::mutex> hold(watch.mutex);
    watch.request = request;
    watch.waiting = true;
    watch.partial = partial;
}

void silence_received(SilenceWatch& watch) {
    std::lock_guard<std::mutex> hold(watch.mutex);
    watch.waiting = false;
}

namespace {

// The caller holds the mutex. activity keeps its default, Unknown.
Silence state_of(const SilenceWatch& watch, int64_t now_ms) {
    Silence s;
    s.request = watch.request;
    s.waiting = watch.waiting;
    s.waited_ms = watch.request > 0 && now_ms > watch.since_ms ? now_ms - watch.since_ms : 0;
    s.partial = watch.partial;
    return s;
}

}  // namespace

Silence silence_at(SilenceWatch& watch, int64_t now_ms) {
    std::lock_guard<std::mutex> hold(watch.mutex);
    return state_of(watch, now_ms);
}

bool silence_due(SilenceWatch& watch, int64_t now_ms, int64_t after_ms, Silence& silence) {
    std::lock_guard<std::mutex> hold(watch.mutex);
    if (watch.hinted || !watch.waiting || watch.request == 0 || now_ms - watch.since_ms < after_ms)
        return false;
    watch.hinted = true;
    silence = state_of(watch, now_ms);
    return true;
}

ControllerActivity silence_observe(SilenceWatch& watch, const ProcessActivity& activity, int64_t now_ms) {
    if (!activity.known)
        return ControllerActivity::Unknown;
    std::lock_guard<std::mutex> hold(watch.mutex);
    const bool first = watch.sample_ms < 0;
    // The baseline is taken even when the controller is reading input, so a later look has a span
    // to measure.
    if (first) {
        watch.sample_ms = now_ms;
        watch.sample_cpu_ms = activity.cpu_ms;
    }
    if (activity.reading_input)
        return ControllerActivity::ReadingInput;
    // The CPU time counts in clock ticks (10 ms): a look soon after the
    // first tells too little.
    const int64_t span = now_ms - watch.sample_ms;
    if (first || span < 200)
        return activity.running ? ControllerActivity::Busy : ControllerActivity::Idle;
    // With a span of 1000 ms, 500 ms of CPU time is Busy (1000 >= 1000) and 490 ms is Idle (980).
    return (activity.cpu_ms - watch.sample_cpu_ms) * 2 >= span ? ControllerActivity::Busy : ControllerActivity::Idle;
}
