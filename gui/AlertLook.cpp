#include "plugin/StandaloneAlertLook.h"

namespace
{
// The column JUCE's alert layout keeps for the icon, and where its text begins.
constexpr int iconColumnWidth = 80;
constexpr int textTop = 30;
constexpr int iconMargin = 12;
constexpr int cornerSize = 4;
} // namespace

juce::Rectangle<int> StandaloneAlertLook::iconArea (const juce::AlertWindow& alert)
{
    if (alert.getAlertType() == juce::MessageBoxIconType::NoIcon)
        return {};

    const auto side = iconColumnWidth - 2 * iconMargin;
    return { 1 + iconMargin, textTop, side, side };
}

juce::Rectangle<int> StandaloneAlertLook::textArea (const juce::AlertWindow& alert)
{
    const auto bounds = alert.getLocalBounds().reduced (1);
    const auto iconSpace = alert.getAlertType() == juce::MessageBoxIconType::NoIcon ? 0 : iconColumnWidth;
    const auto buttonHeight = alert.getLookAndFeel().getAlertWindowButtonHeight();
    return { bounds.getX() + iconSpace, textTop, bounds.getWidth() - iconSpace, bounds.getHeight() - buttonHeight - 20 };
}

void StandaloneAlertLook::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                                        juce::TextLayout& textLayout)
{
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), (float) cornerSize, 2.0f);

    const auto bounds = alert.getLocalBounds().reduced (1);
    g.reduceClipRegion (bounds);
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), (float) cornerSize);

    if (const auto icon = iconArea (alert); ! icon.isEmpty())
    {
        const auto area = icon.toFloat();
        juce::Path shape;
        juce::uint32 colour;
        char character;

        if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
        {
            character = '!';
            shape.addTriangle (area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(), area.getBottom());
            shape = shape.createPathWithRoundedCorners (4.0f);
            colour = 0x66ff2a00;
        }
        else
        {
            character = alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            shape.addEllipse (area);
            colour = juce::Colour (0xff00b0b9).withAlpha (0.4f).getARGB();
        }

        // The mark sits in the lower part of a triangle, where it is widest.
        const auto markArea = character == '!' ? area.withTrimmedTop (area.getHeight() * 0.25f) : area;
        juce::GlyphArrangement mark;
        mark.addFittedText (juce::Font (markArea.getHeight() * 0.8f, juce::Font::bold), juce::String::charToString ((juce::juce_wchar) (juce::uint8) character),
                            markArea.getX(), markArea.getY(), markArea.getWidth(), markArea.getHeight(), juce::Justification::centred, 1);
        mark.createPath (shape);
        shape.setUsingNonZeroWinding (false);
        g.setColour (juce::Colour (colour));
        g.fillPath (shape);
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, textArea (alert).toFloat());
}
