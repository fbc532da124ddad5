/*
 * Lets the user set the harmonic number and strength of the selected lane. Arrow clicks and box
 * edits all pass through setHarmonicNumber or setStrengthPercent, which clamp the value, drop it
 * if unchanged, store it, update the box silently and then call the controller. activate runs the
 * other way, filling the fields and boxes from a snapshot without calling the controller. The
 * stored number and percentage are therefore what each new input is compared with.
 */
#include "transfer_function_editor/tools/HarmonicTool.h"

#include "dsp_core/LaneMixer.h"
#include "transfer_function_editor/PresetStepperButtons.h"
#include "transfer_function_editor/controllers/CurveEditorController.h"
#include "ui_core/theme/ControlStyleBuilders.h"
#include "ui_core/theme/PanelStyleBuilders.h"
#include "ui_core/theme/ThemePalette.h"

#include <algorithm>
#include <cmath>

namespace transfer_function_editor
{

namespace
{
    constexpr int arrowWidth = 25;
    constexpr int arrowHeight = 10;
    constexpr int arrowSpacing = 15;
    constexpr int arrowGap = 2;
    constexpr int boxWidth = 80;
    constexpr int boxGap = 6;
    // 25 + 2 + 80 + 6 + 80 = 193 pixels, the width resized() centres. A change to the order or
    // gaps there must be matched here.
    constexpr int groupWidth = arrowWidth + arrowGap + boxWidth + boxGap + boxWidth;

    ui_core::NumberBoxStyle harmonicBoxStyle()
    {
        auto style = ui_core::theme::makeNumberBoxStyle();
        const auto accent = ui_core::theme::palette()[49];
        style.valueColour = accent;
        style.editBorderColour = accent;
        return style;
    }

    // A harmonic lane without a positive number does not count, so activate shows the defaults for
    // it.
    bool isHarmonicLane (const LaneSnapshot& lane) noexcept
    {
        return lane.contentType == dsp_core::LaneMixer::Harmonic && lane.harmonicNumber > 0;
    }
} // namespace

HarmonicTool::HarmonicTool (Controllers::CurveEditorController& controllerToUse)
    : EditingToolBase (controllerToUse),
      previousButton (makePreviousPresetButton()),
      nextButton (makeNextPresetButton())
{
    // The preset tool's arrows, described by what they do here: the upper one raises the number.
    previousButton->setName ("next harmonic");
    previousButton->setTooltip ("Next harmonic");
    // No range check is needed here: at 200 the setter clamps 201 back to 200, finds it unchanged
    // and does nothing.
    previousButton->onClick = [this] { setHarmonicNumber (harmonicNumber + 1); };
    nextButton->setName ("previous harmonic");
    nextButton->setTooltip ("Previous harmonic");
    nextButton->onClick = [this] { setHarmonicNumber (harmonicNumber - 1); };

    harmonicBox.setRange (minHarmonic, maxHarmonic, 1.0);
    harmonicBox.setValue (1.0, juce::dontSendNotification);
    harmonicBox.setTooltip ("Harmonic number (1-200). Click to type, drag to change.");
    harmonicBox.onValueChange = [this] (int value) { setHarmonicNumber (value); };

    strengthBox.setRange (-maxStrengthPercent, maxStrengthPercent, 0.0);
    strengthBox.setValue (100.0, juce::dontSendNotification);
    strengthBox.setTooltip ("Harmonic strength. Negative values invert the waveform.");
    // The int argument is ignored and the box is read instead, so a fractional percentage is not
    // lost.
    strengthBox.onValueChange = [this] (int) { setStrengthPercent (strengthBox.getValue()); };

    applyStyles();

    addAndMakeVisible (*previousButton);
    addAndMakeVisible (*nextButton);
    addAndMakeVisible (harmonicBox);
    addAndMakeVisible (strengthBox);
}

HarmonicTool::~HarmonicTool() = default;

// Runs from the constructor and again on a theme change. Colours are taken from the palette when
// the styles are built, so the styles have to be built anew to pick up a new theme.
void HarmonicTool::applyStyles()
{
    previousButton->setStyle (ui_core::theme::makeToolIconButtonStyle());
    nextButton->setStyle (ui_core::theme::makeToolIconButtonStyle());
    const auto boxStyle = harmonicBoxStyle();
    harmonicBox.setStyle (boxStyle);
    strengthBox.setStyle (boxStyle);
    // The shared style carries no suffix; the strength box keeps its own.
    strengthBox.displaySuffix = "%";
}

void HarmonicTool::refreshTheme()
{
    applyStyles();
    repaint();
}

void HarmonicTool::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // Centres the group, or starts it at the left edge when the strip is narrower than the group:
    // a width of 293 gives 50, a width of 150 gives 0.
    const int x0 = std::min (w, std::max ((w - groupWidth) / 2, 0));
    // The lower arrow starts 15 pixels below the upper one and is 10 high, so the pair takes 25
    // pixels, centred vertically.
    const int arrowY = (h - 25) / 2;

    const int arrowW = std::min (w - x0, arrowWidth);
    previousButton->setBounds (x0, arrowY, arrowW, arrowHeight);
    nextButton->setBounds (x0, arrowY + arrowSpacing, arrowW, arrowHeight);

    // Each start is capped at the strip's width, so the widths below never go negative. In a strip
    // 20 wide the arrows get all 20 pixels and both boxes get width 0.
    const int harmonicX = std::min (w, x0 + arrowWidth + arrowGap);
    const int harmonicW = std::min (w - harmonicX, boxWidth);
    harmonicBox.setBounds (harmonicX, 0, harmonicW, h);

    const int strengthX = std::min (w, harmonicX + harmonicW + boxGap);
    strengthBox.setBounds (strengthX, 0, std::min (w - strengthX, boxWidth), h);
}

void HarmonicTool::activate (const Snapshot& before)
{
    int number = 1;
    double strength = 1.0;

    // Covers both no selection (-1) and an index past the snapshot's lanes; the defaults of
    // harmonic 1 at full strength are then shown.
    if (before.selectedLane >= 0 && before.selectedLane < (int) before.lanes.size())
    {
        const auto& lane = before.lanes[(size_t) before.selectedLane];
        if (isHarmonicLane (lane))
        {
            number = lane.harmonicNumber;
            strength = lane.harmonicStrength;
        }
    }

    harmonicNumber = std::clamp (number, minHarmonic, maxHarmonic);
    harmonicBox.setValue (harmonicNumber, juce::dontSendNotification);

    // Lanes hold strength as a fraction and the box shows percent, so 0.5 becomes 50. The silent
    // setValue keeps a mere refresh from being applied as an edit.
    strengthPercent = std::clamp (strength * 100.0, -maxStrengthPercent, maxStrengthPercent);
    strengthBox.setValue (strengthPercent, juce::dontSendNotification);
}

void HarmonicTool::setHarmonicNumber (int n)
{
    n = std::clamp (n, minHarmonic, maxHarmonic);
    // Without this, choosing the current number again would add an undo step that changes nothing.
    if (n == harmonicNumber)
        return;

    harmonicNumber = n;
    // Silent, because a notification would call this method again through onValueChange.
    harmonicBox.setValue (n, juce::dontSendNotification);
    controller.setSelectedLaneHarmonic (n);
}

void HarmonicTool::setStrengthPercent (double percent)
{
    // A NaN would pass through the clamp and fail the comparison below, and so reach the
    // controller.
    if (! std::isfinite (percent))
        return;

    const double v = std::clamp (percent, -maxStrengthPercent, maxStrengthPercent);
    // Compared with a tolerance, since percentages converted from fractions can differ by rounding
    // alone.
    if (std::abs (v - strengthPercent) < 1e-6)
        return;

    strengthPercent = v;
    strengthBox.setValue (v, juce::dontSendNotification);
    // The controller applies it only to a harmonic lane with a harmonic number; on any other lane
    // the value is kept here and nothing changes.
    controller.setSelectedLaneHarmonicStrength (std::clamp (v / 100.0, -1.0, 1.0));
}

} // namespace transfer_function_editor
