#include "ui_core/LongWordBreaks.h"

#include <gtest/gtest.h>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace long_word_breaks_test {

// A word wider than the column is broken into lines that each fit: a path after its separators,
// as few times as the column allows; a piece still too wide, and a word without separators,
// between two characters. Words that fit, and the spaces between words, stay as they are.
TEST (LongWordBreaks, APathBreaksAfterItsSeparatorsAndAnyOtherLongWordBetweenCharacters)
{
    const juce::Font font (14.0f);
    const auto width = font.getStringWidthFloat ("abcdefghij/abcdefghij/");
    const juce::String long50 ("abcdefghijabcdefghijabcdefghijabcdefghijabcdefghij");

    struct Case
    {
        const char* what;
        juce::String text;
        juce::StringArray lines; // the whole result, line by line, where it is known exactly
    };
    const Case cases[] {
        { "words that fit", "the folder abcdefghij/abcdefghij is read-only", { "the folder abcdefghij/abcdefghij is read-only" } },
        { "a path", "in abcdefghij/abcdefghij/abcdefghij/abcdefghij/abcdefghij!",
          { "in abcdefghij/abcdefghij/", "abcdefghij/abcdefghij/", "abcdefghij!" } },
        { "a path with a folder wider than the column", "/ab/" + long50 + "/cd", {} },
        { "a word without separators", long50, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto broken = ui_core::breakLongWords (c.text, font, width);
        juce::StringArray lines;
        lines.addLines (broken);
        if (! c.lines.isEmpty())
        {
            EXPECT_EQ (lines, c.lines);
            continue;
        }

        EXPECT_EQ (broken.removeCharacters ("\n"), c.text) << "nothing lost, nothing added";
        EXPECT_GT (lines.size(), 2);
        for (const auto& line : lines)
            EXPECT_LE (font.getStringWidthFloat (line), width) << line;
        if (c.text.startsWith ("/ab/"))
            EXPECT_EQ (lines[0], "/ab/") << "the path first breaks after a separator";
    }
}

} // namespace long_word_breaks_test
