/*
 * Draws a vertical fader and turns mouse drags into value changes. Style and size feed
 * updateTrackBounds, which also lays out the caption glyphs; the inner area, the fill and the
 * outline's hole are then worked out from the track and the style on demand, both for painting and
 * for choosing what to repaint. The fill shows the effective amount when one is set and the
 * slider's own value otherwise, whereas a drag works from the value held at the press. paint and
 * setEffectiveAmount share shownFillTop, which lets tiny changes of the amount pass without a
 * repaint.
 */
#include "ui_core/VerticalSlider.h"

namespace ui_core
{

namespace
{
constexpr float captionHeight = 14.0f;
constexpr float captionFontHeight = 10.0f;
// With Ctrl held, dragging half the track's height moves the value by 5% of the range instead of
// 50%.
constexpr double ctrlDragFactor = 0.1;
} // namespace

VerticalSlider::VerticalSlider (const VerticalSliderStyle& initialStyle)
{
    setSliderStyle (juce::Slider::LinearVertical);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setWantsKeyboardFocus (true);
    // Without this the base class would move the value to the pointer on a press, before mouseDrag
    // has measured any distance.
    setSliderSnapsToMousePosition (false);

    setStyle (initialStyle);
}

VerticalSlider::~VerticalSlider() = default;

// An equal style returns early, so callers may pass the same style repeatedly without a new
// caption layout or repaint.
void VerticalSlider::setStyle (const VerticalSliderStyle& newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    updateTrackBounds();
    repaint();
}

void VerticalSlider::updateTrackBounds()
{
    const float inset = (float) style.inset;
    // Clamped at 0 so that a component smaller than its insets gives an empty track: 3 pixels wide
    // with an inset of 2 would otherwise come out as -1.
    trackBounds = { inset, inset, juce::jmax ((float) getWidth() - 2.0f * inset, 0.0f),
                    juce::jmax ((float) getHeight() - 2.0f * inset, 0.0f) };
    layoutCaption();
}

void VerticalSlider::layoutCaption()
{
    // Cleared before the early return, so that removing the caption from the style also removes
    // the glyphs paint would draw.
    captionGlyphs.clear();
    if (style.caption.isEmpty())
        return;

    const juce::Font font (juce::Font::getDefaultMonospacedFontName(), captionFontHeight, juce::Font::plain);
    const juce::Rectangle<float> area (trackBounds.getX(), trackBounds.getY() + (float) style.captionOffset,
                                       trackBounds.getWidth(), captionHeight);
    // The line is laid out at the origin, cut to the track's width, and then moved into place as a
    // block by justifyGlyphs.
    captionGlyphs.addCurtailedLineOfText (font, style.caption, 0.0f, 0.0f, area.getWidth(), false);
    captionGlyphs.justifyGlyphs (0, captionGlyphs.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(),
                                 area.getHeight(), juce::Justification::centredTop);
}

namespace
{
// Rounds a position to the nearest quarter pixel: 10.3 gives 41 and 10.4 gives 42, so positions
// can be compared as integers.
int quarterPixels (float position) noexcept
{
    return (int) std::lround (position * 4.0f);
}
} // namespace

// Takes the amount in the slider's own value units, since fillArea maps it through the minimum and
// maximum; an empty optional returns the fill to the slider's value.
void VerticalSlider::setEffectiveAmount (std::optional<double> amount)
{
    if (amount == effectiveAmount)
        return;
    // Must be read before the new amount is stored: when nothing has been painted yet, the
    // fallback measures the fill of the old amount.
    const int before = shownFillTop.value_or (quarterPixels (fillArea().getY()));
    effectiveAmount = amount;
    const auto fill = fillArea();
    const int after = quarterPixels (fill.getY());
    // shownFillTop is left alone here, so a run of tiny moves adds up against the last shown top
    // and repaints once it reaches another quarter pixel.
    if (after == before)
        return;
    shownFillTop = after;

    // Only the rows between the old and the new top change (with the value line and the rounded
    // corners around them), unless the fill's gradient spans the whole fill; and only inside the
    // inner area, which the fill and the value line never leave: the outline stays as it is.
    const float reach = juce::jmax (style.cornerRadius, 0.0f) + style.valueLineThickness + 2.0f;
    const auto inner = innerArea();
    // With no corner radius and no value line the reach is 2: a top moving from 40 to 48 quarters
    // (10 to 12 pixels) repaints rows 8 to 14.
    const float top = (float) juce::jmin (before, after) / 4.0f - reach;
    const float bottom = style.fillHighlight > 0.0f ? inner.getBottom() : (float) juce::jmax (before, after) / 4.0f + reach;
    repaint (juce::Rectangle<float> (inner.getX(), top, inner.getWidth(), bottom - top).getSmallestIntegerContainer()
                 .getIntersection (inner.getSmallestIntegerContainer()));
}

// Picks by precedence: disabled, drag, hover, normal. A fully transparent drag or hover colour
// means "not set"; during a drag with no drag colour the normal colour is used, not the hover one.
juce::Colour VerticalSlider::pickStateColour (juce::Colour disabled, juce::Colour drag, juce::Colour hover,
                                              juce::Colour normal) const
{
    if (! isEnabled())
        return disabled;
    if (dragging && drag.getAlpha() != 0)
        return drag;
    if (hovered && ! dragging && hover.getAlpha() != 0)
        return hover;
    return normal;
}

juce::Colour VerticalSlider::currentOutlineColour() const
{
    return pickStateColour (style.outlineDisabledColour, style.outlineDragColour, style.outlineHoverColour,
                            style.outlineColour);
}

juce::Colour VerticalSlider::currentFillColour() const
{
    return pickStateColour (style.fillDisabledColour, style.fillDragColour, style.fillHoverColour, style.fillColour);
}

juce::Colour VerticalSlider::currentCaptionColour() const
{
    if (dragging)
        return style.captionDragColour;
    if (hovered)
        return style.captionHoverColour;
    return style.captionColour;
}

// With the default style the outline and fill inset take 1 + 3 = 4 pixels per side, so a component
// 20 wide has a track of 16 and an inner area 8 wide starting at x = 6.
juce::Rectangle<float> VerticalSlider::innerArea() const
{
    const float inset = (float) style.inset;
    const float i = juce::jmax (style.fillInset, 0.0f) + style.outlineThickness;
    return { inset + i, inset + i, juce::jmax (trackBounds.getWidth() - 2.0f * i, 0.0f),
             juce::jmax (trackBounds.getHeight() - 2.0f * i, 0.0f) };
}

juce::Rectangle<float> VerticalSlider::fillArea() const
{
    const auto inner = innerArea();
    const double shown = effectiveAmount.has_value() ? *effectiveAmount : getValue();
    // The floor keeps the division below finite when the minimum equals the maximum.
    const double range = juce::jmax (getMaximum() - getMinimum(), 1.0e-12);
    const float p = (float) juce::jlimit (0.0, 1.0, (shown - getMinimum()) / range);
    const float fillHeight = p * inner.getHeight();
    // The fill hangs from the bottom edge: at a quarter of the range in an inner area 100 high it
    // is 25 high and starts 75 below the inner top.
    return { inner.getX(), inner.getBottom() - fillHeight, inner.getWidth(), fillHeight };
}

juce::Rectangle<float> VerticalSlider::outlineHole() const
{
    // The outline strokes a rounded rectangle half its thickness inside the track, with the corner
    // radius less half the thickness; inside it the stroke's inner edge is rounded by that radius
    // less another half thickness. A rectangle whose corners keep half a pixel from that edge,
    // along the diagonal at the corners, holds no pixel the stroke touches.
    const float t = juce::jmax (style.outlineThickness, 0.0f);
    const float strokeRadius = juce::jmax (juce::jmax (style.cornerRadius, 0.0f) - t / 2.0f, 0.0f);
    const float innerEdgeRadius = juce::jmax (strokeRadius - t / 2.0f, 0.0f);
    constexpr float margin = 0.5f;
    // For a corner radius of 8 and a thickness of 1: the stroke radius is 7.5, its inner edge 7,
    // so this gives 7.5 - 6.5 / 1.414 = 2.9 and the hole lies 3.4 pixels inside the track.
    const float fromStroke = juce::jmax (t / 2.0f + margin,
                                         strokeRadius - juce::jmax (innerEdgeRadius - margin, 0.0f) / juce::MathConstants<float>::sqrt2);
    return trackBounds.reduced (t / 2.0f + fromStroke);
}

void VerticalSlider::paint (juce::Graphics& g)
{
    {
        juce::Graphics::ScopedSaveState saved (g);

        const float i = juce::jmax (style.fillInset, 0.0f) + style.outlineThickness;
        const float innerRadius = juce::jmax (juce::jmax (style.cornerRadius, 0.0f) - i, 0.0f);
        const auto inner = innerArea();

        if (! style.backgroundColour.isTransparent())
        {
            g.setColour (style.backgroundColour);
            g.fillRoundedRectangle (inner, innerRadius);
        }

        const auto fill = fillArea();
        // Recorded even when the clip shows just part of the slider, because setEffectiveAmount
        // compares its next top with this one.
        shownFillTop = quarterPixels (fill.getY());
        const auto fillColour = currentFillColour();
        if (! fillColour.isTransparent() && fill.getHeight() > 0.0f)
        {
            if (style.fillHighlight > 0.0f)
                g.setGradientFill (juce::ColourGradient (fillColour.brighter (style.fillHighlight), fill.getX(), fill.getY(),
                                                         fillColour, fill.getX(), fill.getBottom(), false));
            else
                g.setColour (fillColour);
            g.fillRoundedRectangle (fill, innerRadius);
        }

        const auto outlineColour = currentOutlineColour();
        const float vt = style.valueLineThickness;
        if (vt > 0.0f)
        {
            // Clamped so that the full thickness of the line stays inside the inner area when the
            // fill is empty or full.
            const float centre = juce::jlimit (inner.getY() + vt / 2.0f, inner.getBottom() - vt / 2.0f, fill.getY());
            const float alpha = outlineColour.getFloatAlpha() * juce::jlimit (0.0f, 2.0f, style.valueLineAlpha);
            const auto lineColour = outlineColour.interpolatedWith (fillColour, juce::jlimit (0.0f, 1.0f, style.valueLineMix))
                                        .withAlpha (juce::jlimit (0.0f, 1.0f, alpha));
            g.setColour (lineColour);
            g.fillRect (juce::Rectangle<float> (inner.getX(), centre - vt / 2.0f, inner.getWidth(), vt));
        }

        if (! outlineColour.isTransparent() && ! outlineHole().contains (g.getClipBounds().toFloat()))
        {
            const float t = style.outlineThickness;
            g.setColour (outlineColour);
            outline.draw (g, juce::Rectangle<float> (trackBounds.getX() + t / 2.0f, trackBounds.getY() + t / 2.0f,
                                                     juce::jmax (trackBounds.getWidth() - t, 0.0f),
                                                     juce::jmax (trackBounds.getHeight() - t, 0.0f)),
                          juce::jmax (juce::jmax (style.cornerRadius, 0.0f) - t / 2.0f, 0.0f), t);
        }

        // Passing true also counts focus held by a child component.
        if (style.showFocusOutline && hasKeyboardFocus (true))
        {
            g.setColour (style.focusColour);
            g.drawRect (getLocalBounds().toFloat(), 1.0f);
        }

        if (captionGlyphs.getNumGlyphs() > 0)
        {
            g.setColour (currentCaptionColour());
            captionGlyphs.draw (g);
        }
    }

    textEntry.paintBackdrop (g);
}

void VerticalSlider::mouseMove (const juce::MouseEvent&)
{
    // No value pop-up on hover.
}

void VerticalSlider::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void VerticalSlider::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void VerticalSlider::mouseDown (const juce::MouseEvent& e)
{
    if (textEntry.isActive())
        return;
    dragging = true;
    // Taken before the base class handler runs, so nothing that handler does to the value can
    // shift the drag's origin.
    valueOnMouseDown = getValue();
    juce::Slider::mouseDown (e);
    repaint();
}

void VerticalSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (textEntry.isActive())
        return;

    const int movedUp = -e.getDistanceFromDragStartY();
    const int height = juce::jmax (getHeight() - 2 * style.inset, 1);
    const double factor = e.mods.isCtrlDown() ? ctrlDragFactor : 1.0;
    const double range = getMaximum() - getMinimum();
    // Worked out from the press rather than the last event, so rounding by the slider's interval
    // does not build up. On a track 200 high, 50 pixels up adds a quarter of the range.
    const double target = valueOnMouseDown + (double) movedUp / (double) height * factor * range;
    setValue (juce::jlimit (getMinimum(), getMaximum(), target), juce::sendNotificationSync);
    repaint();
}

void VerticalSlider::mouseUp (const juce::MouseEvent& e)
{
    // Cleared before the base class handler, so callbacks it makes for the end of the drag already
    // see isDragging() as false.
    dragging = false;
    juce::Slider::mouseUp (e);
    repaint();
}

void VerticalSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    if (onDoubleClick)
        onDoubleClick();
    else
        textEntry.tryStart();
}

void VerticalSlider::resized()
{
    updateTrackBounds();
    textEntry.layoutEditor();
    juce::Slider::resized();
}

} // namespace ui_core
