/*
 * Keeps one laid-out line of glyphs between paints. Both layout methods first ask `sameAsLast`,
 * which remembers a single set of inputs, so alternating between two texts lays out every time.
 * Drawing only tests the clip and paints the glyphs.
 */
#include "ui_core/CachedTextLine.h"

namespace ui_core
{

// Returning false means the old glyphs and their bounds are already gone, and the caller has to
// lay out the new line or leave it empty.
bool CachedTextLine::sameAsLast (const Inputs& inputs)
{
    if (laidOut && inputs == last)
        return true;
    last = inputs;
    laidOut = true;
    glyphs.clear();
    reach.reset();
    return false;
}

void CachedTextLine::draw (juce::Graphics& g) const
{
    if (glyphs.getNumGlyphs() == 0)
        return;
    // Worked out at the first draw after a layout and kept until the inputs change.
    if (! reach.has_value())
        reach = inkBounds().expanded (last.font.getHeight());
    if (g.clipRegionIntersects (reach->getSmallestIntegerContainer()))
        glyphs.draw (g);
}

void CachedTextLine::layOut (const juce::String& text, const juce::Font& font, juce::Rectangle<float> area,
                             juce::Justification justification)
{
    // `sameAsLast` has to run before the empty test, so that an empty text still clears the
    // previous glyphs.
    if (sameAsLast ({ text, font, area, justification.getFlags(), -1.0f }) || text.isEmpty())
        return;
    // Placed at the origin first; justifying then moves the glyphs into the area.
    glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, area.getWidth(), true);
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                          justification);
}

void CachedTextLine::layOutFitted (const juce::String& text, const juce::Font& font, juce::Rectangle<int> area,
                                   juce::Justification justification, float minimumHorizontalScale)
{
    if (sameAsLast ({ text, font, area.toFloat(), justification.getFlags(), minimumHorizontalScale }) || text.isEmpty()
        || area.isEmpty())
        return;
    glyphs.addFittedText (font, text, (float) area.getX(), (float) area.getY(), (float) area.getWidth(),
                          (float) area.getHeight(), justification, 1, minimumHorizontalScale);
}

juce::String CachedTextLine::shownText() const
{
    juce::String shown;
    for (const auto& glyph : glyphs)
        shown += juce::String::charToString (glyph.getCharacter());
    return shown;
}

juce::Rectangle<float> CachedTextLine::inkBounds() const
{
    return glyphs.getBoundingBox (0, glyphs.getNumGlyphs(), true);
}

} // namespace ui_core
