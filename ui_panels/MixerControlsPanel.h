#pragma once

#include "ui_core/Rotary3DKnob.h"
#include "ui_core/TextLabel.h"
#include "ui_panels/ControlPanelStyle.h"

namespace ui_panels
{

/**
    The floating panel with the In, Out and Mix knobs, each under a caption. The editor supplies
    the gain-link button (and the auto-normalize toggle above it), which sit centred between the
    In and Out columns; a bracket from the link button down to both gain columns shows whether the
    gains are linked. The buttons stay the editor's; the panel only places them.
*/
class MixerControlsPanel : public juce::Component
{
public:
    static constexpr int minimumKnobSize = 52;

    MixerControlsPanel();
    ~MixerControlsPanel() override;

    // Re-applies the theme's knob and caption looks; copies the record and repaints only when it
    // differs. Positions change only at the next resized().
    void setStyle (const ControlPanelStyle& newStyle);
    const ControlPanelStyle& getStyle() const noexcept { return style; }

    void setLinkButton (juce::Component* button);
    void setNormalizeButton (juce::Component* button);
    void setLinked (bool isLinked);
    bool isLinked() const noexcept { return linked; }

    int getKnobSize() const;

    // The tooltip of the knob or depth ring a mouse button is held on (In before Out before Mix),
    // else empty.
    juce::String getActiveTooltip();

    ui_core::Rotary3DKnob& getInputKnob() noexcept { return inputKnob; }
    ui_core::Rotary3DKnob& getOutputKnob() noexcept { return outputKnob; }
    ui_core::Rotary3DKnob& getMixKnob() noexcept { return mixKnob; }
    ui_core::TextLabel& getInputLabel() noexcept { return inputLabel; }

    // The two strokes of the link bracket for the current layout; empty without a link button.
    juce::Path createLinkBracket() const;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    struct Metrics
    {
        int innerW = 0, innerH = 0, labelH = 0, linkH = 0, normH = 0, stackGap = 0;
    };
    Metrics metrics() const;
    int knobSizeFor (const Metrics& m) const;
    void setSuppliedButton (juce::Component*& slot, juce::Component* button);
    void applyThemeLooks();

    ControlPanelStyle style;
    ui_core::Rotary3DKnob inputKnob, outputKnob, mixKnob;
    ui_core::TextLabel inputLabel { "In" }, outputLabel { "Out" }, mixLabel { "Mix" };
    juce::Component* linkButton = nullptr;
    juce::Component* normalizeButton = nullptr;
    bool linked = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixerControlsPanel)
};

} // namespace ui_panels
