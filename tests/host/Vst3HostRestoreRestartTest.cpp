// Where a host hears what a restore changed (restartComponent, setDirty): within the restore's own
// call on the host's UI thread; in a host that holds a lock over the restore that its own
// restartComponent takes (Ardour, known by its name), at its next call on its UI thread that it
// makes without that lock; never on a thread of the host's other than its UI thread.
#include "FactorRestores.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace restore_restart_cases
{
namespace
{
using namespace host_state;
using Steinberg::kResultOk;
using Steinberg::int32;
using Steinberg::Vst::kLatencyChanged;
using Steinberg::Vst::kParamValuesChanged;

struct LockingHost
{
    std::u16string name;
    bool restartsWithinTheRestore;
};

juce::String traceOf (const std::u16string& name)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name.c_str())));
}

// Ardour's VST3PI::update_shadow_data: every value read back from the controller.
void readValuesBack (raw_vst3::Host& host)
{
    auto& controller = host.editController();
    for (int32 index = 0; index < controller.getParameterCount(); ++index)
    {
        Steinberg::Vst::ParameterInfo info {};
        if (controller.getParameterInfo (index, info) == kResultOk)
            (void) controller.getParamNormalized (info.id);
    }
}

// Ardour's VST3PI::get_parameter for a value its control changed since: the value set on the
// controller. Ardour calls it from its controls and its state saving.
void setValueFromHostControl (raw_vst3::Host& host)
{
    auto& controller = host.editController();
    Steinberg::Vst::ParameterInfo info {};
    ASSERT_EQ (controller.getParameterInfo (0, info), kResultOk);
    controller.setParamNormalized (info.id, controller.getParamNormalized (info.id));
}

// Ardour 7.3's preset menu (VST3Plugin::load_preset, VST3PI::load_state) with the plug-in's
// process lock held: the component's setState, the controller's setComponentState and, unless the
// controller took the state (kResultOk), the component's state read back and given to the
// controller again (synchronize_states); the values are read back only once the controller took it.
void loadPresetAsArdour (raw_vst3::Host& host, const juce::MemoryBlock& state)
{
    host.handler.hostLockHeld = true;
    host.restoreComponent (state);
    auto took = host.restoreController (state) == kResultOk;
    if (! took)
        took = host.restoreController (host.componentState()) == kResultOk;
    if (took)
        readValuesBack (host);
    host.handler.hostLockHeld = false;
}

// Ardour 7.3's restartComponent, with the same lock held: it reads every value back for changed
// values, and tells its controls, which set on the controller a value changed since.
void restartAsArdour (raw_vst3::Host& host, int32 flags)
{
    if ((flags & kParamValuesChanged) != 0)
    {
        readValuesBack (host);
        setValueFromHostControl (host);
    }
}
} // namespace

// A preset loaded as Ardour's menu loads it, with its lock held. A host of another name hears it
// all within the load as ever (and here would have hung); Ardour hears nothing there, and all of
// it at its next call on its UI thread made without that lock: a value its control sets, or a save.
TEST (Vst3HostRestoreRestart, AHostKnownToLockItsRestoreHearsTheRestartsAtItsNextCallOnItsUiThread)
{
    const std::vector<LockingHost> hosts { { u"Ardour", false }, { u"Ardour 7.3.0", false }, { u"Raw test host", true } };
    for (const auto& host : hosts)
    {
        for (const bool nextIsASave : { false, true })
        {
            SCOPED_TRACE (traceOf (host.name) + (nextIsASave ? ", then a save" : ", then a value set"));
            const bool restartsWithin = host.restartsWithinTheRestore;
            raw_vst3::Host raw (raw_vst3::HostOptions { host.name });
            ASSERT_TRUE (raw.isReady());
            raw.handler.withinRestart = [&] (int32 flags) { restartAsArdour (raw, flags); };
            const auto ui = std::this_thread::get_id();

            for (const int factor : { 4, 0, 2 })
            {
                const auto state = stateWithFactor (raw, factor);
                waitOnUiThread (120);
                (void) raw.handler.takeCalls();

                const auto before = raw.latencySamples();
                loadPresetAsArdour (raw, state);
                const auto during = raw.handler.takeCalls();
                ASSERT_NE (raw.latencySamples(), before);

                if (nextIsASave)
                    (void) raw.componentState(), (void) raw.controllerState();
                else
                    setValueFromHostControl (raw);
                const auto after = raw.handler.takeCalls();
                const auto told = restartsWithin ? during : after;
                EXPECT_EQ (restartsIn (restartsWithin ? after : during), 0);
                EXPECT_EQ (latencyRestartsOn (told, ui), 1) << "the new latency was not told where expected";
                EXPECT_NE (restartFlagsIn (told) & kParamValuesChanged, 0) << "the restored values were not told where expected";
                if (! restartsWithin)
                    EXPECT_EQ (restartsIn (told), 1) << "the held restarts reached the host in more than one call";
            }
            if (restartsWithin)
                EXPECT_GT (raw.handler.restartsUnderHostLock.load(), 0);
            else
                EXPECT_EQ (raw.handler.restartsUnderHostLock.load(), 0) << "the host would have hung";
            EXPECT_EQ (raw.handler.callsOffUiThread(), std::vector<std::string> {});
        }
    }
}

// Ardour reads the values back and sets them within its restartComponent, its lock held. A
// latency reported off its UI thread meanwhile (here a restore on a worker thread, as the plug-in's
// own message thread reports one) waits for its next call made after that restartComponent.
TEST (Vst3HostRestoreRestart, InArdourARestartAskedForWithinItsRestartWaitsForItsNextCall)
{
    raw_vst3::Host host (raw_vst3::HostOptions { u"Ardour 7.3.0" });
    ASSERT_TRUE (host.isReady());
    const auto ui = std::this_thread::get_id();
    const auto loaded = stateWithFactor (host, 4);
    const auto meanwhile = stateWithFactor (host, 0);

    bool first = true;
    host.handler.withinRestart = [&] (int32 flags)
    {
        if (std::exchange (first, false))
        {
            std::thread worker ([&] { host.restoreComponent (meanwhile); });
            worker.join();
            waitOnUiThread (150); // what the restore posted to the plug-in's message thread has run
        }
        restartAsArdour (host, flags);
    };

    loadPresetAsArdour (host, loaded);
    const auto before = host.latencySamples();
    setValueFromHostControl (host); // the held restart is made here, and the worker's restore within it
    ASSERT_FALSE (first);
    EXPECT_NE (host.latencySamples(), before);
    const auto within = host.handler.takeCalls();
    EXPECT_EQ (host.handler.restartsUnderHostLock.load(), 0) << "the host would have hung";
    EXPECT_EQ (restartsIn (within), 1);

    setValueFromHostControl (host); // Ardour's next call: the worker's restore is told
    const auto next = host.handler.takeCalls();
    EXPECT_EQ (latencyRestartsOn (next, ui), 1);
    EXPECT_EQ (host.handler.callsOffUiThread(), std::vector<std::string> {});
}

// Both halves restored on a worker thread of the host's, the editor closed: nothing reaches the
// host on that thread; the restored latency and values reach it at its next call on its UI thread.
TEST (Vst3HostRestoreRestart, ARestoreOnAWorkerThreadReachesTheHostAtItsNextCallOnItsUiThread)
{
    raw_vst3::Host host;
    ASSERT_TRUE (host.isReady());
    const auto ui = std::this_thread::get_id();

    for (const int factor : { 4, 0 })
    {
        const auto state = stateWithFactor (host, factor);
        (void) host.handler.takeCalls();
        const auto before = host.latencySamples();
        std::thread worker ([&] { host.restore (state); });
        worker.join();
        EXPECT_NE (host.latencySamples(), before);
        waitOnUiThread (150); // what the restore posted to the plug-in's message thread has run
        EXPECT_EQ (host.handler.callsOffUiThread(), std::vector<std::string> {});
        EXPECT_EQ (restartsIn (host.handler.takeCalls()), 0) << "the host was called with no call of its own";

        (void) host.editController().getParamNormalized (0);
        const auto calls = host.handler.takeCalls();
        EXPECT_EQ (latencyRestartsOn (calls, ui), 1);
        EXPECT_NE (restartFlagsIn (calls) & kParamValuesChanged, 0);
    }
    EXPECT_EQ (host.handler.callsOffUiThread(), std::vector<std::string> {});
}

} // namespace restore_restart_cases
