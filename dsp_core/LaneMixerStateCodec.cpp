#include "dsp_core/LaneMixerStateCodec.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace dsp_core::lane_mixer_codec
{

namespace
{

constexpr int laneTableSize = 16384;

std::uint32_t adler32 (const std::uint8_t* data, size_t size) noexcept
{
    constexpr std::uint32_t modulus = 65521;
    std::uint32_t a = 1, b = 0;

    for (size_t i = 0; i < size; ++i)
    {
        a = (a + data[i]) % modulus;
        b = (b + a) % modulus;
    }

    return (b << 16) | a;
}

struct ZlibContent
{
    juce::MemoryBlock bytes;
    bool intact = false;
};

/**
    Inflates at most maxBytes of a zlib stream. The stream counts as intact when its trailing
    checksum matches what came out: a truncated or damaged blob would otherwise pass as a
    shorter curve. Content running beyond maxBytes cannot be checked and is taken as it is, since
    only its first maxBytes are used.
*/
ZlibContent inflateBounded (const juce::MemoryBlock& compressed, size_t maxBytes)
{
    ZlibContent content;
    if (maxBytes == 0 || compressed.getSize() == 0)
        return content;

    juce::MemoryInputStream source (compressed, false);
    juce::GZIPDecompressorInputStream inflater (&source, false, juce::GZIPDecompressorInputStream::zlibFormat);

    content.bytes.setSize (maxBytes, false);
    auto* destination = static_cast<char*> (content.bytes.getData());
    size_t received = 0;

    while (received < maxBytes)
    {
        const auto n = inflater.read (destination + received, static_cast<int> (maxBytes - received));
        if (n <= 0)
            break;
        received += static_cast<size_t> (n);
    }

    content.bytes.setSize (received, false);

    if (received == maxBytes)
    {
        char extra = 0;
        if (inflater.read (&extra, 1) > 0)
        {
            content.intact = true;
            return content;
        }
    }

    if (compressed.getSize() >= 6)
    {
        const auto* raw = static_cast<const std::uint8_t*> (compressed.getData());
        const auto end = compressed.getSize();
        const auto stored = (std::uint32_t (raw[end - 4]) << 24) | (std::uint32_t (raw[end - 3]) << 16)
                          | (std::uint32_t (raw[end - 2]) << 8) | std::uint32_t (raw[end - 1]);

        content.intact = stored == adler32 (static_cast<const std::uint8_t*> (content.bytes.getData()), received);
    }

    return content;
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

/** Inflates one sample blob of the given sample type; false when it is unusable. */
template <typename Sample>
bool decodeSamples (const juce::var& value, int tableSize, juce::MemoryBlock& bytesOut)
{
    const auto* block = value.getBinaryData();
    if (block == nullptr || tableSize <= 0)
        return false;

    // Never trust the stored size beyond one lane: only 16384 values are ever used.
    const auto values = static_cast<size_t> (std::min (tableSize, laneTableSize));
    auto content = inflateBounded (*block, values * sizeof (Sample));

    if (content.bytes.getSize() == 0 || ! content.intact)
        return false;

    bytesOut = std::move (content.bytes);
    return true;
}

} // namespace

//==============================================================================
juce::var encodeCurveDataF32 (const std::vector<double>& table)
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
    juce::MemoryBlock bytes;
    if (! decodeSamples<float> (value, tableSize, bytes))
        return false;

    table.assign (static_cast<size_t> (laneTableSize), 0.0);
    const auto count = std::min (bytes.getSize() / sizeof (float), static_cast<size_t> (laneTableSize));
    const auto* data = static_cast<const char*> (bytes.getData());

    for (size_t k = 0; k < count; ++k)
        table[k] = static_cast<double> (readLittleEndian<float> (data + k * sizeof (float)));

    return true;
}

bool decodeLegacyCurveData (const juce::var& value, std::vector<double>& table, int tableSize)
{
    juce::MemoryBlock bytes;
    if (! decodeSamples<double> (value, tableSize, bytes))
        return false;

    table.resize (static_cast<size_t> (laneTableSize), 0.0);
    const auto count = std::min (bytes.getSize() / sizeof (double), static_cast<size_t> (laneTableSize));
    const auto* data = static_cast<const char*> (bytes.getData());

    for (size_t k = 0; k < count; ++k)
        table[k] = readLittleEndian<double> (data + k * sizeof (double));

    return true;
}

juce::MemoryBlock encodeGestureSamples (const std::vector<GestureSample>& gesture)
{
    juce::MemoryOutputStream out;
    for (const auto& sample : gesture)
    {
        appendLittleEndian (out, sample.x);
        appendLittleEndian (out, sample.y);
    }

    return out.getMemoryBlock();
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
