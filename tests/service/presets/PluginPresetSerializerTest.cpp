/*
 * Checks the plugin preset document, a ValueTree in JUCE's binary form, in both directions.
 * serializeParts builds it from finished trees and serialize from a live mixer and a settings
 * record; deserialize returns the required trees, while readMetadata and readFormatVersion pick
 * out single values. The helpers make small sample trees, and document() joins chosen ones under a
 * root, so tests can leave out parts or set versions at will. deserialize reports an error when
 * something required is missing, whereas the two smaller readers fall back to default values.
 */
#include "service/PluginPresetSerializer.h"

#include "dsp_core/LaneMixer.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <regex>

using namespace presets_test;
namespace Plv = Service::PluginPresetSerializer;

namespace
{
juce::ValueTree parameterTree()
{
    juce::ValueTree params ("PARAMETERS");
    juce::ValueTree param ("PARAM");
    param.setProperty ("id", "inputGain", nullptr);
    param.setProperty ("value", 3.5, nullptr);
    params.appendChild (param, nullptr);
    return params;
}

// Without the counts the tree is still a LaneMixer, which lets a test tell the defaults for
// missing properties from those for a missing mixer.
juce::ValueTree laneMixerTree (bool withCounts = true)
{
    juce::ValueTree mixer ("LaneMixer");

    if (withCounts)
    {
        mixer.setProperty ("formatVersion", 9, nullptr);
        mixer.setProperty ("numLanes", 3, nullptr);
        mixer.setProperty ("mixerMode", 2, nullptr);
    }

    // One Lane child against a numLanes of 3: a reader that counted children would return 1 where
    // the tests expect 3.
    mixer.appendChild (juce::ValueTree ("Lane"), nullptr);
    return mixer;
}

juce::ValueTree thumbnailTree()
{
    juce::ValueTree thumb (Plv::Ids::thumbnail);
    thumb.setProperty (Plv::Ids::numSamples, 128, nullptr);
    thumb.setProperty (Plv::Ids::numMorphPositions, 5, nullptr);
    // 128 samples at 5 morph positions make 640 floats of 4 bytes, hence 2560 bytes.
    thumb.setProperty (Plv::Ids::samples, juce::MemoryBlock (2560, true), nullptr);
    return thumb;
}

// The two numbers differ and dcBlocking is the only flag that is off, so mixing up those fields on
// the way into the document shows.
Plv::SettingsValues someSettings()
{
    Plv::SettingsValues s;
    s.oversampling = 3;
    s.dcBlocking = false;
    s.overflowMode = 4;
    s.gainLink = true;
    s.hysteresis = true;
    s.autoNormalize = true;
    return s;
}

/** A record shaped like the processor's settings, with an enumeration for the overflow mode. */
enum class TestOverflowMode { Hard, Soft, Linear, Mirror, Surge };
// The type is declared here, so serialize can know it only by the names of its members.
struct TestPluginSettings
{
    int oversampling = 2;
    bool dcBlocking = true;
    // The fourth enumerator, counted from 0, so it is expected as the number 3 in the document.
    TestOverflowMode overflowMode = TestOverflowMode::Mirror;
    bool gainLink = false;
    bool hysteresis = true;
    bool autoNormalize = false;
};

juce::MemoryBlock document (std::initializer_list<juce::ValueTree> children, const juce::var& version = 3)
{
    juce::ValueTree root (Plv::Ids::root);

    // A void version leaves the property out altogether, which is a different document from one
    // that stores 0.
    if (! version.isVoid())
        root.setProperty (Plv::Ids::formatVersion, version, nullptr);

    // A ValueTree node can have only one parent, and the tests put the same trees into several
    // documents, so each document gets its own copy.
    for (const auto& child : children)
        root.appendChild (child.createCopy(), nullptr);

    return toBytes (root);
}

Plv::ReadResult read (const juce::MemoryBlock& bytes)
{
    return Plv::deserialize (bytes.getData(), (int) bytes.getSize());
}
} // namespace

TEST (PluginPresetSerializer, WritesTheDocumentedLayoutAndReadsItBack)
{
    const auto written = Plv::serializeParts (laneMixerTree(), thumbnailTree(), parameterTree(), someSettings(),
                                              "Ana", "warm and round", "Bass, Soft");
    ASSERT_TRUE (written.ok);
    EXPECT_TRUE (written.error.isEmpty());

    // readFromData takes one tree and does not complain about bytes after it, so the tree is
    // turned back into bytes and compared with the whole block.
    const auto tree = juce::ValueTree::readFromData (written.data.getData(), written.data.getSize());
    EXPECT_TRUE (toBytes (tree) == written.data) << "nothing before or after the tree";
    ASSERT_TRUE (tree.hasType ("PLVPreset"));
    EXPECT_EQ ((int) tree["formatVersion"], 3);

    // The order in the document is fixed and differs from the order of the arguments, where the
    // mixer comes first and the parameters third.
    const juce::StringArray childOrder { "metadata", "PARAMETERS", "pluginSettings", "LaneMixer", "Thumbnail" };
    ASSERT_EQ (tree.getNumChildren(), childOrder.size());

    for (int i = 0; i < childOrder.size(); ++i)
        EXPECT_EQ (tree.getChild (i).getType().toString(), childOrder[i]);

    const auto meta = tree.getChild (0);
    // The order of the properties is checked too, since it decides the bytes that are written.
    const juce::StringArray metaOrder { "name", "description", "tags", "artist", "createdAt" };
    ASSERT_EQ (meta.getNumProperties(), metaOrder.size());

    for (int i = 0; i < metaOrder.size(); ++i)
        EXPECT_EQ (meta.getPropertyName (i).toString(), metaOrder[i]);

    // serializeParts is given no name, yet the property is written, empty.
    EXPECT_EQ (meta["name"].toString(), "");
    EXPECT_EQ (meta["description"].toString(), "warm and round");
    EXPECT_EQ (meta["tags"].toString(), "Bass, Soft");
    EXPECT_EQ (meta["artist"].toString(), "Ana");

    // Milliseconds need three digits, and the time must end in Z or in an offset with a colon such
    // as +01:00. A local time without a zone does not match.
    const std::regex iso ("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}(Z|[+-]\\d{2}:\\d{2})$");
    EXPECT_TRUE (std::regex_match (meta["createdAt"].toString().toStdString(), iso)) << meta["createdAt"].toString();

    EXPECT_TRUE (tree.getChild (1).isEquivalentTo (parameterTree()));
    EXPECT_TRUE (tree.getChild (3).isEquivalentTo (laneMixerTree()));
    EXPECT_TRUE (tree.getChild (4).isEquivalentTo (thumbnailTree()));

    const auto settings = tree.getChild (2);
    const juce::StringArray settingsOrder { "oversampling", "dcBlocking", "overflowMode", "gainLink", "hysteresis", "autoNormalize" };
    ASSERT_EQ (settings.getNumProperties(), settingsOrder.size());

    for (int i = 0; i < settingsOrder.size(); ++i)
        EXPECT_EQ (settings.getPropertyName (i).toString(), settingsOrder[i]);

    // The casts below would also accept a value stored as text, so the stored type is checked
    // separately.
    EXPECT_TRUE (settings["oversampling"].isInt());
    EXPECT_EQ ((int) settings["oversampling"], 3);
    EXPECT_TRUE (settings["dcBlocking"].isBool());
    EXPECT_FALSE ((bool) settings["dcBlocking"]);
    EXPECT_EQ ((int) settings["overflowMode"], 4);
    EXPECT_TRUE ((bool) settings["gainLink"]);
    EXPECT_TRUE ((bool) settings["hysteresis"]);
    EXPECT_TRUE ((bool) settings["autoNormalize"]);

    const auto result = read (written.data);
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_TRUE (result.parameters.isEquivalentTo (parameterTree()));
    // The settings come back as the stored tree, not as a SettingsValues record.
    EXPECT_TRUE (result.pluginSettings.isEquivalentTo (settings));
    EXPECT_TRUE (result.laneMixer.isEquivalentTo (laneMixerTree()));

    const auto metadata = Plv::readMetadata (written.data.getData(), (int) written.data.getSize());
    EXPECT_EQ (metadata.artist, "Ana");
    EXPECT_EQ (metadata.description, "warm and round");
    EXPECT_EQ (metadata.tags, "Bass, Soft");
    EXPECT_EQ (metadata.createdAt, meta["createdAt"].toString());
    // Lane count and mixer mode come from the LaneMixer tree; the metadata tree, as checked above,
    // has no such properties.
    EXPECT_EQ (metadata.numLanes, 3);
    EXPECT_EQ (metadata.mixerMode, 2);
    EXPECT_EQ (Plv::readFormatVersion (written.data.getData(), (int) written.data.getSize()), 3);
}

TEST (PluginPresetSerializer, LeavesOutAThumbnailThatCouldNotBeRendered)
{
    const auto written = Plv::serializeParts (laneMixerTree(), {}, parameterTree(), {}, {}, {}, {});
    const auto tree = juce::ValueTree::readFromData (written.data.getData(), written.data.getSize());
    // The four others remain and the Thumbnail child is absent, not empty. Reading does not
    // require it.
    EXPECT_EQ (tree.getNumChildren(), 4);
    EXPECT_TRUE (read (written.data).ok);
}

TEST (PluginPresetSerializer, SerializesALiveLaneMixerWithItsThumbnail)
{
    dsp_core::LaneMixer mixer;
    // Scan is expected as 1 below. A mixer tree without a stored mode reads as 0, so the 1 shows
    // that this setting reached the document.
    mixer.setMixerMode (dsp_core::LaneMixer::Scan);
    const auto written = Plv::serialize (mixer, parameterTree(), TestPluginSettings {}, "Ana", {}, {});
    ASSERT_TRUE (written.ok);

    const auto result = read (written.data);
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_TRUE (result.laneMixer.isEquivalentTo (mixer.toValueTree()));
    // Mirror from TestPluginSettings, converted from the enumeration to its number.
    EXPECT_EQ ((int) result.pluginSettings["overflowMode"], 3);
    EXPECT_EQ ((int) result.pluginSettings["oversampling"], 2);

    const auto tree = juce::ValueTree::readFromData (written.data.getData(), written.data.getSize());
    const auto thumb = tree.getChildWithName ("Thumbnail");
    ASSERT_TRUE (thumb.isValid());
    EXPECT_EQ ((int) thumb["numSamples"], 128);
    EXPECT_EQ ((int) thumb["numMorphPositions"], 5);
    const auto* samples = thumb["samples"].getBinaryData();
    ASSERT_NE (samples, nullptr);
    ASSERT_EQ (samples->getSize(), 2560u);

    // Room for 5 positions of 128 samples each, spread evenly from 0 to 1.
    std::vector<float> expected (640);
    const float positions[] = { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };
    ASSERT_TRUE (mixer.renderThumbnails (expected.data(), positions));
    // The stored block must be exactly what the mixer renders, compared byte for byte: 640 floats
    // in the same order, neither rounded nor converted.
    EXPECT_EQ (std::memcmp (samples->getData(), expected.data(), 2560), 0);

    const auto meta = Plv::readMetadata (written.data.getData(), (int) written.data.getSize());
    EXPECT_EQ (meta.numLanes, mixer.numLanes);
    EXPECT_EQ (meta.mixerMode, 1);
}

TEST (PluginPresetSerializer, MakeThumbnailIsInvalidWhenTheMixIsNotFinite)
{
    dsp_core::LaneMixer mixer;
    // Not-a-number values carry through sums and products, so a mix that includes this lane is not
    // finite.
    mixer.lanes[0].table.assign (16384, std::numeric_limits<double>::quiet_NaN());
    mixer.lanes[0].contentType = dsp_core::LaneMixer::Painted;
    // Full amplitude gives the lane its weight in the mix.
    mixer.setLaneAmplitude (0, 1.0);
    EXPECT_FALSE (Plv::makeThumbnail (mixer).isValid());

    // A thumbnail that cannot be made does not stop the save: the document has four children in
    // place of five and still reads.
    const auto written = Plv::serialize (mixer, parameterTree(), Plv::SettingsValues {}, {}, {}, {});
    const auto tree = juce::ValueTree::readFromData (written.data.getData(), written.data.getSize());
    EXPECT_EQ (tree.getNumChildren(), 4);
    EXPECT_TRUE (read (written.data).ok);
}

TEST (PluginPresetSerializer, ReportsEveryErrorExactlyAndStopsAtTheFirst)
{
    const auto params = parameterTree();
    const auto settings = Plv::makeSettingsTree ({});
    const auto mixer = laneMixerTree();

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        juce::String error;
    };

    // A well-formed tree with another root type gets the same message as garbage. A missing
    // version is reported as 0, and with no children at all the error names the parameters, which
    // shows that they are checked first.
    const std::vector<Case> cases {
        { "not a tree", juce::MemoryBlock ("garbage!", 8), "Not a valid .plvpreset file" },
        { "a transfer-function preset", toBytes (juce::ValueTree ("Preset").setProperty ("formatVersion", 5, nullptr)), "Not a valid .plvpreset file" },
        { "version 0", document ({ params, settings, mixer }, 0), "Unknown format version: 0" },
        { "no version", document ({ params, settings, mixer }, {}), "Unknown format version: 0" },
        { "negative version", document ({ params, settings, mixer }, -3), "Unknown format version: -3" },
        { "nothing required", document ({}), "Missing APVTS parameters" },
        { "no parameters", document ({ settings, mixer }), "Missing APVTS parameters" },
        { "no settings", document ({ params, mixer }), "Missing plugin settings" },
        { "no lane mixer", document ({ params, settings }), "Missing LaneMixer state" },
    };

    for (const auto& c : cases)
    {
        const auto result = read (c.bytes);
        EXPECT_FALSE (result.ok) << c.name;
        EXPECT_EQ (result.error, c.error) << c.name;
    }

    // Either one is enough for this error: a null pointer with a size, or a pointer with size 0.
    EXPECT_EQ (Plv::deserialize (nullptr, 5).error, "Empty data");
    EXPECT_EQ (Plv::deserialize ("x", 0).error, "Empty data");

    // Trees found before the failing check are handed back.
    const auto partial = read (document ({ params, settings }));
    // A valid tree in the result therefore does not mean that the read succeeded; callers have to
    // check ok.
    EXPECT_TRUE (partial.parameters.isValid());
    EXPECT_TRUE (partial.pluginSettings.isValid());
    EXPECT_FALSE (partial.laneMixer.isValid());
}

TEST (PluginPresetSerializer, AcceptsEveryVersionFromOneUp)
{
    // There is no upper limit, so a document with a higher version than the 3 written here is
    // still read if it has the required trees.
    for (int version : { 1, 2, 3, 7, 1000 })
        EXPECT_TRUE (read (document ({ parameterTree(), Plv::makeSettingsTree ({}), laneMixerTree() }, version)).ok) << version;
}

TEST (PluginPresetSerializer, MetadataReaderDefaults)
{
    const auto bare = document ({ parameterTree(), laneMixerTree (false) });
    const auto meta = Plv::readMetadata (bare.getData(), (int) bare.getSize());
    EXPECT_EQ (meta.name, "");
    EXPECT_EQ (meta.artist, "");
    // A mixer without stored counts is taken as one lane in mode 0.
    EXPECT_EQ (meta.numLanes, 1);
    EXPECT_EQ (meta.mixerMode, 0);

    const auto noMixer = document ({ parameterTree() });
    // With no mixer at all both values are -1, which callers can tell apart from a real count or
    // mode.
    EXPECT_EQ (Plv::readMetadata (noMixer.getData(), (int) noMixer.getSize()).numLanes, -1);
    EXPECT_EQ (Plv::readMetadata (noMixer.getData(), (int) noMixer.getSize()).mixerMode, -1);

    const auto foreign = toBytes (juce::ValueTree ("Preset").setProperty ("formatVersion", 5, nullptr));
    // The tree does store a version of 5, but under another root type it does not count, so the
    // result is 0 as for no data.
    EXPECT_EQ (Plv::readFormatVersion (foreign.getData(), (int) foreign.getSize()), 0);
    EXPECT_EQ (Plv::readMetadata (foreign.getData(), (int) foreign.getSize()).numLanes, -1);
    EXPECT_EQ (Plv::readFormatVersion (nullptr, 0), 0);

    // A remote slug stored by a later rewrite is not part of what this reader returns, and the
    // version plays no part.
    auto withSlug = juce::ValueTree (Plv::Ids::metadata);
    withSlug.setProperty ("name", "Warm", nullptr);
    withSlug.setProperty ("remoteSlug", "warm-1", nullptr);
    // deserialize rejects version 0, but the metadata can still be read.
    const auto old = document ({ withSlug }, 0);
    EXPECT_EQ (Plv::readMetadata (old.getData(), (int) old.getSize()).name, "Warm");
}
