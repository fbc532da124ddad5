// Where a host hears what a restore changed (restartComponent, setDirty): within the restore's own
// call on the host's UI thread, whichever thread set the plug-in up or initialised it; in a host
// that holds a lock over its calls that its own restartComponent takes (Ardour and the hosts built
// on it, known by their names), never within one of its calls: with no run loop, from the
// plug-in's own thread soon after the load; never on a thread of the host's other than its UI
// thread. Ardour reads a restore's values back within its load, and is not told them again.
#include "FactorRestores.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace restore_restart_cases
{
namespace
{
using namespace host_state;
using Call = raw_vst3::RecordingHandler::Call;
using Steinberg::kResultOk;
using Steinberg::int32;
using Steinberg::Vst::kLatencyChanged;
using Steinberg::Vst::kParamValuesChanged;
using Clock = std::chrono::steady_clock;

// The product's target is half a second; a loaded machine may take longer to schedule the
// plug-in's message thread, and what matters here is that the restart comes with no call of
// the host's at all.
constexpr auto deliveryLimit = std::chrono::milliseconds (2500);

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
// Returns when the load ended (the lock given back). `readBack` reads the values back (by
// default, into nothing).
Clock::time_point loadPresetAsArdour (raw_vst3::Host& host, const juce::MemoryBlock& state,
                                      const std::function<void()>& readBack = nullptr)
{
    host.handler.holdHostLock();
    host.restoreComponent (state);
    auto took = host.restoreController (state) == kResultOk;
    if (! took)
        took = host.restoreController (host.componentState()) == kResultOk;
    if (took && readBack)
        readBack();
    else if (took)
        readValuesBack (host);
    const auto ended = Clock::now();
    host.handler.releaseHostLock();
    return ended;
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

// The calls the host had, after `calls`, until `told` holds for them all (or `limit` passed), the
// host making no call of its own meanwhile: its UI thread runs its own messages only.
std::vector<Call> callsUntil (raw_vst3::Host& host, const std::function<bool (const std::vector<Call>&)>& told,
                              std::chrono::milliseconds limit, std::vector<Call> calls = {})
{
    const auto end = Clock::now() + limit;
    while (! told (calls) && Clock::now() < end)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        dispatchPending();
        for (auto& call : host.handler.takeCalls())
            calls.push_back (std::move (call));
    }
    // What the host does within that restart, on the same thread, comes with it.
    waitOnUiThread (50);
    for (auto& call : host.handler.takeCalls())
        calls.push_back (std::move (call));
    return calls;
}

// Until a new latency and the restored values have been told.
std::vector<Call> callsUntilLatencyAndValuesAreTold (raw_vst3::Host& host, std::chrono::milliseconds limit, std::vector<Call> calls = {})
{
    return callsUntil (host, [] (const std::vector<Call>& sofar)
    {
        return latencyRestartsIn (sofar) > 0 && (restartFlagsIn (sofar) & kParamValuesChanged) != 0;
    }, limit, std::move (calls));
}

// Until a new latency has been told (Ardour hears the values within its load).
std::vector<Call> callsUntilLatencyIsTold (raw_vst3::Host& host, std::chrono::milliseconds limit, std::vector<Call> calls = {})
{
    return callsUntil (host, [] (const std::vector<Call>& sofar) { return latencyRestartsIn (sofar) > 0; }, limit, std::move (calls));
}

// Restarts the host had on the given thread.
int restartsOn (const std::vector<Call>& calls, std::thread::id thread)
{
    int count = 0;
    for (const auto& call : calls)
        count += call.name == "restartComponent" && call.thread == thread ? 1 : 0;
    return count;
}

const Call* firstLatencyRestart (const std::vector<Call>& calls)
{
    for (const auto& call : calls)
        if (call.name == "restartComponent" && (call.restartFlags & kLatencyChanged) != 0)
            return &call;
    return nullptr;
}

// Calls the host had off its UI thread other than the restarts (and what it did within them)
// that a host with no lock-free call may take from the plug-in's own message thread.
std::vector<std::string> offUiThreadOtherThanRestarts (const std::vector<Call>& calls, std::thread::id ui)
{
    std::vector<std::string> names;
    for (const auto& call : calls)
        if (call.thread != ui && call.name != "restartComponent" && call.name != "setDirty")
            names.push_back (call.name);
    return names;
}
// The plug-in's block with the given factor and Input Gain (in dB).
juce::MemoryBlock stateWithFactorAndInputGain (raw_vst3::Host& host, int factor, double inputGainDb)
{
    auto trees = treesOf (pluginBlock (stateWithFactor (host, factor)));
    for (auto& tree : trees)
        if (tree.hasType ("PARAMETERS"))
            tree.getChildWithProperty ("id", "inputGain").setProperty ("value", inputGainDb, nullptr);
    return blockOf (trees);
}

// A value of the plug-in's block as a save stores it: its parameter tree's, or its settings'.
juce::var savedValue (const juce::MemoryBlock& block, const juce::String& treeType, const juce::String& parameterOrSetting)
{
    for (const auto& tree : treesOf (pluginBlock (block)))
        if (tree.hasType (treeType))
            return treeType == "PARAMETERS" ? tree.getChildWithProperty ("id", parameterOrSetting)["value"] : tree[parameterOrSetting];
    return {};
}

// Ardour's own copy of the plug-in's values (VST3PI's shadow data), which its controls show, its
// scripts read and its session saves. Ardour 7.3 reads them back from the controller
// (update_shadow_data) when a load's controller took the state, within the load, and when the
// plug-in restarts with changed values: a value that differs from its copy is taken over (the next
// block plays it) and set on the controller again as its control passes it on (get_parameter),
// with whatever lock the caller holds. A control's own set (a script, a control surface) changes
// the copy and goes to the component with the next block; the controller hears of it only when
// Ardour next reads that value.
struct ArdourValues
{
    explicit ArdourValues (raw_vst3::Host& h) : host (h), controller (&h.editController())
    {
        for (int32 index = 0; index < controller->getParameterCount(); ++index)
        {
            Steinberg::Vst::ParameterInfo info {};
            if (controller->getParameterInfo (index, info) == kResultOk)
                ids.push_back (info.id);
        }
        readBack();
        host.handler.withinRestart = [this] (int32 flags)
        {
            if ((flags & kParamValuesChanged) != 0)
                readBack();
        };
    }

    // On the thread of the call that reads them (the plug-in's, in Ardour without a run loop).
    void readBack()
    {
        for (const auto id : ids)
        {
            const auto value = controller->getParamNormalized (id);
            bool changed = false;
            {
                const std::lock_guard<std::mutex> guard (lock);
                const auto known = values.find (id);
                changed = known == values.end() || known->second != value;
                if (changed)
                {
                    values[id] = value;
                    toPlay[id] = value;
                    unsent.erase (id);
                }
            }
            if (changed)
                controller->setParamNormalized (id, value);
        }
    }

    void load (const juce::MemoryBlock& state) { loadPresetAsArdour (host, state, [this] { readBack(); }); }

    // What Ardour's control shows (its copy, as it stands).
    double valueOf (Steinberg::Vst::ParamID id)
    {
        const std::lock_guard<std::mutex> guard (lock);
        return values[id];
    }

    // A script's read of a value (get_parameter): the controller hears a set made since.
    double read (Steinberg::Vst::ParamID id)
    {
        double value = 0.0;
        bool send = false;
        {
            const std::lock_guard<std::mutex> guard (lock);
            value = values[id];
            send = unsent.erase (id) > 0;
        }
        if (send)
            controller->setParamNormalized (id, value);
        return value;
    }

    void set (Steinberg::Vst::ParamID id, double value)
    {
        const std::lock_guard<std::mutex> guard (lock);
        values[id] = value;
        toPlay[id] = value;
        unsent.insert (id);
    }

    // One block of Ardour's, with the values changed since the last one.
    void play()
    {
        std::map<Steinberg::Vst::ParamID, std::vector<std::pair<int32, double>>> points;
        {
            const std::lock_guard<std::mutex> guard (lock);
            for (const auto& [id, value] : toPlay)
                points[id] = { { 0, value } };
            toPlay.clear();
        }
        host.process (points);
    }

    // A restart the plug-in made from a thread of its own reads back there: until it returns.
    void waitForTheRestartsReadBack()
    {
        const auto limit = Clock::now() + deliveryLimit;
        while (host.handler.callsUnderWay.load() > 0 && Clock::now() < limit)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    raw_vst3::Host& host;
    Steinberg::Vst::IEditController* const controller;
    std::vector<Steinberg::Vst::ParamID> ids;
    std::mutex lock;
    std::map<Steinberg::Vst::ParamID, double> values, toPlay;
    std::set<Steinberg::Vst::ParamID> unsent;
};
} // namespace

// The hosts built on Ardour give names of their own and hold the same lock over a preset load:
// each is known by its name, in any case, and hears nothing under that lock. A host of another
// name hears it all within the load as ever (and here would have hung).
TEST (Vst3HostRestoreRestart, HostsBuiltOnArdourAreKnownByTheirNames)
{
    const struct
    {
        std::u16string name;
        bool builtOnArdour;
    } hosts[] = {
        { u"Ardour", true },        { u"Ardour 7.3.0", true }, { u"ardour 8.12", true }, { u"Mixbus", true },
        { u"Mixbus32C 9.2", true }, { u"MIXBUS", true },       { u"LiveTrax", true },    { u"LiveTrax 1.0", true },
        { u"livetrax", true },      { u" Mixbus 10", true },   { u"Raw test host", false }, { u"Harrison Mixbus", false },
        { u"My Ardour", false },    { u"Live", false },
    };
    for (const auto& host : hosts)
    {
        SCOPED_TRACE (traceOf (host.name));
        raw_vst3::Host raw (raw_vst3::HostOptions { host.name });
        ASSERT_TRUE (raw.isReady());
        raw.handler.withinRestart = [&] (int32 flags) { restartAsArdour (raw, flags); };
        const auto ui = std::this_thread::get_id();
        const auto state = stateWithFactor (raw, 4);
        waitOnUiThread (60);
        (void) raw.handler.takeCalls();

        loadPresetAsArdour (raw, state);
        const auto during = raw.handler.takeCalls();
        if (host.builtOnArdour)
        {
            EXPECT_EQ (restartsIn (during), 0) << "a restart under the host's lock";
            EXPECT_EQ (raw.handler.restartsUnderHostLock.load(), 0) << "the host would have hung";
            const auto after = callsUntilLatencyIsTold (raw, deliveryLimit);
            EXPECT_EQ (latencyRestartsIn (after), 1) << "the new latency did not reach the host once";
            EXPECT_EQ (restartFlagsIn (after) & kParamValuesChanged, 0) << "told the values it read back within the load again";
        }
        else
        {
            EXPECT_EQ (latencyRestartsOn (during, ui), 1) << "the new latency was not told within the restore";
            EXPECT_GT (raw.handler.restartsUnderHostLock.load(), 0);
        }
        EXPECT_EQ (raw.handler.restartsUnderHostLock.load() == 0, host.builtOnArdour);
    }
}

// A preset loaded as Ardour's menu loads it, with its lock held, reading the values back and
// setting on the controller those that changed (as its controls pass them on), then Ardour's next
// call on its UI thread (a read, a value set, a save): none of its calls hears a restart, within
// the load (where its restartComponent would wait for ever on the lock the load holds) or after,
// and the latency reaches it once, from the plug-in's own thread.
TEST (Vst3HostRestoreRestart, ArdourHearsNoRestartWithinAnyOfItsCalls)
{
    const struct
    {
        const char* name;
        std::function<void (raw_vst3::Host&, ArdourValues&, Steinberg::Vst::ParamID)> call;
    } nextCalls[] = {
        { "then a read", [] (raw_vst3::Host&, ArdourValues& ardour, Steinberg::Vst::ParamID id) { (void) ardour.read (id); } },
        { "then a value set", [] (raw_vst3::Host&, ArdourValues& ardour, Steinberg::Vst::ParamID id)
          { ardour.set (id, 0.5); (void) ardour.read (id); } },
        { "then a save", [] (raw_vst3::Host& host, ArdourValues&, Steinberg::Vst::ParamID)
          { (void) host.componentState(), (void) host.controllerState(); } },
    };
    for (const auto& next : nextCalls)
    {
        SCOPED_TRACE (next.name);
        raw_vst3::Host raw (raw_vst3::HostOptions { u"Ardour 7.3.0" });
        ASSERT_TRUE (raw.isReady());
        ArdourValues ardour (raw);
        const auto mix = raw.idOf ("Dry/Wet Mix");
        ASSERT_NE (mix, Steinberg::Vst::kNoParamId);
        const auto ui = std::this_thread::get_id();

        for (const auto& [factor, inputGainDb] : { std::pair { 4, 7.2 }, std::pair { 0, -3.0 }, std::pair { 2, 1.5 } })
        {
            SCOPED_TRACE (std::to_string (1 << factor) + "x");
            const auto state = stateWithFactorAndInputGain (raw, factor, inputGainDb);
            waitOnUiThread (120);
            (void) raw.handler.takeCalls();

            const auto before = raw.latencySamples();
            ardour.load (state);
            ASSERT_NE (raw.latencySamples(), before);
            EXPECT_EQ (raw.handler.restartsUnderHostLock.load(), 0) << "told within the load: Ardour would have hung";
            next.call (raw, ardour, mix);
            auto calls = raw.handler.takeCalls();
            EXPECT_EQ (restartsOn (calls, ui), 0) << "told within a call of Ardour's";

            calls = callsUntilLatencyIsTold (raw, deliveryLimit, std::move (calls));
            EXPECT_EQ (latencyRestartsIn (calls), 1) << "the new latency was not told once";
            EXPECT_EQ (offUiThreadOtherThanRestarts (calls, ui), std::vector<std::string> {});
            ardour.waitForTheRestartsReadBack();
        }
        EXPECT_EQ (raw.handler.restartsUnderHostLock.load(), 0) << "the host would have hung";
    }
}

// Ardour with no run loop (its editor closed, headless or with a window of its own) loads a preset
// and makes no call after it: the restored latency reaches it from the plug-in's own thread within
// a moment of the load's end, never under its lock; the values it read back within the load are
// not told again.
TEST (Vst3HostRestoreRestart, ArdourWithNoRunLoopHearsALoadSoonAfterItWithoutACallOfItsOwn)
{
    raw_vst3::Host host (raw_vst3::HostOptions { u"Ardour 7.3.0" });
    ASSERT_TRUE (host.isReady());
    host.handler.withinRestart = [&] (int32 flags) { restartAsArdour (host, flags); };
    const auto ui = std::this_thread::get_id();
    const bool withEditor = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;

    for (const int factor : { 4, 0, 3, 1, 4 })
    {
        SCOPED_TRACE (std::to_string (1 << factor) + "x");
        // Once with an editor opened and closed before: its run loop gone with it.
        if (factor == 3 && withEditor)
        {
            ASSERT_TRUE (host.openEditor());
            host.closeEditor();
        }
        const auto state = stateWithFactor (host, factor);
        waitOnUiThread (120);
        (void) host.handler.takeCalls();

        const auto before = host.latencySamples();
        const auto loadEnded = loadPresetAsArdour (host, state);
        ASSERT_NE (host.latencySamples(), before);

        const auto calls = callsUntilLatencyIsTold (host, deliveryLimit);
        const auto* told = firstLatencyRestart (calls);
        ASSERT_NE (told, nullptr) << "the new latency never reached the host";
        const auto delay = std::chrono::duration_cast<std::chrono::milliseconds> (told->when - loadEnded);
        std::cout << "[ measured ] restart " << delay.count() << " ms after the load (" << (1 << factor) << "x)" << std::endl;
        EXPECT_GE (delay.count(), 0) << "told before the load had ended";
        EXPECT_LT (delay, deliveryLimit);
        EXPECT_NE (told->thread, ui);
        EXPECT_EQ (restartFlagsIn (calls) & kParamValuesChanged, 0) << "told the values read back within the load again";
        EXPECT_EQ (latencyRestartsIn (calls), 1);
        for (const auto& call : calls)
            if (call.name == "restartComponent")
                EXPECT_GE (call.when, loadEnded) << "told before the load had ended";
        EXPECT_EQ (offUiThreadOtherThanRestarts (calls, ui), std::vector<std::string> {});
    }
    EXPECT_EQ (host.handler.restartsUnderHostLock.load(), 0) << "the host would have hung";
}

// Ardour reads the values back and sets them within its restartComponent, its lock held. A
// latency reported meanwhile (here a restore on a worker thread, as the plug-in's own message
// thread reports one) reaches it once that restartComponent has returned, with no call of its
// own, never under its lock, and never on its UI thread, which makes no call.
TEST (Vst3HostRestoreRestart, InArdourARestartAskedForWithinItsRestartReachesItAfterThatRestart)
{
    raw_vst3::Host host (raw_vst3::HostOptions { u"Ardour 7.3.0" });
    ASSERT_TRUE (host.isReady());
    const auto ui = std::this_thread::get_id();
    const auto loaded = stateWithFactor (host, 4);
    const auto meanwhile = stateWithFactor (host, 0);

    std::atomic<bool> first { true };
    std::mutex lock;
    std::optional<Clock::time_point> firstRestartEnded;
    host.handler.withinRestart = [&] (int32 flags)
    {
        if (first.exchange (false))
        {
            std::thread worker ([&] { host.restoreComponent (meanwhile); });
            worker.join();
            std::this_thread::sleep_for (std::chrono::milliseconds (150)); // what the restore posted has run
            restartAsArdour (host, flags);
            const std::lock_guard<std::mutex> guard (lock);
            firstRestartEnded = Clock::now();
            return;
        }
        restartAsArdour (host, flags);
    };

    loadPresetAsArdour (host, loaded);
    const auto calls = callsUntil (host, [] (const std::vector<Call>& sofar) { return latencyRestartsIn (sofar) >= 2; },
                                   deliveryLimit + deliveryLimit, host.handler.takeCalls());
    ASSERT_FALSE (first.load()) << "the load's restart never came";
    ASSERT_EQ (latencyRestartsIn (calls), 2) << "the worker's restore never reached the host";
    EXPECT_EQ (restartsOn (calls, ui), 0);
    const std::lock_guard<std::mutex> guard (lock);
    ASSERT_TRUE (firstRestartEnded.has_value());
    int afterTheFirst = 0;
    for (const auto& call : calls)
        afterTheFirst += call.name == "restartComponent" && call.when >= *firstRestartEnded ? 1 : 0;
    EXPECT_EQ (afterTheFirst, 1) << "the worker's latency was told within Ardour's restart";
    EXPECT_EQ (host.handler.restartsUnderHostLock.load(), 0) << "the host would have hung";
    EXPECT_EQ (offUiThreadOtherThanRestarts (calls, ui), std::vector<std::string> {});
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

// A host that set the plug-in up on a loader thread, which has ended, and makes every later call
// on its UI thread (this test's): each restore there tells what it changed within its call, on
// that thread, the very first one too, whether the host restores both halves or the component
// alone. A restore on a worker thread still waits for the host's next call on its UI thread.
TEST (Vst3HostRestoreRestart, AControllerSetUpOnAThreadThatEndedHearsEveryRestoreWithinItsCall)
{
    raw_vst3::Host host (setUpOnAThreadThatEnds);
    ASSERT_TRUE (host.isReady());
    const auto ui = std::this_thread::get_id();

    for (const int factor : { 4, 0, 3, 0 })
    {
        SCOPED_TRACE (std::to_string (1 << factor) + "x");
        const auto state = stateWithFactor (host, factor);
        waitOnUiThread (60);
        (void) host.handler.takeCalls();

        const auto before = host.latencySamples();
        if (factor == 3)
            host.restoreComponent (state);
        else
            host.restore (state);
        const auto calls = host.handler.takeCalls();
        EXPECT_NE (host.latencySamples(), before);
        EXPECT_EQ (latencyRestartsOn (calls, ui), 1) << "the new latency was not told within the restore";
        if (factor != 3)
            EXPECT_NE (restartFlagsIn (calls) & kParamValuesChanged, 0) << "the restored values were not told within the restore";
    }

    const auto onWorker = stateWithFactor (host, 2);
    waitOnUiThread (60);
    (void) host.handler.takeCalls();
    std::thread worker ([&] { host.restore (onWorker); });
    worker.join();
    waitOnUiThread (150);
    EXPECT_EQ (restartsIn (host.handler.takeCalls()), 0) << "the host was called with no call of its own";
    (void) host.editController().getParamNormalized (0);
    EXPECT_EQ (latencyRestartsOn (host.handler.takeCalls(), ui), 1);
    EXPECT_EQ (host.handler.callsOffUiThread(), std::vector<std::string> {});
}

// A host's worker that saves now and then (a background auto-save) or sets a value (a control
// surface, a script), once between two restores or all the while, never becomes the host's UI
// thread: each restore the UI thread makes tells its new latency within its call, on that thread,
// and nothing reaches the host on the worker.
TEST (Vst3HostRestoreRestart, AWorkersSavesAndValueSetsLeaveTheHostsUiThreadWhereItIs)
{
    const auto save = [] (raw_vst3::Host& host) { (void) host.componentState(), (void) host.controllerState(); };
    const auto setValue = [] (raw_vst3::Host& host) { setValueFromHostControl (host); };
    const struct
    {
        const char* name;
        std::function<void (raw_vst3::Host&)> workerCall;
        bool allTheWhile;
    } workers[] = {
        { "a save between restores", save, false },
        { "a value set between restores", setValue, false },
        { "saves all the while", [] (raw_vst3::Host& host) { (void) host.controllerState(); }, true },
    };
    for (const auto& worker : workers)
    {
        SCOPED_TRACE (worker.name);
        raw_vst3::Host host;
        ASSERT_TRUE (host.isReady());
        const auto ui = std::this_thread::get_id();
        raw_vst3::AudioThread between; // a thread of the host's that lives on
        std::atomic<bool> stop { false };
        std::thread allTheWhile;
        if (worker.allTheWhile)
            allTheWhile = std::thread ([&]
            {
                while (! stop)
                {
                    worker.workerCall (host);
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }
            });

        for (const int factor : { 4, 0, 2, 0, 3, 0 })
        {
            SCOPED_TRACE (std::to_string (1 << factor) + "x");
            const auto state = stateWithFactor (host, factor);
            if (! worker.allTheWhile)
                between.run ([&] { worker.workerCall (host); });
            waitOnUiThread (20);
            (void) host.handler.takeCalls();

            const auto before = host.latencySamples();
            host.restore (state);
            const auto calls = host.handler.takeCalls();
            ASSERT_NE (host.latencySamples(), before);
            EXPECT_EQ (latencyRestartsOn (calls, ui), 1) << "the restore on the UI thread was not told within its call";
        }
        stop = true;
        if (allTheWhile.joinable())
            allTheWhile.join();
        waitOnUiThread (50);
        EXPECT_EQ (host.handler.callsOffUiThread(), std::vector<std::string> {});
    }
}

// Ardour reads the values back when the controller says it took the state, within the load: a
// read, a save and a set of its control made right after the load returns (0 ms) keep the preset's
// values and the set, in Ardour's control, on the controller and in the saved state, once the
// plug-in's later restart (the new latency) has come and gone: nothing of the load lands after it.
TEST (Vst3HostRestoreRestart, ArdourKeepsThePresetsValuesAndASetMadeAsSoonAsTheLoadReturns)
{
    raw_vst3::Host host (raw_vst3::HostOptions { u"Ardour 7.3.0" });
    ASSERT_TRUE (host.isReady());
    ArdourValues ardour (host);
    const auto inputGain = host.idOf ("Input Gain"), mix = host.idOf ("Dry/Wet Mix");
    ASSERT_NE (inputGain, Steinberg::Vst::kNoParamId);
    ASSERT_NE (mix, Steinberg::Vst::kNoParamId);
    auto trees = treesOf (pluginBlock (stateWithFactorAndInputGain (host, 4, 7.2)));
    for (auto& tree : trees)
        if (tree.hasType ("PARAMETERS"))
            tree.getChildWithProperty ("id", "dry_wet_mix").setProperty ("value", 0.0, nullptr);
    const auto preset = blockOf (trees);
    waitOnUiThread (60);
    const auto gainBefore = ardour.valueOf (inputGain);
    (void) host.handler.takeCalls();

    ardour.load (preset);
    const auto presetGain = ardour.read (inputGain);
    EXPECT_NE (presetGain, gainBefore) << "Ardour read the pre-load Input Gain";
    EXPECT_DOUBLE_EQ (host.editController().getParamNormalized (inputGain), presetGain);
    EXPECT_NEAR ((double) savedValue (host.componentState(), "PARAMETERS", "inputGain"), 7.2, 1.0e-4);
    EXPECT_DOUBLE_EQ (ardour.valueOf (mix), 0.0) << "Ardour did not read the preset's Mix within the load";
    ardour.set (mix, 1.0);
    ardour.play();

    const auto calls = callsUntilLatencyIsTold (host, deliveryLimit, host.handler.takeCalls());
    EXPECT_EQ (latencyRestartsIn (calls), 1) << "the new latency was not told";
    ardour.waitForTheRestartsReadBack();
    ardour.play();

    EXPECT_DOUBLE_EQ (ardour.valueOf (inputGain), presetGain);
    EXPECT_DOUBLE_EQ (ardour.valueOf (mix), 1.0) << "the set made right after the load was read back over";
    EXPECT_DOUBLE_EQ (ardour.read (mix), 1.0);
    EXPECT_DOUBLE_EQ (host.editController().getParamNormalized (mix), 1.0);
    const auto saved = host.componentState();
    EXPECT_NEAR ((double) savedValue (saved, "PARAMETERS", "inputGain"), 7.2, 1.0e-4);
    EXPECT_NEAR ((double) savedValue (saved, "PARAMETERS", "dry_wet_mix"), 100.0, 1.0e-3) << "the preset's Mix plays and is saved";
    EXPECT_EQ (host.handler.restartsUnderHostLock.load(), 0) << "the host would have hung";
}

// A host ends the plug-in on its UI thread while the restart of a load it made waits inside its
// restartComponent (Ardour with no run loop): holding the lock that restartComponent takes, or
// with that restartComponent busy. Every step of the ending returns at once; the restart under way
// returns on its own once the host lets it, and nothing calls the host's handler after the
// controller let it go.
TEST (Vst3HostRestoreRestart, EndingThePluginNeverWaitsForARestartInsideTheHost)
{
    for (const bool hostHoldsItsLock : { true, false })
    {
        SCOPED_TRACE (hostHoldsItsLock ? "the host holds the lock its restartComponent takes" : "the host's restartComponent is busy");
        raw_vst3::Host host (raw_vst3::HostOptions { u"Ardour 7.3.0" });
        ASSERT_TRUE (host.isReady());
        std::atomic<bool> busy { false };
        // The host's restart touches nothing of a plug-in it has ended; busy, it takes up to 3 s.
        host.handler.withinRestart = [&] (int32)
        {
            const auto busyUntil = Clock::now() + std::chrono::seconds (3);
            while (busy && Clock::now() < busyUntil)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        };
        const auto state = stateWithFactor (host, 4);
        waitOnUiThread (60);
        busy = ! hostHoldsItsLock;

        loadPresetAsArdour (host, state);
        if (hostHoldsItsLock)
            host.handler.holdHostLock();
        const auto limit = Clock::now() + deliveryLimit;
        while (host.handler.restartsEntered.load() == 0 && Clock::now() < limit)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        ASSERT_GT (host.handler.restartsEntered.load(), 0) << "the load's restart never came";
        std::this_thread::sleep_for (std::chrono::milliseconds (20)); // well inside it

        int enteredWhenLetGo = -1;
        host.end ([&] (const char* step, Clock::duration took)
        {
            if (juce::String (step).startsWith ("setComponentHandler"))
                enteredWhenLetGo = host.handler.restartsEntered.load();
            EXPECT_LT (took, std::chrono::milliseconds (1000)) << step << " waited for the restart inside the host";
        });
        if (hostHoldsItsLock)
            host.handler.releaseHostLock();
        busy = false;

        const auto returnLimit = Clock::now() + deliveryLimit;
        while (host.handler.callsUnderWay.load() > 0 && Clock::now() < returnLimit)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        EXPECT_EQ (host.handler.callsUnderWay.load(), 0) << "the restart under way never returned";
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        EXPECT_EQ (host.handler.restartsEntered.load(), enteredWhenLetGo) << "the handler was called after the controller let it go";
    }

    // The next plug-in's load still reaches its host.
    raw_vst3::Host next (raw_vst3::HostOptions { u"Ardour 7.3.0" });
    ASSERT_TRUE (next.isReady());
    const auto state = stateWithFactor (next, 4);
    waitOnUiThread (60);
    (void) next.handler.takeCalls();
    loadPresetAsArdour (next, state);
    EXPECT_EQ (latencyRestartsIn (callsUntilLatencyAndValuesAreTold (next, deliveryLimit)), 1);
}

// Ardour ends the plug-in at any moment after a load: before the restart is delivered, while it
// waits, or as it returns. Round after round, the delivery and the host's ending leave each
// other alone (no reference of the controller's is held by a delivery; a thread sanitizer sees no
// race), and nothing reaches the handler once it is let go.
TEST (Vst3HostRestoreRestart, ArdourEndingThePluginAnyTimeAfterALoadRacesNoDelivery)
{
    for (int round = 0; round < 60; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        raw_vst3::Host host (raw_vst3::HostOptions { u"Ardour 7.3.0" });
        ASSERT_TRUE (host.isReady());
        loadPresetAsArdour (host, stateWithFactor (host, round % 2 == 0 ? 4 : 1));
        std::this_thread::sleep_for (std::chrono::milliseconds (round % 31));
        int enteredWhenLetGo = -1;
        host.end ([&] (const char* step, Clock::duration)
        {
            if (juce::String (step).startsWith ("setComponentHandler"))
                enteredWhenLetGo = host.handler.restartsEntered.load();
        });
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        EXPECT_EQ (host.handler.restartsEntered.load(), enteredWhenLetGo);
    }
}

// Ardour ends the plug-in holding the lock that the load's restart, inside its restartComponent on
// the plug-in's thread, waits for; then lets go, and that restart reads the values back from the
// controller it still points at. Round after round the ending returns at once, and what the host
// reads is still there (a sanitizer sees no use after free).
TEST (Vst3HostRestoreRestart, ArdourReadingValuesBackAfterEndingThePluginUnderItsLockFindsTheControllerThere)
{
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        raw_vst3::Host host (raw_vst3::HostOptions { u"Ardour 7.3.0" });
        ASSERT_TRUE (host.isReady());
        // Ardour's own map of the plug-in's values, and its pointer to the controller.
        auto* const controller = &host.editController();
        std::vector<Steinberg::Vst::ParamID> ids;
        for (int32 index = 0; index < std::min (16, controller->getParameterCount()); ++index)
        {
            Steinberg::Vst::ParameterInfo info {};
            if (controller->getParameterInfo (index, info) == kResultOk)
                ids.push_back (info.id);
        }
        std::atomic<int> readsBack { 0 };
        host.handler.withinRestart = [&] (int32)
        {
            for (const auto id : ids)
                (void) controller->getParamNormalized (id);
            ++readsBack;
        };
        loadPresetAsArdour (host, stateWithFactor (host, round % 2 == 0 ? 4 : 1));

        host.handler.holdHostLock();
        const auto limit = Clock::now() + deliveryLimit;
        while (host.handler.restartsEntered.load() == 0 && Clock::now() < limit)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        if (host.handler.restartsEntered.load() == 0)
            host.handler.releaseHostLock();
        ASSERT_GT (host.handler.restartsEntered.load(), 0) << "the load's restart never came";

        const auto start = Clock::now();
        host.end();
        EXPECT_LT (Clock::now() - start, std::chrono::seconds (1)) << "ending the plug-in waited for the restart inside the host";
        host.handler.releaseHostLock();

        const auto returnLimit = Clock::now() + deliveryLimit;
        while (host.handler.callsUnderWay.load() > 0 && Clock::now() < returnLimit)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        EXPECT_EQ (host.handler.callsUnderWay.load(), 0) << "the restart under way never returned";
        EXPECT_EQ (readsBack.load(), 1);
    }
}

// A host that initialises the plug-in on a pool thread that lives on and idles, and gives the
// handler, restores, reads and sets values from its UI thread (this test's): every restore is told
// within its call there, and nothing reaches the host on the pool thread, not even at a later save
// the pool makes.
TEST (Vst3HostRestoreRestart, APoolThreadThatInitialisedThePluginAndLivesOnIsNotTheHostsUiThread)
{
    raw_vst3::AudioThread pool;
    raw_vst3::HostOptions options;
    options.initialiseOn = [&] (const std::function<void()>& initialise) { pool.run (initialise); };
    raw_vst3::Host host (options);
    ASSERT_TRUE (host.isReady());
    const auto ui = std::this_thread::get_id();

    for (const int factor : { 4, 0, 2, 0, 3, 0 })
    {
        SCOPED_TRACE (std::to_string (1 << factor) + "x");
        const auto state = stateWithFactor (host, factor);
        waitOnUiThread (20);
        (void) host.handler.takeCalls();

        const auto before = host.latencySamples();
        host.restore (state);
        const auto calls = host.handler.takeCalls();
        ASSERT_NE (host.latencySamples(), before);
        EXPECT_EQ (latencyRestartsOn (calls, ui), 1) << "the restore was not told within its call on the host's UI thread";
        EXPECT_NE (restartFlagsIn (calls) & kParamValuesChanged, 0);
        (void) host.editController().getParamNormalized (0);
        setValueFromHostControl (host);
    }

    const auto onPool = stateWithFactor (host, 2);
    pool.run ([&] { host.restore (onPool); (void) host.componentState(), (void) host.controllerState(); });
    waitOnUiThread (100);
    EXPECT_EQ (host.handler.callsOffUiThread(), std::vector<std::string> {});
    (void) host.editController().getParamNormalized (0);
    EXPECT_EQ (latencyRestartsOn (host.handler.takeCalls(), ui), 1) << "the pool's restore never reached the UI thread";
    EXPECT_EQ (host.handler.callsOffUiThread(), std::vector<std::string> {});
}

// Two threads of the host's restore the component at once, over and over: the restores are
// taken one after the other, and the plug-in ends with the whole of one of the two states (its
// factor and its Input Gain together).
TEST (Vst3HostRestoreRestart, TwoThreadsRestoringAtOnceAreTakenOneAfterTheOther)
{
    raw_vst3::Host host;
    ASSERT_TRUE (host.isReady());
    const auto first = stateWithFactorAndInputGain (host, 4, 7.2), second = stateWithFactorAndInputGain (host, 0, -3.0);
    std::atomic<bool> stop { false };
    std::thread worker ([&]
    {
        while (! stop)
            host.restoreComponent (second);
    });
    const auto end = Clock::now() + std::chrono::seconds (3);
    while (Clock::now() < end)
    {
        host.restoreComponent (first);
        dispatchPending();
    }
    stop = true;
    worker.join();
    waitOnUiThread (100);

    const auto saved = host.componentState();
    const auto factor = (int) savedValue (saved, "PluginSettings", "oversampling");
    const auto gain = (double) savedValue (saved, "PARAMETERS", "inputGain");
    EXPECT_TRUE ((factor == 4 && std::abs (gain - 7.2) < 1.0e-4) || (factor == 0 && std::abs (gain + 3.0) < 1.0e-4))
        << "factor index " << factor << " with Input Gain " << gain << " dB";
}

} // namespace restore_restart_cases
