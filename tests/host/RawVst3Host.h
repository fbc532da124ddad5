#pragma once

// A VST3 host of the SDK's interfaces alone, as a DAW is one: it loads the built bundle's module,
// makes the component and the controller on its UI thread (the test's thread) and connects them,
// runs process on an audio thread of its own with parameter queues of its own, and hands what the
// plug-in reports (edits, output parameter changes) back as a host does. Its component handler
// records the thread of every call: a host takes them on its UI thread only. It may give itself
// another name, run another rate and block size, and play in real time on a thread of its own.

#include "HostStateSupport.h"
#include "Vst3ParameterQueues.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace raw_vst3
{
using namespace Steinberg;

// Lives as long as its owner: reference counting is not needed by the test's objects.
#define RAW_VST3_NO_REFCOUNT                                 \
    uint32 PLUGIN_API addRef() override { return 1; }    \
    uint32 PLUGIN_API release() override { return 1; }

class HostApplication final : public Vst::IHostApplication
{
public:
    explicit HostApplication (std::u16string hostName) : name (std::move (hostName)) {}

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual (iid, Vst::IHostApplication::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    RAW_VST3_NO_REFCOUNT

    tresult PLUGIN_API getName (Vst::String128 result) override
    {
        const auto length = std::min<size_t> (name.size(), 127);
        std::memcpy (result, name.data(), length * sizeof (char16_t));
        result[length] = 0;
        return kResultOk;
    }
    tresult PLUGIN_API createInstance (TUID, TUID, void** object) override
    {
        *object = nullptr;
        return kResultFalse;
    }

private:
    const std::u16string name;
};

// What the plug-in tells the host through its controller, with the thread of each call.
class RecordingHandler final : public Vst::IComponentHandler, public Vst::IComponentHandler2
{
public:
    struct Edit
    {
        Vst::ParamID id;
        double value;
    };

    struct Call
    {
        std::string name;
        std::thread::id thread;
        int32 restartFlags = 0;
        std::chrono::steady_clock::time_point when {};
    };

    explicit RecordingHandler (std::thread::id ui) : uiThread (ui) {}

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *object = static_cast<Vst::IComponentHandler*> (this);
            return kResultOk;
        }
        if (FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler2::iid))
        {
            *object = static_cast<Vst::IComponentHandler2*> (this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    RAW_VST3_NO_REFCOUNT

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return record ("beginEdit"); }
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        record ("performEdit");
        const std::lock_guard<std::mutex> guard (lock);
        edits.push_back ({ id, value });
        return kResultOk;
    }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return record ("endEdit"); }
    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        const CallUnderWay underWay (*this);
        ++restartsEntered;
        // A host whose restartComponent takes a (non-recursive) lock of its own: held meanwhile by
        // the calling thread, the call would never return; held by another thread, it waits (here
        // for 10 s at most, so that a plug-in that would hang the host fails the test instead).
        if (hostLockOwner.load() == std::this_thread::get_id())
        {
            ++restartsUnderHostLock;
            return record ("restartComponent", flags);
        }
        if (! lockHostLockWithin (std::chrono::seconds (10)))
            return kResultFalse;
        const std::lock_guard<std::mutex> held (hostLock, std::adopt_lock);
        hostLockOwner = std::this_thread::get_id();
        const auto result = record ("restartComponent", flags);
        // What the host does there, with that lock held.
        if (withinRestart)
            withinRestart (flags);
        hostLockOwner = std::thread::id {};
        return result;
    }

    // The host takes the lock its restartComponent takes, as Ardour does over a preset load.
    void holdHostLock()
    {
        hostLock.lock();
        hostLockOwner = std::this_thread::get_id();
    }

    void releaseHostLock()
    {
        hostLockOwner = std::thread::id {};
        hostLock.unlock();
    }
    tresult PLUGIN_API setDirty (TBool) override
    {
        const CallUnderWay underWay (*this);
        return record ("setDirty");
    }
    tresult PLUGIN_API requestOpenEditor (FIDString) override { return record ("requestOpenEditor"); }
    tresult PLUGIN_API startGroupEdit() override { return record ("startGroupEdit"); }
    tresult PLUGIN_API finishGroupEdit() override { return record ("finishGroupEdit"); }

    // "performEdit (3 off the UI thread)" for every kind of call made off the UI thread.
    std::vector<std::string> callsOffUiThread() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        std::vector<std::string> result;
        for (const auto& [name, count] : offThread)
            result.push_back (name + " (" + std::to_string (count) + " off the UI thread)");
        return result;
    }

    int callsNamed (const std::string& name) const
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto found = calls.find (name);
        return found != calls.end() ? found->second : 0;
    }

    std::vector<Edit> takeEdits()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return std::exchange (edits, {});
    }

    // Every call since the last take, in order.
    std::vector<Call> takeCalls()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return std::exchange (history, {});
    }

    // Restarts asked for on a thread that held that lock: each would have hung the host.
    std::atomic<int> restartsUnderHostLock { 0 };
    // Restarts begun (counted on entry, before the host's lock is waited for).
    std::atomic<int> restartsEntered { 0 };
    // Calls of restartComponent or setDirty under way now (a plug-in's thread may be inside one).
    std::atomic<int> callsUnderWay { 0 };
    // What the host does within its restartComponent (on the calling thread), with that lock held.
    std::function<void (int32 flags)> withinRestart;

private:
    // Polled rather than a timed mutex, whose timed lock a thread sanitizer does not follow.
    bool lockHostLockWithin (std::chrono::steady_clock::duration limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (! hostLock.try_lock())
        {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        return true;
    }

    struct CallUnderWay
    {
        explicit CallUnderWay (RecordingHandler& h) : handler (h) { ++handler.callsUnderWay; }
        ~CallUnderWay() { --handler.callsUnderWay; }
        RecordingHandler& handler;
    };

    tresult record (const char* name, int32 restartFlags = 0)
    {
        const std::lock_guard<std::mutex> guard (lock);
        ++calls[name];
        if (std::this_thread::get_id() != uiThread)
            ++offThread[name];
        history.push_back ({ name, std::this_thread::get_id(), restartFlags, std::chrono::steady_clock::now() });
        return kResultOk;
    }

    const std::thread::id uiThread;
    std::mutex hostLock;
    std::atomic<std::thread::id> hostLockOwner {};
    mutable std::mutex lock;
    std::map<std::string, int> offThread;
    std::vector<Edit> edits;
    std::map<std::string, int> calls;
    std::vector<Call> history;
};

// A memory stream for states.
class MemoryStream final : public IBStream
{
public:
    MemoryStream() = default;
    explicit MemoryStream (const juce::MemoryBlock& block) : data (block) {}

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual (iid, IBStream::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    RAW_VST3_NO_REFCOUNT

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto n = (int32) std::min<int64> (numBytes, (int64) data.getSize() - position);
        if (n > 0)
            std::memcpy (buffer, static_cast<const char*> (data.getData()) + position, (size_t) n);
        position += std::max (0, n);
        if (numBytesRead != nullptr)
            *numBytesRead = std::max (0, n);
        return kResultOk;
    }
    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if ((size_t) position + (size_t) numBytes > data.getSize())
            data.setSize ((size_t) position + (size_t) numBytes);
        std::memcpy (static_cast<char*> (data.getData()) + position, buffer, (size_t) numBytes);
        position += numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }
    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (int64) data.getSize();
        position = std::clamp<int64> (base + pos, 0, (int64) data.getSize());
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }
    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = position;
        return kResultOk;
    }

    juce::MemoryBlock data;
    int64 position = 0;
};

// The frame of the plug-in's editor with the host's run loop: the host's UI thread (pumpUi)
// watches the descriptors the plug-in registers and calls its timers.
class EditorFrame final : public IPlugFrame, public Linux::IRunLoop
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *object = static_cast<IPlugFrame*> (this);
            return kResultOk;
        }
        if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
        {
            *object = static_cast<Linux::IRunLoop*> (this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    RAW_VST3_NO_REFCOUNT

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* size) override
    {
        return view != nullptr && size != nullptr ? view->onSize (size) : kInvalidArgument;
    }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        handlers.emplace_back (handler, fd);
        return kResultTrue;
    }
    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [&] (const auto& h) { return h.first == handler; }),
                        handlers.end());
        return kResultTrue;
    }
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
    {
        timers.push_back ({ handler, std::chrono::milliseconds (milliseconds), std::chrono::steady_clock::now() });
        return kResultTrue;
    }
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        timers.erase (std::remove_if (timers.begin(), timers.end(), [&] (const auto& t) { return t.handler == handler; }),
                      timers.end());
        return kResultTrue;
    }

    // One turn of the host's run loop: waits up to `milliseconds` for a descriptor.
    void pump (int milliseconds)
    {
        std::vector<pollfd> fds;
        for (const auto& h : handlers)
            fds.push_back ({ h.second, POLLIN, 0 });
        ::poll (fds.data(), fds.size(), milliseconds);
        const auto ready = fds;
        for (const auto& fd : ready)
            if ((fd.revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                for (const auto& h : std::vector<std::pair<Linux::IEventHandler*, int>> (handlers))
                    if (h.second == fd.fd)
                        h.first->onFDIsSet (fd.fd);
        const auto now = std::chrono::steady_clock::now();
        for (auto& timer : std::vector<Timer> (timers))
            if (now - timer.last >= timer.interval)
            {
                timer.handler->onTimer();
                for (auto& t : timers)
                    if (t.handler == timer.handler)
                        t.last = now;
            }
    }

private:
    struct Timer
    {
        Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        std::chrono::steady_clock::time_point last;
    };
    std::vector<std::pair<Linux::IEventHandler*, int>> handlers;
    std::vector<Timer> timers;
};

// One thread that runs what it is given, one job at a time, while the caller waits.
class AudioThread
{
public:
    AudioThread() : thread ([this] { loop(); }) {}
    ~AudioThread()
    {
        run ({});
        thread.join();
    }

    void run (std::function<void()> job)
    {
        std::unique_lock<std::mutex> guard (lock);
        const bool stop = ! job;
        pending = std::move (job);
        hasJob = true;
        wake.notify_all();
        if (! stop)
            wake.wait (guard, [this] { return ! hasJob; });
    }

private:
    void loop()
    {
        for (;;)
        {
            std::unique_lock<std::mutex> guard (lock);
            wake.wait (guard, [this] { return hasJob; });
            if (! pending)
                return;
            auto job = std::move (pending);
            guard.unlock();
            job();
            guard.lock();
            hasJob = false;
            wake.notify_all();
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    std::function<void()> pending;
    bool hasJob = false;
    std::thread thread;
};

// What a host is: its name, its rate and its block size; and where it initialises the component
// and the controller (a pool thread of its own, say), when not where it sets the rest up.
struct HostOptions
{
    std::u16string name = u"Raw test host";
    double sampleRate = 48000.0;
    int blockSize = 512;
    std::function<void (const std::function<void()>& initialise)> initialiseOn = nullptr;
};

// The plug-in in the host, created on the calling thread (the host's UI thread), playing. A host
// may set it up on another thread (`SetUpOn`): the calling thread then runs the editor's run loop.
class Host
{
public:
    // The defaults.
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    // Runs the set-up (creating, initialising, connecting and activating the plug-in) and returns
    // once it is done.
    using SetUpOn = std::function<void (const std::function<void()>& setUp)>;

    explicit Host (HostOptions hostOptions) : Host (nullptr, std::move (hostOptions)) {}

    explicit Host (const SetUpOn& setUpOn = nullptr, HostOptions hostOptions = {})
        : handler (std::this_thread::get_id()), options (std::move (hostOptions)), application (options.name)
    {
        if (setUpOn != nullptr)
            setUpOn ([this] { setUp(); });
        else
            setUp();
    }

private:
    void setUp()
    {
        if (! loadModule())
            return;

        PClassInfo info {};
        for (int32 i = 0; i < factory->countClasses(); ++i)
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                break;
        if (factory->createInstance (info.cid, Vst::IComponent::iid, (void**) &component) != kResultOk || component == nullptr)
            return;
        const auto initialise = [this] (IPluginBase* part)
        {
            const auto initialiseHere = [this, part] { part->initialize (&application); };
            if (options.initialiseOn)
                options.initialiseOn (initialiseHere);
            else
                initialiseHere();
        };
        initialise (component);

        TUID controllerId;
        if (component->getControllerClassId (controllerId) != kResultOk
            || factory->createInstance (controllerId, Vst::IEditController::iid, (void**) &controller) != kResultOk
            || controller == nullptr)
            return;
        initialise (controller);
        controller->setComponentHandler (&handler);

        component->queryInterface (Vst::IConnectionPoint::iid, (void**) &componentPoint);
        controller->queryInterface (Vst::IConnectionPoint::iid, (void**) &controllerPoint);
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);
        }

        component->queryInterface (Vst::IAudioProcessor::iid, (void**) &processor);
        if (processor == nullptr)
            return;
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, options.blockSize, options.sampleRate };
        processor->setupProcessing (setup);
        component->setActive (true);
        processor->setProcessing (true);
        ready = true;
    }

public:
    ~Host()
    {
        end();
        // A call the plug-in began before the host let its handler go may still be under way
        // (waiting for the host's lock): the handler outlives it, as a host's does.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (15);
        while (handler.callsUnderWay.load() > 0 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    // How long each step of the host's ending of the plug-in took.
    using StepTimes = std::function<void (const char* step, std::chrono::steady_clock::duration took)>;

    // The host ends the plug-in on the calling thread, as a host closes it: processing stops, the
    // two halves are disconnected, the controller lets the handler go and both are terminated and
    // released. Once only; the host object and its handler stay.
    void end (const StepTimes& timed = nullptr)
    {
        const auto step = [&] (const char* name, const std::function<void()>& work)
        {
            const auto start = std::chrono::steady_clock::now();
            work();
            if (timed)
                timed (name, std::chrono::steady_clock::now() - start);
        };
        stopRealTimeAudio();
        closeEditor();
        if (processor != nullptr)
        {
            if (ready)
            {
                processor->setProcessing (false);
                component->setActive (false);
            }
            processor->release();
            processor = nullptr;
        }
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            step ("the component's disconnect", [&] { componentPoint->disconnect (controllerPoint); });
            step ("the controller's disconnect", [&] { controllerPoint->disconnect (componentPoint); });
        }
        if (componentPoint != nullptr)
            componentPoint->release();
        if (controllerPoint != nullptr)
            controllerPoint->release();
        componentPoint = controllerPoint = nullptr;
        if (controller != nullptr)
        {
            step ("setComponentHandler (nullptr)", [&] { controller->setComponentHandler (nullptr); });
            step ("the controller's terminate", [&] { controller->terminate(); });
            step ("the controller's last release", [&] { controller->release(); });
            controller = nullptr;
        }
        if (component != nullptr)
        {
            step ("the component's terminate", [&] { component->terminate(); });
            step ("the component's last release", [&] { component->release(); });
            component = nullptr;
        }
        ready = false;
    }

    bool isReady() const { return ready; }

    Vst::ParamID idOf (const juce::String& title) const
    {
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            if (controller->getParameterInfo (i, info) == kResultOk
                && juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.title))) == title)
                return info.id;
        }
        return Vst::kNoParamId;
    }

    // The component's state block, as the host saves it.
    juce::MemoryBlock componentState()
    {
        MemoryStream stream;
        component->getState (&stream);
        return stream.data;
    }

    // The controller's state, as a host saves it after the component's.
    juce::MemoryBlock controllerState()
    {
        MemoryStream stream;
        controller->getState (&stream);
        return stream.data;
    }

    // A state restored as a host restores a project: the component, then the controller.
    void restore (const juce::MemoryBlock& state)
    {
        MemoryStream forComponent (state), forController (state);
        component->setState (&forComponent);
        controller->setComponentState (&forController);
    }

    // Both halves of a restore with the host's own lock held, the one its restartComponent takes
    // (as Ardour's preset menu and project load do).
    void restoreHoldingHostLock (const juce::MemoryBlock& state)
    {
        handler.holdHostLock();
        restore (state);
        handler.releaseHostLock();
    }

    // The host's audio stops (real-time audio ends; the plug-in is not told that processing
    // stopped, as some hosts never tell it), and after a pause the host prepares the plug-in
    // again on the calling thread (as after a change of its audio set-up).
    void stopAndPrepareAgain (std::chrono::milliseconds pause)
    {
        stopRealTimeAudio();
        std::this_thread::sleep_for (pause);
        component->setActive (false);
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, options.blockSize, options.sampleRate };
        processor->setupProcessing (setup);
        component->setActive (true);
    }

    // Processing off, deactivated, activated and processing on again with the same set-up, as
    // Ardour does whenever it hears of a new latency.
    void reactivate()
    {
        processor->setProcessing (false);
        component->setActive (false);
        component->setActive (true);
        processor->setProcessing (true);
    }

    // The component's part alone, as a host may do on a thread of its own.
    void restoreComponent (const juce::MemoryBlock& state)
    {
        MemoryStream stream (state);
        component->setState (&stream);
    }

    // The controller's part alone, as a host restores it after the component's.
    tresult restoreController (const juce::MemoryBlock& state)
    {
        MemoryStream stream (state);
        return controller->setComponentState (&stream);
    }

    // The latency the host reads (it compensates by it).
    uint32 latencySamples() { return processor->getLatencySamples(); }

    // One block of silence through process on the audio thread with the given points (offset,
    // normalised value) per parameter, the transport playing or stopped; returns the plug-in's
    // output parameter changes.
    vst3_queues::OutputChanges process (const std::map<Vst::ParamID, std::vector<std::pair<int32, double>>>& points,
                                        bool playing = true)
    {
        vst3_queues::OutputChanges outputs;
        audio.run ([&] { processHere (points, playing, &outputs); });
        return outputs;
    }

    // Silent blocks in real time on a thread of the host's own (not with `process`), each begun
    // when the one before has had its time, until `stopRealTimeAudio`.
    void startRealTimeAudio()
    {
        stopRealTimeAudio();
        realTimeAudioRuns = true;
        realTimeAudio = std::thread ([this]
        {
            const auto blockTime = std::chrono::duration<double> (options.blockSize / options.sampleRate);
            auto next = std::chrono::steady_clock::now();
            while (realTimeAudioRuns.load())
            {
                processHere ({}, true, nullptr);
                next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockTime);
                std::this_thread::sleep_until (next);
            }
        });
    }

    void stopRealTimeAudio()
    {
        realTimeAudioRuns = false;
        if (realTimeAudio.joinable())
            realTimeAudio.join();
    }

private:
    void processHere (const std::map<Vst::ParamID, std::vector<std::pair<int32, double>>>& points, bool playing,
                      vst3_queues::OutputChanges* outputs)
    {
        const int samples = options.blockSize;
        vst3_queues::BlockChanges inputs;
        for (const auto& [id, queuePoints] : points)
            inputs.queues.emplace_back (id, queuePoints);
        vst3_queues::OutputChanges unread;

        std::vector<float> left ((size_t) samples), right ((size_t) samples);
        float* channels[] = { left.data(), right.data() };
        Vst::AudioBusBuffers in {}, out {};
        in.numChannels = out.numChannels = 2;
        in.channelBuffers32 = out.channelBuffers32 = channels;

        Vst::ProcessContext context {};
        context.state = (playing ? Vst::ProcessContext::kPlaying : 0u) | Vst::ProcessContext::kTempoValid;
        context.sampleRate = options.sampleRate;
        context.tempo = 120.0;
        context.projectTimeSamples = samplesPlayed;

        Vst::ProcessData data {};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = samples;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &in;
        data.outputs = &out;
        data.inputParameterChanges = &inputs;
        data.outputParameterChanges = outputs != nullptr ? outputs : &unread;
        data.processContext = &context;

        processor->process (data);
        if (playing)
            samplesPlayed += samples;
    }

public:
    // The main audio buses switched on, as a host does before it plays audio through them.
    void activateMainBuses()
    {
        processor->setProcessing (false);
        component->setActive (false);
        component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
        component->setActive (true);
        processor->setProcessing (true);
    }

    // One block of `left` and `right` (the block size's samples each, replaced by the output) through
    // process on the audio thread, in `mode` (Vst::kRealtime or Vst::kOffline), the transport
    // playing, with the given points; returns the plug-in's output parameter changes.
    vst3_queues::OutputChanges processAudio (std::vector<float>& left, std::vector<float>& right,
                                             const std::map<Vst::ParamID, std::vector<std::pair<int32, double>>>& points,
                                             int32 mode)
    {
        vst3_queues::BlockChanges inputs;
        inputs.queues.reserve (points.size());
        for (const auto& [id, queuePoints] : points)
            inputs.queues.emplace_back (id, queuePoints);
        vst3_queues::OutputChanges outputs;

        // The output apart from the input.
        std::vector<float> outLeft (left.size()), outRight (left.size());
        float* channels[] = { left.data(), right.data() };
        float* outChannels[] = { outLeft.data(), outRight.data() };
        Vst::AudioBusBuffers in {}, out {};
        in.numChannels = out.numChannels = 2;
        in.channelBuffers32 = channels;
        out.channelBuffers32 = outChannels;

        Vst::ProcessContext context {};
        context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid;
        context.sampleRate = options.sampleRate;
        context.tempo = 120.0;
        context.projectTimeSamples = samplesPlayed;

        Vst::ProcessData data {};
        data.processMode = mode;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = options.blockSize;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &in;
        data.outputs = &out;
        data.inputParameterChanges = &inputs;
        data.outputParameterChanges = &outputs;
        data.processContext = &context;

        audio.run ([&] { processor->process (data); });
        samplesPlayed += options.blockSize;
        left = outLeft;
        right = outRight;
        return outputs;
    }

    // The plug-in's editor in a window of the host's, with the host's run loop.
    bool openEditor()
    {
        view = controller->createView (Vst::ViewType::kEditor);
        if (view == nullptr)
            return false;
        window.setOpaque (true);
        window.setSize (600, 700);
        window.addToDesktop (0);
        window.setVisible (true);
        view->setFrame (&frame);
        if (view->attached (window.getWindowHandle(), kPlatformTypeX11EmbedWindowID) != kResultOk)
            return false;
        pumpUi (200);
        return true;
    }

    // The plug-in's editor in an X window the host made on a connection of its own (its id).
    bool openEditorIn (unsigned long parentWindow)
    {
        view = controller->createView (Vst::ViewType::kEditor);
        if (view == nullptr)
            return false;
        view->setFrame (&frame);
        if (view->attached (reinterpret_cast<void*> (parentWindow), kPlatformTypeX11EmbedWindowID) != kResultOk)
            return false;
        pumpUi (200);
        return true;
    }

    // The host resizes the editor's view, as it does when the user drags its window's edge.
    bool resizeEditor (int width, int height)
    {
        if (view == nullptr)
            return false;
        ViewRect rect { 0, 0, width, height };
        return view->checkSizeConstraint (&rect) == kResultOk && view->onSize (&rect) == kResultOk;
    }

    void closeEditor()
    {
        if (view == nullptr)
            return;
        pumpUi (50);
        view->removed();
        view->setFrame (nullptr);
        view->release();
        view = nullptr;
        window.removeFromDesktop();
    }

    bool isEditorOpen() const { return view != nullptr; }
    // Where the editor's top left corner is on the screen (it fills the host's window from there).
    juce::Point<int> editorScreenPosition() const { return window.getScreenPosition(); }

    // The host's UI thread for a while: with the editor open it runs the plug-in's messages.
    void pumpUi (int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
        do
        {
            if (view != nullptr)
                frame.pump (1);
            else
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            host_state::dispatchPending(); // the host's own messages
        } while (std::chrono::steady_clock::now() < end);
    }

    Vst::IEditController& editController() { return *controller; }
    RecordingHandler handler;

private:
    bool loadModule()
    {
        const juce::File bundle (HALVO_VST3_BUNDLE);
        const auto libraries = bundle.getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so");
        if (libraries.isEmpty())
            return false;
        // Kept mapped to the end of the process, as most hosts do.
        auto* module = ::dlopen (libraries.getFirst().getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            return false;
        using Entry = bool (*) (void*);
        using Factory = IPluginFactory* (*)();
        auto entry = reinterpret_cast<Entry> (::dlsym (module, "ModuleEntry"));
        auto getFactory = reinterpret_cast<Factory> (::dlsym (module, "GetPluginFactory"));
        if (entry == nullptr || getFactory == nullptr || ! entry (module))
            return false;
        factory = getFactory();
        return factory != nullptr;
    }

    const HostOptions options;
    HostApplication application;
    EditorFrame frame;
    juce::Component window;
    IPlugView* view = nullptr;
    AudioThread audio;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    int64 samplesPlayed = 0;
    bool ready = false;
    std::atomic<bool> realTimeAudioRuns { false };
    std::thread realTimeAudio;
};

#undef RAW_VST3_NO_REFCOUNT

} // namespace raw_vst3
