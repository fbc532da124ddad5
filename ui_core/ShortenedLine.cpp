#include "ui_core/ShortenedLine.h"

#include <optional>

namespace ui_core
{

namespace
{
const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

/** Fewest characters of a shortened part that still say something of it. */
constexpr int fewestKeptCharacters = 8;
/** Fewest characters of a name kept around its ellipsis: its first letters and its last. */
constexpr int fewestNameCharacters = 4;
/** A name this short or shorter is never shortened: what a cut would leave of it says no more
    than the whole, and the count or the reason gives way instead. */
constexpr int shortestShortenedName = 12;
/** Of the characters kept around a middle ellipsis, the start takes this share. */
constexpr int startShareOfTen = 6;

/** The closing "(...)" of `text`, with the space before it; empty when the text ends otherwise. */
juce::String closingBrackets (const juce::String& text)
{
    if (! text.trimEnd().endsWithChar (')'))
        return {};
    const int open = text.lastIndexOf (" (");
    return open > 0 ? text.substring (open) : juce::String();
}

/** The brackets cut after the word that follows their first number: " (and 7 more…)". Empty
    when they hold no number. */
juce::String countOnly (const juce::String& brackets)
{
    auto words = juce::StringArray::fromTokens (brackets.trim().dropLastCharacters (1).substring (1), " ", "");
    for (int i = 0; i < words.size(); ++i)
        if (words[i].containsAnyOf ("0123456789"))
        {
            words.removeRange (juce::jmin (i + 2, words.size()), words.size());
            return " (" + words.joinIntoString (" ") + ellipsis + ")";
        }
    return {};
}

/** The longest start of `text` (whole characters, no trailing space) that, with an ellipsis and
    `ending`, fits `maxWidth`; empty when not one character does. */
juce::String startThatFits (const juce::String& text, const juce::String& ending, const juce::Font& font, float maxWidth)
{
    int low = 0, high = text.length();
    while (low < high) // the longest length whose line fits
    {
        const int middle = (low + high + 1) / 2;
        if (lineWidth (font, text.substring (0, middle).trimEnd() + ellipsis + ending) <= maxWidth)
            low = middle;
        else
            high = middle - 1;
    }
    return low > 0 ? text.substring (0, low).trimEnd() + ellipsis + ending : juce::String();
}

/** `part` with its first `whole` characters and `kept` more, split between what follows them and
    the part's end around an ellipsis. */
juce::String keptAround (const juce::String& part, int whole, int kept)
{
    const int atStart = (kept * startShareOfTen + 9) / 10;
    const int atEnd = kept - atStart;
    return part.substring (0, whole + atStart).trimEnd() + ellipsis + part.substring (part.length() - atEnd).trimStart();
}

/** `part` shortened in its middle, after its first `whole` characters, followed by `ending`, as
    one line within `maxWidth`; empty when fewer than `fewest` further characters would stay. */
juce::String middleThatFits (const juce::String& part, int whole, const juce::String& ending, const juce::Font& font,
                             float maxWidth, int fewest)
{
    int low = 0, high = part.length() - whole - 1;
    while (low < high) // the most characters kept whose line fits
    {
        const int middle = (low + high + 1) / 2;
        if (lineWidth (font, keptAround (part, whole, middle) + ending) <= maxWidth)
            low = middle;
        else
            high = middle - 1;
    }
    return low >= fewest ? keptAround (part, whole, low) + ending : juce::String();
}

/** The length of the words that say what happened before the name a message is about: its first
    two words ("Couldn't load "), when more follow. */
int leadingWords (const juce::String& what)
{
    const int first = what.indexOfChar (' ');
    const int second = first > 0 ? what.indexOfChar (first + 1, ' ') : -1;
    return second > 0 && second + 1 < what.length() ? second + 1 : 0;
}

/** Where the reason of a "what: why" message starts (at its last ": "), or -1. A colon with a
    space before it (" : ", a preset's description after its name) starts no reason. */
int reasonStart (const juce::String& body)
{
    for (int colon = body.lastIndexOf (": "); colon > 0; colon = body.substring (0, colon).lastIndexOf (": "))
        if (body[colon - 1] != ' ')
            return colon >= fewestKeptCharacters ? colon : -1;
    return -1;
}
/** The text's lines, trimmed, without empty ones. */
juce::StringArray linesOf (const juce::String& text)
{
    auto lines = juce::StringArray::fromLines (text);
    lines.trim();
    lines.removeEmptyStrings();
    return lines;
}

/** A message ending in a count with its count cut after the word that follows its number
    ("... (and 7 more…)"); empty when it ends in no such count, or in no more than that. */
juce::String withCountOnly (const juce::String& text)
{
    const auto brackets = closingBrackets (text);
    const auto count = countOnly (brackets);
    if (count.isEmpty() || count.length() >= brackets.length())
        return {};
    return text.dropLastCharacters (brackets.length()) + count;
}
} // namespace

float lineWidth (const juce::Font& font, const juce::String& text)
{
    if (text.isEmpty())
        return 0.0f;
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return juce::jmax (glyphs.getBoundingBox (0, -1, true).getRight(), font.getStringWidthFloat (text));
}

namespace
{
/** Between two tries of a shortened line in narrower letters, the width's share shrinks by this. */
constexpr float narrowingStep = 0.02f;

/** `font` at `share` of its width: its letters squeezed first, as far as `narrowing` allows, then
    made smaller for the rest. */
juce::Font narrowedFont (const juce::Font& font, float share, LineNarrowing narrowing)
{
    const auto squeeze = juce::jmax (narrowing.horizontalScale, share);
    return font.withHeight (font.getHeight() * juce::jmin (1.0f, share / squeeze))
        .withHorizontalScale (font.getHorizontalScale() * squeeze);
}

/** `font` drawn narrower, only as far as it must and no further than `narrowing` allows, so that
    `text` (`width` wide in `font`) fits `maxWidth`; none when even the narrowest is too wide. */
std::optional<juce::Font> narrowedToFit (const juce::String& text, float width, const juce::Font& font, float maxWidth,
                                         LineNarrowing narrowing)
{
    // Measured widths follow the scales closely but not exactly: a step below the estimate
    // makes up for what rounding and kerning add.
    const auto narrowest = narrowing.horizontalScale * narrowing.heightScale;
    for (auto share = juce::jmax (0.0f, maxWidth) / width; share >= narrowest; share -= 0.005f)
        if (const auto narrower = narrowedFont (font, share, narrowing); lineWidth (narrower, text) <= maxWidth)
            return narrower;
    return std::nullopt;
}
} // namespace

juce::String shortenedLine (const juce::String& text, const juce::Font& font, float maxWidth)
{
    if (text.containsAnyOf ("\r\n"))
    {
        // A hint of several lines says its point in the first: it goes on one line, and what
        // does not fit is cut from the lines after it, then, when the first alone is too wide,
        // from the first as from any line.
        const auto lines = linesOf (text);
        const auto flat = lines.joinIntoString (" ");
        if (lineWidth (font, flat) <= maxWidth)
            return flat;
        if (lines.size() > 1 && lineWidth (font, lines[0] + ellipsis) <= maxWidth)
            return startThatFits (flat, {}, font, maxWidth);
        return shortenedLine (lines[0], font, maxWidth);
    }

    if (lineWidth (font, text) <= maxWidth)
        return text;

    const auto brackets = closingBrackets (text);
    const auto body = text.dropLastCharacters (brackets.length());

    // The count goes before the reason, the reason before what the message names.
    juce::StringArray endings;
    if (brackets.isNotEmpty() && lineWidth (font, brackets) <= maxWidth / 2.0f)
        endings.add (brackets);
    if (const auto count = countOnly (brackets); count.isNotEmpty())
        endings.add (count);
    endings.add ({});

    if (const int reason = reasonStart (body); reason > 0)
    {
        const auto what = body.substring (0, reason);
        const auto why = body.substring (reason);

        // The name stays whole while the line holds it with the count, if need be the count
        // alone; only a name longer than the room left is shortened, down to a few of its
        // letters at either end, and never a short one. The count goes after that, before the
        // reason; the reason and the words before the name stay whole.
        const int lead = leadingWords (what);
        const bool nameMayBeShortened = what.length() - lead > shortestShortenedName;
        for (const auto& ending : endings)
        {
            if (ending.isNotEmpty() && lineWidth (font, what + why + ending) <= maxWidth)
                return what + why + ending;
        }
        for (const auto& ending : endings)
        {
            if (lineWidth (font, what + why + ending) <= maxWidth)
                return what + why + ending;
            if (nameMayBeShortened)
                if (const auto line = middleThatFits (what, lead, why + ending, font, maxWidth, fewestNameCharacters); line.isNotEmpty())
                    return line;
        }
    }

    for (const auto& ending : endings)
    {
        if (ending.isEmpty())
            break;
        if (const auto line = startThatFits (body, ending, font, maxWidth);
            line.length() >= fewestKeptCharacters + ending.length() + 1)
            return line;
    }

    // A name or a hover text keeps how it ends too; a message cut this short keeps its start.
    if (brackets.isEmpty() && reasonStart (body) < 0)
        if (const auto line = middleThatFits (text, 0, {}, font, maxWidth, fewestKeptCharacters); line.isNotEmpty())
            return line;

    return startThatFits (text, {}, font, maxWidth);
}

FittedLine fittedLine (const juce::String& text, const juce::Font& font, float maxWidth, LineNarrowing narrowing)
{
    const auto flat = text.containsAnyOf ("\r\n") ? linesOf (text).joinIntoString (" ") : text;

    // The whole line first; then, for a message ending in a count, the same with the count cut
    // after its number ("(and 7 more…)"): both read whole, in narrower letters where they must.
    juce::StringArray candidates { flat };
    if (const auto withCount = withCountOnly (flat); withCount.isNotEmpty())
        candidates.add (withCount);

    // A hint of several lines whose first line, its point, is too wide even alone: that line
    // whole in narrower letters, the lines after it left out.
    if (const auto lines = linesOf (text); lines.size() > 1 && lineWidth (font, lines[0] + ellipsis) > maxWidth)
    {
        candidates.add (lines[0] + ellipsis);
        candidates.add (lines[0]);
    }

    for (const auto& candidate : candidates)
    {
        const auto width = lineWidth (font, candidate);
        if (width <= maxWidth)
            return { candidate, font };
        if (auto narrower = narrowedToFit (candidate, width, font, maxWidth, narrowing))
            return { candidate, *narrower };
    }

    auto shortened = shortenedLine (text, font, maxWidth);
    const auto brackets = closingBrackets (flat);
    const auto count = countOnly (brackets);
    const auto keepsCount = [&] (const juce::String& line) { return line.endsWith (brackets) || line.endsWith (count); };
    if (count.isEmpty() || keepsCount (shortened))
        return { shortened, font };

    // The name is shortened in narrower letters, only as far as they must be narrowed, before
    // the count goes: the count says how much more failed, the name's middle says little.
    const auto narrowest = narrowing.horizontalScale * narrowing.heightScale;
    for (auto share = 1.0f - narrowingStep; share > narrowest - narrowingStep; share -= narrowingStep)
    {
        const auto narrower = narrowedFont (font, juce::jmax (share, narrowest), narrowing);
        if (auto line = shortenedLine (text, narrower, maxWidth); keepsCount (line))
            return { line, narrower };
    }
    return { shortened, font };
}

} // namespace ui_core
