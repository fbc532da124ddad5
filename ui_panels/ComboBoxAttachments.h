#pragma once

#include "ui_components/LfoDivFlavorCombo.h"
#include "ui_core/InlineComboBox.h"
#include "ui_panels/RealtimeSafeParameterAttachment.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace ui_panels
{

// Called after a user's pick really changed the parameter, with its normalised value before and
// after (the editor records the undo step from it).
using ChoiceUserChangeHook = std::function<void (float oldNormalised, float newNormalised)>;

/**
    One choice parameter bound to one combo control, both ways. Item id = choice index + 1. A pick
    goes to the host as one complete gesture (nothing when the pick is the current choice);
    parameter changes (automation, preset load, undo) update the control without the hook.
*/
class ChoiceParameterBinding
{
public:
    ChoiceParameterBinding (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                            std::function<void (int)> showId, ChoiceUserChangeHook& hook, bool& updating);
    ~ChoiceParameterBinding();

    void sendInitialUpdate();
    // The control's pick of `id`.
    void userPicked (int id);

    // The id a plain parameter value shows; 0 when the parameter is not a choice parameter.
    int idForValue (float plainValue) const;

private:
    void parameterChanged (float plainValue);
    int choiceCount() const;

    juce::RangedAudioParameter* parameter = nullptr;
    std::function<void (int)> showId;
    ChoiceUserChangeHook& hook;
    bool& updating;
    std::unique_ptr<RealtimeSafeParameterAttachment> attachment;
};

// An InlineComboBox kept in step with a choice parameter of the tree.
class InlineComboBoxAttachment
{
public:
    InlineComboBoxAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                              ui_core::InlineComboBox& combo);
    ~InlineComboBoxAttachment();

    ChoiceUserChangeHook onUserChange;

private:
    ui_core::InlineComboBox& combo;
    bool updating = false;
    ChoiceParameterBinding binding;

    JUCE_DECLARE_NON_COPYABLE (InlineComboBoxAttachment)
};

// The LFO's division-with-flavour control kept in step with its two choice parameters.
class LfoDivFlavorAttachment
{
public:
    LfoDivFlavorAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& divisionParameterId,
                            const juce::String& flavorParameterId, ui_components::LfoDivFlavorCombo& combo);
    ~LfoDivFlavorAttachment();

    ChoiceUserChangeHook onDivisionUserChange;
    ChoiceUserChangeHook onFlavorUserChange;

private:
    ui_components::LfoDivFlavorCombo& combo;
    bool updating = false; // shared by both parameters, both ways
    ChoiceParameterBinding division;
    ChoiceParameterBinding flavor;

    JUCE_DECLARE_NON_COPYABLE (LfoDivFlavorAttachment)
};

} // namespace ui_panels
