// Reading a crafted preset file through the binary tree guard: the largest tree it accepts
// (every element allowed, every tree at the property limit with all distinct names allowed), and
// files at the preset size cap that it must refuse. Every case must stay well below 100 ms, since
// a dropped or downloaded file is read on the message thread.

#include "service/BinaryTreeGuard.h"
#include "service/PresetFileLimits.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
namespace Guard = Service::BinaryTreeGuard;

struct Writer
{
    std::vector<uint8_t> bytes;

    Writer& count (int value)
    {
        juce::MemoryOutputStream out;
        out.writeCompressedInt (value);
        const auto* p = static_cast<const uint8_t*> (out.getData());
        bytes.insert (bytes.end(), p, p + out.getDataSize());
        return *this;
    }

    Writer& text (const std::string& s)
    {
        bytes.insert (bytes.end(), s.begin(), s.end());
        bytes.push_back (0);
        return *this;
    }

    Writer& boolValue() { count (1); bytes.push_back (2); return *this; }
};

// Trees of maxPropertiesPerTree properties each, named from the allowed set, up to maxElements.
std::vector<uint8_t> largestAccepted (int perTree)
{
    const Guard::Rules rules;
    const int names = rules.maxDistinctNames - 2; // the root and child types take two
    const int trees = rules.maxElements / (perTree + 1) - 1;

    Writer w;
    w.text ("PLVPreset").count (0).count (trees);

    for (int t = 0; t < trees; ++t)
    {
        w.text ("Lane").count (perTree);

        for (int p = 0; p < perTree; ++p)
            w.text ("p" + std::to_string (p % names)).boolValue();

        w.count (0);
    }

    return w.bytes;
}

// Children of distinct type names until the preset size cap.
std::vector<uint8_t> distinctNamesAtTheCap()
{
    Writer w;
    w.text ("PLVPreset").count (0).count (1000000);

    for (int i = 0; w.bytes.size() < (size_t) Service::maxPresetFileBytes - 64; ++i)
        w.text ("distinctNameNumber" + std::to_string (i)).count (0).count (0);

    return w.bytes;
}

void BM_GuardedRead_LargestAcceptedTree (benchmark::State& state)
{
    const auto blob = largestAccepted ((int) state.range (0));

    for (auto _ : state)
    {
        auto result = Guard::read (blob.data(), blob.size());
        benchmark::DoNotOptimize (result.tree.isValid());
    }

    state.counters["bytes"] = (double) blob.size();
}

void BM_GuardedRead_DistinctNamesAtTheSizeCap (benchmark::State& state)
{
    const auto blob = distinctNamesAtTheCap();

    for (auto _ : state)
    {
        auto result = Guard::read (blob.data(), blob.size());
        benchmark::DoNotOptimize (result.tree.isValid());
    }

    state.counters["bytes"] = (double) blob.size();
}

BENCHMARK (BM_GuardedRead_LargestAcceptedTree)->Arg (0)->Arg (4)->Arg (16)->Arg (Guard::Rules().maxPropertiesPerTree)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_GuardedRead_DistinctNamesAtTheSizeCap)->Unit (benchmark::kMillisecond);
} // namespace
