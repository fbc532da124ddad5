#pragma once

#include "plugin/editor/EditorPointer.h"
#include "plugin/editor/HoverPopups.h"
#include "plugin/editor/ModulatorSlots.h"
#include "plugin/editor/OutputGainKnobBinding.h"
#include "plugin/editor/ParameterDragListener.h"
#include "plugin/editor/SettingsWidgets.h"
#include "ui_core/ComboBoxPopupLookAndFeel.h"
#include "ui_core/IconButton.h"
#include "ui_core/TextButton.h"
#include "ui_panels/MixerControlsPanel.h"
#include "ui_panels/RealtimeSafeParameterAttachment.h"
#include "ui_panels/SingleKnobPanels.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class PluginAudioProcessor;
namespace ui_panels { class HorizontalStrip; }
namespace ui_core { class MixerIndicatorPillbox; class MultiLayerLogoButton; }
class LaneMixerPanel;

/**
    Everything of the editor that sets the audio stages and the modulator slots: the strip's
    controls (OS, DC and the two slot chips | Hysteresis and Clip | the mixer display), the popups
    above them (hysteresis, surge, mixer controls, the slot panels), the gain-link and NORM
    buttons and the N/L pill. Every finished user change is one named undo step; settings changed
    elsewhere come back through refresh(). The editor owns this object and forwards its tick,
    layout and teardown to it.
*/
class SettingsStrip
{
public:
    struct Parts
    {
        juce::Component& editor;
        ui_panels::HorizontalStrip& strip;          // owned by the editor, filled here
        ui_core::MixerIndicatorPillbox& pill;        // owned by the editor
        ui_core::MultiLayerLogoButton* logo = nullptr;
        LaneMixerPanel* laneMixer = nullptr; // its Morph knob gets a ring
    };

    SettingsStrip (PluginAudioProcessor& processor, Parts parts, std::function<void()> relayout);
    ~SettingsStrip();

    // Settings into widgets, without notifications; only what changed repaints.
    void refresh();
    // Restyling from the current theme, in the editor's order: the strip's controls with their
    // popups, the mixer display and the NORM button; then the modulator slots and the depth rings;
    // then the mixer controls panel and its gain-link button. Sizes never change, and an equal
    // look neither lays out nor repaints.
    void restyleStripControls();
    void restyleModulatorSlots();
    void restyleMixerControls();

    // Places the visible popups and the slot panels above their strip controls (editor coordinates).
    void placePopups();

    // The editor's tick, in this order between them: logo hold, (the logo menu's click-away),
    // slot click-away, hysteresis popup, indicators, surge popup.
    void tickLogoHold();
    void tickSlotClickAway();
    void tickHysteresisPopup();
    void tickIndicators();
    void tickSurgePopup();

    // Teardown, in this order.
    void detachParameterListeners();
    void detachModulatorSlotListeners();
    void clearWidgetCallbacks();
    void stopLogoHold();

    // Where the tick reads the mouse; the desktop's by default.
    EditorPointerSource pointerSource = readDesktopPointer;

    const SettingsWidgets& getWidgets() const noexcept { return widgets; }
    ModulatorSlots& getSlots() noexcept { return *slots; }
    ModulationRings& getRings() noexcept { return slots->getRings(); }
    HoverPopups& getHoverPopups() noexcept { return *hoverPopups; }
    LogoHold& getLogoHold() noexcept { return logoHold; }
    ui_core::IconButton* getGainLinkButton() const noexcept { return gainLinkButton.get(); }
    ui_core::TextButton* getNormalizeButton() const noexcept { return normalizeButton.get(); }
    OutputGainKnobBinding* getOutputGainBinding() const noexcept { return outputGainBinding.get(); }

private:
    using SliderAttachment = ui_panels::RealtimeSafeSliderAttachment;

    void addStripItems();
    void createKnobPopups();
    void createMixerPopup();
    void createMixerButtons();
    void wirePill();
    // Binds `knob` to `parameterId` through `attachment` (none: the caller binds it), records its
    // drags as `stepName` and gives it a depth ring.
    std::unique_ptr<ParameterDragListener> bindTargetKnob (ui_core::Rotary3DKnob& knob, const char* parameterId,
                                                           const char* stepName,
                                                           std::unique_ptr<SliderAttachment>* attachment);
    juce::Rectangle<int> inEditor (const juce::Component* component) const;

    PluginAudioProcessor& processor;
    SettingsWidgets widgets;
    std::function<void()> relayout;

    ui_core::ComboBoxPopupLookAndFeel popupMenuLookAndFeel;

    std::unique_ptr<ui_panels::HysteresisControlsPanel> hysteresisPanel;
    std::unique_ptr<SliderAttachment> hysteresisAttachment;
    std::unique_ptr<ui_panels::SurgeControlsPanel> surgePanel;
    std::unique_ptr<SliderAttachment> surgeAttachment;

    std::unique_ptr<ModulatorSlots> slots;

    std::unique_ptr<ParameterDragListener> hysteresisListener, surgeListener;
    std::unique_ptr<ParameterDragListener> inputGainListener, outputGainListener, mixListener;

    std::unique_ptr<ui_panels::MixerControlsPanel> mixerPanel;
    std::unique_ptr<SliderAttachment> inputGainAttachment, mixAttachment;
    std::unique_ptr<OutputGainKnobBinding> outputGainBinding; // shows and sets the level that plays
    std::unique_ptr<ui_core::IconButton> gainLinkButton;
    std::unique_ptr<ui_core::TextButton> normalizeButton;

    std::unique_ptr<HoverPopups> hoverPopups;
    LogoHold logoHold { widgets };

    JUCE_DECLARE_NON_COPYABLE (SettingsStrip)
};
