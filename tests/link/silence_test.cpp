#include "link/silence.h"

#include <gtest/gtest.h>

// The watch reads no clock: every time is the test's own.
TEST(SilenceWatch, DueOnceAfterTheSilenceAndNotBefore) {
    SilenceWatch watch;
    Silence s;
    EXPECT_FALSE(silence_due(watch, 100000, 2000, s));  // no run yet
    silence_start(watch, 1000);
    silence_waiting(watch, 1, "");
    EXPECT_FALSE(silence_due(watch, 2999, 2000, s));
    ASSERT_TRUE(silence_due(watch, 3000, 2000, s));
    EXPECT_EQ(s.request, 1);
    EXPECT_EQ(s.waited_ms, 2000);
    EXPECT_TRUE(s.partial.empty());
    EXPECT_FALSE(silence_due(watch, 9000, 2000, s));  // said once

    // A reply starts a new silence, counted from the reply.
    silence_replied(watch, 1, 10000);
    silence_waiting(watch, 2, "");
    EXPECT_FALSE(silence_due(watch, 11999, 2000, s));
    EXPECT_TRUE(silence_due(watch, 12000, 2000, s));
    EXPECT_EQ(s.request, 2);
}

TEST(SilenceWatch, PartialLinesAndBusyReaders) {
    SilenceWatch watch;
    Silence s;
    silence_start(watch, 0);
    silence_replied(watch, 2, 500);
    // Bytes that arrive do not end the silence: only a whole request does.
    silence_waiting(watch, 3, "");
    silence_received(watch);
    silence_waiting(watch, 3, "m 0");
    ASSERT_TRUE(silence_due(watch, 2500, 2000, s));
    EXPECT_EQ(s.request, 3);
    EXPECT_EQ(s.partial, "m 0");

    // A reader that is not waiting for the controller (animating, held by a
    // pause) is never silent, however long it takes.
    silence_replied(watch, 3, 3000);
    silence_waiting(watch, 4, "");
    silence_received(watch);
    EXPECT_FALSE(silence_due(watch, 60000, 2000, s));
    Silence now = silence_at(watch, 60000);
    EXPECT_FALSE(now.waiting);
    EXPECT_EQ(now.request, 4);
    EXPECT_EQ(now.waited_ms, 57000);
}
