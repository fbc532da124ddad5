#include "ui_core/ShortenedLine.h"

namespace ui_core
{

namespace
{
const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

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
} // namespace

float lineWidth (const juce::Font& font, const juce::String& text)
{
    if (text.isEmpty())
        return 0.0f;
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return juce::jmax (glyphs.getBoundingBox (0, -1, true).getRight(), font.getStringWidthFloat (text));
}

juce::String shortenedLine (const juce::String& text, const juce::Font& font, float maxWidth)
{
    if (lineWidth (font, text) <= maxWidth)
        return text;

    // A few characters of the start must stay readable beside a kept ending.
    constexpr int fewestStartCharacters = 8;
    const auto brackets = closingBrackets (text);
    const auto start = text.dropLastCharacters (brackets.length());

    for (const auto& ending : { lineWidth (font, brackets) <= maxWidth / 2.0f ? brackets : juce::String(), countOnly (brackets) })
    {
        if (ending.isEmpty())
            continue;
        if (const auto line = startThatFits (start, ending, font, maxWidth);
            line.length() >= fewestStartCharacters + ending.length() + 1)
            return line;
    }

    return startThatFits (text, {}, font, maxWidth);
}

} // namespace ui_core
