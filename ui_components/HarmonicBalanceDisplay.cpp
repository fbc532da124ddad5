/*
 * Shows a caption in one centred label filling the component: the constructor sets its style and
 * neutral text, and setHarmonicIndex switches text and active state together, so 3 gives "Harmonic
 * 3 Mix" and -1 restores the neutral caption.
 */
#include "ui_components/HarmonicBalanceDisplay.h"

#include "ui_core/theme/ThemePalette.h"

namespace ui_components
{

HarmonicBalanceDisplay::HarmonicBalanceDisplay()
{
    const auto& colours = ui_core::theme::palette();
    label.setStyle (colours[8], colours[7], juce::Font (14.0f), juce::Justification::centred);
    label.setText ("Harmonic Balance");
    addAndMakeVisible (label);
}

HarmonicBalanceDisplay::~HarmonicBalanceDisplay() = default;

void HarmonicBalanceDisplay::setHarmonicIndex (int index)
{
    label.setActive (index >= 0);
    if (index < 0)
        label.setText ("Harmonic Balance");
    else if (index == 0)
        label.setText ("Wavetable Mix");
    else
        label.setText ("Harmonic " + juce::String (index) + " Mix");
}

void HarmonicBalanceDisplay::resized()
{
    label.setBounds (getLocalBounds());
}

} // namespace ui_components
