// Damaged and hostile states through setStateInformation: a seeded mutation fuzzer of the
// plug-in's own saved states. Each case (a mutated host state) runs in a child process of its own
// with a time bound, so that a crash, a hang or a restore slower than the bound fails the case
// without ending the run; the child also checks that the plug-in keeps working afterwards.
//
// The suite runs a few hundred cases with a fixed seed. A longer run is a command of its own:
//   scripts/fuzz-state.sh [cases] [seed]
// (HALVO_FUZZ_CASES and HALVO_FUZZ_SEED select the cases of this test directly.)
#include "HostStateSupport.h"
#include "tests/support/SelfSpawn.h"

// The VST3 interfaces, to hand the plug-in's component its chunk directly: the host's own parsing
// of a large project (XML, base64) is not the plug-in's time.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <map>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
using namespace host_state;

//==============================================================================
// The base states: real saves of the plug-in, the default one and its largest legal kind (100
// lanes of every content kind, bound slots and held slot values).

juce::MemoryBlock zlibFloats (const std::vector<float>& values)
{
    juce::MemoryOutputStream compressed;
    {
        juce::GZIPCompressorOutputStream deflater (compressed);
        deflater.write (values.data(), values.size() * sizeof (float));
        deflater.flush();
    }
    return compressed.getMemoryBlock();
}

juce::MemoryBlock gestureSamples (int count, double phase)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < count; ++i)
    {
        const double x = -1.0 + 2.0 * i / std::max (1, count - 1);
        out.writeDouble (x);
        out.writeDouble (0.5 * std::sin (3.0 * x + phase));
    }
    return out.getMemoryBlock();
}

juce::ValueTree laneOfKind (int index, int kind)
{
    juce::ValueTree lane ("Lane");
    lane.setProperty ("index", index, nullptr);
    lane.setProperty ("laneId", index, nullptr);
    lane.setProperty ("amplitude", 0.01 * (index % 90), nullptr);
    lane.setProperty ("blendDepth", 0.0, nullptr);
    lane.setProperty ("modulationDepth_slot1", 0.0, nullptr);
    lane.setProperty ("modulationDepth_slot2", 0.0, nullptr);
    lane.setProperty ("contentType", kind, nullptr);
    lane.setProperty ("harmonicNumber", kind == 0 ? 1 + index % 40 : 0, nullptr);
    lane.setProperty ("harmonicStrength", 1.0, nullptr);

    if (kind == 1 || kind == 4)
    {
        std::vector<float> curve (16384);
        for (size_t k = 0; k < curve.size(); ++k)
            curve[k] = (float) std::tanh ((index % 7 + 1) * (-1.0 + 2.0 * (double) k / 16383.0));
        lane.setProperty ("curveDataF32", zlibFloats (curve), nullptr);
        if (kind == 4)
            lane.setProperty ("presetSourcePath", "/presets/curve " + juce::String (index) + ".tfunc", nullptr);
    }
    else if (kind == 2)
    {
        juce::ValueTree anchors ("SplineAnchors");
        constexpr int count = 32;
        for (int a = 0; a < count; ++a)
        {
            juce::ValueTree anchor ("Anchor");
            const double x = -1.0 + 2.0 * a / (count - 1);
            anchor.setProperty ("x", x, nullptr);
            anchor.setProperty ("y", 0.8 * std::sin (2.0 * x + index), nullptr);
            if (a % 4 == 0)
            {
                anchor.setProperty ("homeX", x, nullptr);
                anchor.setProperty ("homeY", 0.0, nullptr);
                juce::ValueTree gesture ("Gesture");
                gesture.setProperty ("samples", gestureSamples (16, index + a), nullptr);
                gesture.setProperty ("count", 16, nullptr);
                anchor.appendChild (gesture, nullptr);
            }
            anchors.appendChild (anchor, nullptr);
        }
        lane.appendChild (anchors, nullptr);
    }
    else if (kind == 3)
    {
        const char* texts[] = { "sin(pi*x*3)*0.5 + x^3", "tanh(4x)", "x - x^3/3 ; 1/n^2", "1/n", "clamp(2x, -1, 1)*(1-m) + m*x" };
        lane.setProperty ("equationText", texts[index % 5], nullptr);
    }
    return lane;
}

// The plug-in's own save of a state with 100 lanes, twenty of each content kind.
juce::MemoryBlock largestLegalState (juce::AudioPluginInstance& plugin)
{
    const auto saved = hostState (plugin);
    auto trees = treesOf (pluginBlock (componentChunk (saved)));
    if (trees.size() != 4)
        return {};

    auto& lanes = trees[2];
    lanes.removeAllChildren (nullptr);
    lanes.setProperty ("numLanes", 100, nullptr);
    lanes.setProperty ("nextLaneId", 100, nullptr);
    for (int i = 0; i < 100; ++i)
        lanes.appendChild (laneOfKind (i, i % 5), nullptr);
    trees[3].removeAllChildren (nullptr);

    const auto state = withComponentChunk (saved, blockOf (trees));
    runOnHostThread ([&] { plugin.setStateInformation (state.getData(), (int) state.getSize()); });
    pumpMessages (300);
    auto& parameters = plugin.getParameters();
    for (int i = 0; i < 400; i += 3)
        parameters[42 + i]->setValue (std::fmod (0.37f * (float) i, 1.0f));
    pumpMessages (50);
    return hostState (plugin);
}

//==============================================================================
// Mutations

struct Mutator
{
    explicit Mutator (unsigned seed) : random (seed) {}

    void note (const juce::String& what) { description += (description.isEmpty() ? "" : ", ") + what; }

    int below (int n) { return n <= 0 ? 0 : (int) (random() % (unsigned) n); }
    bool chance (int percent) { return below (100) < percent; }

    // Byte-level damage anywhere in the plug-in's block or the wrapper's trailer.
    void damageBytes (juce::MemoryBlock& block, const juce::MemoryBlock& other)
    {
        if (block.getSize() == 0)
            return;
        auto* bytes = static_cast<unsigned char*> (block.getData());
        const auto size = (int) block.getSize();
        note ("bytes");
        switch (below (7))
        {
            case 0: for (int i = 1 + below (8); --i >= 0;) bytes[below (size)] ^= (unsigned char) (1u << below (8)); break;
            case 1: for (int i = 1 + below (16); --i >= 0;) bytes[below (size)] = (unsigned char) below (256); break;
            case 2: block.setSize ((size_t) below (size)); break;
            case 3: { const int at = below (size); block.removeSection ((size_t) at, (size_t) (1 + below (std::min (64, size - at)))); break; }
            case 4: { juce::MemoryBlock junk ((size_t) (1 + below (64))); for (size_t i = 0; i < junk.getSize(); ++i) junk[i] = (char) below (256); block.insert (junk.getData(), junk.getSize(), (size_t) below (size)); break; }
            case 5: { const int at = below (size); const int length = 1 + below (std::min (256, size - at)); juce::MemoryBlock copy (bytes + at, (size_t) length); block.insert (copy.getData(), copy.getSize(), (size_t) below (size)); break; }
            default:
            {
                if (other.getSize() == 0)
                    break;
                const int from = below ((int) other.getSize());
                const int length = 1 + below (std::min<int> (512, (int) other.getSize() - from));
                const int at = below (size);
                block.removeSection ((size_t) at, (size_t) std::min (length, size - at));
                block.insert (static_cast<const char*> (other.getData()) + from, (size_t) length, (size_t) at);
                break;
            }
        }
    }

    juce::var hostileNumber()
    {
        const juce::var numbers[] = { 101, -1, 0, std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), 1e308, -1e308,
                                      std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), (juce::int64) 1 << 40,
                                      "12abc", juce::var(), 65537, 3.5 };
        return numbers[below ((int) std::size (numbers))];
    }

    juce::String hostileEquation()
    {
        switch (below (7))
        {
            case 0: return juce::String::repeatedString (";", 10000);
            case 1: return "(x%1e-308)^(inf+inf)";
            case 2: return juce::String::repeatedString ("sin(x)+", 700) + "x";
            case 3: return juce::String::repeatedString ("(", 3000) + "x" + juce::String::repeatedString (")", 3000);
            case 4: return "mod(x, 1e-300)*sum(" + juce::String::repeatedString ("x%1e-300,", 400) + "x)";
            case 5: return juce::String::repeatedString ("x; else ", 2000);
            default: return juce::String::repeatedString ("1/n+", 1000) + "n";
        }
    }

    // Damage that knows the format: counts and sizes beyond the limits, hostile texts, copies.
    void damageTrees (std::vector<juce::ValueTree>& trees)
    {
        if (trees.size() < 3)
            return;
        auto& lanes = trees[2];
        const auto anyLane = [&]() -> juce::ValueTree {
            return lanes.getNumChildren() > 0 ? lanes.getChild (below (lanes.getNumChildren())) : juce::ValueTree();
        };

        const int mutation = below (12);
        note ("tree mutation " + juce::String (mutation));
        switch (mutation)
        {
            case 0:
            {
                // Many copies of one lane (an f(n) or f(x) equation lane when there is one).
                auto lane = anyLane();
                for (const auto& child : lanes)
                    if ((int) child["contentType"] == 3 && chance (50))
                        lane = child;
                if (! lane.isValid())
                    break;
                const int copies = chance (50) ? 1000 : 5000;
                for (int i = 0; i < copies; ++i)
                    lanes.appendChild (lane.createCopy(), nullptr);
                break;
            }
            case 1: lanes.setProperty ("numLanes", hostileNumber(), nullptr); break;
            case 2: lanes.setProperty ("tableSize", hostileNumber(), nullptr); break;
            case 3:
            {
                const auto text = hostileEquation();
                for (int i = 0, n = 1 + below (100); i < n && i < lanes.getNumChildren(); ++i)
                {
                    auto lane = lanes.getChild (i);
                    lane.setProperty ("contentType", 3, nullptr);
                    lane.setProperty ("equationText", text, nullptr);
                    lane.removeProperty ("curveDataF32", nullptr);
                }
                break;
            }
            case 4:
            {
                // One spline anchor copied far beyond what any editor makes.
                auto lane = anyLane();
                if (! lane.isValid())
                    break;
                lane.setProperty ("contentType", 2, nullptr);
                auto anchors = lane.getOrCreateChildWithName ("SplineAnchors", nullptr);
                juce::ValueTree anchor ("Anchor");
                anchor.setProperty ("x", 0.1, nullptr);
                anchor.setProperty ("y", 0.2, nullptr);
                for (int i = 0; i < 21112; ++i)
                    anchors.appendChild (anchor.createCopy(), nullptr);
                break;
            }
            case 5:
            {
                // A gesture that claims more samples than it holds, or holds a great many.
                auto lane = anyLane();
                if (! lane.isValid())
                    break;
                juce::ValueTree anchor ("Anchor");
                anchor.setProperty ("x", 0.0, nullptr);
                juce::ValueTree gesture ("Gesture");
                const int count = chance (50) ? std::numeric_limits<int>::max() : 200000;
                gesture.setProperty ("samples", gestureSamples (chance (50) ? 200000 : 10, 0.0), nullptr);
                gesture.setProperty ("count", count, nullptr);
                anchor.appendChild (gesture, nullptr);
                lane.getOrCreateChildWithName ("SplineAnchors", nullptr).appendChild (anchor, nullptr);
                lane.setProperty ("contentType", 2, nullptr);
                break;
            }
            case 6:
            {
                // Curve data that is no zlib stream, or one that inflates far beyond a table.
                auto lane = anyLane();
                if (! lane.isValid())
                    break;
                if (chance (50))
                {
                    juce::MemoryBlock junk ((size_t) (1 + below (4096)));
                    for (size_t i = 0; i < junk.getSize(); ++i)
                        junk[i] = (char) below (256);
                    lane.setProperty ("curveDataF32", junk, nullptr);
                }
                else
                {
                    lane.setProperty ("curveDataF32", zlibFloats (std::vector<float> (4 << 20, 0.5f)), nullptr);
                }
                lane.setProperty ("contentType", 1, nullptr);
                break;
            }
            case 7:
            {
                auto lane = anyLane();
                if (! lane.isValid())
                    break;
                const char* keys[] = { "index", "laneId", "amplitude", "contentType", "harmonicNumber", "harmonicStrength", "blendDepth" };
                lane.setProperty (keys[below ((int) std::size (keys))], hostileNumber(), nullptr);
                break;
            }
            case 8:
            {
                // Properties of the wrong kind or missing.
                for (auto* tree : { &trees[0], &trees[1], &lanes })
                    for (int i = 0; i < tree->getNumChildren(); ++i)
                        if (chance (10))
                            tree->getChild (i).removeProperty (tree->getChild (i).getPropertyName (0), nullptr);
                if (trees.size() > 3)
                    trees[3].setProperty ("heldValues", juce::MemoryBlock ("\x07\xff\x00\x00\xc0\x7f", 6), nullptr);
                break;
            }
            case 9:
            {
                if (trees.size() < 4)
                    break;
                juce::ValueTree slot ("Slot");
                slot.setProperty ("index", hostileNumber(), nullptr);
                slot.setProperty ("laneId", hostileNumber(), nullptr);
                slot.setProperty ("kind", hostileNumber(), nullptr);
                for (int i = 0; i < 5000; ++i)
                    trees[3].appendChild (slot.createCopy(), nullptr);
                break;
            }
            case 10:
            {
                // Trees swapped, dropped or repeated.
                const int a = below ((int) trees.size()), b = below ((int) trees.size());
                std::swap (trees[(size_t) a], trees[(size_t) b]);
                if (chance (50))
                    trees.erase (trees.begin() + below ((int) trees.size()));
                else
                    trees.push_back (trees[(size_t) below ((int) trees.size())].createCopy());
                break;
            }
            default:
            {
                // One parameter value beyond reason, and the editing mode out of range.
                if (trees[0].getNumChildren() > 0)
                    trees[0].getChild (below (trees[0].getNumChildren())).setProperty ("value", hostileNumber(), nullptr);
                lanes.setProperty ("editingMode", hostileNumber(), nullptr);
                break;
            }
        }
    }

    std::mt19937 random;
    juce::String description;
};

// The wrapper's trailer behind the plug-in's block: private data, its size (8 bytes) and the
// marker. The size field damaged: larger than the block, or anything.
juce::MemoryBlock withDamagedTrailerSize (const juce::MemoryBlock& chunk, juce::uint64 size)
{
    auto damaged = chunk;
    const auto markerSize = (size_t) juce::String ("JUCEPrivateData").length();
    if (damaged.getSize() < markerSize + 8)
        return damaged;
    std::memcpy (static_cast<char*> (damaged.getData()) + damaged.getSize() - markerSize - 8, &size, 8);
    return damaged;
}

// A component chunk made from one of the base chunks: damaged in its trailer, its bytes or its trees.
juce::MemoryBlock mutatedChunk (unsigned seed, int caseIndex, const std::vector<juce::MemoryBlock>& bases, juce::String& description)
{
    Mutator mutate (seed * 1000003u + (unsigned) caseIndex);
    const auto& base = bases[(size_t) mutate.below ((int) bases.size())];
    const auto& other = bases[(size_t) mutate.below ((int) bases.size())];
    const auto& chunk = base;

    juce::MemoryBlock damaged;
    switch (mutate.below (10))
    {
        case 0:
        {
            // The trailer's size: beyond the block, just beyond, or random.
            const juce::uint64 sizes[] = { (juce::uint64) chunk.getSize() + 1, (juce::uint64) chunk.getSize() * 2, ~(juce::uint64) 0,
                                           (juce::uint64) 1 << 62, (juce::uint64) mutate.random() };
            damaged = withDamagedTrailerSize (chunk, sizes[mutate.below ((int) std::size (sizes))]);
            mutate.note ("trailer size");
            break;
        }
        case 1: case 2: case 3:
        {
            damaged = chunk;
            for (int i = 1 + mutate.below (3); --i >= 0;)
                mutate.damageBytes (damaged, other);
            break;
        }
        default:
        {
            auto trees = treesOf (pluginBlock (chunk));
            for (int i = 1 + (mutate.chance (25) ? 1 : 0); --i >= 0;)
                mutate.damageTrees (trees);
            damaged = blockOf (trees);
            if (mutate.chance (20))
                mutate.damageBytes (damaged, other);
            break;
        }
    }
    description = (&base == &bases.front() ? "default state: " : "largest state: ") + mutate.description;
    return damaged;
}

//==============================================================================
// One case, in the child

constexpr const char* caseFileVariable = "HALVO_FUZZ_CASE_FILE";

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (channel, i)))
                return false;
    return true;
}

// The plug-in's own VST3 component, to hand it a chunk as a host does.
Steinberg::Vst::IComponent* componentOf (juce::AudioPluginInstance& plugin)
{
    struct ComponentOf final : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override
        {
            component = static_cast<Steinberg::Vst::IComponent*> (client.getIComponentPtr());
        }
        Steinberg::Vst::IComponent* component = nullptr;
    } found;
    plugin.getExtensions (found);
    return found.component;
}

double cpuMilliseconds (clockid_t clock)
{
    timespec now {};
    ::clock_gettime (clock, &now);
    return 1000.0 * (double) now.tv_sec + 1.0e-6 * (double) now.tv_nsec;
}

// Hands the case's component chunk to the plug-in's component from a host thread, then checks
// that the plug-in still processes finite audio, saves four trees and restores its own save
// through the host. Writes the restore's duration and the processor time it took (every thread
// but this one, which only dispatches the host's messages meanwhile), in milliseconds, beside the
// case file; the exit code tells the rest.
int runCaseInChild (const juce::File& caseFile)
{
    juce::MemoryBlock chunk;
    if (! caseFile.loadFileAsData (chunk))
        return 3;

    auto plugin = loadPlugin();
    if (plugin == nullptr)
        return 4;
    plugin->prepareToPlay (48000.0, 256);

    auto* component = componentOf (*plugin);
    if (component == nullptr)
        return 7;

    double milliseconds = 0.0;
    const auto processStart = cpuMilliseconds (CLOCK_PROCESS_CPUTIME_ID);
    const auto dispatchStart = cpuMilliseconds (CLOCK_THREAD_CPUTIME_ID);
    runOnHostThread ([&] {
        Steinberg::MemoryStream stream (chunk.getData(), (Steinberg::TSize) chunk.getSize());
        const auto start = std::chrono::steady_clock::now();
        component->setState (&stream);
        milliseconds = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    });
    const auto processorMilliseconds = (cpuMilliseconds (CLOCK_PROCESS_CPUTIME_ID) - processStart)
                                     - (cpuMilliseconds (CLOCK_THREAD_CPUTIME_ID) - dispatchStart);
    caseFile.withFileExtension ("ms").replaceWithText (juce::String (milliseconds, 3) + " " + juce::String (processorMilliseconds, 3));

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    bool finite = true;
    for (int block = 0; block < 8; ++block)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (channel, i, 0.8f * (float) std::sin (0.05 * (i + 256 * block)));
        plugin->processBlock (buffer, midi);
        finite = finite && allFinite (buffer);
        pumpMessages (5);
    }
    if (! finite)
        return 5;

    const auto saved = hostState (*plugin);
    if (treesOf (pluginBlock (componentChunk (saved))).size() != 4)
        return 6;
    runOnHostThread ([&] { plugin->setStateInformation (saved.getData(), (int) saved.getSize()); });
    pumpMessages (20);
    plugin->releaseResources();
    plugin.reset();
    return 0;
}

//==============================================================================
// The cases, in the parent

struct CaseOutcome
{
    int index = 0;
    juce::String failure; // empty: passed
    bool hung = false;
    juce::String stacks; // of a child that hung, when gdb could tell them
    double restoreMilliseconds = 0.0;          // the restore call's duration, in the child
    double restoreProcessorMilliseconds = 0.0; // the processor time it took
};

// The call stacks of every thread of a running process, through gdb when there is one; empty
// otherwise. Only the frames are kept.
juce::String stacksOf (pid_t pid)
{
    const auto command = "timeout 60 gdb -p " + std::to_string (pid) + " -batch -ex 'thread apply all bt' 2>/dev/null";
    auto* pipe = ::popen (command.c_str(), "r");
    if (pipe == nullptr)
        return {};

    juce::StringArray frames;
    char line[1024];
    while (std::fgets (line, sizeof (line), pipe) != nullptr)
        if (std::strncmp (line, "Thread ", 7) == 0 || line[0] == '#')
            frames.add (juce::String (line).trimEnd());
    ::pclose (pipe);
    return frames.joinIntoString ("\n");
}

int environmentNumber (const char* name, int fallback)
{
    const auto* text = std::getenv (name);
    return text != nullptr && *text != 0 ? std::atoi (text) : fallback;
}

class ChildRunner
{
public:
    ChildRunner (juce::File folderToUse, double timeLimitSeconds)
        : folder (std::move (folderToUse)), timeLimit (timeLimitSeconds) {}

    // Runs every case, a few at once; returns the outcomes in case order.
    std::vector<CaseOutcome> run (const std::vector<juce::MemoryBlock>& states, int parallel)
    {
        std::vector<CaseOutcome> outcomes (states.size());
        std::map<pid_t, Running> running;
        size_t next = 0;

        while (next < states.size() || ! running.empty())
        {
            while (next < states.size() && (int) running.size() < parallel)
            {
                const auto file = folder.getChildFile ("case-" + juce::String ((int) next) + ".bin");
                file.replaceWithData (states[next].getData(), states[next].getSize());
                const auto pid = spawn (file);
                outcomes[next].index = (int) next;
                if (pid <= 0)
                    outcomes[next].failure = "could not start a child";
                else
                    running[pid] = { next, file, std::chrono::steady_clock::now() };
                ++next;
            }

            int status = 0;
            const auto pid = ::waitpid (-1, &status, WNOHANG);
            if (pid > 0 && running.count (pid) != 0)
            {
                finish (running[pid], status, outcomes);
                running.erase (pid);
                continue;
            }

            for (auto& [childPid, child] : running)
            {
                if (! child.timedOut && std::chrono::duration<double> (std::chrono::steady_clock::now() - child.start).count() > timeLimit)
                {
                    child.stacks = stacksOf (childPid);
                    ::kill (childPid, SIGKILL);
                    child.timedOut = true;
                }
            }
            juce::Thread::sleep (2);
        }
        return outcomes;
    }

private:
    struct Running
    {
        size_t index = 0;
        juce::File file;
        std::chrono::steady_clock::time_point start;
        bool timedOut = false;
        juce::String stacks;
    };

    pid_t spawn (const juce::File& caseFile)
    {
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
        return test_support::spawnSelf (self, "--gtest_filter=Seeded/Vst3HostStateFuzzShard.MutationsOfSavedStatesAreRestoredOrRefusedInTime/0",
                                        caseFileVariable, caseFile.getFullPathName().toStdString());
    }

    static void finish (const Running& child, int status, std::vector<CaseOutcome>& outcomes)
    {
        auto& outcome = outcomes[child.index];
        const auto times = juce::StringArray::fromTokens (child.file.withFileExtension ("ms").loadFileAsString(), false);
        outcome.restoreMilliseconds = times[0].getDoubleValue();
        outcome.restoreProcessorMilliseconds = times[1].getDoubleValue();
        outcome.hung = child.timedOut;
        outcome.stacks = child.stacks;
        if (child.timedOut)
            outcome.failure = "no result within the time bound (hang)";
        else if (WIFSIGNALED (status))
            outcome.failure = "crashed with signal " + juce::String (WTERMSIG (status));
        else if (WEXITSTATUS (status) != 0)
            outcome.failure = "failed with code " + juce::String (WEXITSTATUS (status));
    }

    juce::File folder;
    double timeLimit;
};
} // namespace

// The seeded cases are cut into shards that run as tests of their own, so a parallel test run
// spreads them over the machine's cores; every shard draws its cases from the same sequence.
constexpr int fuzzShards = 4;

class Vst3HostStateFuzzShard : public ::testing::TestWithParam<int>
{
};

TEST_P (Vst3HostStateFuzzShard, MutationsOfSavedStatesAreRestoredOrRefusedInTime)
{
    if (const auto* caseFile = std::getenv (caseFileVariable); caseFile != nullptr && *caseFile != 0)
    {
        std::fflush (nullptr);
        std::_Exit (runCaseInChild (juce::File (juce::String (caseFile))));
    }

    const auto seed = (unsigned) environmentNumber ("HALVO_FUZZ_SEED", 47);
    const auto cases = environmentNumber ("HALVO_FUZZ_CASES", 200);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr double timeLimitSeconds = 60.0;
    constexpr double processorBoundMilliseconds = 40000.0;
    constexpr double restoreBoundMilliseconds = 40000.0;
#else
    // Any block is applied or refused within 250 ms here on a machine that is not overloaded; most
    // of a fresh process's restore of our largest state is the first touch of the memory its
    // lanes take, which costs several times more on a loaded machine. A child's restore is held
    // to four times that, as several children share the machine with the rest of a test run, and
    // the processor time it takes on all the plug-in's threads likewise, so that costly work
    // shows even when spread over threads. A case over either bound, or whose child gives no
    // result within the child's time limit (start, load, restore, checks), is run once more alone
    // before it fails. The slowest restore is printed.
    constexpr double timeLimitSeconds = 20.0;
    constexpr double processorBoundMilliseconds = 1000.0;
    constexpr double restoreBoundMilliseconds = 1000.0;
#endif

    std::vector<juce::MemoryBlock> bases;
    {
        auto plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr);
        bases.push_back (componentChunk (hostState (*plugin)));
        bases.push_back (componentChunk (largestLegalState (*plugin)));
        ASSERT_GT (bases.back().getSize(), bases.front().getSize());
    }

    std::vector<juce::MemoryBlock> states;
    juce::StringArray descriptions;
    const auto firstCase = cases * GetParam() / fuzzShards;
    const auto endCase = cases * (GetParam() + 1) / fuzzShards;
    for (int i = firstCase; i < endCase; ++i)
    {
        juce::String description;
        states.push_back (mutatedChunk (seed, i, bases, description));
        descriptions.add (description);
    }

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("halvo-state-fuzz", {}, false);
    ASSERT_TRUE (folder.createDirectory());
    const auto parallel = juce::jlimit (1, 4, juce::SystemStats::getNumCpus());
    // The processor time is the cost the state puts on the plug-in; the wall-clock bound is there
    // for a restore that waits. On a machine with more runnable threads than cores (a parallel
    // build or test run beside this one) every thread waits its turn for the processor, so the
    // wall-clock bound stretches by how far the machine is overcommitted, never below its own value.
    const auto wallBoundMilliseconds = [&]
    {
        double load[1] {};
        const auto cores = (double) juce::jmax (1, juce::SystemStats::getNumCpus());
        const auto overcommit = getloadavg (load, 1) == 1 ? load[0] / cores : 1.0;
        return restoreBoundMilliseconds * juce::jlimit (1.0, 8.0, overcommit);
    };
    const auto overBound = [&] (const CaseOutcome& outcome) -> juce::String
    {
        if (outcome.failure.isNotEmpty())
            return outcome.failure;
        if (outcome.restoreProcessorMilliseconds > processorBoundMilliseconds)
            return "restore took " + juce::String (outcome.restoreProcessorMilliseconds, 1) + " ms of processor time";
        if (outcome.restoreMilliseconds > wallBoundMilliseconds())
            return "restore took " + juce::String (outcome.restoreMilliseconds, 1) + " ms (machine load "
                 + juce::String (wallBoundMilliseconds() / restoreBoundMilliseconds, 1) + " runnable threads a core)";
        return {};
    };

    auto outcomes = ChildRunner (folder, timeLimitSeconds).run (states, parallel);
    // A case that hung, or whose restore was slower than a bound, is run once more alone, so that a
    // machine loaded by the rest of a parallel test run is told apart from a state that costs the
    // plug-in that time; both tries are printed (with the threads' stacks of a child that hung),
    // and the second one counts.
    for (auto& outcome : outcomes)
    {
        // A child that crashed or failed a check (a sanitizer's report too) is never tried again:
        // that is the state's doing, not the machine's load.
        if (! outcome.hung && (outcome.failure.isNotEmpty() || overBound (outcome).isEmpty()))
            continue;
        const auto index = outcome.index;
        if (outcome.stacks.isNotEmpty())
            std::printf ("[ fuzz     ] case %d: stacks of the child that hung:\n%s\n", firstCase + index, outcome.stacks.toRawUTF8());
        const auto aloneFolder = folder.getChildFile ("alone-" + juce::String (firstCase + index));
        aloneFolder.createDirectory();
        auto retried = ChildRunner (aloneFolder, timeLimitSeconds).run ({ states[(size_t) index] }, 1).front();
        retried.index = index;
        std::printf ("[ fuzz     ] case %d: %s; alone again: %s\n", firstCase + index,
                     outcome.hung ? "no result within the child's time limit" : overBound (outcome).toRawUTF8(),
                     overBound (retried).isEmpty() ? "restored in time" : overBound (retried).toRawUTF8());
        if (retried.stacks.isNotEmpty())
            std::printf ("%s\n", retried.stacks.toRawUTF8());
        outcome = retried;
    }
    // HALVO_FUZZ_KEEP_CASES keeps the cases (case-N.bin, each a component chunk) for reproduction: run
    // this test with HALVO_FUZZ_CASE_FILE set to one of them.
    if (environmentNumber ("HALVO_FUZZ_KEEP_CASES", 0) != 0)
        std::printf ("[ fuzz     ] cases kept in %s\n", folder.getFullPathName().toRawUTF8());
    else
        folder.deleteRecursively();

    int failed = 0;
    const CaseOutcome* slowest = nullptr;
    for (const auto& outcome : outcomes)
    {
        if (slowest == nullptr || outcome.restoreMilliseconds > slowest->restoreMilliseconds)
            slowest = &outcome;
        if (const auto fault = overBound (outcome); fault.isNotEmpty())
        {
            ++failed;
            ADD_FAILURE() << "case " << firstCase + outcome.index << " (seed " << seed << ", " << descriptions[outcome.index] << "): " << fault;
        }
    }

    if (slowest != nullptr)
        std::printf ("[ fuzz     ] cases %d to %d of %d (seed %u): %d failed (bounds %.0f ms of processor time, %.0f ms); "
                     "slowest restore %.1f ms, %.1f ms of processor time (case %d: %s)\n",
                     firstCase, endCase - 1, cases, seed, failed, processorBoundMilliseconds, restoreBoundMilliseconds,
                     slowest->restoreMilliseconds, slowest->restoreProcessorMilliseconds, firstCase + slowest->index,
                     descriptions[slowest->index].toRawUTF8());
}

INSTANTIATE_TEST_SUITE_P (Seeded, Vst3HostStateFuzzShard, ::testing::Range (0, fuzzShards));

// The VST3 wrapper appends private data to every state with its size in an 8-byte field before
// the closing marker. A size larger than the block once made the wrapper read before the block;
// and private data that is not what the wrapper wrote once reached JUCE's trusting tree reader.
TEST (Vst3HostStateFuzz, ATrailerWhoseSizeExceedsTheBlockOrWhosePrivateDataIsDamagedIsSurvived)
{
    juce::MemoryBlock saved;
    {
        auto plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr);
        saved = hostState (*plugin);
    }
    const auto chunk = componentChunk (saved);
    ASSERT_GT (chunk.getSize(), 64u);

    std::vector<juce::MemoryBlock> states;
    for (const juce::uint64 size : { (juce::uint64) chunk.getSize() + 1, (juce::uint64) chunk.getSize() + (1u << 20),
                                     (juce::uint64) 0x7fff0000, (juce::uint64) 1 << 40, ~(juce::uint64) 0 })
        states.push_back (withDamagedTrailerSize (chunk, size));

    {
        // Private data claiming two billion properties, within a size field that fits.
        const auto block = pluginBlock (chunk);
        juce::MemoryOutputStream damaged;
        damaged.write (block.getData(), block.getSize());
        damaged.writeInt64 (0);
        juce::MemoryOutputStream privateData;
        privateData << "JUCEPrivateData";
        privateData.writeByte (0);
        privateData.writeCompressedInt (std::numeric_limits<int>::max());
        damaged.write (privateData.getData(), privateData.getDataSize());
        damaged.writeInt64 ((juce::int64) privateData.getDataSize());
        damaged << "JUCEPrivateData";
        states.push_back (damaged.getMemoryBlock());
    }

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("halvo-state-trailer", {}, false);
    ASSERT_TRUE (folder.createDirectory());
    const auto outcomes = ChildRunner (folder, 30.0).run (states, 2);
    folder.deleteRecursively();
    for (const auto& outcome : outcomes)
    {
        EXPECT_TRUE (outcome.failure.isEmpty()) << "state " << outcome.index << ": " << outcome.failure;
#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
        EXPECT_LT (outcome.restoreMilliseconds, 1000.0) << "state " << outcome.index;
#endif
    }
}

namespace
{
// A host's stream over a block that counts the bytes read from it; it can be told to hide its
// size (no seeking to its end), as some hosts' streams do.
class CountingStream final : public Steinberg::IBStream
{
public:
    CountingStream (const juce::MemoryBlock& blockToRead, bool tellsItsSize) : block (blockToRead), tellsSize (tellsItsSize) {}

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::IBStream::iid) || Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown::iid))
        {
            addRef();
            *object = this;
            return Steinberg::kResultOk;
        }
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; } // lives on the test's stack
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
    {
        const auto count = (Steinberg::int32) std::clamp<Steinberg::int64> ((Steinberg::int64) block.getSize() - position, 0, std::max (0, numBytes));
        std::memcpy (buffer, static_cast<const char*> (block.getData()) + position, (size_t) count);
        position += count;
        bytesRead += count;
        if (numBytesRead != nullptr)
            *numBytesRead = count;
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API write (void*, Steinberg::int32, Steinberg::int32*) override { return Steinberg::kNotImplemented; }
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 offset, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        if (mode == kIBSeekEnd && ! tellsSize)
            return Steinberg::kResultFalse;
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (Steinberg::int64) block.getSize();
        position = std::clamp<Steinberg::int64> (base + offset, 0, (Steinberg::int64) block.getSize());
        if (result != nullptr)
            *result = position;
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* result) override
    {
        if (result != nullptr)
            *result = position;
        return Steinberg::kResultTrue;
    }

    Steinberg::int64 bytesRead = 0;

private:
    const juce::MemoryBlock& block;
    const bool tellsSize;
    Steinberg::int64 position = 0;
};
} // namespace

// A stream far larger than any state is refused by the VST3 wrapper before it copies it: one that
// tells its size is not read at all, one that hides it is read only up to the limit (32 MiB and
// the wrapper's trailer). A state of ours still restores through either kind of stream, and the
// refused ones leave the plug-in as it was.
TEST (Vst3HostStateFuzz, AnOversizedStreamIsRefusedBeforeItIsCopied)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    auto* component = componentOf (*plugin);
    ASSERT_NE (component, nullptr);
    const auto savedNow = [&] { return componentChunk (hostState (*plugin)); };

    plugin->getParameters()[0]->setValue (0.25f);
    pumpMessages (50);
    const auto ours = savedNow();
    ASSERT_GT (ours.getSize(), 64u);
    plugin->getParameters()[0]->setValue (0.75f);
    pumpMessages (50);
    const auto changed = savedNow();
    ASSERT_NE (changed, ours);

    juce::MemoryBlock oversized (50u << 20, true);
    oversized.copyFrom (ours.getData(), 0, ours.getSize());
    constexpr Steinberg::int64 mostBytesRead = (32 << 20) + (64 << 10) + 1;

    for (const bool tellsItsSize : { true, false })
    {
        SCOPED_TRACE (tellsItsSize ? "a stream that tells its size" : "a stream that hides its size");
        CountingStream tooLarge (oversized, tellsItsSize);
        Steinberg::tresult result = Steinberg::kResultOk;
        runOnHostThread ([&] { result = component->setState (&tooLarge); });
        pumpMessages (50);
        EXPECT_NE (result, Steinberg::kResultOk);
        EXPECT_LE (tooLarge.bytesRead, tellsItsSize ? 0 : mostBytesRead);
        EXPECT_EQ (savedNow(), changed);

        CountingStream stream (ours, tellsItsSize);
        runOnHostThread ([&] { result = component->setState (&stream); });
        pumpMessages (50);
        EXPECT_EQ (result, Steinberg::kResultOk);
        EXPECT_EQ (stream.bytesRead, (Steinberg::int64) ours.getSize());
        EXPECT_EQ (savedNow(), ours);

        CountingStream back (changed, true);
        runOnHostThread ([&] { component->setState (&back); });
        pumpMessages (50);
    }
}
