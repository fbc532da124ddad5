#include "ui_core/ErrorOverlayPanel.h"

#include "ui_core/OverlayHost.h"
#include "ui_core/WidgetPainting.h"

#include <cmath>

namespace ui_core
{

ErrorOverlayPanel::ErrorOverlayPanel()
{
    setInterceptsMouseClicks (true, false);
    updateTextLayout();
}

ErrorOverlayPanel::~ErrorOverlayPanel() = default;

void ErrorOverlayPanel::setStyle (const ErrorOverlayStyle& newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    laidOutWidth = -1;
    updateTextLayout();
    repaint();
}

void ErrorOverlayPanel::setTitle (const juce::String& newTitle)
{
    title = newTitle;
    laidOutWidth = -1;
    updateTextLayout();
    repaint();
}

void ErrorOverlayPanel::setMessage (const juce::String& newMessage)
{
    message = newMessage;
    laidOutWidth = -1;
    updateTextLayout();
    repaint();
}

void ErrorOverlayPanel::showOver (juce::Component& anchor)
{
    auto& host = overlayHostFor (anchor);
    host.addAndMakeVisible (this);
    setBounds (host.getLocalBounds());
    toFront (false);
}

int ErrorOverlayPanel::cardWidth() const noexcept
{
    return juce::jmax (200, juce::jmin (getWidth() - 32, style.maxCardWidth));
}

void ErrorOverlayPanel::updateTextLayout()
{
    const auto width = cardWidth();
    if (width == laidOutWidth)
        return;
    laidOutWidth = width;

    titleHeight = title.isEmpty() ? 0 : (int) std::ceil (painting::glyphBounds (style.titleFont, title).getHeight());

    messageLayout = {};
    messageHeight = 0;
    if (message.isNotEmpty())
    {
        juce::AttributedString text;
        text.append (message, style.messageFont, style.messageColour);
        text.setJustification (juce::Justification::topLeft);
        text.setWordWrap (juce::AttributedString::byWord);
        text.setLineSpacing (1.2f);
        messageLayout.createLayout (text, (float) juce::jmax (0, width - 2 * style.cardPadding), 10000000.0f);
        messageHeight = (int) std::ceil (messageLayout.getHeight());
    }
}

juce::Rectangle<int> ErrorOverlayPanel::getCardBounds() const
{
    const auto width = cardWidth();
    auto height = 2 * style.cardPadding;
    if (title.isNotEmpty())
        height += titleHeight + style.titleGap;
    if (message.isNotEmpty())
        height += messageHeight;
    return { getWidth() / 2 - width / 2, getHeight() / 2 - height / 2, width, height };
}

void ErrorOverlayPanel::resized()
{
    updateTextLayout();
}

void ErrorOverlayPanel::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

void ErrorOverlayPanel::paint (juce::Graphics& g)
{
    g.fillAll (style.backdropColour);

    const auto card = getCardBounds();
    g.setColour (style.cardColour);
    g.fillRoundedRectangle (card.toFloat(), style.cornerRadius);

    const auto half = style.borderWidth / 2.0f;
    const juce::Rectangle<float> outline ((float) card.getX() + half, (float) card.getY() + half,
                                          juce::jmax (0.0f, (float) card.getWidth() - style.borderWidth),
                                          juce::jmax (0.0f, (float) card.getHeight() - style.borderWidth));
    g.setColour (style.borderColour);
    g.drawRoundedRectangle (outline, style.cornerRadius, style.borderWidth);

    const auto padding = juce::jmax (0, style.cardPadding);
    auto inner = card.reduced (juce::jmin (padding, card.getWidth() / 2), juce::jmin (padding, card.getHeight() / 2));

    if (title.isNotEmpty())
    {
        const auto headingHeight = juce::jmin (inner.getHeight(), titleHeight);
        g.setColour (style.titleColour);
        g.setFont (style.titleFont);
        g.drawText (title, inner.withHeight (headingHeight), juce::Justification::centredLeft, true);
        inner.removeFromTop (headingHeight);
        inner.removeFromTop (juce::jmin (inner.getHeight(), style.titleGap));
    }

    if (message.isNotEmpty())
        messageLayout.draw (g, inner.toFloat());
}

} // namespace ui_core
