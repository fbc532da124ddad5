/*
 * Turns JSON text into a juce::var by letting nlohmann's SAX parser send events to a handler that
 * keeps the unfinished containers on its own stack. A scalar goes straight into the innermost open
 * container, while an object or array joins its parent only when it closes; a value that arrives
 * with the stack empty is the root. A handler method that returns false ends the parse, and
 * parse() then gives no value. A builder serves one parse, since its keys, stack and result are
 * never reset.
 */
#include "service/BoundedJson.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

namespace Service
{

namespace
{
/** Builds juce::var values from the parser's events with an explicit stack: no recursion here
    either, and the depth is checked before a container is opened. */
class VarBuilder final : public nlohmann::json_sax<nlohmann::json>
{
public:
    explicit VarBuilder (int maxDepthToAllow) : maxDepth (maxDepthToAllow) {}

    static constexpr int maxDistinctKeys = 1024;

    bool null() override                                  { return add (juce::var()); }
    bool boolean (bool value) override                    { return add (value); }
    bool string (string_t& value) override                { return add (text (value)); }
    bool binary (binary_t&) override                      { return false; } // never produced by JSON text
    bool parse_error (std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

    // The parser sends negative integers here and the others to number_unsigned, so 5 never takes
    // this path but -5 does.
    bool number_integer (number_integer_t value) override
    {
        if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
            return add ((int) value);

        return add ((juce::int64) value);
    }

    bool number_unsigned (number_unsigned_t value) override
    {
        if (value <= (number_unsigned_t) std::numeric_limits<int>::max())
            return add ((int) value);

        // 2147483648 is one too large for int and is kept exactly as int64.
        if (value <= (number_unsigned_t) std::numeric_limits<juce::int64>::max())
            return add ((juce::int64) value);

        // From 9223372036854775808 up no signed 64-bit integer fits, so the low digits may be
        // rounded away.
        return add ((double) value);
    }

    bool number_float (number_float_t value, const string_t&) override { return add ((double) value); }

    bool start_object (std::size_t) override
    {
        return open (juce::var (new juce::DynamicObject()));
    }

    bool key (string_t& name) override
    {
        // Every distinct key enters JUCE's global string pool for good, so their number is bounded.
        if (knownKeys.count (name) == 0)
        {
            // The count runs over the whole text, not per object: a repeated key costs nothing,
            // the 1025th distinct one ends the parse.
            if ((int) knownKeys.size() >= maxDistinctKeys)
                return false;

            knownKeys.insert (name);
        }

        // An empty name cannot be an Identifier; its value is read and dropped.
        pendingKey = name.empty() ? juce::Identifier() : juce::Identifier (text (name));
        return true;
    }

    bool end_object() override { return close(); }

    bool start_array (std::size_t) override { return open (juce::var (juce::Array<juce::var>())); }
    bool end_array() override                { return close(); }

    // The flag tells a text that is just null, whose root is a void var, from a parse that
    // produced no root.
    std::optional<juce::var> result() const { return done ? std::optional<juce::var> (root) : std::nullopt; }

private:
    struct Open
    {
        juce::var container;
        juce::Identifier keyInParent;
    };

    static juce::String text (const string_t& utf8)
    {
        return juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
    }

    bool open (juce::var container)
    {
        if ((int) stack.size() >= maxDepth)
            return false;

        // Keys inside the container will overwrite pendingKey, so the container's own name waits
        // here. In {"a":{"b":1}} the inner object is stored with "a", then "b" takes over until
        // close() brings "a" back.
        stack.push_back ({ std::move (container), pendingKey });
        return true;
    }

    bool close()
    {
        if (stack.empty())
            return false;

        // Popped before add(), which must find the parent, not the finished container, on top.
        auto finished = std::move (stack.back());
        stack.pop_back();
        pendingKey = finished.keyInParent;
        return add (std::move (finished.container));
    }

    bool add (juce::var value)
    {
        if (stack.empty())
        {
            root = std::move (value);
            done = true;
            return true;
        }

        auto& parent = stack.back().container;

        if (auto* array = parent.getArray())
            array->add (std::move (value));
        else if (auto* object = parent.getDynamicObject())
        {
            if (pendingKey.isValid())
                object->setProperty (pendingKey, std::move (value));
        }
        else
            return false;

        return true;
    }

    const int maxDepth;
    std::unordered_set<std::string> knownKeys;
    std::vector<Open> stack;
    // Name for the next value of an object; add() ignores it when the parent is an array.
    juce::Identifier pendingKey;
    juce::var root;
    bool done = false;
};
} // namespace

std::optional<juce::var> BoundedJson::parse (const juce::String& text, int maxDepth)
{
    const auto* utf8 = text.toRawUTF8();
    const auto* end = utf8 + text.getNumBytesAsUTF8();

    // A limit of 0 or less counts as 1, so [1] is still read and [[1]] refused.
    VarBuilder builder (juce::jmax (1, maxDepth));

    try
    {
        // The last two arguments refuse text after the value and treat comments as errors.
        if (! nlohmann::json::sax_parse (utf8, end, &builder, nlohmann::json::input_format_t::json, true, false))
            return std::nullopt;
    }
    catch (...)
    {
        return std::nullopt; // the parser reports through the handler; this only keeps a surprise from escaping
    }

    return builder.result();
}

} // namespace Service
