#include "dsp_core/WorkPacer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace work_pacer_test_cases {

namespace
{
using dsp_core::WorkPacer;

// A renderer's rule: a display frame, ten times the cost, a quarter second at most.
constexpr WorkPacer::Rule rule { 16.7, 10.0, 250.0 };

// The next start the rule allows after a run that began at 1000 ms and cost `costMs`.
TEST (WorkPacer, TheNextRunWaitsAFrameOrKTimesTheCostAtMostTheCeiling)
{
    struct Case
    {
        const char* name;
        double costMs;
        double nextRunMs;
    };
    const Case cases[] = {
        { "free", 0.0, 1016.7 },
        { "cheaper than a tenth of a frame", 1.0, 1016.7 },
        { "a tenth of a frame exactly", 1.67, 1016.7 },
        { "heavier", 4.0, 1040.0 },
        { "at the ceiling", 25.0, 1250.0 },
        { "beyond the ceiling", 100.0, 1250.0 },
        { "a negative cost counts as none", -5.0, 1016.7 },
        { "a cost that is not a number counts as none", std::numeric_limits<double>::quiet_NaN(), 1016.7 },
        { "an infinite cost counts as none", std::numeric_limits<double>::infinity(), 1016.7 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WorkPacer pacer (rule, [] { return 0.0; });
        pacer.noteRun (1000.0, c.costMs);
        EXPECT_NEAR (pacer.nextRunMs(), c.nextRunMs, 1.0e-9);
    }
}

// A run measured by the pacer's own clock: the job moves the clock as its cost.
TEST (WorkPacer, RunMeasuresTheJobByTheClockAndPacesTheNextStartFromItsBeginning)
{
    double now = 2000.0;
    WorkPacer pacer (rule, [&now] { return now; });
    EXPECT_TRUE (pacer.mayRunAt (now)) << "nothing ran yet";

    int runs = 0;
    pacer.run ([&] { ++runs; now += 3.0; });
    EXPECT_EQ (runs, 1);
    EXPECT_DOUBLE_EQ (pacer.lastStartMs(), 2000.0);
    EXPECT_DOUBLE_EQ (pacer.lastCostMs(), 3.0);

    struct Case
    {
        double atMs;
        bool mayRun;
        int timerDelayMs; // what a timer set then waits
    };
    const Case cases[] = {
        { 2003.0, false, 28 },  // trunc (2030 - 2003) + 1
        { 2029.5, false, 1 },   // never less than a millisecond
        { 2030.0, true, 1 },
        { 2100.0, true, 1 },
        { 1999.0, true, 32 },   // a clock that went back counts as long enough ago
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.atMs);
        EXPECT_EQ (pacer.mayRunAt (c.atMs), c.mayRun);
        EXPECT_EQ (pacer.delayMsFrom (c.atMs), c.timerDelayMs);
    }
}

// A job whose cost shows elsewhere (the painting a display refresh causes) is told its cost; a
// start alone keeps the cost last told.
TEST (WorkPacer, ACostToldApartFromTheStartPacesTheSameWay)
{
    WorkPacer pacer ({ 33.3, 9.0, 250.0 }, [] { return 0.0; });
    pacer.noteStart (500.0);
    EXPECT_DOUBLE_EQ (pacer.nextRunMs(), 533.3);
    pacer.noteCost (10.0);
    EXPECT_DOUBLE_EQ (pacer.nextRunMs(), 590.0);
    pacer.noteStart (600.0);
    EXPECT_DOUBLE_EQ (pacer.nextRunMs(), 690.0);

    pacer.reset();
    EXPECT_TRUE (pacer.mayRunAt (601.0)) << "a reset pacer runs at once";
}

} // namespace

} // namespace work_pacer_test_cases
