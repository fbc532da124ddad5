// What a listener hears when a host loads a preset of another oversampling factor while it plays:
// the sound glides on through the change however the host goes on around it. Ardour deactivates
// and reactivates the plug-in whenever it hears of a new latency (processing off, inactive, active,
// processing on, all with the same set-up, its process lock held), in the restart the load makes;
// other hosts hold their blocks for a while around a load. Neither may restart the sound from rest.
#include "FactorRestores.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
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

// The host: a plain one, told within the load; Ardour, which loads under the lock its restart
// takes and so hears of the load a moment later, with its editor closed or open.
enum class Kind { raw, ardour, ardourWithEditor };
enum class Around { reactivatedOnLatency, pauseOf100Ms, both };

std::string nameOf (Kind kind)
{
    return kind == Kind::raw ? "a raw host" : kind == Kind::ardour ? "Ardour, editor closed" : "Ardour, editor open";
}

std::string nameOf (Around around)
{
    return around == Around::reactivatedOnLatency ? "the host reactivating on the new latency"
         : around == Around::pauseOf100Ms        ? "the host's blocks pausing 100 ms after the load"
                                                  : "the host reactivating, its blocks pausing 100 ms after the load";
}

// Plays the state of factor `from`, loads the one of factor `to` before block `changeBlock` and
// plays on, the host going on around the load as `around` says, its UI thread running between its
// blocks; then until the host has reactivated the plug-in and `blocksAfter` more. With `from` equal
// to `to`, the steady sound.
SineTake playThroughLoad (Kind kind, int from, int to, double drive, bool hysteresis, Around around)
{
    // Ardour's process lock: no block runs while it reactivates the plug-in. The restart may come
    // from the plug-in's own message thread (Ardour without a run loop): what it touches outlives
    // the host, and the handler's hook is installed once, under the lock the restart takes.
    std::mutex processLock;
    std::atomic<bool> reactivatesOnLatency { false };
    std::atomic<int> reactivations { 0 };
    const bool ardour = kind != Kind::raw;
    raw_vst3::Host host (raw_vst3::HostOptions { ardour ? u"Ardour 7.3.0" : u"Raw test host", rate, blockSize });
    EXPECT_TRUE (host.isReady());
    SineTake take { rate, blockSize };
    if (! host.isReady())
        return take;
    host.handler.holdHostLock();
    host.handler.withinRestart = [&] (int32 flags)
    {
        if (reactivatesOnLatency && (flags & kLatencyChanged) != 0)
        {
            const std::scoped_lock processing (processLock);
            host.reactivate();
            ++reactivations;
        }
    };
    host.handler.releaseHostLock();
    host.activateMainBuses();
    if (kind == Kind::ardourWithEditor && ! host.openEditor())
        ADD_FAILURE() << "no editor";
    const auto fromState = stateWith (host, from, drive, hysteresis), toState = stateWith (host, to, drive, hysteresis);
    host.restore (fromState);
    host.pumpUi (30);
    playSine (host, take, blocksBefore);

    reactivatesOnLatency = around != Around::pauseOf100Ms;
    if (ardour)
        host.restoreHoldingHostLock (toState);
    else
        host.restore (toState);
    if (around != Around::reactivatedOnLatency)
        host.pumpUi (100);

    const bool expectReactivation = reactivatesOnLatency && from != to;
    for (int after = 0; after < blocksAfter || (expectReactivation && reactivations == 0 && after < 250); ++after)
    {
        {
            const std::scoped_lock processing (processLock);
            playSine (host, take, 1);
        }
        // The host's UI thread between blocks, with a call of its own (Ardour's controls read values).
        host.pumpUi (3);
        (void) host.editController().getParamNormalized (0);
    }
    reactivatesOnLatency = false;
    host.closeEditor();
    if (expectReactivation)
        EXPECT_EQ (reactivations.load(), 1) << "the host never heard of the new latency";
    return take;
}

TEST (Vst3HostFactorChangeSound, APresetOfAnotherFactorLoadedWhilePlayingGlidesWhateverTheHostDoesAroundTheLoad)
{
    const bool withDisplay = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    const std::pair<int, int> changes[] = { { 3, 0 }, { 0, 3 } };
    const int from = changeBlock * blockSize - blockSize;
    for (const auto kind : { Kind::raw, Kind::ardour, Kind::ardourWithEditor })
    {
        if (kind == Kind::ardourWithEditor && ! withDisplay)
            continue;
        for (const bool hysteresis : { false, true })
            for (const double drive : { 0.0, 18.0 })
            {
                // The steady sound at each factor: its largest step and how far it stands from the input.
                std::map<int, SineTake> steady;
                for (const int factor : { 0, 3 })
                    steady.emplace (factor, playThroughLoad (Kind::raw, factor, factor, drive, hysteresis, Around::pauseOf100Ms));

                for (const auto& [fromFactor, toFactor] : changes)
                    for (const auto around : { Around::reactivatedOnLatency, Around::pauseOf100Ms, Around::both })
                    {
                        SCOPED_TRACE (nameOf (kind) + ", " + std::to_string (1 << fromFactor) + "x to " + std::to_string (1 << toFactor)
                                      + "x, " + nameOf (around) + ", input gain " + std::to_string ((int) drive) + " dB, hysteresis "
                                      + (hysteresis ? "on" : "off"));
                        const auto take = playThroughLoad (kind, fromFactor, toFactor, drive, hysteresis, around);
                        const auto& steadyFrom = steady.at (fromFactor);
                        const auto& steadyTo = steady.at (toFactor);
                        const int to = (int) take.out.size();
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
}

} // namespace
} // namespace factor_change_sound_cases
