// What the plug-in costs the process that hosts it: the built VST3 bundle loaded through JUCE's own
// VST3 hosting, its editor in a real window, a sine played from an audio thread in real time
// (512-sample blocks at 48 kHz, each block waiting for its due time), and the process's CPU time
// (user + system, getrusage) over wall time printed for each case with the machine's load beside
// it. Run it under a display (xvfb-run -a) and away from the cores other work uses, e.g.
//     xvfb-run -a taskset -c 2-7 build/tools/halvo_host_cpu_check [bundle] [seconds] [idle|modulated] [label]
// ("idle": only the cases of the default state; "modulated": only those with lanes of their own,
// with the editor closed and open at its smallest and its largest size; a label: only the cases
// with lanes whose label holds it, e.g. "harmonic 29".)
// The figures are the share of one core the whole process used, and how often its threads went to
// wait per second (voluntary context switches); they are printed, never checked.
// With HALVO_CPU_BY_THREAD set, each figure is followed by the threads that took a tenth of a
// percent or more of a core or waited at least once a second, by name (the scheduler's time on a
// CPU and the voluntary context switches, /proc/self/task/*/schedstat and status).
// The editor's own cost in a case is its figure less the same case with the editor closed.

#include "../../tests/host/HostStateSupport.h"
#include "../../tests/support/WindowManagerAtoms.h"
#include "dsp_core/LaneMixer.h"
#include "dsp_core/LaneMixerStateKeys.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <pthread.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The user folder and session bus point away from the user's own (tests/support/IsolatedUserData.cpp).
const halvo_test::WindowManagerAtoms windowManagerAtoms; // before JUCE opens its display

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + 1.0e-6 * (double) t.tv_usec; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

// The times the process's threads gave up the CPU to wait (for a timer, a message, a lock). A
// figure of the machine's load hardly moves it, so it shows a change in how often the plug-in
// wakes where the CPU share drowns in the noise of a busy machine.
double processWaits()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_nvcsw;
}

std::string machineLoad()
{
    std::ifstream file ("/proc/loadavg");
    double one = -1.0, five = -1.0, fifteen = -1.0;
    file >> one >> five >> fifteen;
    char text[64];
    std::snprintf (text, sizeof (text), "load %.2f %.2f %.2f", one, five, fifteen);
    return text;
}

// The host's audio thread: a block every 512 samples of wall time, a 220 Hz sine while playing,
// silence once stopped (as a host whose transport stopped), no call at all while paused.
class AudioThread
{
public:
    // hostOnly: the sine is made block by block but the plug-in is not called (the host's own cost).
    enum class Feed { sine, silence, none, hostOnly };

    explicit AudioThread (juce::AudioPluginInstance& pluginToRun)
        : plugin (pluginToRun), thread ([this] { run(); }) {}

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

    void setFeed (Feed newFeed) { feed = newFeed; }

private:
    void run()
    {
        // Named apart from the message thread, whose figures are the editor's.
        pthread_setname_np (pthread_self(), "host audio");
        const int channels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (std::max (channels, 1), blockSize);
        juce::MidiBuffer midi;
        const auto period = std::chrono::duration<double> (blockSize / sampleRate);
        auto due = std::chrono::steady_clock::now();
        std::int64_t sample = 0;
        while (running)
        {
            due += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            const auto current = feed.load();
            if (current != Feed::none)
            {
                for (int i = 0; i < blockSize; ++i, ++sample)
                {
                    const auto value = current != Feed::silence
                                           ? (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (double) sample / sampleRate))
                                           : 0.0f;
                    for (int c = 0; c < buffer.getNumChannels(); ++c)
                        buffer.setSample (c, i, value);
                }
                midi.clear();
                if (current != Feed::hostOnly)
                    plugin.processBlock (buffer, midi);
            }
            std::this_thread::sleep_until (due);
        }
    }

    juce::AudioPluginInstance& plugin;
    std::atomic<bool> running { true };
    std::atomic<Feed> feed { Feed::none };
    std::thread thread;
};

// The host's message loop for a while, as a host runs it: asleep until a message or an event of
// a window arrives (a polling loop would cost the process more than the plug-in does). A timer of
// the host's own wakes it now and then, so that it ends on time.
void runHostLoop (double milliseconds)
{
    struct Waker final : juce::Timer
    {
        Waker() { startTimer (20); }
        ~Waker() override { stopTimer(); }
        void timerCallback() override {}
    } waker;
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

// What each of this process's threads used so far, by thread id.
struct ThreadUse
{
    std::string name;
    double onCpuNanoseconds = 0.0;
    double waits = 0.0; // voluntary context switches
};

std::map<std::string, ThreadUse> threadUses()
{
    std::map<std::string, ThreadUse> threads;
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        std::ifstream comm (task.path() / "comm"), schedstat (task.path() / "schedstat"), status (task.path() / "status");
        ThreadUse use;
        std::getline (comm, use.name);
        schedstat >> use.onCpuNanoseconds;
        for (std::string line; std::getline (status, line);)
            if (line.rfind ("voluntary_ctxt_switches:", 0) == 0)
                use.waits = std::atof (line.c_str() + std::strlen ("voluntary_ctxt_switches:"));
        threads[task.path().filename().string()] = use;
    }
    return threads;
}

struct Measure
{
    double percent = 0.0;
    double waitsPerSecond = 0.0;
    std::map<std::string, std::pair<double, double>> byThreadName; // percent of a core, waits per second
};

// Runs the host's message loop for a while and returns the process's CPU share over that time.
Measure measure (double seconds)
{
    const auto threadsBefore = threadUses();
    const double cpuBefore = processCpuSeconds();
    const double waitsBefore = processWaits();
    const double wallBefore = juce::Time::getMillisecondCounterHiRes();
    runHostLoop (1000.0 * seconds);
    const double wall = (juce::Time::getMillisecondCounterHiRes() - wallBefore) / 1000.0;
    Measure result;
    if (wall <= 0.0)
        return result;
    result.percent = 100.0 * (processCpuSeconds() - cpuBefore) / wall;
    result.waitsPerSecond = (processWaits() - waitsBefore) / wall;
    for (const auto& [id, thread] : threadUses())
    {
        const auto before = threadsBefore.find (id);
        const bool known = before != threadsBefore.end();
        auto& shares = result.byThreadName[thread.name];
        shares.first += 100.0 * (thread.onCpuNanoseconds - (known ? before->second.onCpuNanoseconds : 0.0)) * 1.0e-9 / wall;
        shares.second += (thread.waits - (known ? before->second.waits : 0.0)) / wall;
    }
    return result;
}

void report (const char* size, const char* what, const Measure& figure)
{
    std::printf ("%-10s %-34s %6.1f %% of a core %6.0f waits/s   (%s)\n", size, what, figure.percent, figure.waitsPerSecond,
                 machineLoad().c_str());
    if (std::getenv ("HALVO_CPU_BY_THREAD") != nullptr)
        for (const auto& [name, shares] : figure.byThreadName)
            if (shares.first >= 0.1 || shares.second >= 1.0)
                std::printf ("%-10s   %-32s %6.2f %%   %6.0f waits/s\n", "", name.c_str(), shares.first, shares.second);
    std::fflush (stdout);
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (100) == name)
            return parameter;
    return nullptr;
}

// Sets a parameter as a host's automation does: by its normalised value, found from its text.
void setParameterText (juce::AudioPluginInstance& plugin, const juce::String& name, const juce::String& text)
{
    if (auto* parameter = parameterNamed (plugin, name))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->getValueForText (text));
        parameter->endChangeGesture();
    }
    else
    {
        std::printf ("warning: no parameter \"%s\"\n", name.toRawUTF8());
    }
}

// One lane of a state the check builds: its content and its weights.
struct LaneSpec
{
    int harmonic = 1;           // a harmonic lane's number
    const char* equation = "";  // when not empty: an equation lane of this text
    double amplitude = 0.0;
    double depthSlot1 = 0.0;
    double depthSlot2 = 0.0;
};

// The plug-in's state with the given lanes in one mixer mode: the host's own state with the lane
// mixer's tree replaced.
juce::MemoryBlock withLanes (const juce::MemoryBlock& host, int mixerMode, const std::vector<LaneSpec>& lanes)
{
    namespace keys = dsp_core::lane_mixer_keys;
    auto trees = host_state::treesOf (host_state::pluginBlock (host_state::componentChunk (host)));
    bool replaced = false;
    for (auto& tree : trees)
    {
        if (! tree.hasType (keys::laneMixer))
            continue;
        tree.setProperty (keys::numLanes, (int) lanes.size(), nullptr);
        tree.setProperty (keys::nextLaneId, (int) lanes.size(), nullptr);
        tree.setProperty (keys::mixerMode, mixerMode, nullptr);
        tree.removeAllChildren (nullptr);
        for (int i = 0; i < (int) lanes.size(); ++i)
        {
            const auto& spec = lanes[(std::size_t) i];
            const bool equation = *spec.equation != 0;
            juce::ValueTree lane (keys::lane);
            lane.setProperty (keys::index, i, nullptr);
            lane.setProperty (keys::laneId, i, nullptr);
            lane.setProperty (keys::amplitude, spec.amplitude, nullptr);
            lane.setProperty (keys::blendDepth, 0.0, nullptr);
            lane.setProperty (keys::modulationDepthSlot1, spec.depthSlot1, nullptr);
            lane.setProperty (keys::modulationDepthSlot2, spec.depthSlot2, nullptr);
            lane.setProperty (keys::contentType, equation ? (int) dsp_core::LaneMixer::Equation : (int) dsp_core::LaneMixer::Harmonic,
                              nullptr);
            if (equation)
                lane.setProperty (keys::equationText, juce::String (spec.equation), nullptr);
            else
                lane.setProperty (keys::harmonicNumber, spec.harmonic, nullptr);
            lane.setProperty (keys::harmonicStrength, 1.0, nullptr);
            tree.appendChild (lane, nullptr);
        }
        replaced = true;
    }
    if (! replaced)
        return {};
    const auto block = host_state::blockOf (trees);
    auto chunk = host_state::componentChunk (host);
    // Keep the wrapper's trailer behind the new block, as the plug-in wrote it.
    const auto oldBlock = host_state::pluginBlock (chunk);
    juce::MemoryBlock newChunk (block);
    newChunk.append (static_cast<const char*> (chunk.getData()) + oldBlock.getSize(), chunk.getSize() - oldBlock.getSize());
    return host_state::withComponentChunk (host, newChunk);
}

// 100 harmonic lanes whose weights both modulator slots drive.
std::vector<LaneSpec> hundredModulatedLanes()
{
    std::vector<LaneSpec> lanes;
    for (int i = 0; i < 100; ++i)
        lanes.push_back ({ 1 + i % 12, "", 0.2 + 0.05 * (i % 7), 0.3 - 0.01 * (i % 11), -0.2 + 0.02 * (i % 13) });
    return lanes;
}

// A soft clip and the 29th harmonic, whose depth slot 2 drives.
std::vector<LaneSpec> softClipAndModulatedHarmonic29()
{
    return { { 1, "tanh(2.5*x)", 1.0, 0.0, 0.0 }, { 29, "", 0.3, 0.0, 0.4 } };
}

// Ten harmonic lanes, one of them the 29th, none modulated.
std::vector<LaneSpec> tenLanesWithHarmonic29()
{
    std::vector<LaneSpec> lanes { { 1, "", 1.0 } };
    for (int i = 1; i < 9; ++i)
        lanes.push_back ({ 2 * i + 1, "", 0.05 });
    lanes.push_back ({ 29, "", 0.3 });
    return lanes;
}

// The plug-in's editor in a top-level window of the given size.
class EditorWindow
{
public:
    EditorWindow (juce::AudioPluginInstance& plugin, int width, int height)
        : editor (plugin.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;
        window.setOpaque (true);
        window.addAndMakeVisible (*editor);
        editor->setSize (width, height);
        window.setSize (editor->getWidth(), editor->getHeight());
        window.addToDesktop (0);
        window.setVisible (true);
        runHostLoop (300);
    }

    ~EditorWindow()
    {
        if (editor == nullptr)
            return;
        runHostLoop (100);
        window.setVisible (false);
        window.removeChildComponent (editor.get());
        window.removeFromDesktop();
        runHostLoop (100);
        editor.reset();
        runHostLoop (50);
    }

    bool isOpen() const { return editor != nullptr && window.getPeer() != nullptr; }

private:
    juce::Component window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// Which cases a run measures: all, only those without modulated lanes, or only those with them
// (e.g. to profile them); the host's own cost is measured every time.
enum class Cases { all, idle, modulated };

int run (const juce::String& bundlePath, double seconds, Cases cases, const juce::String& only)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundlePath);
    if (found.isEmpty())
    {
        std::printf ("no plug-in found in %s\n", bundlePath.toRawUTF8());
        return 1;
    }
    juce::String error;
    auto plugin = format.createInstanceFromDescription (*found.getFirst(), sampleRate, blockSize, error);
    if (plugin == nullptr)
    {
        std::printf ("could not load the plug-in: %s\n", error.toRawUTF8());
        return 1;
    }
    plugin->enableAllBuses();
    plugin->prepareToPlay (sampleRate, blockSize);
    const auto initialState = host_state::hostState (*plugin);

    std::printf ("%s, %d-sample blocks at %.0f Hz, %.1f s per figure\n", bundlePath.toRawUTF8(), blockSize, sampleRate, seconds);
    {
        AudioThread audio (*plugin);
        using Feed = AudioThread::Feed;
        // Feeds the plug-in, lets it settle for `settleMs`, then measures and prints one case.
        const auto measureCase = [&] (Feed feed, double settleMs, const char* where, const char* what)
        {
            audio.setFeed (feed);
            runHostLoop (settleMs);
            report (where, what, measure (seconds));
        };

        // What the host itself costs (its audio thread and message loop), then the plug-in idle.
        measureCase (Feed::hostOnly, 500, "closed", "audio thread, plug-in not called");
        measureCase (Feed::none, 1000, "closed", "idle (no audio calls)");

        struct Size { int width, height; const char* name; };
        const auto sizes = cases == Cases::modulated ? std::vector<Size> {}
                                                     : std::vector<Size> { { 530, 615, "530x615" }, { 1600, 2000, "1600x2000" } };
        if (! sizes.empty())
        {
            measureCase (Feed::sine, 1000, "closed", "playing");
            measureCase (Feed::silence, 2000, "closed", "2 s after the audio stopped");
        }

        for (const Size& size : sizes)
        {
            plugin->setStateInformation (initialState.getData(), (int) initialState.getSize());
            EditorWindow window (*plugin, size.width, size.height);
            if (! window.isOpen())
            {
                std::printf ("no window could be opened (no display?)\n");
                return 1;
            }
            measureCase (Feed::sine, 1000, size.name, "playing");
            measureCase (Feed::silence, 2000, size.name, "2 s after the audio stopped");
            measureCase (Feed::none, 2000, size.name, "idle (no audio calls)");
        }

        // A state of lanes with the modulator slots set, the editor closed or open at a size, a
        // tone playing: one figure. Slot 1 follows the main input's envelope, slot 2 is a 2 Hz sine
        // LFO; lanes without depths are not moved by them.
        const auto measureLanes = [&] (const std::vector<LaneSpec>& lanes, int mode, const Size& editorSize,
                                       const juce::String& label) -> bool
        {
            if (! label.contains (only))
                return true;
            audio.setFeed (Feed::none);
            runHostLoop (50);
            const auto state = withLanes (initialState, mode, lanes);
            if (state.isEmpty())
            {
                std::printf ("the plug-in's state holds no lane mixer\n");
                return false;
            }
            plugin->setStateInformation (state.getData(), (int) state.getSize());
            setParameterText (*plugin, "Slot 1 Type", "Envelope");
            setParameterText (*plugin, "Slot 1 Env Input", "Main");
            setParameterText (*plugin, "Slot 2 Type", "LFO");
            setParameterText (*plugin, "Slot 2 LFO Shape", "Sin");
            setParameterText (*plugin, "Slot 2 LFO Rate", "2");
            runHostLoop (300);

            std::unique_ptr<EditorWindow> window;
            if (editorSize.width > 0)
                window = std::make_unique<EditorWindow> (*plugin, editorSize.width, editorSize.height);
            measureCase (Feed::sine, 1000, editorSize.name, label.toRawUTF8());
            return true;
        };

        static const char* modeNames[] = { "Blend", "Scan", "Series" };
        const Size closed { 0, 0, "closed" }, smallest { 530, 615, "530x615" }, largest { 1600, 2000, "1600x2000" };
        if (cases != Cases::idle)
        {
            // Everyday dense curves: a modulated harmonic-29 lane in Blend, ten lanes in Series.
            for (const Size& editorSize : { closed, smallest, largest })
                if (! measureLanes (softClipAndModulatedHarmonic29(), 0, editorSize, "2 lanes Blend, LFO on harmonic 29"))
                    return 1;
            for (const Size& editorSize : { closed, smallest })
                if (! measureLanes (tenLanesWithHarmonic29(), 2, editorSize, "10 lanes Series with harmonic 29"))
                    return 1;
            // 100 lanes modulated by both slots, the editor closed, then open at the smallest and
            // the largest size.
            for (const Size& editorSize : { closed, smallest, largest })
                for (int mode = 0; mode < 3; ++mode)
                    if (! measureLanes (hundredModulatedLanes(), mode, editorSize,
                                        juce::String ("100 modulated lanes, ") + modeNames[mode]))
                        return 1;
        }
        audio.setFeed (Feed::none);
        runHostLoop (100);
    }
    plugin->releaseResources();
    plugin.reset();
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::String bundle = argc > 1 && *argv[1] != 0 ? juce::String (argv[1]) : juce::String (HALVO_VST3_BUNDLE);
    const double seconds = argc > 2 ? std::max (juce::String (argv[2]).getDoubleValue(), 0.5) : 3.0;
    const juce::String cases = argc > 3 ? juce::String (argv[3]) : juce::String();
    const juce::String only = argc > 4 ? juce::String (argv[4]) : juce::String();
    return run (bundle, seconds, cases == "idle" ? Cases::idle : cases == "modulated" ? Cases::modulated : Cases::all, only);
}
