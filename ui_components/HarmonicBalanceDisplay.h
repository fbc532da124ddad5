#pragma once

#include "ui_core/DynamicLabel.h"

namespace ui_components
{

// The caption above the lane mixer that names what the mixer's morph control does now.
class HarmonicBalanceDisplay : public juce::Component
{
public:
    HarmonicBalanceDisplay();
    ~HarmonicBalanceDisplay() override;

    // A negative index: the morph balances harmonics ("Harmonic Balance", normal colour); 0 mixes
    // the wavetable; above 0 mixes that harmonic. Both of the latter show in the active colour.
    void setHarmonicIndex (int index);

    const ui_core::DynamicLabel& getLabel() const { return label; }

    void resized() override;

private:
    ui_core::DynamicLabel label;
};

} // namespace ui_components
