#include "dsp_core/LaneMixerStateCodec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include <mutex>

#include <xxhash.h>
#include <zlib.h>

namespace dsp_core::lane_mixer_codec
{

namespace
{

constexpr int laneTableSize = 16384;

/**
    Inflates at most maxBytes of a zlib stream, handing what comes out to `take` in pieces (each
    a whole number of samples, but for a stream that ends inside one), so no buffer for all of
    it is made. True when the stream ended with a matching checksum, so the caller can tell a
    whole curve from the part of a truncated or damaged one. Content running beyond maxBytes
    cannot be checked and is taken as it is, since only its first maxBytes are used.
*/
template <typename Take>
bool inflateInPieces (const juce::MemoryBlock& compressed, size_t maxBytes, Take&& take)
{
    if (maxBytes == 0 || compressed.getSize() == 0 || maxBytes > std::numeric_limits<uInt>::max())
        return false;

    z_stream stream {};
    if (inflateInit (&stream) != Z_OK)
        return false;

    stream.next_in = const_cast<Bytef*> (static_cast<const Bytef*> (compressed.getData())); // only read
    stream.avail_in = static_cast<uInt> (std::min<size_t> (compressed.getSize(), std::numeric_limits<uInt>::max()));

    alignas (8) unsigned char piece[16384];
    size_t received = 0;
    auto result = Z_OK;

    while (received < maxBytes && result == Z_OK)
    {
        const auto room = std::min (sizeof (piece), maxBytes - received);
        stream.next_out = piece;
        stream.avail_out = static_cast<uInt> (room);

        // zlib writes out everything it can decode before it meets the end of the input, the end
        // of the room or damage.
        result = inflate (&stream, Z_NO_FLUSH);
        const auto got = room - stream.avail_out;
        if (got == 0)
            break;

        take (piece, got);
        received += got;
    }

    // All the room is used: one step more reads the stream's checksum when it ends here, or
    // shows that content runs on beyond.
    if (received == maxBytes && result == Z_OK)
    {
        unsigned char beyond = 0;
        stream.next_out = &beyond;
        stream.avail_out = 1;
        result = inflate (&stream, Z_FINISH);
    }

    inflateEnd (&stream);
    return result == Z_STREAM_END || (received == maxBytes && (result == Z_OK || result == Z_BUF_ERROR));
}

template <typename Sample>
Sample readLittleEndian (const char* bytes) noexcept
{
    using Bits = std::conditional_t<sizeof (Sample) == 4, std::uint32_t, std::uint64_t>;
    Bits bits;
    std::memcpy (&bits, bytes, sizeof (bits));
    return std::bit_cast<Sample> (juce::ByteOrder::swapIfBigEndian (bits));
}

template <typename Sample>
void appendLittleEndian (juce::MemoryOutputStream& out, Sample value)
{
    using Bits = std::conditional_t<sizeof (Sample) == 4, std::uint32_t, std::uint64_t>;
    const auto bits = juce::ByteOrder::swapIfBigEndian (std::bit_cast<Bits> (value));
    out.write (&bits, sizeof (bits));
}

/** What one sample blob gave. */
struct StoredValues
{
    size_t decoded = 0; // how many came from the blob
    bool intact = false; // the stream ended with its checksum
};

/**
    Decodes one sample blob of the given sample type into `values`, at its stored size (missing
    ones 0.0). Nothing when the stored size is outside what a writer could have meant, or no
    value came out. A stream that ends early or is damaged part-way keeps the values decoded
    before the damage; in a damaged stream a value that is not finite counts as the damage.
*/
template <typename Sample>
std::optional<StoredValues> decodeStoredValues (const juce::var& value, int tableSize, std::vector<double>& values)
{
    const auto* block = value.getBinaryData();
    if (block == nullptr || tableSize < minStoredTableSize || tableSize > maxStoredTableSize)
        return std::nullopt;

    values.assign (static_cast<size_t> (tableSize), 0.0);

    StoredValues stored;
    stored.intact = inflateInPieces (*block, static_cast<size_t> (tableSize) * sizeof (Sample), [&] (const unsigned char* bytes, size_t size)
    {
        for (size_t offset = 0; offset + sizeof (Sample) <= size; offset += sizeof (Sample))
            values[stored.decoded++] = static_cast<double> (readLittleEndian<Sample> (reinterpret_cast<const char*> (bytes) + offset));
    });

    if (! stored.intact)
    {
        const auto end = values.begin() + static_cast<std::ptrdiff_t> (stored.decoded);
        const auto damage = std::find_if (values.begin(), end, [] (double v) { return ! std::isfinite (v); });
        std::fill (damage, end, 0.0);
        stored.decoded = static_cast<size_t> (damage - values.begin());
    }

    if (stored.decoded == 0)
        return std::nullopt;

    return stored;
}

/** Linear interpolation of a curve stored at another size onto the lane grid; both grids span
    x = -1 ... 1 with their end points included. */
void resampleToLane (const std::vector<double>& values, std::vector<double>& table)
{
    const auto n = values.size();
    table.resize (static_cast<size_t> (laneTableSize));

    for (size_t k = 0; k < table.size(); ++k)
    {
        const double position = static_cast<double> (k) * static_cast<double> (n - 1) / (laneTableSize - 1);
        const auto i = std::min (static_cast<size_t> (position), n - 2);
        const double t = position - static_cast<double> (i);
        table[k] = values[i] + (values[i + 1] - values[i]) * t;
    }
}

/**
    Encoded curves by the content they encode. Compressing a table costs about a millisecond, and
    a state is saved and published many times with most of its curves unchanged (restoring a
    state of a hundred stored curves used to compress each of them several times). Read streams
    are entered too, so a curve taken from a state is saved as the very bytes it came in. Shared
    by every mixer of the process; any thread.
*/
class EncodedCurveCache
{
public:
    static EncodedCurveCache& shared()
    {
        static EncodedCurveCache cache;
        return cache;
    }

    static std::uint64_t keyOf (const std::vector<double>& table) noexcept
    {
        return XXH3_64bits (table.data(), table.size() * sizeof (double));
    }

    bool find (std::uint64_t key, juce::var& encoded) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        for (const auto& entry : entries)
        {
            if (entry.key == key && ! entry.encoded.isVoid())
            {
                encoded = entry.encoded;
                return true;
            }
        }
        return false;
    }

    void add (std::uint64_t key, const juce::var& encoded)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        entries[next] = { key, encoded };
        next = (next + 1) % entries.size();
    }

private:
    struct Entry
    {
        std::uint64_t key = 0;
        juce::var encoded;
    };

    // A full state holds at most 100 curves; room for a few states' worth, a few MiB at most.
    mutable std::mutex mutex;
    std::array<Entry, 512> entries {};
    size_t next = 0;
};

} // namespace

//==============================================================================
juce::var encodeCurveDataF32 (const std::vector<double>& table)
{
    auto& cache = EncodedCurveCache::shared();
    const auto key = EncodedCurveCache::keyOf (table);
    if (juce::var cached; cache.find (key, cached))
        return cached;

    auto encoded = compressCurveF32 (table);
    cache.add (key, encoded);
    return encoded;
}

juce::var compressCurveF32 (const std::vector<double>& table)
{
    juce::MemoryOutputStream raw;
    for (const auto sample : table)
        appendLittleEndian (raw, static_cast<float> (sample));

    juce::MemoryOutputStream compressed;
    {
        juce::GZIPCompressorOutputStream deflater (compressed);
        deflater.write (raw.getData(), raw.getDataSize());
        deflater.flush();
    }

    return juce::var (compressed.getMemoryBlock());
}

bool decodeCurveDataF32 (const juce::var& value, std::vector<double>& table, int tableSize)
{
    // A curve stored at another size is resampled over the whole input range, not copied to the
    // front of the table with zeros after it: copied, a 4096-sample curve would cover only the
    // first quarter of the range and leave the other three quarters silent.
    if (tableSize != laneTableSize)
    {
        std::vector<double> values;
        if (! decodeStoredValues<float> (value, tableSize, values))
            return false;
        resampleToLane (values, table);
        return true;
    }

    // At the lane's size the samples go straight into the table (and its memory).
    const auto stored = decodeStoredValues<float> (value, tableSize, table);
    if (! stored)
        return false;

    // A whole stream at the lane's size holds exactly what encoding the table gives: a later
    // save takes these bytes instead of compressing the table again.
    const bool whole = stored->intact && stored->decoded == (size_t) laneTableSize;
    if (whole && std::all_of (table.begin(), table.end(), [] (double v) { return std::isfinite (v); }))
        EncodedCurveCache::shared().add (EncodedCurveCache::keyOf (table), value);
    return true;
}

bool decodeLegacyCurveData (const juce::var& value, std::vector<double>& table, int tableSize)
{
    std::vector<double> values;
    const auto stored = decodeStoredValues<double> (value, tableSize, values);
    if (! stored)
        return false;

    if (tableSize != laneTableSize)
    {
        resampleToLane (values, table);
        return true;
    }

    // At the lane's own size only the decoded values replace what the table held.
    table.resize (static_cast<size_t> (laneTableSize), 0.0);
    std::copy_n (values.begin(), stored->decoded, table.begin());
    return true;
}

juce::MemoryBlock encodeGestureSamples (const std::vector<GestureSample>& gesture)
{
    // Written straight into a block of the final size: a state holds thousands of gestures.
    juce::MemoryBlock block (gesture.size() * 16u);
    auto* data = static_cast<char*> (block.getData());
    for (size_t i = 0; i < gesture.size(); ++i)
    {
        const auto x = juce::ByteOrder::swapIfBigEndian (std::bit_cast<std::uint64_t> (gesture[i].x));
        const auto y = juce::ByteOrder::swapIfBigEndian (std::bit_cast<std::uint64_t> (gesture[i].y));
        std::memcpy (data + i * 16, &x, 8);
        std::memcpy (data + i * 16 + 8, &y, 8);
    }
    return block;
}

std::vector<GestureSample> decodeGestureSamples (const juce::var& value, int count)
{
    const auto* block = value.getBinaryData();
    if (block == nullptr || count <= 0 || block->getSize() < static_cast<size_t> (count) * 16u)
        return {};

    std::vector<GestureSample> gesture (static_cast<size_t> (count));
    const auto* data = static_cast<const char*> (block->getData());

    for (size_t i = 0; i < gesture.size(); ++i)
    {
        const auto x = readLittleEndian<double> (data + i * 16);
        const auto y = readLittleEndian<double> (data + i * 16 + 8);

        if (! std::isfinite (x) || ! std::isfinite (y))
            return {};

        gesture[i] = { x, y };
    }

    return gesture;
}

//==============================================================================
int readInt (const juce::ValueTree& tree, const juce::Identifier& key, int defaultValue)
{
    const auto* value = tree.getPropertyPointer (key);
    if (value == nullptr)
        return defaultValue;

    constexpr auto lowest = static_cast<juce::int64> (std::numeric_limits<int>::min());
    constexpr auto highest = static_cast<juce::int64> (std::numeric_limits<int>::max());

    if (value->isInt() || value->isInt64() || value->isBool())
        return static_cast<int> (std::clamp (static_cast<juce::int64> (*value), lowest, highest));

    if (value->isDouble())
    {
        const auto d = static_cast<double> (*value);
        if (! std::isfinite (d))
            return defaultValue;
        return static_cast<int> (std::clamp (d, static_cast<double> (lowest), static_cast<double> (highest)));
    }

    if (value->isString())
        return value->toString().getIntValue();

    return defaultValue;
}

double readDouble (const juce::ValueTree& tree, const juce::Identifier& key, double defaultValue)
{
    const auto* value = tree.getPropertyPointer (key);
    if (value == nullptr)
        return defaultValue;

    double d = defaultValue;
    if (value->isDouble() || value->isInt() || value->isInt64() || value->isBool())
        d = static_cast<double> (*value);
    else if (value->isString())
        d = value->toString().getDoubleValue();

    return std::isfinite (d) ? d : defaultValue;
}

bool readBool (const juce::ValueTree& tree, const juce::Identifier& key, bool defaultValue)
{
    const auto* value = tree.getPropertyPointer (key);
    return value == nullptr ? defaultValue : static_cast<bool> (*value);
}

} // namespace dsp_core::lane_mixer_codec
