// The gain link as a host hears it: with the link on, the output plays Output Gain offset by the
// input gain's move since the link was switched on, a function of the values the host sends
// alone. The plug-in writes no parameter, so nothing it could hand back exists; a host that
// re-sends every value each block, hands values back late and out of order, and plays a drawn
// Output Gain lane hears the same in real time and in an offline bounce.
#include "HostStateSupport.h"
#include "RawVst3Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

namespace gain_link_host_cases
{
namespace
{
using namespace host_state;
using namespace Steinberg;

constexpr float inputGainDb = 3.0f;
constexpr int blocksPerPoint = 12; // 128 ms at the host's rate and block size
const float laneDb[] = { 0.0f, -6.0f, 0.0f, -12.0f, 0.0f };
constexpr int blockCount = blocksPerPoint * 5;

// Gains are normalised over -36..36 dB.
double normalised (float decibels) { return (decibels + 36.0) / 72.0; }

struct Render
{
    std::vector<float> samples;
    int pluginValues = 0; // output parameter changes and edits the plug-in sent
};

// The host's project: Input Gain at +3 dB, the link switched on at 0 dB input (or off), the
// Output Gain lane as given; every parameter sent each block at the host's value, and whatever
// the plug-in reports handed back 1 to 10 blocks later, out of order.
Render render (bool linked, const std::vector<float>& outputLaneDb, int32 mode, unsigned seed)
{
    Render result;
    raw_vst3::Host host;
    if (! host.isReady())
        return result;
    const auto input = host.idOf ("Input Gain");
    const auto output = host.idOf ("Output Gain");

    auto trees = treesOf (pluginBlock (host.componentState()));
    for (auto& tree : trees)
    {
        if (tree.hasType ("PluginSettings"))
            tree.setProperty ("gainLink", linked, nullptr).setProperty ("gainLinkReference", 0.5, nullptr);
        if (tree.hasType ("PARAMETERS"))
            tree.getChildWithProperty ("id", "inputGain").setProperty ("value", inputGainDb, nullptr);
    }
    host.activateMainBuses();
    // The editor open: the host's run loop carries the plug-in's messages (its renders among them).
    if (! host.openEditor())
        return result;
    host.restore (blockOf (trees));
    host.pumpUi (100);

    auto& controller = host.editController();
    std::map<Vst::ParamID, double> hostValues;
    for (int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (controller.getParameterInfo (i, info) == kResultOk)
            hostValues[info.id] = controller.getParamNormalized (info.id);
    }

    struct HandBack
    {
        int dueBlock;
        Vst::ParamID id;
        double value;
    };
    std::vector<HandBack> handBacks;
    std::mt19937 random (seed);
    std::uniform_int_distribution<int> lateness (1, 10);

    std::vector<float> left ((size_t) raw_vst3::Host::blockSize), right (left.size());
    for (int block = 0; block < blockCount; ++block)
    {
        // Values handed back now, in an order of their own.
        std::shuffle (handBacks.begin(), handBacks.end(), random);
        for (auto it = handBacks.begin(); it != handBacks.end();)
            if (it->dueBlock <= block)
            {
                hostValues[it->id] = it->value;
                it = handBacks.erase (it);
            }
            else
                ++it;

        hostValues[input] = normalised (inputGainDb);
        hostValues[output] = normalised (outputLaneDb[(size_t) block]);
        std::map<Vst::ParamID, std::vector<std::pair<int32, double>>> points;
        for (const auto& [id, value] : hostValues)
            points[id] = { { 0, value } };

        for (int i = 0; i < raw_vst3::Host::blockSize; ++i)
            left[(size_t) i] = right[(size_t) i] = 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0
                                                                            * (block * raw_vst3::Host::blockSize + i) / raw_vst3::Host::sampleRate);
        const auto changes = host.processAudio (left, right, points, mode);
        result.samples.insert (result.samples.end(), left.begin(), left.end());

        for (const auto& [id, value] : changes.lastValues())
            handBacks.push_back ({ block + lateness (random), id, value });
        for (const auto& edit : host.handler.takeEdits())
            handBacks.push_back ({ block + lateness (random), edit.id, edit.value });
        result.pluginValues += (int) changes.lastValues().size();

        if (mode == Vst::kRealtime)
            host.pumpUi (10); // a block's time, with the host's UI thread running meanwhile
    }
    result.pluginValues += (int) handBacks.size();
    return result;
}

double largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return INFINITY;
    double largest = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max (largest, (double) std::abs (a[i] - b[i]));
    return largest;
}
} // namespace

TEST (Vst3GainLink, ADrawnOutputLaneWithTheLinkOnPlaysTheOffsetLaneInRealTimeAndOfflineAlike)
{
    std::vector<float> lane, formula;
    for (int block = 0; block < blockCount; ++block)
    {
        lane.push_back (laneDb[block / blocksPerPoint]);
        // The link's arithmetic: the lane offset by the input's +3 dB since it was switched on.
        formula.push_back (std::clamp (lane.back() - inputGainDb, -36.0f, 36.0f));
    }

    const auto expected = render (false, formula, Vst::kOffline, 1);
    ASSERT_EQ (expected.samples.size(), (size_t) blockCount * raw_vst3::Host::blockSize) << "the plug-in did not load";
    // The lane is heard: each of its points plays at its own level.
    const auto peakOfPoint = [&] (int point) {
        float peak = 0.0f;
        for (int i = (point * blocksPerPoint + 2) * raw_vst3::Host::blockSize; i < (point + 1) * blocksPerPoint * raw_vst3::Host::blockSize; ++i)
            peak = std::max (peak, std::abs (expected.samples[(size_t) i]));
        return peak;
    };
    ASSERT_GT (peakOfPoint (0), 0.01f) << "the output is silent";
    EXPECT_NEAR (20.0f * std::log10 (peakOfPoint (3) / peakOfPoint (0)), -12.0f, 0.5f);
    for (const unsigned seed : { 2u, 3u })
    {
        SCOPED_TRACE (seed);
        const auto realtime = render (true, lane, Vst::kRealtime, seed);
        const auto offline = render (true, lane, Vst::kOffline, seed + 10);
        EXPECT_EQ (realtime.pluginValues, 0) << "the plug-in set a parameter by itself";
        EXPECT_EQ (offline.pluginValues, 0) << "the plug-in set a parameter by itself";
        EXPECT_LE (largestDifference (realtime.samples, offline.samples), 1.0e-6) << "the bounce does not null against playback";
        EXPECT_LE (largestDifference (offline.samples, expected.samples), 1.0e-6) << "the linked lane does not play the formula";
    }
}

} // namespace gain_link_host_cases
