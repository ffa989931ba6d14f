#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "os/process_tree.h"

// Watches a run for silence: no complete request for a while after the
// start or after the last reply. The reader thread tells it where it
// stands; any other thread asks it, with the time, whether the hint is
// due. Times are milliseconds of whatever clock the caller uses (the run's
// steady clock, or a test's own), so nothing here sleeps or reads a clock.
struct SilenceWatch {
    std::mutex mutex;
    int64_t since_ms = 0;  // the start, or the last reply written
    int64_t request = 0;   // the request waited for; 0 before the start
    bool waiting = false;  // the reader waits for bytes of it
    bool hinted = false;   // the hint of this silence has been given
    std::string partial;   // what has come of it, without a line end
    // The controller's first look in this silence (silence_observe): when,
    // and the CPU time it had used then; sample_ms -1 before it.
    int64_t sample_ms = -1;
    int64_t sample_cpu_ms = 0;
};

// What the controller does while the run waits for its request, as far as
// its process tells: Unknown (not looked at, or not to be read), Busy (its
// CPU time grows: it computes), ReadingInput (it waits for a reply, so the
// request it wrote still sits in its output buffer), Idle (neither: it
// sleeps, or waits for something else).
enum class ControllerActivity { Unknown, Busy, ReadingInput, Idle };

// What the watch says at a moment.
struct Silence {
    int64_t request = 0;    // the request waited for (0: no run yet)
    bool waiting = false;   // the reader is waiting for the controller
    int64_t waited_ms = 0;  // since the start or the last reply
    std::string partial;    // what has come of it so far
    ControllerActivity activity = ControllerActivity::Unknown;
};

// The run starts at now_ms: request 1 is next.
void silence_start(SilenceWatch& watch, int64_t now_ms);

// The reply to request was written at now_ms: request + 1 is next.
void silence_replied(SilenceWatch& watch, int64_t request, int64_t now_ms);

// The reader is about to wait for more bytes of request, of which partial
// (its text so far, without a line end) has come.
void silence_waiting(SilenceWatch& watch, int64_t request, const std::string& partial);

// The reader has stopped waiting: bytes came, or the run ends.
void silence_received(SilenceWatch& watch);

// Where the watch stands at now_ms.
Silence silence_at(SilenceWatch& watch, int64_t now_ms);

// True once per silence: when the reader has waited at least after_ms for
// the same request, with what the silence is in silence.
bool silence_due(SilenceWatch& watch, int64_t now_ms, int64_t after_ms, Silence& silence);

// Tells the watch how the controller's process looked at now_ms, and
// returns what it does in this silence: waiting in a read of its input
// is ReadingInput; else it is Busy when its CPU time has grown by half the
// time since the silence's first look or more, Idle when less. At the first
// look of a silence there is no growth to tell yet: Busy when it runs then.
// Unknown when activity is not known.
ControllerActivity silence_observe(SilenceWatch& watch, const ProcessActivity& activity, int64_t now_ms);
