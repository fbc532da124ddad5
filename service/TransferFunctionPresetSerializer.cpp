/*
 * Turns a table of curve samples into a binary JUCE ValueTree and reads such trees back, with the
 * descriptive text stored beside the samples. Writing narrows the samples to float32, deflates
 * them and places them in a tree together with a format version. Reading parses the bytes through
 * one guarded entry point, checks the tree step by step, inflates within a bound and decodes to
 * doubles. The functions share no mutable state, and bad content comes back as an error text, an
 * empty result or a refusal. A browser listing runs the same curve checks as a load, so the two
 * agree on what is damaged.
 */
#include "service/TransferFunctionPresetSerializer.h"

#include "dsp_core/CurveOperations.h"
#include "service/BinaryTreeGuard.h"
#include "service/FileCreationTime.h"
#include "service/PresetFileLimits.h"
#include "service/PresetLoadFailure.h"

#include <bit>
#include <cstring>

namespace Service::TransferFunctionPresetSerializer
{

namespace Ids
{
// These strings are the names stored in the file, used by both writer and readers. Changing one
// makes the readers miss that element or property in existing files.
const juce::Identifier preset { "Preset" };
const juce::Identifier formatVersion { "formatVersion" };
const juce::Identifier metadata { "metadata" };
const juce::Identifier name { "name" };
const juce::Identifier artist { "artist" };
const juce::Identifier tags { "tags" };
const juce::Identifier description { "description" };
// Only read here: serialize sets no such property, so trees it builds give an empty text for it.
const juce::Identifier remoteSlug { "remoteSlug" };
const juce::Identifier transferFunction { "transferFunction" };
const juce::Identifier tableSize { "tableSize" };
const juce::Identifier baseLayer { "baseLayer" };
const juce::Identifier compression { "compression" };
// Samples as 4-byte floats, the form serialize writes. When a layer holds both forms, this one
// wins.
const juce::Identifier dataF32 { "dataF32" };
// Samples as 8-byte doubles, still accepted on reading but not written by serialize.
const juce::Identifier data { "data" };
} // namespace Ids

namespace
{
ReadResult failure (const juce::String& message)
{
    ReadResult result;
    result.error = message;
    return result;
}

juce::MemoryBlock compressFloat32 (const std::vector<double>& table)
{
    juce::MemoryBlock raw (table.size() * sizeof (float));
    auto* bytes = static_cast<char*> (raw.getData());

    for (size_t i = 0; i < table.size(); ++i)
    {
        // The byte order is fixed whatever the machine: 1.0 has the bits 0x3F800000 and is stored
        // as 00 00 80 3F.
        const auto sample = juce::ByteOrder::swapIfBigEndian (std::bit_cast<uint32_t> (static_cast<float> (table[i])));
        std::memcpy (bytes + i * sizeof (float), &sample, sizeof (float));
    }

    juce::MemoryOutputStream compressed;
    {
        // Level 9, zlib framing with a 15-bit window, memory level 8, default strategy.
        juce::GZIPCompressorOutputStream zipper (compressed, 9);
        zipper.write (raw.getData(), raw.getSize());
        // Flushing finishes the zlib stream, so the block taken below holds its end as well.
        zipper.flush();
    }
    return compressed.getMemoryBlock();
}

enum class InflateOutcome { done, tooLarge };

// Reads in 8192-byte pieces until the stream ends or yields nothing; an inflate error just ends
// the output early (it then fails the size check). Past the bound the data is refused.
InflateOutcome inflate (const juce::MemoryBlock& compressed, juce::MemoryBlock& output)
{
    juce::MemoryInputStream source (compressed, false);
    // The inflater borrows the source instead of owning it, so the source must be declared first
    // and outlive it.
    juce::GZIPDecompressorInputStream inflater (&source, false, juce::GZIPDecompressorInputStream::zlibFormat);

    // Sized for a valid float32 table, so the common case never grows the buffer.
    output.ensureSize ((size_t) tableSamples * sizeof (float) + 8192);
    juce::MemoryOutputStream collected (output, false);
    char piece[8192];

    while (! inflater.isExhausted())
    {
        const int numRead = inflater.read (piece, (int) sizeof (piece));

        if (numRead <= 0)
            break;

        collected.write (piece, (size_t) numRead);

        // Checked after each piece, so the output can pass the bound by at most one piece (8192
        // bytes) before the data is refused, however far it would have expanded.
        if (collected.getDataSize() > maxInflatedBytes)
            return InflateOutcome::tooLarge;
    }

    collected.flush(); // trims the block to what was written
    return InflateOutcome::done;
}
} // namespace

juce::ValueTree parseTree (const void* data, int size)
{
    // The size is tested before the cast below, which would turn a negative int into a huge
    // size_t. Callers recognise the invalid tree returned here with isValid or hasType.
    if (data == nullptr || size < 1)
        return {};

    return BinaryTreeGuard::read (data, static_cast<size_t> (size)).tree;
}

WriteResult serialize (const std::vector<double>& table, const juce::String& artistName)
{
    WriteResult result;

    // Refused before anything is built, because readers demand an exact sample count and would
    // reject a table of another length.
    if (table.size() != static_cast<size_t> (tableSamples))
    {
        result.error = "Base layer size mismatch: expected " + juce::String (tableSamples)
                     + ", got " + juce::String (static_cast<juce::int64> (table.size()));
        return result;
    }

    juce::ValueTree root (Ids::preset);
    root.setProperty (Ids::formatVersion, writtenFormatVersion, nullptr);

    juce::ValueTree meta (Ids::metadata);
    meta.setProperty (Ids::name, juce::String(), nullptr);
    meta.setProperty (Ids::artist, artistName, nullptr);
    meta.setProperty (Ids::tags, juce::String(), nullptr);
    meta.setProperty (Ids::description, juce::String(), nullptr);
    root.appendChild (meta, nullptr);

    juce::ValueTree transfer (Ids::transferFunction);
    transfer.setProperty (Ids::tableSize, tableSamples, nullptr);

    juce::ValueTree layer (Ids::baseLayer);
    // The reader takes a missing compression property as "none" and would then count the deflated
    // bytes as samples.
    layer.setProperty (Ids::compression, "zlib", nullptr);
    layer.setProperty (Ids::dataF32, compressFloat32 (table), nullptr);
    transfer.appendChild (layer, nullptr);
    root.appendChild (transfer, nullptr);

    {
        // The stream may allocate more than it writes and trims the block when destroyed, so its
        // scope ends before the result is returned.
        juce::MemoryOutputStream out (result.data, false);
        root.writeToStream (out);
    }
    result.ok = true;
    return result;
}

ReadResult deserialize (const void* data, int size, int expectedSamples)
{
    if (data == nullptr || size < 1)
        return failure ("Invalid data: null or empty");

    const auto tree = parseTree (data, size);

    if (! tree.isValid())
        return failure ("Failed to parse ValueTree from data");

    return fromValueTree (tree, expectedSamples);
}

// Checks from the outside in: type, version, elements, binary data, compression, then sample
// count. The first failure returns its own message, and samples are decoded only once the count is
// right.
ReadResult fromValueTree (const juce::ValueTree& tree, int expectedSamples)
{
    if (! tree.isValid())
        return failure ("Invalid ValueTree");

    if (! tree.hasType (Ids::preset))
        return failure ("ValueTree is not a Preset type");

    // A missing version reads as 0 and is refused by the range check below.
    const int version = tree.getProperty (Ids::formatVersion, 0);

    if (version < 3 || version > 5)
        return failure ("Unsupported format version: " + juce::String (version) + " (expected 3, 4, or 5)");

    const auto transfer = tree.getChildWithName (Ids::transferFunction);

    if (! transfer.isValid())
        return failure ("Missing transferFunction element");

    const auto layer = transfer.getChildWithName (Ids::baseLayer);

    if (! layer.isValid() || ! (layer.hasProperty (Ids::dataF32) || layer.hasProperty (Ids::data)))
        return failure ("Missing or invalid baseLayer element");

    const bool isFloat32 = layer.hasProperty (Ids::dataF32);
    const auto& stored = layer.getProperty (isFloat32 ? Ids::dataF32 : Ids::data);
    const auto compression = layer.getProperty (Ids::compression, "none").toString();

    // Null when the property holds something other than binary data, such as a string.
    const auto* block = stored.getBinaryData();

    if (block == nullptr)
        return failure ("Failed to extract binary data from baseLayer");

    juce::MemoryBlock samples;

    if (compression == "zlib")
    {
        if (inflate (*block, samples) == InflateOutcome::tooLarge)
            return failure ("Corrupt compressed data: inflated size exceeds "
                            + juce::String (static_cast<juce::int64> (maxInflatedBytes)) + " bytes");
    }
    else if (compression == "none")
    {
        samples = *block;
    }
    else
    {
        return failure ("Unsupported compression type: " + compression);
    }

    const size_t bytesPerSample = isFloat32 ? sizeof (float) : sizeof (double);
    // Integer division drops an incomplete last sample: 18 bytes of float32 count as 4 samples.
    // Output cut short by an inflate error gives too low a count and fails here.
    const auto count = static_cast<juce::int64> (samples.getSize() / bytesPerSample);

    if (count != expectedSamples)
        return failure ("Table size mismatch: expected " + juce::String (expectedSamples) + ", got " + juce::String (count));

    ReadResult result;
    result.ok = true;
    result.table = decodeTable (samples, expectedSamples, isFloat32);
    return result;
}

// Tolerates a block that does not match the count: a negative count gives an empty table, extra
// bytes are ignored and missing samples stay 0.0. With a count of 4 and 10 bytes of float32, two
// samples are decoded and the last two are zero.
std::vector<double> decodeTable (const juce::MemoryBlock& bytes, int count, bool isFloat32)
{
    std::vector<double> table (static_cast<size_t> (juce::jmax (0, count)), 0.0);
    const size_t bytesPerSample = isFloat32 ? sizeof (float) : sizeof (double);
    const size_t available = juce::jmin (table.size(), bytes.getSize() / bytesPerSample);
    const auto* source = static_cast<const char*> (bytes.getData());

    for (size_t i = 0; i < available; ++i)
    {
        if (isFloat32)
        {
            uint32_t bits;
            // Copied rather than read through a cast pointer, since the bytes need not be aligned
            // for the sample type.
            std::memcpy (&bits, source + i * sizeof (float), sizeof (float));
            table[i] = static_cast<double> (std::bit_cast<float> (juce::ByteOrder::swapIfBigEndian (bits)));
        }
        else
        {
            uint64_t bits;
            std::memcpy (&bits, source + i * sizeof (double), sizeof (double));
            table[i] = std::bit_cast<double> (juce::ByteOrder::swapIfBigEndian (bits));
        }
    }

    // Whoever reads the file (a load, a drop, a preview) gets only samples the mix can play.
    dsp_core::curve_ops::makeSamplesFinite (table.data(), table.size());
    return table;
}

Metadata readMetadata (const void* data, int size)
{
    return readMetadata (parseTree (data, size));
}

// An invalid tree, another type or a missing metadata element gives an empty result without an
// error; a single missing property gives an empty text.
Metadata readMetadata (const juce::ValueTree& tree)
{
    Metadata result;

    if (! tree.hasType (Ids::preset))
        return result;

    const auto meta = tree.getChildWithName (Ids::metadata);

    if (! meta.isValid())
        return result;

    result.name = meta.getProperty (Ids::name).toString();
    result.artist = meta.getProperty (Ids::artist).toString();
    result.tags = meta.getProperty (Ids::tags).toString();
    result.description = meta.getProperty (Ids::description).toString();
    result.remoteSlug = meta.getProperty (Ids::remoteSlug).toString();
    return result;
}

// Returns 0 both for data that does not parse as a preset and for a preset without a version; the
// number is not checked against the supported range.
int readFormatVersion (const void* data, int size)
{
    const auto tree = parseTree (data, size);

    if (! tree.hasType (Ids::preset))
        return 0;

    return tree.getProperty (Ids::formatVersion, 0);
}

Service::BrowserMetadata readBrowserMetadata (const juce::File& file)
{
    Service::BrowserMetadata result;
    juce::MemoryBlock bytes;

    if (const auto read = readPresetFile (file, bytes); ! read)
    {
        // A file that could not be read returns with only the refusal set, before any parsing.
        result.refusal = refusalOfRead (file, read.outcome);
        return result;
    }

    // Parsed once: the metadata, and whether a load would take the curve, both come from it.
    const auto tree = parseTree (bytes.getData(), static_cast<int> (bytes.getSize()));
    // A damaged curve does not end the function: the metadata is still filled in, so the entry can
    // carry its name along with the refusal.
    if (! fromValueTree (tree, tableSamples).ok)
        result.refusal = Service::PresetLoadFailure::damaged;
    const auto meta = readMetadata (tree);
    result.name = meta.name;
    result.description = meta.description;
    result.tags = meta.tags;
    result.author = meta.artist;
    result.remoteSlug = meta.remoteSlug;
    result.createdAtMs = FileCreationTime::millisecondsSinceEpoch (file);
    return result;
}

} // namespace Service::TransferFunctionPresetSerializer
