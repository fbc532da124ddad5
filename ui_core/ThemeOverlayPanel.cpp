/*
 * Runs and draws a colour settings card in which the child sliders and switch take input but show
 * nothing themselves, because the panel paints their look. A user change goes from a control into
 * `working`, then through `notify`, which lays the texts out again, repaints and reports the
 * values to `onPreview`. Changes made by code move the controls without notification, so they
 * cannot loop back as user changes. `resized` works out the rectangles in `areas`, and both the
 * text layout and the painting read them, so it has to run again after anything that changes the
 * card's size.
 */
#include "ui_core/ThemeOverlayPanel.h"

#include "ui_core/LongWordBreaks.h"

#include <cmath>

namespace ui_core
{
namespace
{
constexpr int titleHeight = 20;
constexpr int labelExtra = 2; // a label row is 2 pixels taller than rowHeight
constexpr int labelMaxWidth = 100;
constexpr float dimmedAlpha = 0.3f;
// Each segment covers 1/36 of the hue circle, or 10 degrees.
constexpr int hueSegmentCount = 36;

// Indexed by `SliderRow`, so the order here must follow the enum.
const char* const rowLabels[] = { "Primary Hue", "Secondary Hue", "Primary Sat", "Secondary Sat", "Glow Amount" };

// Built on first use and kept, so painting does no HSV conversion for the bands. Segment 9 has hue
// 9/36 = 0.25; the last has 35/36, so the red of hue 0 is not repeated at the right end.
const std::array<juce::Colour, hueSegmentCount>& hueSegmentColours()
{
    static const auto colours = []
    {
        std::array<juce::Colour, hueSegmentCount> segments;
        for (int i = 0; i < hueSegmentCount; ++i)
            segments[(size_t) i] = juce::Colour::fromHSV ((float) i / (float) hueSegmentCount, 0.7f, 0.85f, 1.0f);
        return segments;
    }();
    return colours;
}

bool isHueRow (int row) { return row == ThemeOverlayPanel::primaryHueRow || row == ThemeOverlayPanel::secondaryHueRow; }

// The 4 pixels must equal `trackIndent` in the header. If they differ, the painted thumb no longer
// sits where the slider maps the mouse.
juce::Rectangle<float> trackOf (const juce::Slider& slider)
{
    return slider.getBounds().toFloat().reduced (4.0f, 0.0f);
}
} // namespace

ThemeOverlayPanel::ThemeOverlayPanel()
{
    const ThemeOverlayValues defaults;
    setupSlider (sliders[primaryHueRow], 0.0, 1.0, defaults.primaryHue);
    setupSlider (sliders[secondaryHueRow], 0.0, 1.0, defaults.secondaryHue);
    setupSlider (sliders[primarySaturationRow], 0.25, 2.0, defaults.primarySaturationScale);
    setupSlider (sliders[secondarySaturationRow], 0.25, 2.0, defaults.secondarySaturationScale);
    setupSlider (sliders[glowAmountRow], 0.0, 1.0, defaults.glowIntensity);
    // `row` is captured by value because the loop variable is gone by the time a slider moves.
    for (int row = 0; row < sliderRowCount; ++row)
        sliders[(size_t) row].onValueChange = [this, row] { sliderChanged ((SliderRow) row); };

    glowSwitch.setToggleState (defaults.glowEnabled, juce::dontSendNotification);
    // Transparent colours hide the button's own tick and text; `paintRows` draws the box and mark
    // in the same place.
    for (auto id : { juce::ToggleButton::tickColourId, juce::ToggleButton::tickDisabledColourId,
                     juce::ToggleButton::textColourId })
        glowSwitch.setColour (id, juce::Colours::transparentBlack);
    glowSwitch.onClick = [this] { glowSwitchClicked(); };
    addAndMakeVisible (glowSwitch);

    okButton.setText ("OK");
    cancelButton.setText ("Cancel");
    resetButton.setText ("Reset");
    okButton.onClick = [this] { applyClicked(); };
    cancelButton.onClick = [this] { cancelClicked(); };
    resetButton.onClick = [this] { resetClicked(); };
    for (auto* button : { &resetButton, &cancelButton, &okButton })
    {
        button->setStyle (style.buttonStyle);
        addAndMakeVisible (*button);
    }

    // The panel takes presses on its bare area too, so a press beside the card reaches `mouseDown`
    // instead of the component beneath.
    setInterceptsMouseClicks (true, true);
    setAlwaysOnTop (true);
    layOutTexts();
}

ThemeOverlayPanel::~ThemeOverlayPanel()
{
    for (auto& slider : sliders)
        slider.setLookAndFeel (nullptr);
}

void ThemeOverlayPanel::setupSlider (juce::Slider& slider, double minimum, double maximum, double initial)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    // The range is set before the value, since `setValue` clamps and snaps to the range in force.
    slider.setRange (minimum, maximum, 0.001);
    slider.setValue (initial, juce::dontSendNotification);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    for (auto id : { juce::Slider::backgroundColourId, juce::Slider::trackColourId, juce::Slider::thumbColourId })
        slider.setColour (id, juce::Colours::transparentBlack);
    slider.setLookAndFeel (&sliderGeometry);
    addAndMakeVisible (slider);
}

// The panel's own size does not change with the style, so no resize would follow by itself;
// `resized` is called directly to move the card and its contents.
void ThemeOverlayPanel::setStyle (const ThemeOverlayStyle& newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    for (auto* button : { &resetButton, &cancelButton, &okButton })
        button->setStyle (style.buttonStyle);
    resized();
    repaint();
}

void ThemeOverlayPanel::setProblem (const juce::String& text)
{
    if (text == problem)
        return;
    problem = text;
    resized();
    repaint();
}

// Used twice: `resized` measures the height with it and `layOutTexts` makes the drawn copy. Both
// pass the card width less the padding on both sides (320 - 48 = 272 by default), so the lines
// break alike and fit the measured height. No text or no width gives an empty layout of height 0.
juce::TextLayout ThemeOverlayPanel::layOutProblem (int width) const
{
    juce::TextLayout layout;
    if (problem.isEmpty() || width <= 0)
        return layout;
    juce::AttributedString text;
    // A path in it (a read-only folder) wraps at its separators rather than running off the card.
    text.append (breakLongWords (problem, style.labelFont, (float) width), style.labelFont, style.problemColour);
    text.setJustification (juce::Justification::topLeft);
    text.setWordWrap (juce::AttributedString::byWord);
    layout.createLayout (text, (float) width);
    return layout;
}

// Does not call `onPreview`. `working` keeps the values exactly as given, while the sliders hold
// them clamped to their ranges and rounded to steps of 0.001.
void ThemeOverlayPanel::setWorkingValues (const ThemeOverlayValues& values)
{
    working = values;
    moveControlsToWorkingValues();
    layOutTexts();
    repaint();
}

void ThemeOverlayPanel::moveControlsToWorkingValues()
{
    sliders[primaryHueRow].setValue (working.primaryHue, juce::dontSendNotification);
    sliders[secondaryHueRow].setValue (working.secondaryHue, juce::dontSendNotification);
    sliders[primarySaturationRow].setValue (working.primarySaturationScale, juce::dontSendNotification);
    sliders[secondarySaturationRow].setValue (working.secondarySaturationScale, juce::dontSendNotification);
    sliders[glowAmountRow].setValue (working.glowIntensity, juce::dontSendNotification);
    glowSwitch.setToggleState (working.glowEnabled, juce::dontSendNotification);
    sliders[glowAmountRow].setEnabled (working.glowEnabled);
}

void ThemeOverlayPanel::sliderChanged (SliderRow row)
{
    const auto value = (float) sliders[(size_t) row].getValue();
    switch (row)
    {
        case primaryHueRow: working.primaryHue = value; break;
        case secondaryHueRow: working.secondaryHue = value; break;
        case primarySaturationRow: working.primarySaturationScale = value; break;
        case secondarySaturationRow: working.secondarySaturationScale = value; break;
        case glowAmountRow: working.glowIntensity = value; break;
        // The count is not a row; it is listed to complete the switch and reports nothing.
        case sliderRowCount: return;
    }
    notify();
}

// The button has already flipped its state when `onClick` runs, so the new state is read here. The
// glow amount is kept while glow is off and returns when it is switched on again.
void ThemeOverlayPanel::glowSwitchClicked()
{
    working.glowEnabled = glowSwitch.getToggleState();
    sliders[glowAmountRow].setEnabled (working.glowEnabled);
    notify();
}

// The controls move silently, so a reset causes one preview rather than one for each control.
void ThemeOverlayPanel::resetClicked()
{
    working = {};
    moveControlsToWorkingValues();
    notify();
}

// The owner may delete the panel from inside these callbacks: each runs on a copy of the callable
// and nothing of the panel is touched after it.
void ThemeOverlayPanel::applyClicked()
{
    if (auto callback = onApply)
        callback (working.primaryHue, working.secondaryHue, working.primarySaturationScale,
                  working.secondarySaturationScale, working.glowEnabled, working.glowIntensity);
}

void ThemeOverlayPanel::cancelClicked()
{
    if (auto callback = onCancel)
        callback();
}

// The callback comes last because the owner may delete the panel in it. Laying out first also
// means the shown value texts are current if the callback reads them.
void ThemeOverlayPanel::notify()
{
    layOutTexts();
    repaint();
    if (auto callback = onPreview)
        callback (working.primaryHue, working.secondaryHue, working.primarySaturationScale,
                  working.secondarySaturationScale, working.glowEnabled, working.glowIntensity);
}

// The mouse button is not checked, so a right press outside the card cancels too. A press on the
// bare card does nothing.
void ThemeOverlayPanel::mouseDown (const juce::MouseEvent& event)
{
    // The card's right and bottom edges belong to the outside, as for any rectangle here.
    if (! areas.card.contains (event.getPosition()))
        cancelClicked();
}

// Must match the steps in `resized`. The eleven rows are five labels, five sliders and the glow
// row; the doubled 15 covers the title's 20 pixels and the 2 extra pixels of five label rows. The
// defaults give 220 + 206 + 28 = 454. A problem text is not included; `resized` adds its height.
int ThemeOverlayPanel::cardHeightFor (const ThemeOverlayStyle& s)
{
    return s.rowHeight * 11 + (s.gap * 4 + 15 + s.padding) * 2 + s.buttonHeight;
}

void ThemeOverlayPanel::resized()
{
    // The problem's lines go between the two gaps above the buttons: the card grows by their height.
    const auto problemHeight = problem.isEmpty() ? 0
                             : (int) std::ceil (layOutProblem (style.cardWidth - 2 * style.padding).getHeight());
    const auto cardHeight = cardHeightFor (style) + problemHeight;
    // Centred in the panel: 800 by 600 with the default style puts the card at 240, 73. In a panel
    // smaller than the card the origin turns negative and the card overhangs both sides.
    areas.card = { (getWidth() - style.cardWidth) / 2, (getHeight() - cardHeight) / 2, style.cardWidth, cardHeight };

    auto rest = areas.card.reduced (style.padding);
    const auto contentWidth = rest.getWidth();

    // Each step takes at most what is left.
    const auto titleStep = rest.removeFromTop (titleHeight + style.gap);
    areas.title = titleStep.withHeight (std::min (titleHeight, titleStep.getHeight()));

    // Uses up the extra pixels but leaves them out of the returned area, so they become space
    // between the label and its slider.
    const auto takeLabelRow = [&]
    {
        const auto row = rest.removeFromTop (style.rowHeight + labelExtra);
        return row.withHeight (std::min (style.rowHeight, row.getHeight()));
    };

    // Relies on the enum listing the hue and saturation rows first. By default each pass moves
    // down 22 + 20 + 16 = 58 pixels.
    for (int row = primaryHueRow; row <= secondarySaturationRow; ++row)
    {
        areas.labelRows[(size_t) row] = takeLabelRow();
        sliders[(size_t) row].setBounds (rest.removeFromTop (style.rowHeight));
        rest.removeFromTop (style.gap);
    }

    areas.glowRow = rest.removeFromTop (style.rowHeight);
    glowSwitch.setBounds (areas.glowRow.withLeft (areas.glowRow.getRight() - std::min (contentWidth, style.swatchSize)));
    rest.removeFromTop (style.gap);

    areas.labelRows[glowAmountRow] = takeLabelRow();
    sliders[glowAmountRow].setBounds (rest.removeFromTop (style.rowHeight));
    sliders[glowAmountRow].setEnabled (working.glowEnabled);
    rest.removeFromTop (style.gap);
    areas.problem = rest.removeFromTop (problemHeight);
    rest.removeFromTop (style.gap);

    auto buttonRow = rest.removeFromTop (style.buttonHeight);
    // The division rounds down and OK takes the remainder: 272 pixels with two gaps of 8 give 85,
    // 85 and 86.
    const auto buttonWidth = (contentWidth - 2 * style.buttonGap) / 3;
    for (auto* button : { &resetButton, &cancelButton })
    {
        button->setBounds (buttonRow.removeFromLeft (buttonWidth));
        buttonRow.removeFromLeft (style.buttonGap);
    }
    okButton.setBounds (buttonRow);

    // Last, because the texts are fitted to the areas set above.
    layOutTexts();
}

// The right end of the label row, 30 pixels wide by default. The left edge is held at the row's
// start when the row is narrower than that.
juce::Rectangle<int> ThemeOverlayPanel::valueColumn (SliderRow row) const
{
    const auto& area = areas.labelRows[(size_t) row];
    return area.withLeft (std::max (area.getX(), area.getRight() - (style.swatchSize + 10)));
}

// Must run after any change to the areas, the style or the working values, since painting draws
// these stored layouts as they are. Hue rows get no value text; they show a swatch instead.
void ThemeOverlayPanel::layOutTexts()
{
    const auto left = juce::Justification::centredLeft;
    titleText.layOut ("Customize Colors", style.titleFont, areas.title.toFloat(), left);

    const auto labelArea = [] (juce::Rectangle<int> row) { return row.withWidth (std::min (labelMaxWidth, row.getWidth())).toFloat(); };
    for (int row = 0; row < sliderRowCount; ++row)
        labelTexts[(size_t) row].layOut (rowLabels[row], style.labelFont, labelArea (areas.labelRows[(size_t) row]), left);
    glowLabelText.layOut ("Glow", style.labelFont, labelArea (areas.glowRow), left);

    const std::pair<SliderRow, float> shownValues[] = { { primarySaturationRow, working.primarySaturationScale },
                                                         { secondarySaturationRow, working.secondarySaturationScale },
                                                         { glowAmountRow, working.glowIntensity } };
    // Two decimals, so a slider value of 0.456 reads "0.46".
    for (const auto& [row, value] : shownValues)
        valueTexts[(size_t) row].layOut (juce::String (value, 2), style.valueFont, valueColumn (row).toFloat(),
                                         juce::Justification::centredRight);
    problemLayout = layOutProblem (areas.problem.getWidth());
}

// Nothing is painted outside the card, so the editor around it stays visible during a preview. The
// buttons are children and draw themselves on top afterwards.
void ThemeOverlayPanel::paint (juce::Graphics& g)
{
    paintCard (g);
    paintRows (g);
    paintSliderLooks (g);
}

void ThemeOverlayPanel::paintCard (juce::Graphics& g) const
{
    const auto card = areas.card.toFloat();
    g.setColour (style.cardColour);
    g.fillRoundedRectangle (card, style.cornerRadius);
    g.setColour (style.borderColour);
    // A stroke is centred on its path; moving the path in by half the border width keeps the whole
    // border inside the card.
    g.drawRoundedRectangle (card.reduced (style.borderWidth * 0.5f), style.cornerRadius, style.borderWidth);

    g.setColour (style.titleColour);
    titleText.draw (g);

    if (! areas.problem.isEmpty())
        problemLayout.draw (g, areas.problem.toFloat());
}

void ThemeOverlayPanel::paintRows (juce::Graphics& g) const
{
    // Indexed by row, which works because the two hue rows are 0 and 1 in the enum.
    const float hues[] = { working.primaryHue, working.secondaryHue };
    for (int row = 0; row < sliderRowCount; ++row)
    {
        const auto dimmed = row == glowAmountRow && ! working.glowEnabled;
        const auto alpha = dimmed ? dimmedAlpha : 1.0f;

        g.setColour (style.labelColour.withMultipliedAlpha (alpha));
        labelTexts[(size_t) row].draw (g);

        if (isHueRow (row))
        {
            const auto& area = areas.labelRows[(size_t) row];
            const auto swatch = area.withLeft (std::max (area.getX(), area.getRight() - style.swatchSize)).reduced (1);
            // Saturation and brightness are fixed, so the swatch shows the hue alone and does not
            // follow the saturation sliders.
            g.setColour (juce::Colour::fromHSV (hues[row], 0.6f, 0.9f, 1.0f));
            g.fillRoundedRectangle (swatch.toFloat(), style.swatchRadius);
        }
        else
        {
            g.setColour (style.valueColour.withMultipliedAlpha (alpha));
            valueTexts[(size_t) row].draw (g);
        }
    }

    g.setColour (style.labelColour);
    glowLabelText.draw (g);

    // Starts from the same rectangle as the switch's bounds, so the drawn box lies where clicks
    // land. By default 20 pixels shrink to a 16 pixel box with a 10 pixel mark.
    const auto box = areas.glowRow.withLeft (std::max (areas.glowRow.getX(), areas.glowRow.getRight() - style.swatchSize))
                         .reduced (2)
                         .toFloat();
    g.setColour (style.trackColour);
    g.fillRoundedRectangle (box, style.swatchRadius);
    if (working.glowEnabled)
    {
        g.setColour (style.thumbColour);
        g.fillRoundedRectangle (box.reduced (3.0f), 2.0f);
    }
}

void ThemeOverlayPanel::paintSliderLooks (juce::Graphics& g) const
{
    constexpr float hueBandHeight = 6.0f;
    constexpr float barHeight = 4.0f;
    constexpr float thumbDiameter = 10.0f;

    for (int row = 0; row < sliderRowCount; ++row)
    {
        // With glow off the amount row shows no track or thumb, just its dimmed label and value.
        if (row == glowAmountRow && ! working.glowEnabled)
            continue;

        const auto& slider = sliders[(size_t) row];
        const auto track = trackOf (slider);
        const auto centreY = track.getCentreY();

        if (isHueRow (row))
        {
            const auto share = track.getWidth() / (float) hueSegmentCount;
            const auto& colours = hueSegmentColours();
            for (int i = 0; i < hueSegmentCount; ++i)
            {
                g.setColour (colours[(size_t) i]);
                // Each segment is drawn 1 pixel wider than its share (264 / 36 = 7.33 by default),
                // so the next one overlaps it and no seams show at fractional edges.
                g.fillRect (track.getX() + share * (float) i, centreY - hueBandHeight * 0.5f, share + 1.0f, hueBandHeight);
            }
        }
        else
        {
            g.setColour (style.trackColour);
            g.fillRoundedRectangle (track.withSizeKeepingCentre (track.getWidth(), barHeight), 2.0f);
        }

        const auto range = slider.getRange();
        // Linear, like the sliders' own mapping: a saturation of 1.0 in 0.25 to 2.0 gives 0.75 /
        // 1.75 = 0.43 of the track. An empty range puts the thumb at the start instead of dividing
        // by zero.
        const auto proportion = range.getLength() > 0.0 ? (float) ((slider.getValue() - range.getStart()) / range.getLength()) : 0.0f;
        const auto thumb = juce::Rectangle<float> (thumbDiameter, thumbDiameter)
                               .withCentre ({ track.getX() + proportion * track.getWidth(), centreY });
        g.setColour (style.thumbColour);
        g.fillEllipse (thumb);
        g.setColour (style.borderColour);
        g.drawEllipse (thumb, 1.0f);
    }
}

} // namespace ui_core
