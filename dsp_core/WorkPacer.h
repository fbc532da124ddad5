#pragma once

#include <functional>

namespace dsp_core
{

// Spaces out a job that is asked for more often than it is worth doing (a render, a redraw, a
// tick) so that it follows at the display's frame rate while it is cheap and takes a bounded share
// of its thread while it is not: the next run may start one frame after the last one began, or
// `costFactor` times what the last run cost after it began when that is longer, but never later
// than `ceilingMs` after it began.
//
// The cost is measured by the pacer's clock around the job (`run`), or told (`noteCost`) when the
// job's real cost shows elsewhere, e.g. in the painting it causes. The clock (milliseconds,
// monotonic) can be replaced, so tests drive time by hand. Not thread-safe: one thread owns it.
class WorkPacer
{
public:
    using Clock = std::function<double()>;

    struct Rule
    {
        double frameMs = 1000.0 / 60.0; // the shortest gap between two starts
        double costFactor = 1.0;        // the gap in runs' costs (k = 10 keeps the job to a tenth)
        double ceilingMs = 250.0;       // the longest gap, however slow the job
    };

    explicit WorkPacer (Rule rule, Clock clock = {});

    // An empty clock restores juce::Time::getMillisecondCounterHiRes.
    void setClock (Clock newClock);
    double now() const { return clock(); }

    // Runs `job` now and records when it began and what it cost.
    template <typename Job>
    void run (Job&& job)
    {
        const double start = now();
        job();
        noteRun (start, now() - start);
    }

    // A run that began at `startMs` and cost `costMs` (negative or not a number: nothing).
    void noteRun (double startMs, double costMs) noexcept;
    void noteStart (double startMs) noexcept;
    void noteCost (double costMs) noexcept;
    // Forgets the last run: the next one may start at once.
    void reset() noexcept { started = false; }

    // The gap between two starts that the last cost asks for: clamp (k x cost, frame, ceiling).
    double intervalMs() const noexcept;
    // When the next run may start; meaningless before a first run.
    double nextRunMs() const noexcept { return lastStart + intervalMs(); }
    // Whether a run may start at `t`: none ran yet, its gap is over, or the clock went back.
    bool mayRunAt (double t) const noexcept;
    // Whole milliseconds (at least 1) a timer set at `t` waits for the next run to be allowed.
    int delayMsFrom (double t) const noexcept;

    bool hasRun() const noexcept { return started; }
    double lastStartMs() const noexcept { return lastStart; }
    double lastCostMs() const noexcept { return lastCost; }
    const Rule& getRule() const noexcept { return rule; }

private:
    Rule rule;
    Clock clock;
    double lastStart = 0.0;
    double lastCost = 0.0;
    bool started = false;
};

} // namespace dsp_core
