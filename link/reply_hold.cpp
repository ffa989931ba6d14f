/*
 * Parks a thread until a rising request number reaches its own or a stop flag is set, one mutex
 * guarding both.
 */
#include "link/reply_hold.h"

void hold_reset(ReplyHold& hold) {
    std::lock_guard<std::mutex> guard(hold.mutex);
    hold.stopped = false;
    hold.released = 0;
}

bool hold_wait(ReplyHold& hold, int64_t request) {
    std::unique_lock<std::mutex> guard(hold.mutex);
    hold.changed.wait(guard, [&] { return hold.stopped || hold.released >= request; });
    return !hold.stopped;
}

void hold_release(ReplyHold& hold, int64_t request) {
    {
        std::lock_guard<std::mutex> guard(hold.mutex);
        // Between resets the number never falls: after 5, a late release of 3 is dropped and a
        // wait for 4 still passes.
        if (request <= hold.released) {
            return;
        }
        hold.released = request;
    }
    hold.changed.notify_all();
}

void hold_stop(ReplyHold& hold) {
    {
        std::lock_guard<std::mutex> guard(hold.mutex);
        hold.stopped = true;
    }
    // Notified after unlocking, so the woken waiter can take the mutex.
    hold.changed.notify_all();
}
