#include "gui/AlertLook.h"

namespace Gui
{

namespace
{
// The column JUCE's alert layout keeps for the icon, and where its text begins.
constexpr int iconColumnWidth = 80;
constexpr int textTop = 30;
constexpr int iconMargin = 12;
constexpr int cornerSize = 4;
constexpr int textRightMargin = 12;
constexpr int buttonGap = 16;
constexpr const char* messageProperty = "alertMessage";

// The text with every word wider than `width` broken into pieces that fit, so that a long path
// wraps instead of running past the alert's edge.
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

        if (font.getStringWidthFloat (word) <= width)
        {
            result << word;
            continue;
        }

        juce::String piece;
        for (auto c = word.getCharPointer(); ! c.isEmpty();)
        {
            const auto next = juce::String::charToString (c.getAndAdvance());
            if (piece.isNotEmpty() && font.getStringWidthFloat (piece + next) > width)
            {
                result << piece << "\n";
                piece.clear();
            }
            piece << next;
        }
        result << piece;
    }
    return result;
}
} // namespace

juce::Rectangle<int> AlertLook::iconArea (const juce::AlertWindow& alert)
{
    if (alert.getAlertType() == juce::MessageBoxIconType::NoIcon)
        return {};

    const auto side = iconColumnWidth - 2 * iconMargin;
    return { 1 + iconMargin, textTop, side, side };
}

juce::Rectangle<int> AlertLook::textArea (const juce::AlertWindow& alert)
{
    const auto bounds = alert.getLocalBounds().reduced (1);
    const auto iconSpace = alert.getAlertType() == juce::MessageBoxIconType::NoIcon ? 0 : iconColumnWidth;
    const auto buttonHeight = alert.getLookAndFeel().getAlertWindowButtonHeight();
    return { bounds.getX() + iconSpace, textTop, juce::jmax (0, bounds.getWidth() - iconSpace - textRightMargin),
             juce::jmax (0, bounds.getHeight() - textTop - buttonHeight - 20) };
}

void AlertLook::rememberMessage (juce::AlertWindow& alert, const juce::String& message)
{
    alert.getProperties().set (messageProperty, message);
}

juce::TextLayout AlertLook::layOutText (const juce::AlertWindow& alert, int width)
{
    auto& look = alert.getLookAndFeel();
    const auto titleFont = look.getAlertWindowTitleFont();
    const auto messageFont = look.getAlertWindowMessageFont();
    const auto column = (float) juce::jmax (1, width);

    juce::AttributedString text;
    text.append (breakLongWords (alert.getName(), titleFont, column), titleFont);
    if (const auto message = alert.getProperties()[messageProperty].toString(); message.isNotEmpty())
        text.append ("\n\n" + breakLongWords (message, messageFont, column), messageFont);
    text.setColour (alert.findColour (juce::AlertWindow::textColourId));
    text.setJustification (juce::Justification::topLeft);
    text.setWordWrap (juce::AttributedString::byWord);

    juce::TextLayout layout;
    layout.createLayout (text, column);
    return layout;
}

void AlertLook::fitToWidth (juce::AlertWindow& alert, int width, juce::Point<int> centre)
{
    width = juce::jmin (width, alert.getWidth());
    const auto iconSpace = alert.getAlertType() == juce::MessageBoxIconType::NoIcon ? 0 : iconColumnWidth;
    const auto column = juce::jmax (1, width - 2 - iconSpace - textRightMargin);
    const auto textHeight = (int) std::ceil (layOutText (alert, column).getHeight());
    const auto buttonHeight = alert.getLookAndFeel().getAlertWindowButtonHeight();
    const auto height = textTop + textHeight + 20 + buttonHeight + 20;

    alert.setBounds (juce::Rectangle<int> (width, height).withCentre (alert.getParentComponent() != nullptr
                                                                            ? alert.getParentComponent()->getLocalPoint (nullptr, centre)
                                                                            : centre));

    // The buttons in one row, centred along the bottom, as JUCE sets them.
    juce::Array<juce::Component*> buttons;
    int rowWidth = -buttonGap;
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->isVisible())
        {
            buttons.add (button);
            rowWidth += button->getWidth() + buttonGap;
        }

    auto x = (width - rowWidth) / 2;
    for (auto* button : buttons)
    {
        button->setTopLeftPosition (x, height - 14 - button->getHeight());
        x += button->getWidth() + buttonGap;
    }
}

void AlertLook::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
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
    const auto area = textArea (alert);
    if (alert.getProperties().contains (messageProperty))
        layOutText (alert, area.getWidth()).draw (g, area.toFloat());
    else
        textLayout.draw (g, area.toFloat());
}

} // namespace Gui
