#include "ui_core/LongWordBreaks.h"

namespace ui_core
{

namespace
{
// The text cut after every character `endsPiece` accepts.
template <typename EndsPiece>
juce::StringArray piecesOf (const juce::String& text, EndsPiece endsPiece)
{
    juce::StringArray pieces;
    juce::String piece;
    for (auto c = text.getCharPointer(); ! c.isEmpty();)
    {
        const auto character = c.getAndAdvance();
        piece << juce::String::charToString (character);
        if (endsPiece (character))
            pieces.add (std::exchange (piece, {}));
    }
    if (piece.isNotEmpty())
        pieces.add (piece);
    return pieces;
}

// The pieces on lines in their order, as many on each line as fit.
juce::StringArray packed (const juce::StringArray& pieces, const juce::Font& font, float width)
{
    juce::StringArray lines;
    juce::String line;
    for (const auto& piece : pieces)
    {
        if (line.isNotEmpty() && font.getStringWidthFloat (line + piece) > width)
            lines.add (std::exchange (line, {}));
        line << piece;
    }
    if (line.isNotEmpty())
        lines.add (line);
    return lines;
}

juce::String brokenWord (const juce::String& word, const juce::Font& font, float width)
{
    juce::StringArray lines, run;
    const auto isSeparator = [] (juce::juce_wchar c) { return c == '/' || c == '\\'; };
    for (const auto& piece : piecesOf (word, isSeparator))
    {
        if (font.getStringWidthFloat (piece) <= width)
        {
            run.add (piece);
            continue;
        }
        // A piece too wide on its own starts a line and breaks between characters; what follows
        // it may go on its last line.
        lines.addArray (packed (run, font, width));
        auto split = packed (piecesOf (piece, [] (juce::juce_wchar) { return true; }), font, width);
        run = { split[split.size() - 1] };
        split.remove (split.size() - 1);
        lines.addArray (split);
    }
    lines.addArray (packed (run, font, width));
    return lines.joinIntoString ("\n");
}
} // namespace

juce::String breakLongWords (const juce::String& text, const juce::Font& font, float width)
{
    juce::String result;
    auto p = text.getCharPointer();
    while (! p.isEmpty())
    {
        if (p.isWhitespace())
        {
            result << juce::String::charToString (p.getAndAdvance());
            continue;
        }

        auto end = p;
        while (! end.isEmpty() && ! end.isWhitespace())
            ++end;
        const juce::String word (p, end);
        p = end;

        result << (font.getStringWidthFloat (word) <= width ? word : brokenWord (word, font, width));
    }
    return result;
}

} // namespace ui_core
