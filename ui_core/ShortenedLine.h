#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui_core
{

/** The width a line of `text` takes when drawn in `font` from x = 0: the farther of its last
    glyph's ink and its advance, so a text measured to fit is never curtailed by the drawing. */
float lineWidth (const juce::Font& font, const juce::String& text);

/**
    `text` as one line no wider than `maxWidth` in `font`: the whole text when it fits. Otherwise,
    what is cut goes first from the part the reader can most easily spare:
    - A hint of several lines keeps its first line, its point, and loses what follows it first.
    - A message "what: why" ("Couldn't load <name>: the file is damaged") keeps its reason and
      its first two words whole. Its name stays whole while the line holds it with the count
      (if need be cut after its number, below); only a name longer than the room left is
      shortened, in its middle, so that the start of the name and its end both stay ("Couldn't
      load Long na…lane v2: the file is damaged"), and a short name never is.
    - A count the message ends with ("(and 7 more that couldn't be loaded)") stays whole while it
      takes at most half the line, else up to the word after its first number ("(and 7 more…)");
      it goes once the name is down to a few letters, before the reason does.
    - A colon with a space before it (" : ", a preset's description after its name) starts no
      reason.
    - Any other line keeps its start and its end around an ellipsis, so that a long name shows how
      it ends as well as how it starts.
    When not even that leaves room for a few characters, the text is cut at its end alone.
*/
juce::String shortenedLine (const juce::String& text, const juce::Font& font, float maxWidth);

/** How far a line too wide for its space may be drawn narrower, whole, before it is shortened:
    its letters squeezed down to `horizontalScale` of their width, then the font made smaller down
    to `heightScale` of its height. 1 and 1: never narrower. */
struct LineNarrowing
{
    float horizontalScale = 1.0f;
    float heightScale = 1.0f;

    bool operator== (const LineNarrowing&) const = default;
};

/** A line of text and the font it is drawn in. */
struct FittedLine
{
    juce::String text;
    juce::Font font;
};

/**
    `text` as one line no wider than `maxWidth` (the lines of a hint of several joined): whole in
    `font` when it fits; else whole in `font` drawn narrower, only as far as it must and no
    further than `narrowing` allows (a little squeezed, then smaller), so that a hint a little
    too long still reads in full; else, for a message ending in a count, the same with the count
    cut after its number; else, for a hint whose first line is too wide even alone, that line
    alone, whole, drawn narrower as far as allowed; else `shortenedLine` in `font`, unless that
    drops the count a message ends with: then `shortenedLine` in letters narrowed only as far as
    keeping the count asks (the name shortened the more), and the line in `font` without its
    count only when not even the narrowest letters allowed keep it.
*/
FittedLine fittedLine (const juce::String& text, const juce::Font& font, float maxWidth, LineNarrowing narrowing);

} // namespace ui_core
