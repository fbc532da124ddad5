#pragma once

#include "ui_components/LfoDivFlavorCombo.h"
#include "ui_core/InlineComboBox.h"
#include "ui_core/NumberBox.h"
#include "ui_panels/ControlPanelStyle.h"
#include "ui_panels/TextMeasure.h"

#include <vector>

namespace ui_panels
{

// One modulator source's controls side by side, each as wide as its caption or widest value.
class ModulatorSourceView : public juce::Component
{
public:
    ~ModulatorSourceView() override;

    // 4 plus the widths of the controls, so the view keeps 2 px free on each side.
    int getPreferredWidth() const;

    // Repaints only when the record differs.
    void setPanelStyle (const ControlPanelStyle& newStyle);
    const ControlPanelStyle& getPanelStyle() const noexcept { return style; }

    // Gives every control its accent or normal look; nothing when unchanged.
    void setAccented (bool shouldBeAccented);
    bool isAccented() const noexcept { return accented; }
    // Rebuilds the looks from the current theme and gives each control the one the accent selects.
    virtual void refreshStyles() = 0;

    // The tooltip of the number box being dragged, else empty. Combos are not asked.
    virtual juce::String getActiveTooltip() const = 0;

    void paint (juce::Graphics&) override;
    void resized() override;

protected:
    ModulatorSourceView() = default;

    struct Slot
    {
        juce::Component* control;
        juce::String caption;
        juce::String widestValue;
    };
    // The controls in their left-to-right order, for layout and widths.
    virtual std::vector<Slot> slots() const = 0;
    virtual void applyStyles() = 0;

    static juce::String draggedTooltip (std::initializer_list<const ui_core::NumberBox*> boxes);

    bool accented = false;

private:
    int widthOf (const Slot& slot) const;

    ControlPanelStyle style;
};

// The envelope follower: input bus, sidechain high-pass, gain, rise and fall.
class ModSourcePanel final : public ModulatorSourceView
{
public:
    ModSourcePanel();
    ~ModSourcePanel() override;

    // 0 Off, 1 Main, 2 Sidechain; with Off only the input combo stays enabled.
    void setInputChoice (int choice);
    int getInputChoice() const noexcept { return inputChoice; }

    void refreshStyles() override;
    juce::String getActiveTooltip() const override;

    ui_core::InlineComboBox inputCombo { "Input" };
    ui_core::NumberBox hpfBox { "HPF" };
    ui_core::NumberBox gainBox { "Gain" };
    ui_core::NumberBox riseBox { "Rise" };
    ui_core::NumberBox fallBox { "Fall" };

protected:
    std::vector<Slot> slots() const override;
    void applyStyles() override;

private:
    int inputChoice = -1;
    ui_core::InlineComboBoxStyle comboStyle, comboAccentStyle;
    ui_core::NumberBoxStyle gainStyle, gainAccentStyle, timeStyle, timeAccentStyle, hpfStyle, hpfAccentStyle;
};

// The LFO: shape, rate, units, beat division with flavour, and phase.
class LfoSourcePanel final : public ModulatorSourceView
{
public:
    LfoSourcePanel();
    ~LfoSourcePanel() override;

    // Shape 0 Off to 5 Random; units 0 Hz, 1 BPM. Rate needs a shape and Hz; division and phase a
    // shape and BPM; units a shape.
    void setShapeChoice (int choice);
    void setUnitsChoice (int choice);
    int getShapeChoice() const noexcept { return shapeChoice; }
    int getUnitsChoice() const noexcept { return unitsChoice; }

    void refreshStyles() override;
    juce::String getActiveTooltip() const override;

    ui_core::InlineComboBox shapeCombo { "Shape" };
    ui_core::NumberBox rateBox { "Rate" };
    ui_core::InlineComboBox unitsCombo { "Units" };
    ui_components::LfoDivFlavorCombo divisionCombo { "Div" };
    ui_core::NumberBox phaseBox { "Phase" };

protected:
    std::vector<Slot> slots() const override;
    void applyStyles() override;

private:
    void updateEnablement();

    int unitsChoice = -1;
    int shapeChoice = -1;
    ui_core::InlineComboBoxStyle comboStyle, comboAccentStyle;
    ui_core::NumberBoxStyle boxStyle, boxAccentStyle;
};

/**
    The 44 px strip of one modulator slot, showing the envelope-follower or the LFO view. It is
    anchored by its right edge and never starts left of a given minimum x.
*/
class ModulatorSlotPanel final : public juce::Component
{
public:
    static constexpr int height = 44;

    ModulatorSlotPanel();
    ~ModulatorSlotPanel() override;

    void setShowsLfo (bool shouldShowLfo);
    bool showsLfo() const noexcept { return lfoShown; }

    void setAnchor (int rightX, int y, int minX);
    bool isAnchored() const noexcept { return anchored; }

    void setAccented (bool shouldBeAccented);
    void refreshStyles();
    void setStyle (const ControlPanelStyle& newStyle);

    juce::String getActiveTooltip() const;

    ModSourcePanel& getEnvelopePanel() noexcept { return envelopePanel; }
    LfoSourcePanel& getLfoPanel() noexcept { return lfoPanel; }

    void resized() override;

private:
    void placeAtAnchor();

    bool lfoShown = false;
    ModSourcePanel envelopePanel;
    LfoSourcePanel lfoPanel;
    int anchorRight = 0, anchorY = 0, minX = 0;
    bool anchored = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulatorSlotPanel)
};

} // namespace ui_panels
