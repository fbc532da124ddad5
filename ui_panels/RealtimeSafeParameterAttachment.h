#pragma once

#include "dsp_core/RealtimeAsyncUpdater.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace ui_panels
{

/**
    Binds a control of the editor to one parameter, both ways, for a parameter the host may change
    from its audio thread.

    juce::ParameterAttachment hears such a change on the audio thread and posts a message from
    there (the message queue's lock, an allocation, a write to the queue's pipe), and runs the
    control's update at once for a change on the message thread, while JUCE holds the
    parameter's listener lock that the audio thread takes for each value the host sends. This one
    only stores the value atomically and raises the flag of a dsp_core::RealtimeAsyncUpdater, on
    every thread: `onValue` runs later on the message thread, within one poll interval, with the
    latest plain value. A value sent through this attachment itself reaches `onValue` at once,
    after the parameter has released its lock.

    Gestures go to the host as JUCE's attachment sends them: begin (starting a new undo
    transaction when an undo manager is given), values, end; a value equal to the current one is
    not sent. Create, use and destroy it on the message thread.
*/
class RealtimeSafeParameterAttachment final : private juce::AudioProcessorParameter::Listener,
                                              private dsp_core::RealtimeAsyncUpdater
{
public:
    RealtimeSafeParameterAttachment (juce::RangedAudioParameter& parameter, std::function<void (float plainValue)> onValue,
                                     juce::UndoManager* undoManager = nullptr);
    ~RealtimeSafeParameterAttachment() override;

    // Calls `onValue` with the parameter's current value now.
    void sendInitialUpdate();

    void beginGesture();
    void setValueAsPartOfGesture (float plainValue);
    void endGesture();
    // Begin, value, end; nothing at all when the value is already set.
    void setValueAsCompleteGesture (float plainValue);

private:
    void parameterValueChanged (int, float normalisedValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleAsyncUpdate() override;
    // Sends `plainValue` through `send` (given the normalised value) unless it is the current one.
    template <typename Send>
    void sendIfChanged (float plainValue, Send&& send);

    juce::RangedAudioParameter& parameter;
    juce::UndoManager* const undoManager;
    const std::function<void (float)> onValue;
    std::atomic<float> latestNormalised { 0.0f };

    JUCE_DECLARE_NON_COPYABLE (RealtimeSafeParameterAttachment)
};

/** The parameter's range for a slider, so its drags, snapping and skew match the parameter's. */
juce::NormalisableRange<double> sliderRangeOf (const juce::RangedAudioParameter& parameter);

/**
    A slider bound to a parameter of the tree: the slider takes the parameter's range, text
    conversions and default (double-click), its drags are the host's gestures, its value follows
    the parameter. An id the tree does not hold leaves the slider unbound.
*/
class RealtimeSafeSliderAttachment final : private juce::Slider::Listener
{
public:
    RealtimeSafeSliderAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                                  juce::Slider& slider);
    ~RealtimeSafeSliderAttachment() override;

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void showValue (float plainValue);

    juce::Slider& slider;
    std::unique_ptr<RealtimeSafeParameterAttachment> attachment;
    bool showingParameterValue = false; // the slider's own value change is not sent back

    JUCE_DECLARE_NON_COPYABLE (RealtimeSafeSliderAttachment)
};

} // namespace ui_panels
