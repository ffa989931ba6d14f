#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// The held reply of a run whose side above shows each request before it is
// answered (the window animates it): the reader has applied a request and
// told what it did; its reply waits here, without the run lock, until that
// side releases it or the run is stopped. The controller meanwhile waits on
// its own read for the reply, so holding it changes nothing of what the run
// does, only when the controller goes on. A held reader sleeps on a
// condition variable.
//
// Any thread releases and stops; only the reader waits.
struct ReplyHold {
    std::mutex mutex;
    std::condition_variable changed;
    bool stopped = false;
    int64_t released = 0;  // the newest request released
};

// Readies the hold for a new run.
void hold_reset(ReplyHold& hold);

// On the reader: waits until request, or a later one, has been released;
// false when the run is stopped (at once, or while it waited).
bool hold_wait(ReplyHold& hold, int64_t request);

// Lets the reply to request go (and those before it).
void hold_release(ReplyHold& hold, int64_t request);

// Wakes a held reader for good: every wait from now returns false.
void hold_stop(ReplyHold& hold);
