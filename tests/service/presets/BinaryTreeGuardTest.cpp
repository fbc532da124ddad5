/*
 * Tests the check that walks a serialized ValueTree before JUCE's own recursive reader gets to see
 * it. Valid input comes from JUCE itself, as one tree with many value types and a run of random
 * ones, and has to be accepted and read back equal. Invalid input is written byte by byte with
 * RawTreeWriter, since JUCE would not produce it, or made by cutting and flipping valid bytes. The
 * remaining tests set one limit of Rules at a time and probe it from both sides, so that a refusal
 * can be traced to that limit by its error text.
 */
#include "service/BinaryTreeGuard.h"
#include "plugin/PluginStateSerializer.h"
#include "service/TransferFunctionPresetSerializer.h"

#include "PresetTestSupport.h"

#include <gtest/gtest.h>

using namespace presets_test;
namespace Guard = Service::BinaryTreeGuard;

namespace
{
/** A tree holding every kind of value JUCE writes, nested a few levels. */
juce::ValueTree everyKindOfValue()
{
    juce::ValueTree root ("Preset");
    root.setProperty ("int", 42, nullptr);
    root.setProperty ("negative", -7, nullptr);
    // Needs more than 32 bits, so it cannot pass through the plain int form.
    root.setProperty ("int64", (juce::int64) 1 << 40, nullptr);
    root.setProperty ("double", 0.25, nullptr);
    root.setProperty ("yes", true, nullptr);
    root.setProperty ("no", false, nullptr);
    // Two characters outside ASCII take two bytes apiece, so the byte length differs from the
    // character count.
    root.setProperty ("text", juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f dich"), nullptr);
    root.setProperty ("empty", juce::String(), nullptr);
    root.setProperty ("void", juce::var(), nullptr);
    // The length is given explicitly because the data starts with a zero byte.
    root.setProperty ("binary", juce::MemoryBlock ("\x00\x01\x02\xff", 4), nullptr);

    juce::Array<juce::var> inner { 1, "two", juce::Array<juce::var> { 3.0, false } };
    root.setProperty ("array", inner, nullptr);

    juce::ValueTree child ("child");
    child.setProperty ("x", 1.5, nullptr);
    juce::ValueTree grandchild ("grandchild");
    // With its marker byte the value is 1001 bytes long, so its size no longer fits in a single
    // byte of the length prefix.
    grandchild.setProperty ("payload", juce::MemoryBlock (1000, true), nullptr);
    child.appendChild (grandchild, nullptr);
    root.appendChild (child, nullptr);
    root.appendChild (juce::ValueTree ("sibling"), nullptr);
    return root;
}

/** Random trees as JUCE writes them: the guard must accept every one of them exactly. */
juce::var randomValue (juce::Random& rng, int depth)
{
    // Case 8 falls to the default branch, which builds an array. It can be drawn at depths 0 to 2
    // only, so arrays nest at most three deep and the recursion ends.
    switch (rng.nextInt (depth < 3 ? 9 : 8))
    {
        case 0:  return rng.nextInt();
        case 1:  return rng.nextInt64();
        case 2:  return rng.nextDouble() * 1.0e6 - 5.0e5;
        case 3:  return rng.nextBool();
        case 4:  return juce::String::repeatedString (juce::String::fromUTF8 ("ab\xc3\xa9"), rng.nextInt (20));
        case 5:  return juce::var();
        case 6:
        {
            // Empty blocks have a test of their own: JUCE compares two of them with a null
            // memcmp, which the equality check below would run into.
            juce::MemoryBlock block ((size_t) (1 + rng.nextInt (300)));
            rng.fillBitsRandomly (block.getData(), block.getSize());
            return block;
        }
        case 7:  return juce::String (rng.nextInt (1000));
        default:
        {
            juce::Array<juce::var> items;

            // Draws the count once and runs down, giving 0 to 4 items, so empty arrays occur too.
            for (int i = rng.nextInt (5); --i >= 0;)
                items.add (randomValue (rng, depth + 1));

            return items;
        }
    }
}

// Builds up to six levels, depth 0 to 5, with at most 5 properties and 3 children per tree. Types
// come from T0 to T4 and properties from p0 to p4, so a random tree has at most ten distinct names
// and stays clear of the bound on them.
juce::ValueTree randomTree (juce::Random& rng, int depth)
{
    juce::ValueTree tree ("T" + juce::String (rng.nextInt (5)));

    for (int i = rng.nextInt (6); --i >= 0;)
        tree.setProperty ("p" + juce::String (i), randomValue (rng, 0), nullptr);

    if (depth < 5)
        for (int i = rng.nextInt (4); --i >= 0;)
            tree.appendChild (randomTree (rng, depth + 1), nullptr);

    return tree;
}
} // namespace

TEST (BinaryTreeGuard, AcceptsEveryTreeJuceWritesAndReadsItBackEqual)
{
    // The fixed seed makes a failing tree come up again on the next run.
    juce::Random rng (1234);
    std::vector<juce::ValueTree> trees { everyKindOfValue(), juce::ValueTree ("Bare") };

    for (int i = 0; i < 200; ++i)
        trees.push_back (randomTree (rng, 0));

    for (const auto& tree : trees)
    {
        const auto bytes = toBytes (tree);
        const auto checked = Guard::check (bytes.getData(), bytes.getSize());
        ASSERT_TRUE (checked.ok) << checked.error << " for " << tree.toXmlString();
        // Confirms the guard's walk ends exactly where JUCE stopped writing, which a plain accept
        // would not show.
        EXPECT_EQ (checked.bytesUsed, bytes.getSize());

        const auto read = Guard::read (bytes.getData(), bytes.getSize());
        ASSERT_TRUE (read.ok());
        EXPECT_TRUE (read.tree.isEquivalentTo (tree));
    }
}

TEST (BinaryTreeGuard, AcceptsAnEmptyBinaryValue)
{
    juce::ValueTree tree ("Preset");
    tree.setProperty ("binary", juce::MemoryBlock(), nullptr);
    const auto bytes = toBytes (tree);

    const auto read = Guard::read (bytes.getData(), bytes.getSize());
    ASSERT_TRUE (read.ok()) << read.error;
    const auto& value = read.tree.getProperty ("binary");
    // An empty block must come back as binary data of size zero, not turn into a void value.
    ASSERT_NE (value.getBinaryData(), nullptr);
    EXPECT_EQ (value.getBinaryData()->getSize(), 0u);
}

TEST (BinaryTreeGuard, ReadsConsecutiveTreesWhenMoreDataMayFollow)
{
    juce::MemoryBlock block;
    {
        // The stream may allocate more than it wrote and trims the block when destroyed, so the
        // inner scope must end before getSize() is used.
        juce::MemoryOutputStream out (block, false);
        juce::ValueTree ("PARAMETERS").writeToStream (out);
        everyKindOfValue().writeToStream (out);
    }

    Guard::Rules rules;
    // With the default rule the second tree would count as unexpected data after the first.
    rules.requireWholeBlock = false;
    rules.expectedRootType = "PARAMETERS";
    const auto first = Guard::read (block.getData(), block.getSize(), rules);
    ASSERT_TRUE (first.ok());
    EXPECT_TRUE (first.tree.hasType ("PARAMETERS"));

    rules.expectedRootType = "Preset";
    // The guard reports how far the first tree reached, and that is the only way to find the
    // second, as nothing separates them.
    const auto* second = static_cast<const char*> (block.getData()) + first.bytesUsed;
    const auto next = Guard::read (second, block.getSize() - first.bytesUsed, rules);
    ASSERT_TRUE (next.ok()) << next.error;
    EXPECT_TRUE (next.tree.isEquivalentTo (everyKindOfValue()));
    EXPECT_EQ (first.bytesUsed + next.bytesUsed, block.getSize());
}

TEST (BinaryTreeGuard, AppliesRootTypeAndWholeBlockRules)
{
    auto bytes = toBytes (juce::ValueTree ("PLVPreset"));

    Guard::Rules wrongType;
    wrongType.expectedRootType = "Preset";
    EXPECT_EQ (Guard::check (bytes.getData(), bytes.getSize(), wrongType).error, "Unexpected root type");

    // From here on the block holds a valid tree plus four stray bytes; only the rule decides
    // whether it passes.
    bytes.append ("junk", 4);
    EXPECT_EQ (Guard::check (bytes.getData(), bytes.getSize()).error, "Unexpected data after the tree");

    Guard::Rules trailingAllowed;
    trailingAllowed.requireWholeBlock = false;
    EXPECT_TRUE (Guard::isWellFormed (bytes.getData(), bytes.getSize(), trailingAllowed));

    EXPECT_FALSE (Guard::isWellFormed (nullptr, 10));
    EXPECT_FALSE (Guard::isWellFormed (bytes.getData(), 0));
}

TEST (BinaryTreeGuard, RefusesEveryTruncation)
{
    const auto bytes = toBytes (everyKindOfValue());
    Guard::Rules rules;
    rules.requireWholeBlock = false;

    // Stops one byte short of the full size, so even a blob missing just its last byte is tried.
    // The trailing data rule is off, which leaves the tree's own structure as the reason for
    // refusal.
    for (size_t length = 0; length < bytes.getSize(); ++length)
        ASSERT_FALSE (Guard::isWellFormed (bytes.getData(), length, rules)) << "prefix of " << length << " bytes";
}

TEST (BinaryTreeGuard, BoundsNestingOfTreesAndArrays)
{
    Guard::Rules rules;
    rules.maxDepth = 8;

    // The limit is inclusive: eight levels pass with maxDepth 8 and nine do not.
    const auto atLimit = deeplyNestedTrees (8);
    EXPECT_TRUE (Guard::isWellFormed (atLimit.data(), atLimit.size(), rules));

    const auto pastLimit = deeplyNestedTrees (9);
    EXPECT_EQ (Guard::check (pastLimit.data(), pastLimit.size(), rules).error, "Nesting too deep");

    // Far deeper than any stack would survive in JUCE's recursive reader.
    const auto hostile = deeplyNestedTrees (200000);
    EXPECT_EQ (Guard::check (hostile.data(), hostile.size()).error, "Nesting too deep");

    // A caller's huge limit is still capped, so the guard itself cannot overflow the stack.
    Guard::Rules careless;
    careless.maxDepth = 1 << 30;
    EXPECT_FALSE (Guard::isWellFormed (hostile.data(), hostile.size(), careless));

    // Arrays nested in one property: each level is [size][7][count 1] around the next.
    std::vector<uint8_t> value { 0x00 }; // innermost: void
    // The 3 added to the size are the marker byte and the two bytes of the count 1. The innermost
    // void is 1 byte, so the first level declares size 4 and takes 6 bytes in all, the second
    // declares 9, and so on for 100 levels.
    for (int i = 0; i < 100; ++i)
    {
        RawTreeWriter level;
        level.compressedInt ((int) value.size() + 3).raw ({ 7 }).compressedInt (1).append (value.data(), value.size());
        value = level.bytes;
    }
    // Wraps the arrays in a single tree with one property and no children, so the depth can only
    // come from the arrays.
    RawTreeWriter arrays;
    arrays.text ("Preset").compressedInt (1).text ("deep").append (value.data(), value.size()).compressedInt (0);
    EXPECT_EQ (Guard::check (arrays.data(), arrays.size()).error, "Nesting too deep");
}

TEST (BinaryTreeGuard, RefusesMalformedStructure)
{
    struct Case
    {
        const char* name;
        RawTreeWriter blob;
        // The exact text is compared, so a blob refused for some other reason than the intended
        // one fails the test.
        const char* error;
    };

    // Starts a blob with its root type; the cases then append property count, properties and child
    // count in the order JUCE stores them.
    const auto tree = [] (const char* type) { RawTreeWriter w; w.text (type); return w; };

    std::vector<Case> cases;
    cases.push_back ({ "empty root type", tree ("").compressedInt (0).compressedInt (0), "Empty name" });
    // The count is a valid integer, but no bytes follow for even one child. Comparing it with the
    // remaining data rejects it before a loop or allocation can rely on it.
    cases.push_back ({ "huge child count", tree ("a").compressedInt (0).compressedInt (0x7fffffff), "Count exceeds the remaining data" });
    cases.push_back ({ "huge property count", tree ("a").compressedInt (0x7ffffff0).compressedInt (0), "Count exceeds the remaining data" });
    cases.push_back ({ "negative child count", tree ("a").compressedInt (0).compressedInt (-1), "Negative count" });
    // The low bits of the first byte give the number of bytes that follow, and an int has at most
    // four.
    cases.push_back ({ "five-byte integer", tree ("a").raw ({ 0x05, 1, 0, 0, 0, 0 }).compressedInt (0), "Malformed integer" });
    // The top bit of 0x84 is the sign and the 4 is the byte count. The magnitude is then
    // 0x80000000, or 2147483648, one more than the largest int.
    cases.push_back ({ "magnitude beyond int", tree ("a").raw ({ 0x84, 0, 0, 0, 0x80 }).compressedInt (0), "Malformed integer" });
    cases.push_back ({ "unterminated type", RawTreeWriter().raw ({ 'a', 'b' }), "Unterminated text" });
    // 0xc3 opens a two-byte character, but 0x28 is not a continuation byte.
    cases.push_back ({ "invalid UTF-8 type", RawTreeWriter().raw ({ 0xc3, 0x28, 0 }).compressedInt (0).compressedInt (0), "Invalid text" });
    cases.push_back ({ "empty property name", tree ("a").compressedInt (1).text ("").compressedInt (0).compressedInt (0), "Empty name" });
    cases.push_back ({ "unknown value marker", tree ("a").compressedInt (1).text ("p").compressedInt (1).raw ({ 42 }).compressedInt (0), "Unknown value type" });
    // A value's size includes its marker, so an int needs 1 + 4 = 5 bytes; here 3 are declared.
    cases.push_back ({ "int of wrong size", tree ("a").compressedInt (1).text ("p").compressedInt (3).raw ({ 1, 0, 0 }).compressedInt (0), "Malformed value size" });
    cases.push_back ({ "negative value size", tree ("a").compressedInt (1).text ("p").compressedInt (-4).compressedInt (0), "Negative value size" });
    cases.push_back ({ "value past the end", tree ("a").compressedInt (1).text ("p").compressedInt (1000).raw ({ 8, 1, 2 }), "Truncated value" });
    cases.push_back ({ "string without NUL", tree ("a").compressedInt (1).text ("p").compressedInt (3).raw ({ 5, 'h', 'i' }).compressedInt (0), "Malformed string value" });
    // The declared size 4 covers the marker, 'h' and two zeros, so the text ends before its size
    // says it does.
    cases.push_back ({ "string with inner NUL", tree ("a").compressedInt (1).text ("p").compressedInt (4).raw ({ 5, 'h', 0, 0 }).compressedInt (0), "Malformed string value" });
    // The marker and the two-byte count use up the declared 3 bytes, leaving none for five
    // elements.
    cases.push_back ({ "array count beyond its size", tree ("a").compressedInt (1).text ("p").compressedInt (3).raw ({ 7 }).compressedInt (5).compressedInt (0), "Count exceeds the remaining data" });
    // Of the declared 5 bytes the marker and count take three and the one void element takes one,
    // so a byte is left over inside the array.
    cases.push_back ({ "array shorter than its size", tree ("a").compressedInt (1).text ("p").compressedInt (5).raw ({ 7 }).compressedInt (1).raw ({ 0, 0 }).compressedInt (0), "Malformed array value" });

    for (const auto& c : cases)
    {
        const auto result = Guard::check (c.blob.data(), c.blob.size());
        EXPECT_FALSE (result.ok) << c.name;
        EXPECT_EQ (result.error, c.error) << c.name;
        EXPECT_FALSE (Guard::read (c.blob.data(), c.blob.size()).ok()) << c.name;
    }
}

TEST (BinaryTreeGuard, BoundsPropertiesPerTreeAndElementsOverall)
{
    juce::ValueTree wide ("Preset");

    for (int i = 0; i < 20; ++i)
        wide.setProperty ("p" + juce::String (i), i, nullptr);

    const auto bytes = toBytes (wide);
    Guard::Rules rules;
    // One below the actual 20 properties, to hit this bound before the one on elements comes into
    // play.
    rules.maxPropertiesPerTree = 19;
    EXPECT_EQ (Guard::check (bytes.getData(), bytes.getSize(), rules).error, "Too many properties");

    rules.maxPropertiesPerTree = 20;
    rules.maxElements = 20; // the tree itself plus 20 properties is one too many
    EXPECT_EQ (Guard::check (bytes.getData(), bytes.getSize(), rules).error, "Too many elements");

    rules.maxElements = 21;
    EXPECT_TRUE (Guard::isWellFormed (bytes.getData(), bytes.getSize(), rules));
}

TEST (BinaryTreeGuard, BoundsChildrenPerTreeAtEveryDepth)
{
    juce::ValueTree root ("Preset");
    juce::ValueTree inner ("Inner");
    // The many children sit one level down, while the root has only one child, so a bound applied
    // to the root alone would not refuse this blob.
    for (int i = 0; i < 30; ++i)
        inner.appendChild (juce::ValueTree ("Leaf"), nullptr);
    root.appendChild (inner, nullptr);

    const auto bytes = toBytes (root);
    Guard::Rules rules;
    EXPECT_TRUE (Guard::isWellFormed (bytes.getData(), bytes.getSize(), rules)); // no bound unless asked

    rules.maxChildrenPerTree = 29;
    EXPECT_EQ (Guard::check (bytes.getData(), bytes.getSize(), rules).error, "Too many children");

    rules.maxChildrenPerTree = 30;
    EXPECT_TRUE (Guard::isWellFormed (bytes.getData(), bytes.getSize(), rules));
}

TEST (BinaryTreeGuard, BitFlippedBlobsAreRefusedOrReadBackIntoSavableTrees)
{
    const auto original = toBytes (everyKindOfValue());
    juce::Random rng (99);
    int accepted = 0;

    // Advances by 1 to 3 bytes, which samples the blob instead of covering it and keeps the run
    // short; the seed keeps the choice repeatable.
    for (size_t byte = 0; byte < original.getSize(); byte += 1 + (size_t) rng.nextInt (3))
    {
        for (int bit = 0; bit < 8; ++bit)
        {
            // Starts from a fresh copy, so the tested blob differs from the original in exactly
            // one bit.
            auto flipped = original;
            static_cast<uint8_t*> (flipped.getData())[byte] ^= (uint8_t) (1u << bit);
            const auto read = Guard::read (flipped.getData(), flipped.getSize());

            if (! read.ok())
                continue;

            ++accepted;
            // Whatever is accepted must save back into a blob that is accepted again.
            const auto saved = toBytes (read.tree);
            ASSERT_TRUE (Guard::isWellFormed (saved.getData(), saved.getSize())) << "byte " << byte << " bit " << bit;
        }
    }

    EXPECT_GT (accepted, 0); // flips inside payloads (texts, numbers, binary) are legal data
}

TEST (BinaryTreeGuard, DistinctNamesAreBoundedForPresetsAndHostState)
{
    // These markers let a property be written with a value size of 1 and no payload.
    constexpr uint8_t markerTrue = 2, markerFalse = 3; // a bool var: one byte, its marker
    // Every new name a reader meets stays in JUCE's global string pool, and each insertion into
    // that sorted pool costs more than the last: a file of many distinct names must be refused
    // before JUCE reads it. Names are written by hand so the test itself adds none to the pool.
    const auto blob = [] (const char* rootType, int distinctChildTypes, int distinctProperties)
    {
        // Lays out the root type, its properties, then its children, with a running number making
        // the names distinct. The children have neither properties nor children of their own.
        RawTreeWriter w;
        w.text (rootType).compressedInt (distinctProperties);

        for (int i = 0; i < distinctProperties; ++i)
            w.text (("guardProperty" + std::to_string (i)).c_str()).compressedInt (1).raw ({ markerTrue });

        w.compressedInt (distinctChildTypes);

        for (int i = 0; i < distinctChildTypes; ++i)
            w.text (("guardType" + std::to_string (i)).c_str()).compressedInt (0).compressedInt (0);

        return w;
    };

    const Guard::Rules defaults;
    // Taken from the default rules, so the cases follow if the bound is changed.
    const int limit = defaults.maxDistinctNames;

    struct Case
    {
        const char* name;
        int childTypes;
        int properties;
        bool accepted;
    };

    // The root type counts as a name too. With limit - 1 child types the total is exactly the
    // limit. In the third case the properties and child types add up to the limit, and the root
    // makes it one too many.
    const Case cases[] = {
        { "types at the limit (root included)", limit - 1, 0, true },
        { "one type too many", limit, 0, false },
        { "properties and types share the bound", limit - defaults.maxPropertiesPerTree, defaults.maxPropertiesPerTree, false },
        { "a file of thousands of names", 5000, 0, false },
    };

    for (const auto& c : cases)
    {
        const auto preset = blob ("PLVPreset", c.childTypes, c.properties);
        const auto checked = Guard::check (preset.data(), preset.size());
        EXPECT_EQ (checked.ok, c.accepted) << c.name;

        if (! c.accepted)
        {
            EXPECT_EQ (checked.error, "Too many distinct names") << c.name;
            // The guard alone is not enough: the preset reader that faces files has to refuse the
            // same bytes.
            EXPECT_FALSE (Service::TransferFunctionPresetSerializer::parseTree (preset.data(), (int) preset.size()).isValid()) << c.name;

            // Host state goes through the same bound: the parameters tree is refused, so nothing is read.
            const auto host = blob ("PARAMETERS", c.childTypes, c.properties);
            EXPECT_FALSE (plugin_core::PluginStateSerializer::readBlock (host.data(), host.size()).parameters.isValid()) << c.name;
        }
    }

    // Repeating names costs nothing: a large preset-like tree of few names is accepted.
    RawTreeWriter many;
    // There are 20001 trees and 40000 properties here, yet only four names: the root type, Anchor,
    // x and y. This shows that the bound counts different names and not their uses.
    many.text ("PLVPreset").compressedInt (0).compressedInt (20000);

    for (int i = 0; i < 20000; ++i)
        many.text ("Anchor").compressedInt (2).text ("x").compressedInt (1).raw ({ markerTrue }).text ("y").compressedInt (1).raw ({ markerFalse }).compressedInt (0);

    EXPECT_TRUE (Guard::isWellFormed (many.data(), many.size()));
}

TEST (BinaryTreeGuard, DefaultElementLimitRefusesMillionsOfTinyTrees)
{
    // Well within the preset size cap, yet ten times more trees than our largest preset holds.
    RawTreeWriter w;
    // The count is honest, with nine bytes following per child, and only two names occur. The
    // checks on remaining data and distinct names therefore let it through, which leaves the limit
    // on elements to stop it.
    w.text ("PLVPreset").compressedInt (0).compressedInt (1000000);

    for (int i = 0; i < 1000000; ++i)
        w.text ("Anchor").compressedInt (0).compressedInt (0);

    EXPECT_EQ (Guard::check (w.data(), w.size()).error, "Too many elements");
}
