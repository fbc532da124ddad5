/*
 * Covers an area with a backdrop and a centred card holding a title, a message and an optional
 * button. The setters discard the measured text and call resized, which measures again and then
 * places the button, because the card's height depends on both. Painting reuses those
 * measurements. The panel is shown either over a whole overlay host or over one component, to
 * which it then listens.
 */
#include "ui_core/ErrorOverlayPanel.h"

#include "ui_core/OverlayHost.h"
#include "ui_core/WidgetPainting.h"

#include <cmath>

namespace ui_core
{

ErrorOverlayPanel::ErrorOverlayPanel()
{
    setInterceptsMouseClicks (true, true);
    button.onClick = [this]
    {
        if (onClick)
            onClick();
    };
    // Added hidden: the button appears once setButton gives it a text.
    addChildComponent (button);
    updateTextLayout();
}

ErrorOverlayPanel::~ErrorOverlayPanel()
{
    // The covered component may outlive this panel and must not keep a pointer to it.
    if (coveredArea != nullptr)
        coveredArea->removeComponentListener (this);
}

void ErrorOverlayPanel::setButton (const juce::String& text, const TextButtonStyle& buttonStyle)
{
    button.setText (text);
    button.setStyle (buttonStyle);
    // Visibility has to be settled before resized, since the card's height and the button's
    // placing both depend on it.
    button.setVisible (text.isNotEmpty());
    resized();
    repaint();
}

void ErrorOverlayPanel::setStyle (const ErrorOverlayStyle& newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    // Card widths are at least 200, so -1 matches none and forces a new layout even when the width
    // is unchanged.
    laidOutWidth = -1;
    resized(); // the texts' layout and the button's place
    repaint();
}

void ErrorOverlayPanel::setTitle (const juce::String& newTitle)
{
    title = newTitle;
    laidOutWidth = -1;
    resized(); // the texts' layout and the button's place
    repaint();
}

void ErrorOverlayPanel::setMessage (const juce::String& newMessage)
{
    message = newMessage;
    laidOutWidth = -1;
    resized(); // the texts' layout and the button's place
    repaint();
}

void ErrorOverlayPanel::showOver (juce::Component& anchor)
{
    auto& host = overlayHostFor (anchor);
    host.addAndMakeVisible (this);
    setBounds (host.getLocalBounds());
    toFront (false);
}

void ErrorOverlayPanel::showOverArea (juce::Component& area)
{
    // Leaves the previous area first, so that only one component is being listened to.
    if (coveredArea != nullptr)
        coveredArea->removeComponentListener (this);
    coveredArea = &area;
    area.addComponentListener (this);

    // The panel needs its parent before followArea, which converts the area's bounds into the
    // parent's coordinates and does nothing without one.
    overlayHostFor (area).addAndMakeVisible (this);
    followArea();
    toFront (false);
}

void ErrorOverlayPanel::followArea()
{
    if (auto* host = getParentComponent(); host != nullptr && coveredArea != nullptr)
        setBounds (host->getLocalArea (coveredArea, coveredArea->getLocalBounds()));
}

void ErrorOverlayPanel::componentBeingDeleted (juce::Component& area)
{
    area.removeComponentListener (this);
    // Cleared so that neither followArea nor the destructor touches the deleted component.
    coveredArea = nullptr;
}

int ErrorOverlayPanel::cardWidth() const noexcept
{
    // The minimum of 200 wins over the other limits. With a maximum of 420, a panel 300 wide gives
    // 268, and one 150 wide gives 200, which is wider than the panel.
    return juce::jmax (200, juce::jmin (getWidth() - 32, style.maxCardWidth));
}

void ErrorOverlayPanel::updateTextLayout()
{
    const auto width = cardWidth();
    // Text wrapping depends on width alone, so a change of height only costs nothing here.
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
        // The huge height leaves the text unbounded, so the measured height covers all wrapped
        // lines.
        messageLayout.createLayout (text, (float) juce::jmax (0, width - 2 * style.cardPadding), 10000000.0f);
        messageHeight = (int) std::ceil (messageLayout.getHeight());
    }
}

// Relies on heights measured by updateTextLayout. With padding 16, title 18, gap 8, message 40 and
// no button, the height is 32 + 18 + 8 + 40 = 98.
juce::Rectangle<int> ErrorOverlayPanel::getCardBounds() const
{
    const auto width = cardWidth();
    auto height = 2 * style.cardPadding;
    if (title.isNotEmpty())
        height += titleHeight + style.titleGap;
    if (message.isNotEmpty())
        height += messageHeight;
    if (button.isVisible())
        height += buttonGap + buttonHeight;
    return { getWidth() / 2 - width / 2, getHeight() / 2 - height / 2, width, height };
}

void ErrorOverlayPanel::resized()
{
    updateTextLayout();
    if (button.isVisible())
    {
        const auto inner = getCardBounds().reduced (juce::jmax (0, style.cardPadding));
        // A long button text cannot push the button past the card's padding.
        const int width = juce::jmin (inner.getWidth(), button.getIdealWidth());
        button.setBounds (inner.getRight() - width, inner.getBottom() - buttonHeight, width, buttonHeight);
    }
}

void ErrorOverlayPanel::mouseDown (const juce::MouseEvent&)
{
    // A press on the backdrop or the card runs the same callback as the button.
    if (onClick)
        onClick();
}

void ErrorOverlayPanel::paint (juce::Graphics& g)
{
    g.fillAll (style.backdropColour);

    const auto card = getCardBounds();
    g.setColour (style.cardColour);
    g.fillRoundedRectangle (card.toFloat(), style.cornerRadius);

    // A stroke is centred on its path, so half its width is taken off each side: a border of 2 is
    // inset by 1 and stays within the card.
    const auto half = style.borderWidth / 2.0f;
    const juce::Rectangle<float> outline ((float) card.getX() + half, (float) card.getY() + half,
                                          juce::jmax (0.0f, (float) card.getWidth() - style.borderWidth),
                                          juce::jmax (0.0f, (float) card.getHeight() - style.borderWidth));
    g.setColour (style.borderColour);
    g.drawRoundedRectangle (outline, style.cornerRadius, style.borderWidth);

    const auto padding = juce::jmax (0, style.cardPadding);
    // Capping the padding at half the card's size keeps the inner area from turning negative.
    auto inner = card.reduced (juce::jmin (padding, card.getWidth() / 2), juce::jmin (padding, card.getHeight() / 2));

    if (title.isNotEmpty())
    {
        // Title and gap take no more than the height that is left; the message starts below them.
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
