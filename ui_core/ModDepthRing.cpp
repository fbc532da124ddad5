/*
 * Turns a pointer position around the centre into a signed depth and draws it as an arc from the
 * knob's position, with a dot at the tip. hitTest and paint share effectiveRadius() and the sweep,
 * so the clickable band follows the drawn ring. A press opens a slider drag, each move sets the
 * value from the angle alone, and the release closes the drag. `baseProportion`, `ringRadius` and
 * `style` are plain fields, so whoever changes them must also ask for a repaint.
 */
#include "ui_core/ModDepthRing.h"

#include "ui_core/PaintHelpers.h"

#include <cmath>

namespace ui_core
{

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// Slack at either end of the sweep so that the end caps stay clickable.
constexpr float sweepHitSlack = 0.05f;
} // namespace

ModDepthRing::ModDepthRing()
{
    setRange (-1.0, 1.0, 0.0);
    setValue (0.0, juce::dontSendNotification);
    setDoubleClickReturnValue (true, 0.0);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
}

ModDepthRing::~ModDepthRing()
{
    // A press cut short by the ring's end still ends, so nobody is left inside a gesture.
    press.reset();
}

float ModDepthRing::effectiveRadius() const
{
    if (ringRadius > 0.0f)
        return ringRadius;
    const float halfSide = (float) juce::jmin (getWidth(), getHeight()) / 2.0f;
    // Leaves room at the edge for the larger of arc width and dot radius: 80 by 80 with the
    // default style gives 40 - 4.5 = 35.5. In small bounds the minimum wins, so 40 by 40 gives 22,
    // not 15.5.
    return juce::jmax (halfSide - juce::jmax (style.depthWidth, style.thumbRadius), style.minimumRadius);
}

float ModDepthRing::angleOf (float dx, float dy)
{
    // atan2 measures from 3 o'clock and y grows downwards, so a quarter turn more gives a
    // clockwise angle from 12. Straight left comes out as pi + pi/2 and wraps to -pi/2.
    float theta = std::atan2 (dy, dx) + pi / 2.0f;
    if (theta > pi)
        theta -= 2.0f * pi;
    else if (theta <= -pi)
        theta += 2.0f * pi;
    return theta;
}

juce::String ModDepthRing::tooltipFor (double depth)
{
    return "Modulation Depth: " + juce::String (std::lround (depth * 100.0)) + "%";
}

bool ModDepthRing::hitTest (int x, int y)
{
    const float dx = (float) x - (float) getWidth() / 2.0f;
    const float dy = (float) y - (float) getHeight() / 2.0f;
    const float distance = std::sqrt (dx * dx + dy * dy);
    const float radius = effectiveRadius();
    if (distance < radius - style.hitTolerance || distance > radius + style.hitTolerance)
        return false;

    const float theta = angleOf (dx, dy);
    return theta >= -style.halfSweep - sweepHitSlack && theta <= style.halfSweep + sweepHitSlack;
}

double ModDepthRing::depthAt (juce::Point<float> position) const
{
    const float dx = position.x - (float) getWidth() / 2.0f;
    const float dy = position.y - (float) getHeight() / 2.0f;
    const float h = style.halfSweep;

    // Below the sweep, a press snaps to the nearer end, except in the wedge straight below the
    // centre, which selects the far end.
    float theta = angleOf (dx, dy);
    if (theta > h)
        theta = theta > h / 2.0f + pi / 2.0f ? -h : h;
    else if (theta < -h)
        theta = theta < -pi / 2.0f - h / 2.0f ? h : -h;

    // The sweep maps to 0..1, then the knob's proportion is taken off: 12 o'clock is 0.5, so a
    // base of 0.25 gives a depth of 0.25. paint runs the same mapping backwards.
    const double pointed = (double) theta / (2.0 * (double) h) + 0.5;
    return juce::jlimit (-1.0, 1.0, pointed - (double) baseProportion);
}

void ModDepthRing::pointAt (juce::Point<float> position)
{
    const float dx = position.x - (float) getWidth() / 2.0f;
    const float dy = position.y - (float) getHeight() / 2.0f;
    // The exact centre has no direction, so the value is left alone.
    if (dx == 0.0f && dy == 0.0f)
        return;
    setValue (depthAt (position), juce::sendNotificationSync);
}

void ModDepthRing::mouseDown (const juce::MouseEvent& e)
{
    pressed = true;
    // Emplacing again would end the open drag and start another; a second button pressed meanwhile
    // joins the first gesture.
    if (! press.has_value())
        press.emplace (*this);
    pointAt (e.position);
}

void ModDepthRing::mouseDrag (const juce::MouseEvent& e)
{
    pointAt (e.position);
}

void ModDepthRing::mouseUp (const juce::MouseEvent&)
{
    pressed = false;
    press.reset();
}

void ModDepthRing::paint (juce::Graphics& g)
{
    const float cx = (float) getWidth() / 2.0f;
    const float cy = (float) getHeight() / 2.0f;
    const float radius = effectiveRadius();
    const float h = style.halfSweep;

    if (style.trackAlpha > 0.0f)
    {
        juce::Path track;
        track.addCentredArc (cx, cy, radius, radius, 0.0f, -h, h, true);
        g.setColour (withStyleAlpha (style.trackColour, style.trackAlpha));
        g.strokePath (track, roundStroke (style.trackWidth));
    }

    const float depth = (float) getValue();
    const float base = (baseProportion - 0.5f) * 2.0f * h;
    // Only the drawing is clamped: a base of 0.75 with a depth of 0.5 stops at the sweep's end
    // while the value stays 0.5.
    const float tip = (juce::jlimit (0.0f, 1.0f, baseProportion + depth) - 0.5f) * 2.0f * h;

    if (std::abs (tip - base) > 0.001f && style.depthAlpha > 0.0f)
    {
        juce::Path arc;
        arc.addCentredArc (cx, cy, radius, radius, 0.0f, juce::jmin (base, tip), juce::jmax (base, tip), true);
        g.setColour (withStyleAlpha (style.depthColour, style.depthAlpha));
        g.strokePath (arc, roundStroke (style.depthWidth));
    }

    const float dotX = cx + radius * std::sin (tip);
    const float dotY = cy - radius * std::cos (tip);
    const float r = style.thumbRadius;
    g.setColour (withStyleAlpha (style.thumbColour, style.thumbAlpha));
    g.fillEllipse (dotX - r, dotY - r, 2.0f * r, 2.0f * r);
}

} // namespace ui_core
