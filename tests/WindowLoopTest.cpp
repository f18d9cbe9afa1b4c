// The window's frame loop arithmetic: real time into fixed steps, and the
// per-frame figures it reports.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/native/FrameStats.h"
#include "platform/StepAccumulator.h"

namespace {

// The tests feed the accumulator multiples and fractions of this one step length, so their
// expected counts read directly as steps.
constexpr double kStep = 1.0 / 60.0;

TEST(StepAccumulator, KeepsTimeWithTheDisplayAtAnyRate) {
    const struct {
        double hz;
        int frames;
        int stepsWanted;
        int mostInAFrame;
    } table[] = {
        {60.0, 600, 600, 1},
        {30.0, 300, 600, 2},
        {144.0, 1440, 600, 1},
        {59.94, 600, 600, 1},  // a touch slower than the game: never two at once
        {75.0, 750, 600, 1},
    };
    // Each row covers about ten seconds of frames, for example 1440 / 144 = 10, which holds 600
    // steps of 1/60 s. A fresh accumulator per row keeps one rate's leftover time out of the next.
    for (const auto& row : table) {
        SCOPED_TRACE(row.hz);
        StepAccumulator clock(kStep, 4);
        int total = 0, most = 0;
        for (int i = 0; i < row.frames; ++i) {
            const int n = clock.advance(1.0 / row.hz);
            total += n;
            most = std::max(most, n);
        }
        // Adding up rounded frame times can leave the last step a hair short, so the total may be
        // off by one.
        EXPECT_NEAR(total, row.stepsWanted, 1);
        EXPECT_EQ(most, row.mostInAFrame);
    }
}

TEST(StepAccumulator, AStallRunsAtMostFourStepsAndDropsTheBacklog) {
    StepAccumulator clock(kStep, 4);
    EXPECT_EQ(clock.advance(2.0), 4);
    // Two seconds hold 120 steps and the limit given is 4. A single step now yields 1 and not 4,
    // so the other 116 are gone.
    EXPECT_EQ(clock.advance(kStep), 1);
    EXPECT_EQ(clock.advance(kStep * 0.5), 0);
    EXPECT_NEAR(clock.untilNextStep(), kStep * 0.5, 1e-9);
    EXPECT_EQ(clock.advance(kStep * 0.5), 1);
}

TEST(StepAccumulator, TimeThatCannotBeMeasuredCountsAsNone) {
    StepAccumulator clock(kStep, 4);
    EXPECT_EQ(clock.advance(-1.0), 0);
    EXPECT_EQ(clock.advance(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(clock.advance(std::numeric_limits<double>::infinity()), 0);
    // A refused value must leave the stored time untouched: a whole step is still to come, and a
    // NaN kept in the sum would spoil each later answer.
    EXPECT_NEAR(clock.untilNextStep(), kStep, 1e-12);
    EXPECT_EQ(clock.advance(kStep), 1);
}

TEST(FrameStats, MedianAndNinetyNinthPercentileByNearestRank) {
    FrameStats stats;
    EXPECT_EQ(stats.summary().frames, 0u);
    EXPECT_EQ(stats.summary().p99Ms, 0.0);
    for (int i = 100; i >= 1; --i) stats.add(i);  // out of order on purpose
    stats.add(-1.0);
    stats.add(std::numeric_limits<double>::quiet_NaN());
    // The two values that are no durations are left out, so 100 remain: rank 50 is 50 ms and rank
    // 99 is 99 ms.
    const auto s = stats.summary();
    EXPECT_EQ(s.frames, 100u);
    EXPECT_EQ(s.medianMs, 50.0);
    EXPECT_EQ(s.p99Ms, 99.0);
    EXPECT_EQ(s.maxMs, 100.0);
    EXPECT_EQ(stats.report("software"),
              "huemunch: 100 frames, step+draw median 50.00 ms, 99th percentile 99.00 ms, "
              "max 100.00 ms (software renderer)");
}

TEST(FrameStats, OneSlowFrameInTwoHundredIsNotThe99thPercentile) {
    FrameStats stats;
    for (int i = 0; i < 199; ++i) stats.add(1.0);
    stats.add(700.0);
    // Nearest rank takes 0.99 * 200 = 198, and the 198th of the sorted times is still 1 ms; the
    // slow frame stands at 200 and shows only in the maximum.
    const auto s = stats.summary();
    EXPECT_EQ(s.p99Ms, 1.0);
    EXPECT_EQ(s.maxMs, 700.0);
}

// A frame on time at 60 Hz is 16.67 ms and not late; one of 16.8 ms missed
// its display refresh; 33 ms and over missed two.
TEST(FrameStats, IntervalsCountTheFramesThatMissedOneAndTwoRefreshes) {
    FrameStats intervals;
    for (double ms : {16.6, 16.67, 16.7, 16.8, 33.0, 33.4, 50.0}) intervals.add(ms);
    // Sorted, the fourth of seven is 16.8, the median; 0.99 * 7 rounds up to rank 7, so the 99th
    // percentile equals the maximum. 33.0 counts as over 16.7 but not as over 33.
    const auto s = intervals.summary();
    EXPECT_EQ(s.over16, 4u);
    EXPECT_EQ(s.over33, 2u);
    EXPECT_EQ(intervals.intervalReport(),
              "huemunch: 7 frame intervals, present included, median 16.80 ms, 99th percentile "
              "50.00 ms, max 50.00 ms, 4 over 16.7 ms, 2 over 33 ms");
}

}  // namespace
