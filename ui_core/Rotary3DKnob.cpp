/*
 * Draws a rotary slider as a shaded disc inside a value arc and keeps an optional child ring
 * matched to its size and value. Painting starts from computeGeometry(), which turns size, style
 * and the drawn value into one KnobGeometry that the paint helpers share. The drawn value is the
 * display value when one is set, else the slider's own; the ring's base follows the slider's own
 * alone. Setters compare first and repaint only on a change. The ring is created on first demand,
 * so code that touches it either calls ensureDepthRing() or tests the pointer before calling the
 * layout helpers, which dereference it unchecked.
 */
#include "ui_core/Rotary3DKnob.h"

#include "ui_core/PaintHelpers.h"

#include <cmath>

namespace ui_core
{

namespace
{
// The quarter turn between the style's angles, counted from 3 o'clock, and JUCE's arc angles,
// counted from 12 o'clock.
constexpr float halfPi = juce::MathConstants<float>::halfPi;
constexpr float smallKnobSize = 60.0f;

// Fills the body circle with a vertical gradient. The fill is the body itself, so no clip is needed.
void fillBodyGradient (juce::Graphics& g, const KnobGeometry& k, juce::Colour from, float fromY,
                       juce::Colour to, float toY)
{
    g.setGradientFill (juce::ColourGradient (from, k.cx, fromY, to, k.cx, toY, false));
    g.fillEllipse (k.body());
}
} // namespace

Rotary3DKnob::Rotary3DKnob()
{
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setWantsKeyboardFocus (true);
}

Rotary3DKnob::~Rotary3DKnob()
{
    // Members and the Slider base are destroyed only after this body, so the ring goes while its
    // parent and the text entry are still whole.
    depthRing.reset();
}

void Rotary3DKnob::setStyle (const Rotary3DKnobStyle& newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    repaint();
}

float Rotary3DKnob::getValueProportion() const
{
    const double minimum = getMinimum();
    const double maximum = getMaximum();
    if (maximum <= minimum)
        return 0.0f;
    // The slider's skew plays no part: on a range of 20 to 20000, the value 1000 gives 980 /
    // 19980, about 0.05.
    return (float) juce::jlimit (0.0, 1.0, (getValue() - minimum) / (maximum - minimum));
}

double Rotary3DKnob::getDisplayedValue() const
{
    return displayValue.has_value() ? *displayValue : getValue();
}

KnobGeometry Rotary3DKnob::computeGeometry() const
{
    KnobGeometry k;
    const float width = (float) getWidth();
    const float height = (float) getHeight();

    // A knob with a ring is expected to be square: its width sets both sides of the area.
    if (depthRing != nullptr)
    {
        k.inset = ringInset;
        k.area = { k.inset, k.inset, width - 2.0f * ringInset, width - 2.0f * ringInset };
    }
    else
    {
        k.area = { 0.0f, 0.0f, width, height };
    }

    k.size = juce::jmin (k.area.getWidth(), k.area.getHeight());
    k.small = k.size <= smallKnobSize;
    // Half the area plus the inset keeps the centre in place when a ring appears: a square knob
    // 100 wide has its centre at 50 without a ring, and at 86 / 2 + 7 = 50 with one.
    k.cx = k.area.getWidth() / 2.0f + k.inset;
    k.cy = k.area.getHeight() / 2.0f + k.inset;
    k.bodyRadius = 0.36f * k.size;
    // Half the stroke is taken off so that the arc's outer edge just touches the area: size 100
    // and thickness 3 give radius 48.5, and the stroke ends at 50.
    k.arcRadius = k.size / 2.0f - style.arcThickness / 2.0f;

    const double minimum = getMinimum();
    const double maximum = getMaximum();
    const float p = displayValue.has_value() && maximum > minimum
                        ? (float) ((*displayValue - minimum) / (maximum - minimum))
                        : getValueProportion();
    // A display value may lie outside the slider's range; the clamp holds the pointer at the end
    // of the sweep.
    k.proportion = juce::jlimit (0.0f, 1.0f, p);
    k.arcStart = style.startAngle + halfPi;
    k.arcEnd = style.endAngle + halfPi;
    // With the default style the sweep runs from 225 to 495 degrees, so a proportion of 0.5 gives
    // 360, straight up.
    k.valueAngle = k.arcStart + k.proportion * (k.arcEnd - k.arcStart);

    k.rimThickness = k.small ? 0.8f : 1.0f;
    const float w = (k.small ? 1.5f : 2.0f) * style.pointerWidth;
    k.pointerWidth = w < 2.0f ? 2.0f : juce::jmin (w, 0.5f * k.bodyRadius);
    return k;
}

void Rotary3DKnob::paint (juce::Graphics& g)
{
    const auto k = computeGeometry();
    // Records what is really on screen, whatever caused this paint, because setDisplayValue()
    // measures its next change from here.
    shownValueAngle = k.valueAngle;

    // Only an alpha of exactly 0 selects the fallback; a partly transparent colour is used as
    // given.
    const auto trackColour = style.trackColour.getAlpha() == 0 ? juce::Colours::grey.darker (0.3f) : style.trackColour;
    const auto valueColour = style.valueArcColour.getAlpha() == 0 ? style.accentColour : style.valueArcColour;

    juce::Path track;
    track.addCentredArc (k.cx, k.cy, k.arcRadius, k.arcRadius, 0.0f, k.arcStart, k.arcEnd, true);
    g.setColour (trackColour);
    g.strokePath (track, roundStroke (style.arcThickness));

    juce::Path valueArc;
    valueArc.addCentredArc (k.cx, k.cy, k.arcRadius, k.arcRadius, 0.0f, k.arcStart, k.valueAngle, true);
    g.setColour (valueColour);
    g.strokePath (valueArc, roundStroke (style.arcThickness));

    // The mark follows both arcs so that it lies on top of them.
    paintSecondValueMark (g);
    paintBody (g, k);

    if (isEnabled())
        paintPointer (g, k);

    // The veil shows presses and hover also on a disabled knob.
    if (dragging)
    {
        g.setColour (juce::Colour (0x0FFFFFFFu));
        g.fillEllipse (k.body());
    }
    else if (hovered || highlighted)
    {
        g.setColour (juce::Colour (0x0AFFFFFFu));
        g.fillEllipse (k.body());
    }

    // Passing true counts focus held by a child component as the knob's own.
    if (style.showFocusRing && hasKeyboardFocus (true))
        paintFocusRing (g, k);

    // Comes last, so the entry's backdrop covers the finished knob.
    textEntry.paintBackdrop (g);
}

void Rotary3DKnob::paintBody (juce::Graphics& g, const KnobGeometry& k) const
{
    const float r = k.bodyRadius;
    g.setColour (style.bodyColour);
    g.fillEllipse (k.body());

    // Two faint layers make the disc look domed: black that fades out upwards from the lower part,
    // then white that fades out downwards from the upper part.
    fillBodyGradient (g, k, juce::Colour (0x14000000u), k.cy + 0.6f * r, juce::Colour (0x00000000u), k.cy - 0.3f * r);
    fillBodyGradient (g, k, juce::Colour (0x0FFFFFFFu), k.cy - 0.7f * r, juce::Colour (0x00FFFFFFu), k.cy + 0.2f * r);

    const float t = k.rimThickness;
    const bool lit = hovered || dragging || highlighted;
    juce::Path rim;
    // Inset by half the rim's thickness so the stroke stays within the body: with r = 36 and t = 1
    // it covers radii 35 to 36.
    rim.addEllipse (k.cx - r + t / 2.0f, k.cy - r + t / 2.0f, 2.0f * r - t, 2.0f * r - t);
    g.setGradientFill (juce::ColourGradient (juce::Colour (lit ? 0x33FFFFFFu : 0x1FFFFFFFu), k.cx - 0.5f * r, k.cy - 0.6f * r,
                                             juce::Colour (0x00FFFFFFu), k.cx + 0.6f * r, k.cy + 0.5f * r, false));
    g.strokePath (rim, roundStroke (t));
}

void Rotary3DKnob::paintPointer (juce::Graphics& g, const KnobGeometry& k) const
{
    const float r = k.bodyRadius;
    const float w = k.pointerWidth;
    juce::Path pointer;
    // Built pointing straight up, then turned about the centre by valueAngle. It spans 0.92 r to
    // 0.30 r from the centre, so 33.1 to 10.8 pixels for r = 36.
    pointer.addRoundedRectangle (k.cx - w / 2.0f, k.cy - 0.92f * r, w, 0.62f * r, w / 2.0f);
    pointer.applyTransform (juce::AffineTransform::rotation (k.valueAngle, k.cx, k.cy));

    juce::Graphics::ScopedSaveState saved (g);
    juce::Path bodyPath;
    bodyPath.addEllipse (k.body());
    // Without the clip the shifted shadow could spill over the edge of a small body: with r = 8
    // and the pointer at lower right, the tip at 7.36 moves out by about 0.9.
    g.reduceClipRegion (bodyPath);

    g.setColour (juce::Colour (0x2E000000u));
    // The shift is applied after the rotation, so the shadow falls the same way at whatever angle
    // the pointer stands.
    g.fillPath (pointer, juce::AffineTransform::translation (0.5f, 0.8f));
    g.setColour (style.accentColour);
    g.fillPath (pointer);
    g.setColour (juce::Colour (0x26FFFFFFu));
    g.fillPath (pointer, juce::AffineTransform::translation (-0.3f, -0.5f));
}

float Rotary3DKnob::angleOf (double value, const KnobGeometry& k) const
{
    const double minimum = getMinimum();
    const double maximum = getMaximum();
    // Maps as computeGeometry() does for the pointer, so a mark and a pointer for the same value
    // share one angle.
    const float p = maximum > minimum ? (float) juce::jlimit (0.0, 1.0, (value - minimum) / (maximum - minimum)) : 0.0f;
    return k.arcStart + p * (k.arcEnd - k.arcStart);
}

std::optional<juce::Point<float>> Rotary3DKnob::secondValueMarkCentre() const
{
    if (! secondValue.has_value())
        return std::nullopt;
    const auto k = computeGeometry();
    const float angle = angleOf (*secondValue, k);
    // 12-o'clock angles: x grows with sin, y falls with cos.
    return juce::Point<float> (k.cx + k.arcRadius * std::sin (angle), k.cy - k.arcRadius * std::cos (angle));
}

void Rotary3DKnob::paintSecondValueMark (juce::Graphics& g) const
{
    const auto centre = secondValueMarkCentre();
    if (! centre.has_value())
        return;
    // A ring across the arc: hollow, so the arc's colour (track or value) shows through it.
    const float r = juce::jmax (2.5f, style.arcThickness);
    g.setColour (style.bodyColour);
    g.fillEllipse (centre->x - r, centre->y - r, 2.0f * r, 2.0f * r);
    g.setColour (style.accentColour);
    g.drawEllipse (centre->x - r, centre->y - r, 2.0f * r, 2.0f * r, 1.5f);
}

void Rotary3DKnob::paintFocusRing (juce::Graphics& g, const KnobGeometry& k) const
{
    const float r = k.bodyRadius;
    juce::Path circle;
    circle.addEllipse (k.cx - r - 3.0f, k.cy - r - 3.0f, 2.0f * r + 6.0f, 2.0f * r + 6.0f);

    const float dashes[] = { 4.0f, 4.0f };
    juce::Path dashed;
    roundStroke (2.0f).createDashedStroke (dashed, circle, dashes, 2);

    g.setColour (style.accentColour.withAlpha ((juce::uint8) 153));
    g.strokePath (dashed, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void Rotary3DKnob::ensureDepthRing()
{
    if (depthRing != nullptr)
        return;

    depthRing = std::make_unique<ModDepthRing>();
    // Adds the ring without showing it; setDepthRingVisible() does that.
    addChildComponent (*depthRing);

    // A knob without a size yet leaves this to resized().
    if (getWidth() >= 1 && getHeight() >= 1)
    {
        depthRing->setBounds (0, 0, getWidth(), getWidth());
        layoutDepthRing();
    }
    updateRingBase();

    auto* ring = depthRing.get();
    // Set once by hand because the callback below runs only on later changes. The callback may
    // hold the raw pointer since it belongs to the ring itself.
    ring->setTooltip (ModDepthRing::tooltipFor (ring->getValue()));
    ring->onValueChange = [ring] { ring->setTooltip (ModDepthRing::tooltipFor (ring->getValue())); };

    // The knob's area shrinks by the ring's inset as soon as the ring exists, visible or not.
    repaint();
}

void Rotary3DKnob::layoutDepthRing()
{
    // Half the track's width beyond the knob's area, so a track centred on this radius starts
    // where the knob's arc ends: width 100 and a track of 4 give 43 + 2 = 45.
    const float radius = ((float) getWidth() - 2.0f * ringInset) / 2.0f + depthRing->style.trackWidth / 2.0f;
    if (radius == depthRing->ringRadius)
        return;
    depthRing->ringRadius = radius;
    depthRing->repaint();
}

void Rotary3DKnob::updateRingBase()
{
    const float proportion = juce::jlimit (0.0f, 1.0f, getValueProportion());
    if (proportion == depthRing->baseProportion)
        return;
    depthRing->baseProportion = proportion;
    depthRing->repaint();
}

void Rotary3DKnob::setDepthRingStyle (const ModDepthRingStyle& ringStyle)
{
    ensureDepthRing();
    if (! (ringStyle == depthRing->style))
    {
        depthRing->style = ringStyle;
        depthRing->repaint();
    }
    // Needed even when the size is unchanged, because the radius depends on the style's
    // trackWidth.
    layoutDepthRing();
}

void Rotary3DKnob::setDepthRingVisible (bool show)
{
    // Hiding never creates a ring, and a hidden ring is kept, so the knob's drawing area does not
    // jump when it is toggled.
    if (show)
        ensureDepthRing();
    depthRingVisible = show;
    if (depthRing != nullptr)
        depthRing->setVisible (show);
}

void Rotary3DKnob::setHighlighted (bool shouldBeHighlighted)
{
    if (highlighted == shouldBeHighlighted)
        return;
    highlighted = shouldBeHighlighted;
    repaint();
}

void Rotary3DKnob::setDisplayValue (std::optional<double> value)
{
    if (value == displayValue)
        return;
    displayValue = value;
    const auto k = computeGeometry();
    // The comparison is with the angle last shown, not the last value set, so many tiny steps add
    // up until one repaints. At an arc radius of 48.5 the limit is about 0.005 radians, near 0.1 %
    // of the default sweep.
    if (shownValueAngle.has_value() && std::abs (k.valueAngle - *shownValueAngle) * std::max (k.arcRadius, 0.0f) < 0.25f)
        return;
    shownValueAngle = k.valueAngle;
    repaint();
}

void Rotary3DKnob::setSecondValueMark (std::optional<double> value)
{
    if (value == secondValue)
        return;
    secondValue = value;
    repaint();
}

juce::String Rotary3DKnob::getActiveTooltip()
{
    if (depthRing != nullptr && depthRing->isPressed())
        return depthRing->getTooltip();
    if (dragging)
        return getTooltip();
    return {};
}

void Rotary3DKnob::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void Rotary3DKnob::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void Rotary3DKnob::mouseDown (const juce::MouseEvent& e)
{
    // A press during text entry never reaches the slider, so it starts no drag.
    if (textEntry.isActive())
        return;
    // Set before the slider handles the press, so that its drag-start callbacks already see
    // isDragging() as true; mouseUp() clears it first for the same reason.
    dragging = true;
    juce::Slider::mouseDown (e);
    repaint();
}

void Rotary3DKnob::mouseUp (const juce::MouseEvent& e)
{
    dragging = false;
    juce::Slider::mouseUp (e);
    repaint();
}

void Rotary3DKnob::mouseDoubleClick (const juce::MouseEvent&)
{
    // The base class is not called, so the slider's own double-click reset to a default value does
    // not take place.
    textEntry.tryStart();
}

void Rotary3DKnob::valueChanged()
{
    if (depthRing != nullptr)
        updateRingBase();
}

void Rotary3DKnob::resized()
{
    juce::Slider::resized();
    textEntry.layoutEditor();
    if (depthRing != nullptr)
    {
        depthRing->setBounds (0, 0, getWidth(), getWidth());
        layoutDepthRing();
    }
}

} // namespace ui_core
