#pragma once

#include "plugin/editor/ParameterDragListener.h"
#include "ui_panels/ComboBoxAttachments.h"
#include "ui_panels/ModulatorSlotPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

class PluginAudioProcessor;

/**
    One modulator slot's popup panel bound to the slot's parameters: attachments for every control,
    one undo step per finished drag or pick ("Adjust Slot N ..."), and watchers that report the
    slot's type, envelope input and LFO shape whatever changed them. The watchers call the
    callbacks given at construction once at once and after every change.
*/
class ModulatorSlotBinding
{
public:
    struct Callbacks
    {
        std::function<void (int choice)> envInputChanged;
        std::function<void (int choice)> lfoShapeChanged;
        std::function<void (int choice)> typeChanged;
    };

    ModulatorSlotBinding (PluginAudioProcessor& processor, int slotIndex, Callbacks callbacks);
    ~ModulatorSlotBinding();

    ui_panels::ModulatorSlotPanel& getPanel() noexcept { return *panel; }
    int getSlot() const noexcept { return slot; }
    int getEnvInputChoice() const noexcept { return envInputChoice; }
    int getLfoShapeChoice() const noexcept { return lfoShapeChoice; }

    // Empties the number boxes' drag callbacks and deletes the drag listeners.
    void detachDragListeners();

private:
    using SliderAttachment = ui_panels::RealtimeSafeSliderAttachment;

    std::unique_ptr<ui_panels::RealtimeSafeParameterAttachment> makeWatcher (const char* parameterId, std::function<void (int)> onChoice);
    std::array<ui_core::NumberBox*, 6> numberBoxes();

    PluginAudioProcessor& processor;
    const int slot;
    Callbacks callbacks;

    std::unique_ptr<ui_panels::ModulatorSlotPanel> panel;
    std::unique_ptr<SliderAttachment> envGain, envAttack, envRelease;
    std::unique_ptr<ui_panels::InlineComboBoxAttachment> envInput;
    std::unique_ptr<ui_panels::RealtimeSafeParameterAttachment> envInputWatcher;
    std::unique_ptr<SliderAttachment> envHpf;
    std::unique_ptr<ui_panels::InlineComboBoxAttachment> lfoShape;
    std::unique_ptr<SliderAttachment> lfoRate;
    std::unique_ptr<ui_panels::InlineComboBoxAttachment> lfoUnits;
    std::unique_ptr<ui_panels::RealtimeSafeParameterAttachment> lfoUnitsWatcher;
    std::unique_ptr<ui_panels::LfoDivFlavorAttachment> lfoDivFlavor;
    std::unique_ptr<SliderAttachment> lfoPhase;
    std::unique_ptr<ui_panels::RealtimeSafeParameterAttachment> lfoShapeWatcher;
    int lfoShapeChoice = 0;
    std::unique_ptr<ui_panels::RealtimeSafeParameterAttachment> typeWatcher;
    int envInputChoice = 0;
    // Gain, rise, fall, HPF, rate, phase: the order of numberBoxes().
    std::array<std::unique_ptr<ParameterDragListener>, 6> dragListeners;

    JUCE_DECLARE_NON_COPYABLE (ModulatorSlotBinding)
};
