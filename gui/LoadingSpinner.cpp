/*
 * Shows a turning arc once a delay has passed and hides it at once when switched off. Switching on
 * queues a delayed call that makes the component visible and starts the timer, whose ticks advance
 * the angle and repaint. A queued call is not withdrawn on switching off; pendingShow and
 * generation tell it on arrival whether it still counts.
 */
#include "gui/LoadingSpinner.h"

#include "service/DelayedCall.h"

#include "ui_core/theme/ThemePalette.h"
#include "ui_core/theme/Typography.h"

#include <cmath>

namespace Gui
{

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr float arcSweep = 1.5f * juce::MathConstants<float>::pi;
constexpr float captionBlock = 28.0f;
constexpr float arcStroke = 2.5f;
} // namespace

LoadingSpinner::LoadingSpinner()
{
    setInterceptsMouseClicks (false, false);
    setVisible (false);
}

LoadingSpinner::~LoadingSpinner()
{
    stopTimer();
}

void LoadingSpinner::setText (const juce::String& newText)
{
    text = newText;

    if (isShowing())
        repaint();
}

void LoadingSpinner::setActive (bool shouldBeActive)
{
    // Repeating the current state does nothing, so a second "on" does not restart the delay.
    if (shouldBeActive == active)
        return;

    active = shouldBeActive;

    if (! active)
    {
        pendingShow = false;
        stopTimer();
        setVisible (false);
        return;
    }

    if (! isVisible() && ! pendingShow)
    {
        pendingShow = true;
        schedulePendingShow();
    }
}

void LoadingSpinner::schedulePendingShow()
{
    const auto scheduled = ++generation;
    // The component may be deleted during the delay; the pointer is then null and the call does
    // nothing.
    juce::Component::SafePointer<LoadingSpinner> weak (this);

    Service::callAfterDelay (showDelayMs, [weak, scheduled]
    {
        if (auto* spinner = weak.getComponent())
            spinner->runPendingShow (scheduled);
    });
}

void LoadingSpinner::runPendingShow (juce::uint64 scheduled)
{
    // Only the latest activation may show the spinner: an older call arrives early for it.
    if (! pendingShow || scheduled != generation)
        return;

    pendingShow = false;

    if (! active)
        return;

    setVisible (true);
    toFront (false);

    if (! isTimerRunning())
        startTimer (frameIntervalMs);
}

void LoadingSpinner::advanceFrame()
{
    angle += stepRadians;

    // Keeps the angle within one turn: 6.2 + 0.22 = 6.42 becomes about 0.14.
    if (angle > twoPi)
        angle -= twoPi;

    repaint();
}

float LoadingSpinner::radiusFor (int width, int height)
{
    // A 40 by 100 area gives 10; a 200 by 100 area would give 25 and is held at 18.
    return juce::jmin ((float) juce::jmin (width, height) * 0.25f, 18.0f);
}

juce::Point<float> LoadingSpinner::arcCentre() const
{
    const auto r = radiusFor (getWidth(), getHeight());
    const auto caption = text.isNotEmpty() ? captionBlock : 0.0f;
    // Centres the arc and caption as one block. At 200 by 200 with a caption, the block is 36 + 28
    // = 64 high, so it starts at 68 and the arc's centre is at 86.
    return { (float) getWidth() * 0.5f, (float) getHeight() * 0.5f - (2.0f * r + caption) * 0.5f + r };
}

void LoadingSpinner::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();

    if (w <= 0 || h <= 0)
        return;

    const auto r = radiusFor (w, h);

    if (r < minimumRadius)
        return;

    const auto& palette = ui_core::theme::palette();
    const auto centre = arcCentre();

    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, r, r, 0.0f, angle, angle + arcSweep, true);
    g.setColour (palette[54]);
    g.strokePath (arc, juce::PathStrokeType (arcStroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    if (text.isEmpty())
        return;

    g.setColour (palette[11]);
    g.setFont (ui_core::theme::makeFont (ui_core::theme::textStyles::smallText).font);
    // The 10 pixels under the arc and the 18 of text add up to captionBlock; change them together.
    g.drawText (text, juce::Rectangle<int> (0, juce::roundToInt (centre.y + r + 10.0f), w, 18),
                juce::Justification::centred, true);
}

} // namespace Gui
