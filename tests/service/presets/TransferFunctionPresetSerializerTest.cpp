/*
 * Checks the reading and writing of transfer-function presets by taking curves to bytes and back,
 * and by feeding in trees that no current writer would make. Good bytes come from Tf::serialize;
 * old, damaged or mismatched ones are put together by presetTree from raw sample blocks, turned
 * into bytes by readTree and handed to Tf::deserialize, so they take the same path as a file's
 * contents. Nearly everything assumes a table of 16384 samples, which is 65536 bytes as float32
 * and 131072 as float64. Apart from the temporary folder of the last test, the tests share no
 * state and can run in any order.
 */
#include "service/TransferFunctionPresetSerializer.h"

#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace presets_test;
namespace Tf = Service::TransferFunctionPresetSerializer;

namespace
{
// The values are mostly not representable in float32, so a round trip through the written form
// shows its rounding, and neighbouring samples differ enough for a shifted or swapped table to be
// noticed.
std::vector<double> testCurve()
{
    std::vector<double> table (16384);

    for (size_t i = 0; i < table.size(); ++i)
    {
        // Dividing by 16383, not 16384, puts both ends on the range: index 0 gives -1 and index
        // 16383 gives exactly 1.
        const double x = -1.0 + 2.0 * (double) i / 16383.0;
        table[i] = std::tanh (3.0 * x) + 0.1 * std::sin (40.0 * x);
    }

    return table;
}

juce::MemoryBlock zlib (const void* data, size_t size)
{
    juce::MemoryOutputStream out;
    {
        // The compressor writes its last block when it is destroyed, so this scope must close
        // before the bytes are taken from the stream; without it the result would be cut short.
        juce::GZIPCompressorOutputStream zipper (out, 9);
        zipper.write (data, size);
    }
    return out.getMemoryBlock();
}

// Sample i is value + i, so a test can tell from a single sample whether it came from the right
// place: starting at 0.5, sample 100 is 100.5.
juce::MemoryBlock float64Samples (int count, double value)
{
    juce::MemoryBlock block ((size_t) count * sizeof (double));
    auto* p = static_cast<double*> (block.getData());

    for (int i = 0; i < count; ++i)
        p[i] = value + i;

    return block;
}

/** A minimal valid preset tree whose parts the cases below break one at a time. */
juce::ValueTree presetTree (int version, const juce::var& samples, const juce::Identifier& key = Tf::Ids::data,
                            const juce::var& compression = "none")
{
    juce::ValueTree layer (Tf::Ids::baseLayer);

    // A void argument leaves the property out altogether, which is a different case from an empty
    // or wrong value; the samples below follow the same rule.
    if (! compression.isVoid())
        layer.setProperty (Tf::Ids::compression, compression, nullptr);

    if (! samples.isVoid())
        layer.setProperty (key, samples, nullptr);

    juce::ValueTree transfer (Tf::Ids::transferFunction);
    transfer.appendChild (layer, nullptr);

    juce::ValueTree root (Tf::Ids::preset);

    // A negative version stands for a preset without the property, since 0 would still write one.
    if (version >= 0)
        root.setProperty (Tf::Ids::formatVersion, version, nullptr);

    // Here transferFunction is the root's first child, as no metadata is added; in what serialize
    // writes it is the second. Tests that index children depend on which of the two they hold.
    root.appendChild (transfer, nullptr);
    return root;
}

Tf::ReadResult readTree (const juce::ValueTree& tree)
{
    const auto bytes = toBytes (tree);
    return Tf::deserialize (bytes.getData(), (int) bytes.getSize(), 16384);
}
} // namespace

TEST (TransferFunctionPresetSerializer, RoundTripsEverySampleAtFloatPrecision)
{
    const auto table = testCurve();
    const auto written = Tf::serialize (table, "Ana");
    ASSERT_TRUE (written.ok);
    EXPECT_TRUE (written.error.isEmpty());

    const auto read = Tf::deserialize (written.data.getData(), (int) written.data.getSize(), 16384);
    ASSERT_TRUE (read.ok) << read.error;
    ASSERT_EQ (read.table.size(), table.size());

    // Samples are stored as float32, so the expected value is the original rounded to float and
    // widened again. The comparison is exact because that rounding is the only loss allowed.
    for (size_t i = 0; i < table.size(); ++i)
        ASSERT_EQ (read.table[i], (double) (float) table[i]) << "sample " << i;

    const auto meta = Tf::readMetadata (written.data.getData(), (int) written.data.getSize());
    EXPECT_EQ (meta.artist, "Ana");
    EXPECT_EQ (Tf::readFormatVersion (written.data.getData(), (int) written.data.getSize()), 5);
}

TEST (TransferFunctionPresetSerializer, WritesTheDocumentedLayout)
{
    const auto written = Tf::serialize (testCurve(), "Ana");
    const auto tree = juce::ValueTree::readFromData (written.data.getData(), written.data.getSize());
    // Parsing stops at the end of the tree and would not notice trailing bytes, so the parsed tree
    // is written again and compared with the whole block.
    EXPECT_TRUE (toBytes (tree) == written.data) << "nothing before or after the tree";

    ASSERT_TRUE (tree.hasType ("Preset"));
    EXPECT_EQ (tree.getNumProperties(), 1);
    EXPECT_TRUE (tree.getProperty ("formatVersion").isInt());
    EXPECT_EQ ((int) tree.getProperty ("formatVersion"), 5);
    ASSERT_EQ (tree.getNumChildren(), 2);

    const auto meta = tree.getChild (0);
    EXPECT_TRUE (meta.hasType ("metadata"));
    // The order is part of the check: properties are compared by index, so the same four names in
    // another order fail.
    const juce::StringArray metaOrder { "name", "artist", "tags", "description" };
    ASSERT_EQ (meta.getNumProperties(), metaOrder.size());

    for (int i = 0; i < metaOrder.size(); ++i)
        EXPECT_EQ (meta.getPropertyName (i).toString(), metaOrder[i]);

    EXPECT_EQ (meta["artist"].toString(), "Ana");
    EXPECT_EQ (meta["name"].toString(), "");

    const auto transfer = tree.getChild (1);
    EXPECT_TRUE (transfer.hasType ("transferFunction"));
    EXPECT_EQ ((int) transfer["tableSize"], 16384);
    ASSERT_EQ (transfer.getNumChildren(), 1);

    const auto layer = transfer.getChild (0);
    EXPECT_TRUE (layer.hasType ("baseLayer"));
    EXPECT_EQ (layer.getPropertyName (0).toString(), "compression");
    EXPECT_EQ (layer["compression"].toString(), "zlib");

    const auto* block = layer["dataF32"].getBinaryData();
    ASSERT_NE (block, nullptr);
    // zlib header of a 32 KiB window at maximum compression.
    EXPECT_EQ ((uint8_t) (*block)[0], 0x78);
    EXPECT_EQ ((uint8_t) (*block)[1], 0xDA);

    // Neither stream copies or owns what it reads: the source refers to the block held by the
    // layer, and the inflater is told not to delete the source. Both must outlive the inflater,
    // which the order of declaration ensures.
    juce::MemoryInputStream source (*block, false);
    juce::GZIPDecompressorInputStream inflater (&source, false, juce::GZIPDecompressorInputStream::zlibFormat);
    juce::MemoryBlock raw;
    inflater.readIntoMemoryBlock (raw);
    ASSERT_EQ (raw.getSize(), 65536u);
    float first;
    // Copied out because the block is plain bytes, with no promise of a float living at that
    // address.
    std::memcpy (&first, raw.getData(), 4);
    EXPECT_EQ (first, (float) testCurve()[0]);
}

TEST (TransferFunctionPresetSerializer, RefusesTablesOfAnotherSize)
{
    // One sample too few, one too many and none at all: the size must match exactly, and a refusal
    // hands back no data.
    for (const size_t size : { (size_t) 16383, (size_t) 16385, (size_t) 0 })
    {
        const auto result = Tf::serialize (std::vector<double> (size, 0.0), {});
        EXPECT_FALSE (result.ok);
        EXPECT_EQ (result.data.getSize(), 0u);
        EXPECT_EQ (result.error, "Base layer size mismatch: expected 16384, got " + juce::String ((int) size));
    }
}

TEST (TransferFunctionPresetSerializer, ReportsEveryErrorExactly)
{
    const auto f64 = float64Samples (16384, 0.0);
    const auto f32CompressedGood = Tf::serialize (testCurve(), {});
    const auto goodTree = juce::ValueTree::readFromData (f32CompressedGood.data.getData(), f32CompressedGood.data.getSize());
    // Child 1 is transferFunction, after the metadata. The block is copied, so it can be put into
    // other trees and cut in half for the damaged case.
    const auto goodZlib = *goodTree.getChild (1).getChild (0)["dataF32"].getBinaryData();
    const auto truncatedZlib = juce::MemoryBlock (goodZlib.getData(), goodZlib.getSize() / 2);
    // 4 MiB of zeros shrink to a few kilobytes but inflate to 4194304 bytes, eight times the limit
    // of 524288 named in the expected error.
    juce::MemoryBlock bomb (4u << 20, true);
    const auto zlibBomb = zlib (bomb.getData(), bomb.getSize());

    auto noTransfer = juce::ValueTree (Tf::Ids::preset);
    noTransfer.setProperty (Tf::Ids::formatVersion, 5, nullptr);
    // A ValueTree is a reference to shared data, so without a real copy the child added next would
    // appear in noTransfer too and spoil its case.
    auto noLayer = noTransfer.createCopy();
    noLayer.appendChild (juce::ValueTree (Tf::Ids::transferFunction), nullptr);

    struct Case
    {
        const char* name;
        juce::ValueTree tree;
        juce::String error;
    };

    // Each message also fixes which check comes first: the tree of another type has no version
    // either, yet the type is what gets reported. A missing version is reported as 0. The float64
    // block under the float32 key has 131072 bytes, and divided by 4 that gives the 32768 samples
    // in the message. An empty error means that only the start of the message is compared.
    const std::vector<Case> cases {
        { "transfer-function tree of another type", juce::ValueTree ("PLVPreset"), "ValueTree is not a Preset type" },
        { "version 2", presetTree (2, f64), "Unsupported format version: 2 (expected 3, 4, or 5)" },
        { "version 6", presetTree (6, f64), "Unsupported format version: 6 (expected 3, 4, or 5)" },
        { "no version", presetTree (-1, f64), "Unsupported format version: 0 (expected 3, 4, or 5)" },
        { "no transferFunction", noTransfer, "Missing transferFunction element" },
        { "no baseLayer", noLayer, "Missing or invalid baseLayer element" },
        { "baseLayer without samples", presetTree (5, {}), "Missing or invalid baseLayer element" },
        { "samples that are text", presetTree (5, "abc"), "Failed to extract binary data from baseLayer" },
        { "compression in other letter case", presetTree (5, goodZlib, Tf::Ids::dataF32, "ZLIB"), "Unsupported compression type: ZLIB" },
        { "float64 block read as float32", presetTree (5, f64, Tf::Ids::dataF32), "Table size mismatch: expected 16384, got 32768" },
        { "damaged zlib stream", presetTree (5, truncatedZlib, Tf::Ids::dataF32, "zlib"), "" },
        { "zlib bomb", presetTree (5, zlibBomb, Tf::Ids::data, "zlib"), "Corrupt compressed data: inflated size exceeds 524288 bytes" },
    };

    for (const auto& c : cases)
    {
        const auto result = readTree (c.tree);
        EXPECT_FALSE (result.ok) << c.name;
        EXPECT_TRUE (result.table.empty()) << c.name;

        // How many samples come out of a cut stream depends on where the cut falls in the
        // compressed data, so the count at the end of the message is left open.
        if (c.error.isNotEmpty())
            EXPECT_EQ (result.error, c.error) << c.name;
        else
            EXPECT_TRUE (result.error.startsWith ("Table size mismatch: expected 16384, got ")) << c.name << ": " << result.error;
    }

    // A null pointer with a size and a valid pointer with size 0 are each refused on their own.
    EXPECT_EQ (Tf::deserialize (nullptr, 10, 16384).error, "Invalid data: null or empty");
    EXPECT_EQ (Tf::deserialize ("x", 0, 16384).error, "Invalid data: null or empty");
    EXPECT_EQ (Tf::deserialize ("not a tree at all", 17, 16384).error, "Failed to parse ValueTree from data");
    EXPECT_EQ (Tf::fromValueTree ({}, 16384).error, "Invalid ValueTree");
}

TEST (TransferFunctionPresetSerializer, AcceptsVersionsThreeToFiveAndTheOlderEncodings)
{
    const auto f64 = float64Samples (16384, 0.5);

    for (int version : { 3, 4, 5 })
    {
        const auto result = readTree (presetTree (version, f64));
        ASSERT_TRUE (result.ok) << version << ": " << result.error;
        EXPECT_EQ (result.table[100], 100.5);
    }

    // No "compression" means "none".
    EXPECT_TRUE (readTree (presetTree (5, f64, Tf::Ids::data, {})).ok);

    // zlib-compressed float64 samples.
    const auto viaZlib = readTree (presetTree (4, zlib (f64.getData(), f64.getSize()), Tf::Ids::data, "zlib"));
    ASSERT_TRUE (viaZlib.ok) << viaZlib.error;
    EXPECT_EQ (viaZlib.table[16383], 16383.5);

    // With both keys the float32 block wins.
    juce::MemoryBlock f32 (16384 * sizeof (float));
    auto* floats = static_cast<float*> (f32.getData());
    for (int i = 0; i < 16384; ++i)
        floats[i] = -0.25f;

    auto both = presetTree (5, f32, Tf::Ids::dataF32);
    // The layer returned by getChild shares its data with the tree, so setting the property here
    // changes `both` itself. The float64 block starts at 0.5, so a first sample of -0.25 can only
    // come from the float32 one.
    both.getChild (0).getChild (0).setProperty (Tf::Ids::data, f64, nullptr);
    const auto preferred = readTree (both);
    ASSERT_TRUE (preferred.ok);
    EXPECT_EQ (preferred.table[0], -0.25);
}

TEST (TransferFunctionPresetSerializer, DecodeTableReadsFromTheStartAndZeroFillsWhatIsMissing)
{
    const auto f64 = float64Samples (3, 1.0);
    // Three samples are 24 bytes. Asking for five pads with two zeros and asking for two drops the
    // third, whereas deserialize reports a table of the wrong size as an error.
    EXPECT_EQ (Tf::decodeTable (f64, 5, false), (std::vector<double> { 1.0, 2.0, 3.0, 0.0, 0.0 }));
    EXPECT_EQ (Tf::decodeTable (f64, 2, false), (std::vector<double> { 1.0, 2.0 }));
}

// A file with NaN or infinite samples (one published curve, previewed by anyone) loads with
// those samples at 0 and every other sample as written, in either encoding.
TEST (TransferFunctionPresetSerializer, NonFiniteSamplesReadAsZero)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const auto curve = testCurve();
    // Both ends of the table and the two samples around its middle, with infinity of either sign
    // and NaN among them.
    const std::pair<size_t, double> damage[] = { { 0, inf }, { 8191, -inf }, { 8192, std::nan ("") }, { 16383, inf } };

    std::vector<double> damaged = curve;
    for (const auto& [index, value] : damage)
        damaged[index] = value;

    const auto written = Tf::serialize (damaged, "A");
    ASSERT_TRUE (written.ok);
    juce::MemoryBlock f64 (damaged.data(), damaged.size() * sizeof (double));

    // The first read goes through the serializer, which accepts the damaged table. The second gets
    // the raw float64 block, so it shows that reading alone turns such samples into 0.
    for (const auto& read : { Tf::deserialize (written.data.getData(), (int) written.data.getSize(), 16384),
                              readTree (presetTree (5, f64)) })
    {
        ASSERT_TRUE (read.ok) << read.error;
        for (size_t i = 0; i < curve.size(); ++i)
        {
            const bool hit = std::any_of (std::begin (damage), std::end (damage), [i] (const auto& d) { return d.first == i; });
            if (hit)
                ASSERT_EQ (read.table[i], 0.0) << i;
            else
                ASSERT_NEAR (read.table[i], curve[i], 1e-6) << i; // float32 in the written file
        }
    }
}

TEST (TransferFunctionPresetSerializer, MetadataAndVersionReadersNeverFail)
{
    // Version 2 and four samples would make deserialize refuse this tree, but its metadata must
    // still be readable. The metadata is appended after transferFunction, so it has to be found by
    // type and not as the first child.
    auto old = presetTree (2, float64Samples (4, 0));
    juce::ValueTree meta (Tf::Ids::metadata);
    meta.setProperty ("name", "Warm", nullptr);
    meta.setProperty ("artist", "Ana", nullptr);
    meta.setProperty ("tags", "Bass, Soft", nullptr);
    meta.setProperty ("description", "soft", nullptr);
    meta.setProperty ("remoteSlug", "warm-1", nullptr);
    old.appendChild (meta, nullptr);
    const auto bytes = toBytes (old);

    const auto read = Tf::readMetadata (bytes.getData(), (int) bytes.getSize());
    EXPECT_EQ (read.name, "Warm");
    EXPECT_EQ (read.artist, "Ana");
    EXPECT_EQ (read.tags, "Bass, Soft");
    EXPECT_EQ (read.description, "soft");
    EXPECT_EQ (read.remoteSlug, "warm-1");
    EXPECT_EQ (Tf::readFormatVersion (bytes.getData(), (int) bytes.getSize()), 2);

    // The version is there, but under a root of another type, so it reads as 0, the same answer as
    // for no data.
    const auto plugin = toBytes (juce::ValueTree ("PLVPreset").setProperty ("formatVersion", 3, nullptr));
    EXPECT_EQ (Tf::readFormatVersion (plugin.getData(), (int) plugin.getSize()), 0);
    EXPECT_EQ (Tf::readMetadata (plugin.getData(), (int) plugin.getSize()).artist, "");
    EXPECT_EQ (Tf::readFormatVersion (nullptr, 0), 0);
    EXPECT_EQ (Tf::readMetadata ("junk", 4).name, "");
}

TEST (TransferFunctionPresetSerializer, BrowserMetadataCarriesTheFileCreationTime)
{
    TempFolders temp;
    const auto written = Tf::serialize (testCurve(), "Ana");
    // Taken before the file is written, so the creation time should lie between this and the check
    // below; the 2000 ms on either side allow for file times coarser than the clock.
    const auto before = juce::Time::currentTimeMillis();
    const auto file = temp.file ("Warm.tfunc");
    ASSERT_TRUE (file.replaceWithData (written.data.getData(), written.data.getSize()));

    const auto meta = Tf::readBrowserMetadata (file);
    EXPECT_EQ (meta.author, "Ana");
    EXPECT_EQ (meta.numLanes, -1);
    EXPECT_EQ (meta.mixerMode, -1);
    EXPECT_GE (meta.createdAtMs, before - 2000);
    EXPECT_LE (meta.createdAtMs, juce::Time::currentTimeMillis() + 2000);

    // A folder and a missing file both give empty metadata with a creation time of 0. The two -1
    // values are the same as for a readable preset, so they can't tell the cases apart.
    for (const auto& nothing : { temp.root, temp.file ("missing.tfunc") })
    {
        const auto empty = Tf::readBrowserMetadata (nothing);
        EXPECT_EQ (empty.author, "");
        EXPECT_EQ (empty.createdAtMs, 0);
        EXPECT_EQ (empty.numLanes, -1);
        EXPECT_EQ (empty.mixerMode, -1);
    }
}
