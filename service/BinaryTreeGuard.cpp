#include "service/BinaryTreeGuard.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_set>

namespace Service::BinaryTreeGuard
{

namespace
{
// The marker bytes of juce::var's stream form (juce_Variant.cpp).
enum Marker : uint8_t
{
    markerInt = 1,
    markerBoolTrue = 2,
    markerBoolFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6,
    markerArray = 7,
    markerBinary = 8,
    markerUndefined = 9
};

// Smallest encodings, used to refuse counts the remaining bytes cannot possibly hold before
// walking them: a tree is "x\0" + two zero counts, a property "x\0" + a void var, an array
// element a void var.
constexpr size_t minTreeBytes = 4;
constexpr size_t minPropertyBytes = 3;
constexpr size_t minVarBytes = 1;

// Our own recursion is bounded by the depth rule; this keeps a caller's huge limit from turning
// the guard itself into the stack overflow it exists to prevent.
constexpr int hardDepthCeiling = 256;

class Walker
{
public:
    Walker (const uint8_t* start, size_t size, const Rules& r)
        : begin (start), pos (start), end (start + size), rules (r),
          maxDepth (std::clamp (r.maxDepth, 1, hardDepthCeiling))
    {
    }

    bool walkRoot()
    {
        juce::String rootType;

        if (! walkTree (1, &rootType))
            return false;

        if (rules.expectedRootType.isValid() && rootType != rules.expectedRootType.toString())
            return fail ("Unexpected root type");

        if (rules.requireWholeBlock && pos != end)
            return fail ("Unexpected data after the tree");

        return true;
    }

    size_t consumed() const { return static_cast<size_t> (pos - begin); }
    const juce::String& errorText() const { return error; }

private:
    const uint8_t* const begin;
    const uint8_t* pos;
    const uint8_t* end;
    const Rules& rules;
    const int maxDepth;
    int elements = 0;
    std::unordered_set<std::string_view> names; // views into the checked bytes
    juce::String error;

    bool fail (const char* why)
    {
        if (error.isEmpty())
            error = why;

        return false;
    }

    size_t remaining() const { return static_cast<size_t> (end - pos); }

    bool countElement()
    {
        if (++elements > rules.maxElements)
            return fail ("Too many elements");

        return true;
    }

    // Mirrors InputStream::readCompressedInt, but refuses what it would silently turn into 0.
    bool readCompressedInt (int& result)
    {
        if (pos >= end)
            return fail ("Truncated data");

        const uint8_t first = *pos++;
        const int numBytes = first & 0x7f;

        if (numBytes > 4)
            return fail ("Malformed integer");

        if (remaining() < static_cast<size_t> (numBytes))
            return fail ("Truncated data");

        uint32_t magnitude = 0;

        for (int i = 0; i < numBytes; ++i)
            magnitude |= static_cast<uint32_t> (pos[i]) << (8 * i);

        pos += numBytes;

        // JUCE casts the magnitude to int before applying the sign.
        const auto asInt = static_cast<int64_t> (static_cast<int32_t> (magnitude));
        const int64_t value = (first & 0x80) != 0 ? -asInt : asInt;

        if (value < INT_MIN || value > INT_MAX)
            return fail ("Malformed integer");

        result = static_cast<int> (value);
        return true;
    }

    bool readCount (int& count, size_t minBytesEach)
    {
        if (! readCompressedInt (count))
            return false;

        if (count < 0)
            return fail ("Negative count");

        if (static_cast<size_t> (count) > remaining() / minBytesEach)
            return fail ("Count exceeds the remaining data");

        return true;
    }

    // A type or property name: read like any text, and counted once per distinct spelling.
    bool readName (juce::String* text)
    {
        const auto* start = pos;

        if (! readText (text, true))
            return false;

        const std::string_view name (reinterpret_cast<const char*> (start), static_cast<size_t> (pos - start - 1));

        if (names.size() >= static_cast<size_t> (std::max (0, rules.maxDistinctNames)) && names.count (name) == 0)
            return fail ("Too many distinct names");

        names.insert (name);
        return true;
    }

    // A NUL-terminated UTF-8 text as InputStream::readString reads it.
    bool readText (juce::String* text, bool mustBeNonEmpty)
    {
        const auto* terminator = static_cast<const uint8_t*> (std::memchr (pos, 0, remaining()));

        if (terminator == nullptr)
            return fail ("Unterminated text");

        const auto length = static_cast<size_t> (terminator - pos);

        if (mustBeNonEmpty && length == 0)
            return fail ("Empty name");

        if (length > static_cast<size_t> (INT_MAX)
            || ! juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (pos), static_cast<int> (length)))
            return fail ("Invalid text");

        if (text != nullptr)
            *text = juce::String::fromUTF8 (reinterpret_cast<const char*> (pos), static_cast<int> (length));

        pos = terminator + 1;
        return true;
    }

    bool walkTree (int depth, juce::String* typeOut = nullptr)
    {
        if (depth > maxDepth)
            return fail ("Nesting too deep");

        if (! countElement() || ! readName (typeOut))
            return false;

        int numProperties = 0;

        if (! readCount (numProperties, minPropertyBytes))
            return false;

        if (numProperties > rules.maxPropertiesPerTree)
            return fail ("Too many properties");

        for (int i = 0; i < numProperties; ++i)
            if (! countElement() || ! readName (nullptr) || ! walkVar (depth))
                return false;

        int numChildren = 0;

        if (! readCount (numChildren, minTreeBytes))
            return false;

        if (numChildren > rules.maxChildrenPerTree)
            return fail ("Too many children");

        for (int i = 0; i < numChildren; ++i)
            if (! walkTree (depth + 1))
                return false;

        return true;
    }

    bool walkVar (int depth)
    {
        int numBytes = 0;

        if (! readCompressedInt (numBytes))
            return false;

        if (numBytes < 0)
            return fail ("Negative value size");

        if (numBytes == 0)
            return true; // void (also what JUCE writes for objects and methods)

        if (remaining() < static_cast<size_t> (numBytes))
            return fail ("Truncated value");

        const uint8_t marker = *pos++;
        const auto payload = static_cast<size_t> (numBytes) - 1;

        switch (marker)
        {
            case markerInt:       return skipFixed (payload, 4);
            case markerInt64:
            case markerDouble:    return skipFixed (payload, 8);
            case markerBoolTrue:
            case markerBoolFalse:
            case markerUndefined: return skipFixed (payload, 0);

            case markerString:
            {
                // Written with its NUL as the last byte and none before it; the text must be
                // valid UTF-8 (JUCE asserts on anything else).
                if (payload == 0 || std::memchr (pos, 0, payload) != pos + payload - 1)
                    return fail ("Malformed string value");
                if (rules.maxTextBytes > 0 && payload - 1 > rules.maxTextBytes)
                    return fail ("Text value too long");

                return readText (nullptr, false);
            }

            case markerBinary:
                pos += payload;
                return true;

            case markerArray:
                return walkArray (depth + 1, payload);

            default:
                return fail ("Unknown value type");
        }
    }

    bool skipFixed (size_t payload, size_t expected)
    {
        if (payload != expected)
            return fail ("Malformed value size");

        pos += payload;
        return true;
    }

    // JUCE ignores an array's byte size and reads element by element; requiring the elements to
    // fill it exactly catches a corrupted count or size.
    bool walkArray (int depth, size_t payload)
    {
        if (depth > maxDepth)
            return fail ("Nesting too deep");

        const auto* arrayEnd = pos + payload;
        const auto* savedEnd = end;
        end = arrayEnd;

        int count = 0;
        bool ok = readCount (count, minVarBytes);

        for (int i = 0; ok && i < count; ++i)
            ok = countElement() && walkVar (depth);

        if (ok && pos != arrayEnd)
            ok = fail ("Malformed array value");

        end = savedEnd;
        return ok;
    }
};
} // namespace

CheckResult check (const void* data, size_t size, const Rules& rules)
{
    CheckResult result;

    if (data == nullptr || size == 0)
    {
        result.error = "No data";
        return result;
    }

    Walker walker (static_cast<const uint8_t*> (data), size, rules);
    result.ok = walker.walkRoot();

    if (result.ok)
        result.bytesUsed = walker.consumed();
    else
        result.error = walker.errorText();

    return result;
}

bool isWellFormed (const void* data, size_t size, const Rules& rules)
{
    return check (data, size, rules).ok;
}

ReadResult read (const void* data, size_t size, const Rules& rules)
{
    ReadResult result;
    const auto checked = check (data, size, rules);

    if (! checked.ok)
    {
        result.error = checked.error;
        return result;
    }

    result.tree = juce::ValueTree::readFromData (data, checked.bytesUsed);
    result.bytesUsed = checked.bytesUsed;

    if (! result.tree.isValid())
        result.error = "Unreadable tree";

    return result;
}

} // namespace Service::BinaryTreeGuard
