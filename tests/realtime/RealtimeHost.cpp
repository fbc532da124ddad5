// The real-time host test: loads the built VST3 bundle as a host does (the module's entry, its
// factory, component and edit controller connected to each other) and plays it from an audio
// thread whose every process call runs inside a [[clang::nonblocking]] function. Built with
// -fsanitize=realtime, so anything the plug-in does there that may block (a lock, an allocation,
// a wait, a system call) is reported with its stack; run-scenario.sh fails on any report that the
// suppressions file does not name. Offline processing may block and runs outside that function.
//
//     halvo_realtime_host <bundle> <scenario>
// Scenarios: steady, automation, dense-automation, restore, oversampling-change, modulators,
// editor, block-sizes, editor-automation, gain-link.

#include <initializer_list> // before the shared header, which uses it

#include "../support/WindowManagerAtoms.h"
#include "HostObjects.h"
#include "StateTrees.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;
using namespace rt_host;

namespace
{
// Created before the plug-in's window system looks them up (as the module loads).
const halvo_test::WindowManagerAtoms windowManagerAtoms;

constexpr double sampleRate = 48000.0;
constexpr int32 maxBlockSize = 1024;

[[noreturn]] void fail (const std::string& what)
{
    std::fprintf (stderr, "realtime host: %s\n", what.c_str());
    std::exit (2);
}

// The one call the sanitizer watches: everything the plug-in does in it must be real-time safe.
tresult processInRealtime (Vst::IAudioProcessor* processor, Vst::ProcessData& data) [[clang::nonblocking]]
{
    return processor->process (data);
}

template <typename Interface>
Interface* queryFrom (FUnknown* object)
{
    void* result = nullptr;
    return object != nullptr && object->queryInterface (Interface::iid, &result) == kResultOk ? static_cast<Interface*> (result) : nullptr;
}

// The module, its factory, and one instance's component and controller, connected.
class LoadedPlugin
{
public:
    explicit LoadedPlugin (const std::filesystem::path& bundle)
    {
        const auto binary = bundle / "Contents" / "x86_64-linux" / (bundle.stem().string() + ".so");
        module = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            fail (std::string ("cannot load ") + binary.string() + ": " + dlerror());
        using Entry = bool (*) (void*);
        using Exit = bool (*)();
        using GetFactory = IPluginFactory* (*)();
        moduleExit = reinterpret_cast<Exit> (dlsym (module, "ModuleExit"));
        if (auto entry = reinterpret_cast<Entry> (dlsym (module, "ModuleEntry")); entry == nullptr || ! entry (module))
            fail ("the module's entry failed");
        auto getFactory = reinterpret_cast<GetFactory> (dlsym (module, "GetPluginFactory"));
        factory = getFactory != nullptr ? getFactory() : nullptr;
        if (factory == nullptr)
            fail ("the module has no factory");

        for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
        {
            PClassInfo info {};
            if (factory->getClassInfo (i, &info) == kResultOk && std::string (info.category) == kVstAudioEffectClass)
            {
                void* object = nullptr;
                if (factory->createInstance (info.cid, Vst::IComponent::iid, &object) == kResultOk)
                    component = static_cast<Vst::IComponent*> (object);
            }
        }
        if (component == nullptr || component->initialize (host.unknown()) != kResultOk)
            fail ("no audio component");

        TUID controllerId {};
        void* object = nullptr;
        if (component->getControllerClassId (controllerId) != kResultOk
            || factory->createInstance (controllerId, Vst::IEditController::iid, &object) != kResultOk)
            fail ("no edit controller");
        controller = static_cast<Vst::IEditController*> (object);
        controller->initialize (host.unknown());
        controller->setComponentHandler (&handler);

        componentPoint = queryFrom<Vst::IConnectionPoint> (component);
        controllerPoint = queryFrom<Vst::IConnectionPoint> (controller);
        if (componentPoint == nullptr || controllerPoint == nullptr)
            fail ("component and controller cannot be connected");
        controllerPoint->connect (componentPoint);
        componentPoint->connect (controllerPoint);

        processor = queryFrom<Vst::IAudioProcessor> (component);
        if (processor == nullptr)
            fail ("no audio processor");
        for (auto direction : { Vst::kInput, Vst::kOutput })
            for (int32 bus = 0; bus < component->getBusCount (Vst::kAudio, direction); ++bus)
                component->activateBus (Vst::kAudio, direction, bus, bus == 0);
    }

    ~LoadedPlugin()
    {
        componentPoint->disconnect (controllerPoint);
        controllerPoint->disconnect (componentPoint);
        componentPoint->release();
        controllerPoint->release();
        processor->release();
        controller->setComponentHandler (nullptr);
        controller->terminate();
        controller->release();
        component->terminate();
        component->release();
        factory->release();
        if (moduleExit != nullptr)
            moduleExit();
        dlclose (module);
    }

    int32 channels (Vst::BusDirection direction) const
    {
        Vst::BusInfo info {};
        return component->getBusInfo (Vst::kAudio, direction, 0, info) == kResultOk ? info.channelCount : 0;
    }

    std::vector<char> saveState()
    {
        MemoryStream stream;
        if (component->getState (&stream) != kResultOk)
            fail ("the component did not save its state");
        return stream.content();
    }

    // As a host restores a project: the component's state, then the controller's copy of it.
    void restoreState (const std::vector<char>& state)
    {
        MemoryStream forComponent (state), forController (state);
        if (component->setState (&forComponent) != kResultOk)
            fail ("the component refused a state");
        controller->setComponentState (&forController);
    }

    HostApplication host;
    ComponentHandler handler;
    void* module = nullptr;
    bool (*moduleExit)() = nullptr;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
};

// The audio side of a host: buffers of loud noise in, parameter changes and a playing transport,
// every block through processInRealtime (or plainly, when processing offline).
class AudioEngine
{
public:
    explicit AudioEngine (LoadedPlugin& pluginIn)
        : plugin (pluginIn),
          inputChannels (plugin.channels (Vst::kInput)),
          outputChannels (plugin.channels (Vst::kOutput)),
          inputChanges (2 * plugin.controller->getParameterCount() + 8),
          outputChanges (plugin.controller->getParameterCount() + 8)
    {
        for (auto* storage : { &in32, &out32 })
            storage->assign ((size_t) std::max (inputChannels, outputChannels), std::vector<float> (maxBlockSize));
        for (auto* storage : { &in64, &out64 })
            storage->assign ((size_t) std::max (inputChannels, outputChannels), std::vector<double> (maxBlockSize));
        for (size_t c = 0; c < in32.size(); ++c)
        {
            pointers32In.push_back (in32[c].data());
            pointers32Out.push_back (out32[c].data());
            pointers64In.push_back (in64[c].data());
            pointers64Out.push_back (out64[c].data());
        }
        context.sampleRate = sampleRate;
        context.tempo = 120.0;
        context.timeSigNumerator = 4;
        context.timeSigDenominator = 4;
        context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kTimeSigValid
                        | Vst::ProcessContext::kProjectTimeMusicValid;
    }

    // Stops, sets up and starts processing in a mode and precision, as a host does between runs.
    void start (int32 mode, int32 sampleSize)
    {
        stop();
        Vst::ProcessSetup setup { mode, sampleSize, maxBlockSize, sampleRate };
        if (plugin.processor->canProcessSampleSize (sampleSize) != kResultTrue || plugin.processor->setupProcessing (setup) != kResultOk)
            fail ("the plug-in refused a processing set-up");
        plugin.component->setActive (true);
        plugin.processor->setProcessing (true);
        processMode = mode;
        symbolicSampleSize = sampleSize;
        running = true;
    }

    void stop()
    {
        if (! running)
            return;
        plugin.processor->setProcessing (false);
        plugin.component->setActive (false);
        running = false;
    }

    // One block of `numSamples`; `automate` adds this block's parameter changes.
    void block (int32 numSamples, const std::function<void (ParameterChanges&)>& automate = {})
    {
        fillNoise (numSamples);
        inputChanges.clear();
        outputChanges.clear();
        if (automate)
            automate (inputChanges);

        Vst::AudioBusBuffers input {}, output {};
        input.numChannels = inputChannels;
        output.numChannels = outputChannels;
        if (symbolicSampleSize == Vst::kSample64)
        {
            input.channelBuffers64 = pointers64In.data();
            output.channelBuffers64 = pointers64Out.data();
        }
        else
        {
            input.channelBuffers32 = pointers32In.data();
            output.channelBuffers32 = pointers32Out.data();
        }

        Vst::ProcessData data;
        data.processMode = processMode;
        data.symbolicSampleSize = symbolicSampleSize;
        data.numSamples = numSamples;
        data.numInputs = inputChannels > 0 ? 1 : 0;
        data.numOutputs = outputChannels > 0 ? 1 : 0;
        data.inputs = &input;
        data.outputs = &output;
        data.inputParameterChanges = &inputChanges;
        data.outputParameterChanges = &outputChanges;
        data.processContext = &context;

        const auto result = processMode == Vst::kOffline ? plugin.processor->process (data) : processInRealtime (plugin.processor, data);
        if (result != kResultOk)
            fail ("process failed");

        context.projectTimeSamples += numSamples;
        context.projectTimeMusic = (double) context.projectTimeSamples / sampleRate * 2.0;
        ++blocksDone;
    }

    void blocks (int count, int32 numSamples, const std::function<void (ParameterChanges&)>& automate = {})
    {
        for (int i = 0; i < count; ++i)
            block (numSamples, automate);
    }

    long blocksDone = 0;

private:
    void fillNoise (int32 numSamples)
    {
        for (int32 c = 0; c < inputChannels; ++c)
            for (int32 i = 0; i < numSamples; ++i)
            {
                const auto value = noise (random);
                in32[(size_t) c][(size_t) i] = (float) value;
                in64[(size_t) c][(size_t) i] = value;
            }
    }

    LoadedPlugin& plugin;
    int32 inputChannels, outputChannels;
    ParameterChanges inputChanges, outputChanges;
    std::vector<std::vector<float>> in32, out32;
    std::vector<std::vector<double>> in64, out64;
    std::vector<float*> pointers32In, pointers32Out;
    std::vector<double*> pointers64In, pointers64Out;
    Vst::ProcessContext context {};
    std::minstd_rand random { 69 };
    std::uniform_real_distribution<double> noise { -1.0, 1.0 };
    int32 processMode = Vst::kRealtime;
    int32 symbolicSampleSize = Vst::kSample32;
    bool running = false;
};

// The lanes of a test state: `count` harmonic lanes whose weights both modulator slots drive
// (slot 1 follows the input's envelope, slot 2 is an LFO: the plug-in's defaults).
Tree modulatedLane (int index)
{
    Tree lane { "Lane", {}, {} };
    lane.setInt ("index", index);
    lane.setInt ("laneId", index);
    lane.setDouble ("amplitude", 0.2 + 0.05 * (index % 7));
    lane.setDouble ("blendDepth", 0.1);
    lane.setDouble ("modulationDepth_slot1", 0.3 - 0.01 * (index % 11));
    lane.setDouble ("modulationDepth_slot2", -0.2 + 0.02 * (index % 13));
    lane.setInt ("contentType", 0);
    lane.setInt ("harmonicNumber", 1 + index % 12);
    lane.setDouble ("harmonicStrength", 1.0);
    return lane;
}

struct StateSpec
{
    int lanes = 0; // 0: the lanes of the saved state as they are
    int mixerMode = 0;
    int oversampling = 0;
    bool hysteresis = false;
    bool dcBlocking = true;
    int overflowMode = 1;
    bool gainLink = false;
};

std::vector<char> stateOf (const std::vector<char>& saved, const StateSpec& spec)
{
    auto state = ComponentState::parse (saved);
    if (! state)
        fail ("the plug-in's saved state is not four value trees");
    auto* settings = state->find ("PluginSettings");
    auto* mixer = state->find ("LaneMixer");
    if (settings == nullptr || mixer == nullptr)
        fail ("the plug-in's saved state has no settings or no lane mixer");
    settings->setInt ("oversampling", spec.oversampling);
    settings->setBool ("hysteresis", spec.hysteresis);
    settings->setBool ("dcBlocking", spec.dcBlocking);
    settings->setInt ("overflowMode", spec.overflowMode);
    settings->setBool ("gainLink", spec.gainLink);
    if (spec.lanes > 0)
    {
        mixer->children.clear();
        for (int i = 0; i < spec.lanes; ++i)
            mixer->children.push_back (modulatedLane (i));
        mixer->setInt ("numLanes", spec.lanes);
        mixer->setInt ("nextLaneId", spec.lanes);
        mixer->setInt ("mixerMode", spec.mixerMode);
    }
    return state->write();
}

// Restores a state and checks the plug-in took it: its next save holds the lanes and settings.
void restoreChecked (LoadedPlugin& plugin, const std::vector<char>& state, const StateSpec& spec)
{
    plugin.restoreState (state);
    auto saved = ComponentState::parse (plugin.saveState());
    auto* mixer = saved ? saved->find ("LaneMixer") : nullptr;
    auto* settings = saved ? saved->find ("PluginSettings") : nullptr;
    if (mixer == nullptr || settings == nullptr || settings->getInt ("oversampling") != spec.oversampling
        || (spec.lanes > 0 && (int) mixer->children.size() != spec.lanes))
        fail ("the plug-in did not take the state it was given");
}

// Every automatable parameter of the controller.
std::vector<Vst::ParamID> automatableParameters (LoadedPlugin& plugin)
{
    std::vector<Vst::ParamID> ids;
    for (int32 i = 0; i < plugin.controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (plugin.controller->getParameterInfo (i, info) == kResultOk && (info.flags & Vst::ParameterInfo::kCanAutomate) != 0)
            ids.push_back (info.id);
    }
    return ids;
}

// Every automatable parameter a new value in each block: two points, the second half-way.
void automateAll (ParameterChanges& changes, const std::vector<Vst::ParamID>& ids, int blockIndex)
{
    for (size_t p = 0; p < ids.size(); ++p)
    {
        int32 queueIndex = 0, pointIndex = 0;
        if (auto* queue = changes.addParameterData (ids[p], queueIndex))
        {
            const double value = std::fmod (0.137 * blockIndex + 0.071 * (double) p, 1.0);
            queue->addPoint (0, value, pointIndex);
            queue->addPoint (128, 1.0 - value, pointIndex);
        }
    }
}

// Every automatable parameter a ramp with a point at every sample of the block, then every one
// again in a queue of its own (more queues than the plug-in has parameters), the last of them
// with its points in reverse order.
void automateAllDensely (ParameterChanges& changes, const std::vector<Vst::ParamID>& ids, int blockIndex, int32 numSamples)
{
    for (int copy = 0; copy < 2; ++copy)
        for (size_t p = 0; p < ids.size(); ++p)
        {
            int32 queueIndex = 0, pointIndex = 0;
            auto* queue = copy == 0 ? changes.addParameterData (ids[p], queueIndex) : changes.addQueueAgain (ids[p], queueIndex);
            if (queue == nullptr)
                continue;
            const bool reversed = copy == 1 && p + 1 == ids.size();
            for (int32 i = 0; i < numSamples; ++i)
            {
                const int32 offset = reversed ? numSamples - 1 - i : i;
                const double along = (double) offset / (double) numSamples;
                queue->addPoint (offset, std::fmod (0.093 * (blockIndex + along) + 0.071 * (double) p, 1.0), pointIndex);
            }
        }
}

// Runs `play` on an audio thread of its own, and `meanwhile` (told when play is done) here.
void runOnAudioThread (const std::function<void()>& play, const std::function<void (std::atomic<bool>&)>& meanwhile = {})
{
    std::atomic<bool> done { false };
    std::thread audio ([&] {
        play();
        done = true;
    });
    if (meanwhile)
        meanwhile (done);
    audio.join();
}

// The saved state played at every oversampling factor in both precisions, then offline.
void steady (LoadedPlugin& plugin)
{
    const auto saved = plugin.saveState();
    AudioEngine engine (plugin);
    for (auto sampleSize : { Vst::kSample32, Vst::kSample64 })
    {
        for (int factor = 0; factor <= 4; ++factor)
        {
            const StateSpec spec { 0, 0, factor };
            engine.stop();
            restoreChecked (plugin, stateOf (saved, spec), spec);
            engine.start (Vst::kRealtime, sampleSize);
            runOnAudioThread ([&] { engine.blocks (150, 512); });
        }
        // Offline rendering may block: run, never watched.
        engine.start (Vst::kOffline, sampleSize);
        runOnAudioThread ([&] { engine.blocks (20, 512); });
    }
    engine.stop();
}

// Every automatable parameter sent a new value in every block, in both precisions.
void automation (LoadedPlugin& plugin)
{
    const auto ids = automatableParameters (plugin);
    if (ids.empty())
        fail ("the plug-in has no automatable parameters");
    AudioEngine engine (plugin);
    for (auto sampleSize : { Vst::kSample32, Vst::kSample64 })
    {
        engine.start (Vst::kRealtime, sampleSize);
        runOnAudioThread ([&] {
            for (int b = 0; b < 120; ++b)
                engine.block (256, [&] (ParameterChanges& changes) { automateAll (changes, ids, b); });
        });
    }
    engine.stop();
}

// Every automatable parameter a point at every sample, in both precisions, at 1x and 16x.
void denseAutomation (LoadedPlugin& plugin)
{
    const auto ids = automatableParameters (plugin);
    if (ids.empty())
        fail ("the plug-in has no automatable parameters");
    const auto saved = plugin.saveState();
    AudioEngine engine (plugin);
    for (int factor : { 0, 4 })
    {
        const StateSpec spec { 0, 0, factor };
        engine.stop();
        restoreChecked (plugin, stateOf (saved, spec), spec);
        for (auto sampleSize : { Vst::kSample32, Vst::kSample64 })
        {
            engine.start (Vst::kRealtime, sampleSize);
            runOnAudioThread ([&] {
                for (int b = 0; b < 40; ++b)
                    engine.block (b % 2 == 0 ? 512 : 333, [&] (ParameterChanges& changes) { automateAllDensely (changes, ids, b, b % 2 == 0 ? 512 : 333); });
            });
        }
    }
    engine.stop();
}

// A state of 100 modulated lanes with oversampling, hysteresis, DC blocking and an overflow mode,
// and the plain one, restored in turn from another thread while the audio thread plays.
void restore (LoadedPlugin& plugin)
{
    const auto saved = plugin.saveState();
    const StateSpec large { 100, 0, 2, true, true, 3 };
    const StateSpec plain {};
    const auto largeState = stateOf (saved, large);
    restoreChecked (plugin, largeState, large);
    AudioEngine engine (plugin);
    for (auto sampleSize : { Vst::kSample32, Vst::kSample64 })
    {
        engine.start (Vst::kRealtime, sampleSize);
        // Restores from a thread of the host's own while the audio thread plays, back and forth.
        runOnAudioThread ([&] { engine.blocks (600, 256); },
                          [&] (std::atomic<bool>& done) {
                              std::thread restorer ([&] {
                                  for (int i = 0; ! done; ++i)
                                  {
                                      plugin.restoreState (i % 2 == 0 ? stateOf (saved, plain) : largeState);
                                      std::this_thread::sleep_for (std::chrono::milliseconds (40));
                                  }
                              });
                              restorer.join();
                          });
    }
    engine.stop();
}

// The factor changed from the host's thread, up and down, with hysteresis on, while audio plays
// with room for the plug-in's message thread: a lower factor plays at the old delay until its
// latency is reported, then glides. Then one lowered while no block comes: the plug-in's poll
// reports it and the change plays on from where it was with the audio thread's next block. Then a
// change the host answers at once by deactivating and reactivating the plug-in, and a reset.
void oversamplingChange (LoadedPlugin& plugin)
{
    const auto saved = plugin.saveState();
    const StateSpec high { 0, 0, 4, true }, low { 0, 0, 0, true };
    restoreChecked (plugin, stateOf (saved, high), high);
    AudioEngine engine (plugin);
    engine.start (Vst::kRealtime, Vst::kSample32);
    const auto play = [&engine] {
        runOnAudioThread ([&engine] {
            for (int b = 0; b < 80; ++b)
            {
                engine.block (64);
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });
    };
    for (int round = 0; round < 2; ++round)
    {
        plugin.restoreState (stateOf (saved, low));
        play();
        plugin.restoreState (stateOf (saved, high));
        play();
        plugin.restoreState (stateOf (saved, low));
        std::this_thread::sleep_for (std::chrono::milliseconds (300)); // no audio meanwhile
        play();
        plugin.restoreState (stateOf (saved, high));
        play();
        // Changed again and reactivated with the same set-up at once, as Ardour does on a new
        // latency: the change goes on where it was. Then processing off and on alone, a reset.
        for (const auto* spec : { &low, &high })
        {
            plugin.restoreState (stateOf (saved, *spec));
            runOnAudioThread ([&engine] { engine.blocks (3, 64); });
            engine.stop();
            engine.start (Vst::kRealtime, Vst::kSample32);
            play();
        }
        plugin.processor->setProcessing (false);
        plugin.processor->setProcessing (true);
        play();
    }
    engine.stop();
}

// Both modulators on 10 and on 100 lanes in Blend, Scan and Series.
void modulators (LoadedPlugin& plugin)
{
    const auto saved = plugin.saveState();
    AudioEngine engine (plugin);
    for (int lanes : { 10, 100 })
        for (int mode = 0; mode <= 2; ++mode)
        {
            const StateSpec spec { lanes, mode, 1 };
            engine.stop();
            restoreChecked (plugin, stateOf (saved, spec), spec);
            engine.start (Vst::kRealtime, Vst::kSample32);
            runOnAudioThread ([&] { engine.blocks (200, 256); });
        }
    engine.stop();
}

// Odd block sizes, held and then changing every block (an empty block among them).
void blockSizes (LoadedPlugin& plugin)
{
    const auto saved = plugin.saveState();
    const StateSpec spec { 10, 0, 1 };
    restoreChecked (plugin, stateOf (saved, spec), spec);
    AudioEngine engine (plugin);
    const int32 sizes[] = { 1, 7, 33, 0, 127, 480, 1, 1024, 511, 2, 999, 64 };
    for (auto sampleSize : { Vst::kSample32, Vst::kSample64 })
    {
        engine.start (Vst::kRealtime, sampleSize);
        runOnAudioThread ([&] {
            for (int32 size : { 1, 7, 33, 127, 511, 1023 }) // odd sizes, each held for a while
                engine.blocks (40, size);
            for (int b = 0; b < 400; ++b) // a different size every block, an empty one among them
                engine.block (sizes[(size_t) b % std::size (sizes)]);
        });
    }
    engine.stop();
}

// The editor open in a window of the host's, the host's thread dispatching the plug-in's run loop
// while 100 modulated lanes play, with or without every parameter automated.
void openEditorWhile (LoadedPlugin& plugin, bool automate)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        fail ("no X display for the editor");
    const Window parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1200, 800, 0, 0, 0);
    XMapWindow (display, parent);
    XFlush (display);

    const auto saved = plugin.saveState();
    const StateSpec spec { 100, 0, 1, true };
    restoreChecked (plugin, stateOf (saved, spec), spec);

    EditorFrame frame;
    IPlugView* view = plugin.controller->createView (Vst::ViewType::kEditor);
    if (view == nullptr)
        fail ("the plug-in made no editor");
    view->setFrame (&frame);
    if (view->attached (reinterpret_cast<void*> (parent), kPlatformTypeX11EmbedWindowID) != kResultOk)
        fail ("the editor did not attach");

    AudioEngine engine (plugin);
    engine.start (Vst::kRealtime, Vst::kSample32);
    // The host's thread serves the plug-in's run loop (its message thread) while audio plays.
    const auto ids = automatableParameters (plugin);
    runOnAudioThread ([&] {
        for (int b = 0; b < 500; ++b)
        {
            if (automate)
                engine.block (256, [&] (ParameterChanges& changes) { automateAll (changes, ids, b); });
            else
                engine.block (256);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    },
                      [&] (std::atomic<bool>& done) {
                          while (! done)
                              frame.run (20);
                      });
    engine.stop();
    frame.run (100);

    view->removed();
    view->setFrame (nullptr);
    view->release();
    frame.run (100);
    XDestroyWindow (display, parent);
    XCloseDisplay (display);
}
// The gain link on and both gains automated, eight points a block (the output gain in every
// third block): the audio thread plays the output offset by the input's move at every grid
// point, and the plug-in sends the host no value of its own.
void gainLink (LoadedPlugin& plugin)
{
    const auto saved = plugin.saveState();
    StateSpec spec;
    spec.gainLink = true;
    restoreChecked (plugin, stateOf (saved, spec), spec);

    Vst::ParamID inputGain = 0, outputGain = 0;
    for (int32 i = 0; i < plugin.controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (plugin.controller->getParameterInfo (i, info) != kResultOk)
            continue;
        const std::u16string title (reinterpret_cast<const char16_t*> (info.title));
        if (title == u"Input Gain")
            inputGain = info.id;
        else if (title == u"Output Gain")
            outputGain = info.id;
    }
    if (inputGain == outputGain)
        fail ("the plug-in has no input and output gain");

    const auto eightPoints = [] (ParameterChanges& changes, Vst::ParamID id, int blockIndex)
    {
        int32 queueIndex = 0, pointIndex = 0;
        if (auto* queue = changes.addParameterData (id, queueIndex))
            for (int32 k = 0; k < 8; ++k)
                queue->addPoint (k * 32, 0.5 + 0.4 * std::sin (0.05 * (blockIndex * 8 + k)), pointIndex);
    };
    AudioEngine engine (plugin);
    for (auto sampleSize : { Vst::kSample32, Vst::kSample64 })
    {
        engine.start (Vst::kRealtime, sampleSize);
        runOnAudioThread ([&] {
            for (int b = 0; b < 300; ++b)
            {
                engine.block (256, [&] (ParameterChanges& changes) {
                    eightPoints (changes, inputGain, b);
                    if (b % 3 == 2)
                        eightPoints (changes, outputGain, b + 7);
                });
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });
    }
    engine.stop();
}

void editor (LoadedPlugin& plugin) { openEditorWhile (plugin, false); }
void editorWithAutomation (LoadedPlugin& plugin) { openEditorWhile (plugin, true); }
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
        fail ("usage: halvo_realtime_host <bundle> <scenario>");
    const std::string scenario = argv[2];
    const std::vector<std::pair<std::string, void (*) (LoadedPlugin&)>> scenarios {
        { "steady", steady },         { "automation", automation }, { "dense-automation", denseAutomation },
        { "restore", restore },       { "oversampling-change", oversamplingChange },
        { "modulators", modulators }, { "editor", editor },         { "block-sizes", blockSizes },
        { "editor-automation", editorWithAutomation }, { "gain-link", gainLink },
    };
    for (const auto& [name, run] : scenarios)
    {
        if (name != scenario)
            continue;
        {
            LoadedPlugin plugin (argv[1]);
            run (plugin);
        }
        std::printf ("realtime host: %s done\n", scenario.c_str());
        return 0;
    }
    fail ("unknown scenario " + scenario);
}
