// What a listener hears when a host loads a preset of another oversampling factor while it plays:
// the sound glides on through the change however the host goes on around it. Ardour deactivates
// and reactivates the plug-in whenever it hears of a new latency (processing off, inactive, active,
// processing on, all with the same set-up), within the restart the load makes; other hosts hold
// their blocks for a while around a load. Neither may restart the sound from rest.
#include "FactorRestores.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace factor_change_sound_cases
{
namespace
{
using namespace host_state;
using Steinberg::int32;
using Steinberg::Vst::kLatencyChanged;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int blocksBefore = 40; // past the start's fade and any first render
constexpr int blocksAfter = 30;  // 320 ms
constexpr int changeBlock = blocksBefore;

enum class Around { reactivatedOnLatency, pauseOf100Ms, both };

std::string nameOf (Around around)
{
    return around == Around::reactivatedOnLatency ? "the host reactivating on the new latency"
         : around == Around::pauseOf100Ms        ? "the host's blocks pausing 100 ms after the load"
                                                  : "the host reactivating, then pausing 100 ms";
}

// Plays the state of factor `from`, loads the one of factor `to` before block `changeBlock` (at
// once when they are equal) and plays on, the host going on around the load as `around` says.
SineTake playThroughLoad (int from, int to, double drive, bool hysteresis, Around around)
{
    raw_vst3::Host host (raw_vst3::HostOptions { u"Raw test host", rate, blockSize });
    EXPECT_TRUE (host.isReady());
    SineTake take { rate, blockSize };
    if (! host.isReady())
        return take;
    host.activateMainBuses();
    const auto fromState = stateWith (host, from, drive, hysteresis), toState = stateWith (host, to, drive, hysteresis);
    host.restore (fromState);
    waitOnUiThread (30);
    playSine (host, take, blocksBefore);

    const bool reactivates = around != Around::pauseOf100Ms;
    int reactivations = 0;
    host.handler.withinRestart = [&] (int32 flags)
    {
        if (reactivates && (flags & kLatencyChanged) != 0)
        {
            host.reactivate();
            ++reactivations;
        }
    };
    host.restore (toState);
    if (around != Around::reactivatedOnLatency)
        waitOnUiThread (100);
    playSine (host, take, blocksAfter);
    host.handler.withinRestart = nullptr;
    if (reactivates && from != to)
        EXPECT_EQ (reactivations, 1) << "the host was not told the new latency within the load";
    return take;
}

TEST (Vst3HostFactorChangeSound, APresetOfAnotherFactorLoadedWhilePlayingGlidesWhateverTheHostDoesAroundTheLoad)
{
    const std::pair<int, int> changes[] = { { 3, 0 }, { 0, 3 } };
    const int from = changeBlock * blockSize - blockSize, to = (changeBlock + 15) * blockSize;
    for (const bool hysteresis : { false, true })
        for (const double drive : { 0.0, 18.0 })
        {
            // The steady sound at each factor: its largest step and how far it stands from the input.
            std::map<int, SineTake> steady;
            for (const int factor : { 0, 3 })
                steady.emplace (factor, playThroughLoad (factor, factor, drive, hysteresis, Around::pauseOf100Ms));

            for (const auto& [fromFactor, toFactor] : changes)
                for (const auto around : { Around::reactivatedOnLatency, Around::pauseOf100Ms, Around::both })
                {
                    SCOPED_TRACE (std::to_string (1 << fromFactor) + "x to " + std::to_string (1 << toFactor) + "x, " + nameOf (around)
                                  + ", input gain " + std::to_string ((int) drive) + " dB, hysteresis " + (hysteresis ? "on" : "off"));
                    const auto take = playThroughLoad (fromFactor, toFactor, drive, hysteresis, around);
                    const auto& steadyFrom = steady.at (fromFactor);
                    const auto& steadyTo = steady.at (toFactor);
                    const double steadyStep = std::max (largestStep (steadyFrom.out, from, to), largestStep (steadyTo.out, from, to));
                    ASSERT_GT (steadyStep, 0.01);
                    const double step = largestStep (take.out, from, to);
                    EXPECT_LE (step, 1.1 * steadyStep) << step / steadyStep << " times the steady sound's";
                    if (drive > 0.0)
                    {
                        const double steadyShaping = std::min (leastShaping (steadyFrom, from, to), leastShaping (steadyTo, from, to));
                        ASSERT_GT (steadyShaping, 0.1);
                        EXPECT_GE (leastShaping (take, from, to), 0.5 * steadyShaping) << "a stretch of the unprocessed input";
                    }
                }
        }
}

} // namespace
} // namespace factor_change_sound_cases
