#pragma once

#include "transfer_function_editor/SkiRun.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <memory>

namespace dsp_core
{
class SeamlessTransferFunction;
}

namespace transfer_function_editor
{

class TransferFunctionPanel;

// The little skier that slides down the mixed curve while the logo is held. A transparent
// component over the editor: it steps a SkiRun every 33 ms and draws the skier where the panel's
// visualizer draws that point of the curve. Hidden and transparent to clicks while idle.
class HalvoSkiGameOverlay : public juce::Component,
                            private juce::Timer
{
public:
    // The curve source must outlive the overlay; the panel may be null (the skier then sits at 0, 0).
    HalvoSkiGameOverlay (dsp_core::SeamlessTransferFunction& curveSource, TransferFunctionPanel* panel);
    ~HalvoSkiGameOverlay() override;

    void startGame();
    void stopGame();
    bool isRunning() const noexcept { return run.state != SkiRun::idle; }

    double curveHeightAt (double x01) const noexcept { return run.curveHeightAt (x01); }
    double curveSlopeAt (double x01) const noexcept { return run.curveSlopeAt (x01); }
    juce::Point<float> curveToScreen (double x01, double y01) const;

    const SkiRun& getRun() const noexcept { return run; }
    SkiRun& getRun() noexcept { return run; }

    // One timer step; the timer calls it, tests call it directly.
    void step();

    // The four poses, recoloured from the theme (slow A, slow B, fast A, fast B).
    const juce::Drawable* getSprite (bool fast, bool flip) const;
    juce::Colour getDarkColour() const noexcept { return darkColour; }
    juce::Colour getLightColour() const noexcept { return lightColour; }

    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override { step(); }
    // Rebuilds the recoloured sprites when the theme has moved since the last build.
    void refreshSpriteColours();

    SkiRun run;
    TransferFunctionPanel* panel;

    std::array<std::unique_ptr<juce::Drawable>, 4> baseSprites;
    std::array<std::unique_ptr<juce::Drawable>, 4> sprites;
    juce::Colour darkColour, lightColour;
    std::uint32_t spriteRevision = 0;
    bool spritesBuilt = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalvoSkiGameOverlay)
};

} // namespace transfer_function_editor
