#include "link/step_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A reader that passes the gate with requests 1, 2, 3, ... and counts them.
struct Reader {
    StepGate& gate;
    std::atomic<int64_t> passed{0};
    std::atomic<bool> refused{false};
    std::thread thread;

    Reader(StepGate& g, int64_t requests) : gate(g) {
        thread = std::thread([this, requests] {
            for (int64_t r = 1; r <= requests; r++) {
                if (!gate_pass(gate, r)) {
                    refused = true;
                    return;
                }
                passed = r;
            }
        });
    }
    ~Reader() { thread.join(); }
};

// Waits until the reader is held at request (real time, but only until
// the thread gets there).
void wait_held(StepGate& gate, int64_t request) {
    for (int i = 0; i < 4000 && gate_held(gate) != request; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(gate_held(gate), request);
}

}  // namespace

TEST(StepGate, PausedHoldsEachStepLetsOneThroughResumeLetsAll) {
    StepGate gate;
    gate_reset(gate, true);
    Reader reader(gate, 5);
    wait_held(gate, 1);
    EXPECT_EQ(reader.passed, 0);
    gate_step(gate);
    wait_held(gate, 2);
    EXPECT_EQ(reader.passed, 1);
    gate_step(gate);
    wait_held(gate, 3);
    EXPECT_EQ(reader.passed, 2);
    gate_resume(gate);
    reader.thread.join();
    reader.thread = std::thread([] {});
    EXPECT_EQ(reader.passed, 5);
    EXPECT_FALSE(reader.refused);
}

TEST(StepGate, StopWakesAHeldReaderAndRefusesEveryPass) {
    StepGate gate;
    gate_reset(gate, true);
    {
        Reader reader(gate, 3);
        wait_held(gate, 1);
        gate_stop(gate);
    }
    EXPECT_FALSE(gate_pass(gate, 9));
    // A new run starts afresh.
    gate_reset(gate, false);
    EXPECT_TRUE(gate_pass(gate, 1));
}

TEST(StepGate, StepWithoutPauseDoesNothingAndCrashPausesWhenAsked) {
    StepGate gate;
    gate_reset(gate, false);
    gate_step(gate);  // not paused: no step is kept for later
    gate_pause(gate);
    {
        Reader reader(gate, 1);
        wait_held(gate, 1);
        gate_resume(gate);
    }
    gate_crashed(gate);
    EXPECT_FALSE(gate_paused(gate));
    gate_set_pause_on_crash(gate, true);
    gate_crashed(gate);
    EXPECT_TRUE(gate_paused(gate));
    gate_reset(gate, false);
    EXPECT_FALSE(gate_paused(gate));
    EXPECT_TRUE(gate.pause_on_crash);  // a setting, kept from run to run
}
