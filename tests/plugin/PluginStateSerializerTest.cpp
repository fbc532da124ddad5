/*
 * Checks how the plugin's state is turned into bytes and back. Four value trees, namely
 * parameters, settings, lane mixer and mappings, are written one after another into a memory
 * block, and the reader identifies each by its position and its type. The helpers build such trees
 * and blocks, well formed or deliberately damaged, and the tests feed them to readBlock and look
 * at which trees come back valid. Separate tests cover the step from settings to tree and back,
 * and the cleaning of the parameter tree.
 */
#include <gtest/gtest.h>

#include "NestedStateBlock.h"
#include "plugin/PluginStateSerializer.h"

#include <chrono>
#include <limits>
#include <random>

namespace
{
using namespace plugin_core;
namespace serializer = plugin_core::PluginStateSerializer;

// Builds a tree without children in one expression, so that a test case can hold it in a table.
// The null arguments mean that no undo manager records the changes.
juce::ValueTree tree (const char* type, std::initializer_list<std::pair<const char*, juce::var>> properties = {})
{
    juce::ValueTree t (type);
    for (const auto& [key, value] : properties)
        t.setProperty (key, value, nullptr);
    return t;
}

// Two well-formed parameters. The cleaning test appends its bad entries to this tree and relies on
// these two being children 0 and 1.
juce::ValueTree parametersTree()
{
    auto t = tree ("PARAMETERS");
    t.appendChild (tree ("PARAM", { { "id", "inputGain" }, { "value", 6.0 } }), nullptr);
    t.appendChild (tree ("PARAM", { { "id", "morph" }, { "value", 0.25 } }), nullptr);
    return t;
}

StateTrees fourTrees()
{
    PluginSettings settings;
    settings.oversampling = 2;
    auto laneMixer = tree ("LaneMixer", { { "numLanes", 3 } });
    auto mappings = tree ("AutomationMappings");
    mappings.appendChild (tree ("Slot", { { "index", 5 }, { "laneId", 7 } }), nullptr);
    // The initialisers follow the field order of StateTrees, which is also the order the trees
    // take in the block.
    return { parametersTree(), serializer::createSettingsTree (settings), laneMixer, mappings };
}

// Writes the given trees without going through appendTrees, so a test can produce blocks with
// foreign types, too few trees or oversized ones.
juce::MemoryBlock blockOf (std::initializer_list<juce::ValueTree> trees)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    for (const auto& t : trees)
        t.writeToStream (out);
    // The stream may have made the block larger than the data, and flush trims it to the bytes
    // written. It has to happen before the return, because the stream's destructor runs only after
    // the result has been formed.
    out.flush();
    return block;
}

// A tree that claims far more children than its bytes can hold.
juce::MemoryBlock hugeChildCount()
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    // Spells out the bytes of a serialised tree by hand: the type name, its terminating zero, the
    // number of properties, then the number of children. The stream operator writes the text
    // without a terminator, hence the separate zero byte.
    out << "PARAMETERS";
    out.writeByte (0);
    out.writeCompressedInt (0);
    // The claimed count is the largest int while just 100 children follow, so a reader that
    // reserved room or looped on the strength of this number would be in trouble.
    out.writeCompressedInt (std::numeric_limits<int>::max());
    for (int i = 0; i < 100; ++i)
    {
        out << "PARAM";
        out.writeByte (0);
        out.writeCompressedInt (0);
        out.writeCompressedInt (0);
    }
    out.flush();
    return block;
}

// Uses the steady clock, so an adjustment of the system time cannot distort the result. The
// duration is computed in the return expression, before the trees are destroyed, so tearing them
// down is not included.
double secondsToRead (const juce::MemoryBlock& block)
{
    const auto start = std::chrono::steady_clock::now();
    const auto trees = serializer::readBlock (block.getData(), block.getSize());
    juce::ignoreUnused (trees);
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

TEST (PluginStateSerializer, SettingsTreeHoldsTheSixSettingsInOrderWithTheirTypesThenTheLinksReference)
{
    PluginSettings settings;
    settings.oversampling = 3;
    settings.overflowMode = OverflowMode::Mirror;
    settings.hysteresis = true;
    // 0.25 has an exact binary form, so the trip from float to the stored double and back can be
    // compared for equality below.
    settings.gainLinkReference = 0.25f;
    const auto t = serializer::createSettingsTree (settings);

    ASSERT_EQ (t.getType().toString(), "PluginSettings");
    const char* keys[] = { "oversampling", "dcBlocking", "overflowMode", "gainLink", "hysteresis", "autoNormalize", "gainLinkReference" };
    ASSERT_EQ (t.getNumProperties(), 7);
    // Compares by index, so a property that is present but has moved to another place fails too.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (t.getPropertyName (i).toString(), keys[i]);
    EXPECT_TRUE (t["gainLinkReference"].isDouble());
    EXPECT_EQ (serializer::readSettingsTree (t).gainLinkReference, 0.25f);

    EXPECT_TRUE (t["oversampling"].isInt());
    EXPECT_EQ ((int) t["oversampling"], 3);
    EXPECT_TRUE (t["dcBlocking"].isBool());
    EXPECT_TRUE (t["overflowMode"].isInt());
    EXPECT_EQ ((int) t["overflowMode"], 3);
    EXPECT_TRUE ((bool) t["hysteresis"]);
}

TEST (PluginStateSerializer, SettingsAreReadWithDefaultsClampsAndTheOlderSoftClippingKey)
{
    struct Case
    {
        const char* what;
        juce::ValueTree settings;
        int oversampling;
        OverflowMode overflow;
    };
    // The older key counts only when overflowMode is absent. Numbers outside 0 to 4 are clamped to
    // the nearest end, for both oversampling and overflow mode: 9 becomes 4, -1 becomes 0, and
    // overflow mode 7 becomes 4, which is Surge. Text is converted, so "3" reads as 3.
    const Case cases[] = {
        { "empty: soft, since soft clipping defaulted on", tree ("PluginSettings"), 0, OverflowMode::Soft },
        { "soft clipping off", tree ("PluginSettings", { { "softClipping", false } }), 0, OverflowMode::Hard },
        { "soft clipping on", tree ("PluginSettings", { { "softClipping", true } }), 0, OverflowMode::Soft },
        { "overflow mode wins", tree ("PluginSettings", { { "overflowMode", 2 }, { "softClipping", true } }), 0, OverflowMode::Linear },
        { "oversampling 9", tree ("PluginSettings", { { "oversampling", 9 }, { "overflowMode", 0 } }), 4, OverflowMode::Hard },
        { "oversampling -1", tree ("PluginSettings", { { "oversampling", -1 }, { "overflowMode", 0 } }), 0, OverflowMode::Hard },
        { "overflow 7", tree ("PluginSettings", { { "overflowMode", 7 } }), 0, OverflowMode::Surge },
        { "overflow -3", tree ("PluginSettings", { { "overflowMode", -3 } }), 0, OverflowMode::Hard },
        { "oversampling as text", tree ("PluginSettings", { { "oversampling", "3" }, { "overflowMode", 4 } }), 3, OverflowMode::Surge },
    };
    for (const auto& c : cases)
    {
        const auto values = serializer::readSettingsTree (c.settings);
        EXPECT_EQ (values.oversampling, c.oversampling) << c.what;
        EXPECT_EQ (values.overflowMode, c.overflow) << c.what;
    }

    const auto defaults = serializer::readSettingsTree (tree ("PluginSettings"));
    EXPECT_TRUE (defaults.dcBlocking);
    EXPECT_FALSE (defaults.gainLink);
    EXPECT_FALSE (defaults.hysteresis);
    EXPECT_FALSE (defaults.autoNormalize);

    // Each value here is the opposite of its default above, so a reader that ignored a stored
    // property and returned the default would be caught.
    const auto set = serializer::readSettingsTree (tree ("PluginSettings", { { "dcBlocking", false }, { "gainLink", true },
                                                                             { "hysteresis", true }, { "autoNormalize", true } }));
    EXPECT_FALSE (set.dcBlocking);
    EXPECT_TRUE (set.gainLink);
    EXPECT_TRUE (set.hysteresis);
    EXPECT_TRUE (set.autoNormalize);

    // The link's reference: absent or not a finite number is none (the restored input gain
    // stands in), outside 0..1 is clamped.
    EXPECT_FALSE (defaults.gainLinkReference.has_value());
    // Stricter than oversampling: the text "0.5" counts as no reference instead of being
    // converted. An integer is accepted, and -2 is then clamped to 0. Only a genuine number can
    // therefore replace the fallback.
    const std::pair<juce::var, std::optional<float>> references[] = {
        { 0.75, 0.75f }, { 1.5, 1.0f }, { -2, 0.0f }, { std::nan (""), std::nullopt }, { "0.5", std::nullopt },
    };
    for (const auto& [stored, read] : references)
        EXPECT_EQ (serializer::readSettingsTree (tree ("PluginSettings", { { "gainLinkReference", stored } })).gainLinkReference, read)
            << stored.toString();
}

TEST (PluginStateSerializer, FourTreesWrittenAreReadBackOneAfterAnother)
{
    const auto trees = fourTrees();
    // Six bytes already in the block, without a terminator, stand in for whatever a caller has
    // written before the trees.
    juce::MemoryBlock block ("prefix", 6);
    serializer::appendTrees (block, trees);
    ASSERT_EQ (juce::String (static_cast<const char*> (block.getData()), 6), "prefix"); // appended, not replaced

    // The reader expects the first tree at the address it is given, so the caller skips the prefix
    // and shortens the size by the same six bytes.
    const auto read = serializer::readBlock (static_cast<const char*> (block.getData()) + 6, block.getSize() - 6);
    EXPECT_TRUE (read.parameters.isEquivalentTo (trees.parameters));
    EXPECT_TRUE (read.settings.isEquivalentTo (trees.settings));
    EXPECT_TRUE (read.laneMixer.isEquivalentTo (trees.laneMixer));
    EXPECT_TRUE (read.mappings.isEquivalentTo (trees.mappings));
}

// Copies of one lane or one anchor by the thousand are no state of ours: the lane tree is
// refused before it is built (and the trees after it are not read), while a tree at our own
// largest counts is read whole.
TEST (PluginStateSerializer, TreesWithMoreChildrenThanOursHoldAreRefusedBeforeTheyAreBuilt)
{
    // Every lane from this helper has the same shape and differs only in its index, so the cases
    // below vary nothing but the number of children.
    const auto lane = [] (int index) { return tree ("Lane", { { "index", index }, { "contentType", 2 } }); };
    const auto withAnchors = [&] (int anchors)
    {
        auto laneMixer = tree ("LaneMixer", { { "numLanes", 100 } });
        for (int i = 0; i < 100; ++i)
            laneMixer.appendChild (lane (i), nullptr);
        auto splineAnchors = tree ("SplineAnchors");
        for (int a = 0; a < anchors; ++a)
            splineAnchors.appendChild (tree ("Anchor", { { "x", 0.1 }, { "y", 0.2 } }), nullptr);
        // All the anchors go into the first lane, which tests the limit for a single parent and
        // not a total spread over many lanes.
        laneMixer.getChild (0).appendChild (splineAnchors, nullptr);
        return laneMixer;
    };
    const auto withLaneCopies = [&] (int copies)
    {
        // Starts from 100 proper lanes and appends copies that share index 7. With 1000 copies the
        // tree has 1100 children while its numLanes property still says 100.
        auto laneMixer = withAnchors (0);
        for (int i = 0; i < copies; ++i)
            laneMixer.appendChild (lane (7), nullptr);
        return laneMixer;
    };

    const struct
    {
        const char* what;
        juce::ValueTree laneMixer;
        bool read;
    } cases[] = {
        { "100 lanes, 256 anchors in one", withAnchors (256), true },
        { "100 lanes, 21112 anchors in one", withAnchors (21112), false },
        { "100 lanes and 1000 copies of one", withLaneCopies (1000), false },
    };

    const auto t = fourTrees();
    for (const auto& c : cases)
    {
        const auto block = blockOf ({ t.parameters, t.settings, c.laneMixer, t.mappings });
        const auto read = serializer::readBlock (block.getData(), block.getSize());
        EXPECT_TRUE (read.parameters.isEquivalentTo (t.parameters)) << c.what;
        EXPECT_TRUE (read.settings.isEquivalentTo (t.settings)) << c.what;
        // A refused tree comes back invalid and so is not equivalent to the one written; a single
        // comparison covers both outcomes.
        EXPECT_EQ (read.laneMixer.isEquivalentTo (c.laneMixer), c.read) << c.what;
        // The mappings stand behind the lane tree in the block, so they show whether reading went
        // on. A refused lane tree ends it, unlike a tree of the wrong type, which the next test
        // shows being skipped.
        EXPECT_EQ (read.mappings.isValid(), c.read) << c.what;
    }
}

TEST (PluginStateSerializer, EachTreeIsTypeCheckedTheFirstOneToo)
{
    const auto t = fourTrees();
    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
        bool parameters, settings, laneMixer, mappings;
    };
    // A wrong type in a later position costs only that tree, since the one behind it is still
    // found. A wrong first tree discards everything, including the valid trees after it. The lane
    // position accepts two types, LaneMixer and the legacy LayeredTransferFunction.
    const Case cases[] = {
        { "foreign first tree: nothing at all", blockOf ({ tree ("Foreign"), t.settings, t.laneMixer, t.mappings }), false, false, false, false },
        { "two trees", blockOf ({ t.parameters, t.settings }), true, true, false, false },
        { "wrong settings type is skipped", blockOf ({ t.parameters, tree ("Other"), t.laneMixer, t.mappings }), true, false, true, true },
        { "legacy lane tree", blockOf ({ t.parameters, t.settings, tree ("LayeredTransferFunction"), t.mappings }), true, true, true, true },
        { "unknown lane tree", blockOf ({ t.parameters, t.settings, tree ("Lanes"), t.mappings }), true, true, false, true },
        { "unknown mappings", blockOf ({ t.parameters, t.settings, t.laneMixer, tree ("Mappings") }), true, true, true, false },
        { "only the parameters", blockOf ({ t.parameters }), true, false, false, false },
    };
    for (const auto& c : cases)
    {
        const auto read = serializer::readBlock (c.block.getData(), c.block.getSize());
        EXPECT_EQ (read.parameters.isValid(), c.parameters) << c.what;
        EXPECT_EQ (read.settings.isValid(), c.settings) << c.what;
        EXPECT_EQ (read.laneMixer.isValid(), c.laneMixer) << c.what;
        EXPECT_EQ (read.mappings.isValid(), c.mappings) << c.what;
    }
}

TEST (PluginStateSerializer, EmptyGarbageAndEveryTruncationAreSurvived)
{
    EXPECT_FALSE (serializer::readBlock (nullptr, 0).parameters.isValid());
    // The size passed below includes the terminating zero of the literal, so the reader gets that
    // byte as well.
    const char garbage[] = "\xff\x13garbage that is no tree at all";
    EXPECT_FALSE (serializer::readBlock (garbage, sizeof (garbage)).parameters.isValid());

    juce::MemoryBlock block;
    serializer::appendTrees (block, fourTrees());
    // Runs over every length short of the full block, including zero, so the cut falls at each
    // possible place inside and between the trees.
    for (size_t length = 0; length < block.getSize(); ++length)
    {
        const auto read = serializer::readBlock (block.getData(), length);
        // Whatever comes back is whole: a prefix of the trees, never a damaged one.
        if (read.mappings.isValid())
            FAIL() << "a truncated block gave all four trees at " << length;
        for (const auto* t : { &read.parameters, &read.settings, &read.laneMixer })
            if (t->isValid())
                EXPECT_TRUE (t->hasType ("PARAMETERS") || t->hasType ("PluginSettings") || t->hasType ("LaneMixer"));
    }
}

TEST (PluginStateSerializer, HostileBlocksAreRefusedQuickly)
{
    // Reading a tree one level per recursive call could exhaust the stack at such a depth, so the
    // block has to be turned down before it is built.
    const auto deep = plugin_test::deeplyNestedStateBlock (200000);
    EXPECT_FALSE (serializer::readBlock (deep.getData(), deep.getSize()).parameters.isValid());
    EXPECT_LT (secondsToRead (deep), 1.0);

    // Each block is read twice, once for the result and once for the time. One second is a
    // generous bound meant to catch work that grows with the claimed count rather than with the
    // bytes present.
    const auto huge = hugeChildCount();
    EXPECT_FALSE (serializer::readBlock (huge.getData(), huge.getSize()).parameters.isValid());
    EXPECT_LT (secondsToRead (huge), 1.0);
}

TEST (PluginStateSerializer, BitFlippedBlocksGiveWholeTreesOrNone)
{
    juce::MemoryBlock original;
    serializer::appendTrees (original, fourTrees());
    // A fixed seed, and plain remainders instead of a library distribution, make the same flips
    // occur in each run, so a failing trial number can be reproduced.
    std::mt19937 random (17);

    for (int trial = 0; trial < 2000; ++trial)
    {
        // Copied anew for each trial, so exactly one bit differs from the intact block and flips
        // do not pile up.
        auto block = original;
        auto* bytes = static_cast<unsigned char*> (block.getData());
        const auto at = random() % block.getSize();
        bytes[at] = static_cast<unsigned char> (bytes[at] ^ (1u << (random() % 8)));

        const auto read = serializer::readBlock (block.getData(), block.getSize());
        // Whatever was taken can be written again and read back the same.
        StateTrees again = read;
        juce::MemoryBlock rewritten;
        serializer::appendTrees (rewritten, again);
        const auto reread = serializer::readBlock (rewritten.getData(), rewritten.getSize());
        // The result is not compared with the unflipped trees, because a flip inside a value can
        // yield a tree that is well formed but different. If the parameters were refused, it is
        // enough that writing and rereading got this far.
        if (read.parameters.isValid())
            EXPECT_TRUE (reread.parameters.isEquivalentTo (read.parameters)) << trial;
    }
}

TEST (PluginStateSerializer, ParameterTreeIsCleanedOfAnythingTheParametersCannotTake)
{
    auto t = parametersTree();
    t.setProperty ("stray", 1, nullptr);
    t.appendChild (tree ("PARAM", { { "id", "nan" }, { "value", std::numeric_limits<double>::quiet_NaN() } }), nullptr);
    t.appendChild (tree ("PARAM", { { "id", "inf" }, { "value", std::numeric_limits<double>::infinity() } }), nullptr);
    t.appendChild (tree ("PARAM", { { "id", "text" }, { "value", "nan" } }), nullptr);
    t.appendChild (tree ("PARAM", { { "value", 1.0 } }), nullptr);
    // Its id is on the list of known ones below, so it can be dropped only for its type.
    t.appendChild (tree ("OTHER", { { "id", "x" }, { "value", 1.0 } }), nullptr);
    auto nested = tree ("PARAM", { { "id", "nested" }, { "value", 2 }, { "extra", 3 } });
    nested.appendChild (tree ("PARAM"), nullptr);
    t.appendChild (nested, nullptr);
    t.appendChild (tree ("PARAM", { { "id", "inputGaim" }, { "value", 1.0 } }), nullptr); // a flipped bit
    t.appendChild (tree ("PARAM", { { "id", "morph" }, { "value", 0.5 } }), nullptr);     // a repeat

    // Ten children go in and six come out. Dropped are the entry without an id, the one of another
    // type, the unknown id, and the first "morph", because the later repeat wins. What remains, in
    // order, is inputGain, nan, inf, text, nested and the second morph.
    const auto clean = serializer::sanitiseParameterTree (t, { "inputGain", "morph", "nan", "inf", "text", "nested", "x" });
    ASSERT_EQ (clean.getType().toString(), "PARAMETERS");
    EXPECT_EQ (clean.getNumProperties(), 0);
    ASSERT_EQ (clean.getNumChildren(), 6);
    EXPECT_TRUE (clean.getChild (0).isEquivalentTo (t.getChild (0)));
    // These are nan, inf and text. An unusable value removes only the value property; the entry
    // keeps its place and its id.
    for (int i = 1; i <= 3; ++i)
    {
        EXPECT_TRUE (clean.getChild (i).hasProperty ("id"));
        EXPECT_FALSE (clean.getChild (i).hasProperty ("value")) << i; // the parameter takes its default
    }
    // Entry 4 is the nested one: its child and its "extra" property are gone, and just id and
    // value remain.
    EXPECT_EQ (clean.getChild (4).getNumChildren(), 0);
    EXPECT_EQ (clean.getChild (4).getNumProperties(), 2);
    // The value 0.5 belongs to the repeat, while the first entry had 0.25, so this tells which of
    // the two was kept.
    EXPECT_EQ (clean.getChild (5)["id"].toString(), "morph");
    EXPECT_DOUBLE_EQ ((double) clean.getChild (5)["value"], 0.5);
}
