#include "ui_core/TooltipDisplayPanel.h"

#include "ui_core/ShortenedLine.h"
#include "ui_core/WidgetPainting.h"

namespace ui_core
{

juce::String findTooltipAt (juce::Component* root, juce::Point<int> screenPosition)
{
    if (root == nullptr)
        return {};

    for (auto* c = root->getComponentAt (root->getLocalPoint (nullptr, screenPosition)); c != nullptr;
         c = c->getParentComponent())
        if (auto* client = dynamic_cast<juce::TooltipClient*> (c))
            return client->getTooltip();
    return {};
}

TooltipDisplayPanel::TooltipDisplayPanel()
{
    // Never hit by the look-up of the component under the mouse.
    setInterceptsMouseClicks (false, false);
    startTimer (idleIntervalMs);
}

TooltipDisplayPanel::~TooltipDisplayPanel()
{
    stopTimer();
}

void TooltipDisplayPanel::setStyle (const TooltipPanelStyle& newStyle)
{
    if (newStyle == style)
        return;
    const auto fitChanged = ! (newStyle.font == style.font) || newStyle.horizontalPadding != style.horizontalPadding
                            || ! (newStyle.narrowing == style.narrowing);
    style = newStyle;
    if (fitChanged)
        fitText();
    repaint();
}

juce::Rectangle<int> TooltipDisplayPanel::getTextArea() const noexcept
{
    return { style.horizontalPadding, 0, juce::jmax (0, getWidth() - 2 * style.horizontalPadding), getHeight() };
}

void TooltipDisplayPanel::fitText()
{
    auto fitted = fittedLine (currentText, style.font, (float) getTextArea().getWidth(), style.narrowing);
    shownText = std::move (fitted.text);
    shownFont = std::move (fitted.font);
}

void TooltipDisplayPanel::resized()
{
    const auto before = shownText;
    const auto fontBefore = shownFont;
    fitText();
    if (shownText != before || ! (shownFont == fontBefore))
        repaint();
}

juce::String TooltipDisplayPanel::findTooltipUnderMouse() const
{
    if (rootComponent == nullptr)
        return {};
    // Reading the live pointer is a round trip to the display server: while the root is in a
    // window and no window of this process is under the mouse, no tooltip of the root can be
    // under it, so the poll does not ask. (A minimised window holds nothing under the mouse
    // either; asking whether it is minimised would be a round trip of its own.)
    if (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() == nullptr
        && rootComponent->getPeer() != nullptr)
        return {};
    return findTooltipAt (rootComponent.getComponent(), juce::Desktop::getMousePosition());
}

bool TooltipDisplayPanel::isPointerOffTheRoot() const
{
    if (rootComponent == nullptr)
        return false;
    auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
    return under != nullptr && under != rootComponent.getComponent() && ! rootComponent->isParentOf (under);
}

juce::String TooltipDisplayPanel::textUnderPointer() const
{
    // Something beside the root lies under the pointer: another window of this process (a
    // settings window, a menu) or an overlay laid over the root in its own window. Nothing of the
    // root is under it, whatever the root holds at that spot beneath.
    if (isPointerOffTheRoot())
        return {};
    auto text = tooltipProvider ? tooltipProvider() : juce::String();
    return text.isNotEmpty() ? text : findTooltipUnderMouse();
}

void TooltipDisplayPanel::timerCallback()
{
    auto text = textUnderPointer();
    if (text == currentText)
        return;

    currentText = text;
    fitText();
    repaint();
}

void TooltipDisplayPanel::paint (juce::Graphics& g)
{
    const auto background = painting::multiplyAlpha (style.backgroundColour, style.backgroundOpacity);
    if (style.cornerRadius > 0.0f)
    {
        const auto bounds = getLocalBounds().toFloat();
        g.setColour (background);
        g.fillRoundedRectangle (bounds, style.cornerRadius);
        if (style.borderWidth > 0.0f)
        {
            const auto half = style.borderWidth / 2.0f;
            g.setColour (style.borderColour);
            g.drawRoundedRectangle ({ half, half, juce::jmax (0.0f, bounds.getWidth() - style.borderWidth),
                                      juce::jmax (0.0f, bounds.getHeight() - style.borderWidth) },
                                    style.cornerRadius, style.borderWidth);
        }
    }
    else
    {
        g.fillAll (background);
    }

    if (currentText.isEmpty())
        return;

    // A smaller font sits on the style font's baseline, so the line does not jump up when it narrows.
    g.setColour (style.textColour);
    g.setFont (shownFont);
    const auto drop = juce::roundToInt (style.font.getAscent() - shownFont.getAscent());
    g.drawText (shownText, getTextArea().withTrimmedTop (drop), juce::Justification::horizontallyCentred | juce::Justification::top,
                false);
}

} // namespace ui_core
