// Hostile input for both preset readers: truncated, bit-flipped, overwritten, deeply nested,
// huge-count and random files. Every read must end in an error or a valid result.

#include "service/PluginPresetSerializer.h"
#include "service/TransferFunctionPresetSerializer.h"

#include "dsp_core/LaneMixer.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace presets_test;
namespace Tf = Service::TransferFunctionPresetSerializer;
namespace Plv = Service::PluginPresetSerializer;

namespace
{
// Builds the undamaged input that fuzzFile and DamagedCompressedCurveData start from. The curve is
// a real sine sweep rather than zeros, so the damaged copies come from a file with varied curve
// data.
juce::MemoryBlock validTransferFunctionFile()
{
    std::vector<double> table (16384);

    // Dividing by 16383, the last index, makes the final sample land on sin (7.0) exactly.
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = std::sin (7.0 * (double) i / 16383.0);

    return Tf::serialize (table, "Ana").data;
}

juce::MemoryBlock validPluginPresetFile()
{
    dsp_core::LaneMixer mixer;
    std::vector<double> painted (16384);

    for (size_t i = 0; i < painted.size(); ++i)
        painted[i] = std::cos (3.0 * (double) i / 16383.0);

    // Lane 1 gets a curve of its own and is marked Painted, so the file to be damaged holds more
    // than a default mixer.
    mixer.setLaneCurve (1, painted);
    mixer.lanes[1].contentType = dsp_core::LaneMixer::Painted;

    juce::ValueTree params ("PARAMETERS");
    params.appendChild (juce::ValueTree ("PARAM").setProperty ("id", "morph", nullptr).setProperty ("value", 0.5, nullptr), nullptr);
    return Plv::serialize (mixer, params, Plv::SettingsValues {}, "Ana", "desc", "Bass").data;
}

/** Feeds one blob to every reader of both formats and checks each answer is coherent. */
void readEverything (const void* data, size_t size, const juce::String& what)
{
    const int n = (int) size;
    SCOPED_TRACE (what.toStdString());

    // The third argument is the table size asked for; a successful read must return that many
    // entries.
    const auto tf = Tf::deserialize (data, n, 16384);

    if (tf.ok)
    {
        EXPECT_EQ (tf.table.size(), 16384u);
        EXPECT_TRUE (tf.error.isEmpty());
    }
    else
    {
        // A refused file must not hand back a partly filled table.
        EXPECT_TRUE (tf.table.empty());
        EXPECT_TRUE (tf.error.isNotEmpty());
    }

    const auto plv = Plv::deserialize (data, n);

    if (plv.ok)
    {
        EXPECT_TRUE (plv.parameters.hasType ("PARAMETERS"));
        EXPECT_TRUE (plv.pluginSettings.hasType ("pluginSettings"));
        EXPECT_TRUE (plv.laneMixer.hasType ("LaneMixer"));
        EXPECT_TRUE (plv.error.isEmpty());

        // The tree the processor would restore must not be able to hurt the mixer either.
        static dsp_core::LaneMixer scratch;
        // The scratch mixer is static, so each accepted tree is restored over whatever the
        // previous one left behind.
        scratch.fromValueTree (plv.laneMixer);
        EXPECT_GE (scratch.numLanes, 1);
        EXPECT_LE (scratch.numLanes, dsp_core::LaneMixer::maxLanes);
    }
    else
    {
        EXPECT_TRUE (plv.error.isNotEmpty());
    }

    // These answers are ignored: the calls run even after a refused read, and only have to return.
    Tf::readMetadata (data, n);
    Tf::readFormatVersion (data, n);
    Plv::readMetadata (data, n);
    Plv::readFormatVersion (data, n);
}

// Needs a non-empty valid file, since its size bounds the random positions. The seed is fixed, so
// a failing label names a case that recurs on the next run.
void fuzzFile (const juce::MemoryBlock& valid, juce::int64 seed)
{
    juce::Random rng (seed);
    const auto size = valid.getSize();
    const auto* bytes = static_cast<const uint8_t*> (valid.getData());

    readEverything (bytes, size, "unchanged");

    // Stops below the full size, and starts with a length of 0.
    for (size_t length = 0; length < juce::jmin<size_t> (size, 150); ++length)
        readEverything (bytes, length, "truncated to " + juce::String ((int) length));

    for (int i = 0; i < 100; ++i)
    {
        const auto length = (size_t) rng.nextInt ((int) size);
        readEverything (bytes, length, "truncated to " + juce::String ((int) length));
    }

    for (int i = 0; i < 800; ++i)
    {
        // A fresh copy each round keeps the damage to one bit; bit 3, for example, turns 0x41 into
        // 0x49.
        auto flipped = valid;
        const auto at = (size_t) rng.nextInt ((int) size);
        const auto bit = rng.nextInt (8);
        static_cast<uint8_t*> (flipped.getData())[at] ^= (uint8_t) (1u << bit);
        readEverything (flipped.getData(), size, "bit " + juce::String (bit) + " of byte " + juce::String ((int) at));
    }

    for (int i = 0; i < 300; ++i)
    {
        auto overwritten = valid;
        const auto at = (size_t) rng.nextInt ((int) size);

        // The bound is drawn again at each check. The first byte is always written, the second
        // follows with a chance of 7 in 8, the third then with 6 in 8, so a run has 1 to 8 bytes
        // and is usually short. It never passes the end of the file.
        for (size_t k = at; k < juce::jmin (size, at + 1 + (size_t) rng.nextInt (8)); ++k)
            static_cast<uint8_t*> (overwritten.getData())[k] = (uint8_t) rng.nextInt (256);

        readEverything (overwritten.getData(), size, "bytes overwritten at " + juce::String ((int) at));
    }
}
} // namespace

TEST (PresetFuzz, TransferFunctionFiles)
{
    fuzzFile (validTransferFunctionFile(), 1);
}

TEST (PresetFuzz, PluginPresetFiles)
{
    fuzzFile (validPluginPresetFile(), 2);
}

TEST (PresetFuzz, DamagedCompressedCurveData)
{
    // Structure intact, the zlib stream inside damaged: the inflater must stop cleanly.
    const auto valid = validTransferFunctionFile();
    // The path to the stream, second child then its first child, mirrors the serializer's layout
    // and must change with it.
    const auto tree = juce::ValueTree::readFromData (valid.getData(), valid.getSize());
    const auto stream = *tree.getChild (1).getChild (0)["dataF32"].getBinaryData();
    juce::Random rng (3);

    for (int i = 0; i < 400; ++i)
    {
        auto damaged = stream;
        auto* p = static_cast<uint8_t*> (damaged.getData());

        // Makes 1 to 4 writes: a start of 3 runs with k at 2, 1 and 0. Positions may repeat.
        for (int k = 1 + rng.nextInt (4); --k >= 0;)
            p[rng.nextInt ((int) damaged.getSize())] = (uint8_t) rng.nextInt (256);

        // ValueTree handles share their data, so a deep copy is needed to leave the source tree
        // unchanged.
        auto copy = tree.createCopy();
        copy.getChild (1).getChild (0).setProperty ("dataF32", damaged, nullptr);
        const auto bytes = toBytes (copy);
        readEverything (bytes.getData(), bytes.getSize(), "damaged zlib stream " + juce::String (i));
    }
}

TEST (PresetFuzz, DeepNestingAndHugeCounts)
{
    for (const char* root : { "Preset", "PLVPreset" })
    {
        // A reader that recursed once per level could run out of stack here.
        const auto deep = deeplyNestedTrees (300000, root);
        readEverything (deep.data(), deep.size(), juce::String (root) + " nested 300000 deep");

        RawTreeWriter hugeChildren;
        // The 5 is the length of the raw bytes after it. The root then claims 2147483647 children
        // but only one follows, an empty PARAMETERS, so a reader must not allocate or loop on the
        // count alone.
        hugeChildren.text (root).compressedInt (1).text ("formatVersion").compressedInt (5).raw ({ 1, 3, 0, 0, 0 })
                    .compressedInt (0x7fffffff).text ("PARAMETERS").compressedInt (0).compressedInt (0);
        readEverything (hugeChildren.data(), hugeChildren.size(), juce::String (root) + " with 2^31 children");

        RawTreeWriter hugeProperties;
        // The same idea for properties: 2147483632 claimed, one present.
        hugeProperties.text (root).compressedInt (0x7ffffff0).text ("a").compressedInt (0).compressedInt (0);
        readEverything (hugeProperties.data(), hugeProperties.size(), juce::String (root) + " with 2^31 properties");

        // Many tiny properties in one tree: JUCE's linear search per property would crawl.
        RawTreeWriter wide;
        wide.text (root).compressedInt (200000);

        // The count is true this time and the names p0 to p199999 are all distinct, so comparing
        // each with those before it would take about 20 billion comparisons.
        for (int i = 0; i < 200000; ++i)
            wide.text (("p" + juce::String (i)).toRawUTF8()).compressedInt (0);

        wide.compressedInt (0);
        readEverything (wide.data(), wide.size(), juce::String (root) + " with 200000 properties");
    }
}

TEST (PresetFuzz, RandomFiles)
{
    juce::Random rng (4);

    for (int i = 0; i < 1000; ++i)
    {
        RawTreeWriter blob;

        // A third of the blobs are pure noise; the others begin with a root name, so the noise
        // lands behind it.
        if (i % 3 == 1)
            blob.text ("Preset");
        else if (i % 3 == 2)
            blob.text ("PLVPreset");

        // Lengths run from 0 to 4095, so a blob can be empty or just a root name.
        std::vector<uint8_t> noise ((size_t) rng.nextInt (4096));
        rng.fillBitsRandomly (noise.data(), noise.size());
        blob.append (noise.data(), noise.size());
        readEverything (blob.data(), blob.size(), "random blob " + juce::String (i));
    }
}
