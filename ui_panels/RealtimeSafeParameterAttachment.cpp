/*
 * Carries values between a parameter and its control while keeping control work out of the
 * parameter's listener callback. A parameter change is stored normalised and flagged, and a later
 * delivery converts the newest value to plain units for the callback. In the other direction the
 * slider class turns drags into gestures and values, and a value sent this way is shown on the
 * control before the send returns. Setup order matters: the slider gets its range, then the
 * parameter's value, and only then is listened to.
 */
#include "ui_panels/RealtimeSafeParameterAttachment.h"

namespace ui_panels
{

RealtimeSafeParameterAttachment::RealtimeSafeParameterAttachment (juce::RangedAudioParameter& p,
                                                                  std::function<void (float)> valueCallback,
                                                                  juce::UndoManager* um)
    : parameter (p), undoManager (um), onValue (std::move (valueCallback))
{
    // Stored before listening begins, so this older value cannot overwrite a change announced
    // right after registration.
    latestNormalised.store (parameter.getValue());
    parameter.addListener (this);
}

RealtimeSafeParameterAttachment::~RealtimeSafeParameterAttachment()
{
    parameter.removeListener (this); // waits for a change being announced on another thread
    // Comes after the listener is removed, since a change announced in between could request
    // another delivery.
    stopDeliveries();
}

void RealtimeSafeParameterAttachment::sendInitialUpdate()
{
    latestNormalised.store (parameter.getValue(), std::memory_order_release);
    deliverNow();
}

void RealtimeSafeParameterAttachment::beginGesture()
{
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
    parameter.beginChangeGesture();
}

void RealtimeSafeParameterAttachment::setValueAsPartOfGesture (float plainValue)
{
    sendIfChanged (plainValue, [this] (float normalised) { parameter.setValueNotifyingHost (normalised); });
}

void RealtimeSafeParameterAttachment::endGesture()
{
    parameter.endChangeGesture();
}

void RealtimeSafeParameterAttachment::setValueAsCompleteGesture (float plainValue)
{
    // The gesture opens inside the lambda, so an unchanged value starts no undo transaction
    // either.
    sendIfChanged (plainValue, [this] (float normalised) {
        beginGesture();
        parameter.setValueNotifyingHost (normalised);
        endGesture();
    });
}

template <typename Send>
void RealtimeSafeParameterAttachment::sendIfChanged (float plainValue, Send&& send)
{
    const auto normalised = parameter.convertTo0to1 (plainValue);
    // An exact comparison after normalising: plain values that map to the same float count as
    // unchanged.
    if (parameter.getValue() == normalised)
        return;

    send (normalised);
    // Our own change: the control follows at once, now that the parameter's lock is released.
    handleUpdateNowIfNeeded();
}

void RealtimeSafeParameterAttachment::parameterValueChanged (int, float normalisedValue)
{
    // JUCE calls this under the parameter's listener lock, which the audio thread takes for every
    // value the host sends: on every thread, the message thread included, only a store and a
    // flag, so a host point never waits for the control's update.
    latestNormalised.store (normalisedValue, std::memory_order_release);
    // Raised after the store, so the delivery it leads to reads this value or a newer one.
    requestAsyncUpdate();
}

void RealtimeSafeParameterAttachment::handleAsyncUpdate()
{
    // Changes that arrive between two deliveries collapse into one call with the last value.
    if (onValue != nullptr)
        onValue (parameter.convertFrom0to1 (latestNormalised.load (std::memory_order_acquire)));
}

//==============================================================================
juce::NormalisableRange<double> sliderRangeOf (const juce::RangedAudioParameter& parameter)
{
    // Each conversion keeps a copy of the parameter's range and moves its ends to the slider's
    // (which may narrow them) before converting.
    const auto range = parameter.getNormalisableRange();
    // For a linear 0 to 10 parameter on a slider narrowed to 0 to 4, a normalised 0.5 gives 2, not
    // 5. The lambdas are mutable because each rewrites the ends of its own copy.
    juce::NormalisableRange<double> sliderRange {
        (double) range.start, (double) range.end,
        [r = range] (double start, double end, double normalised) mutable {
            r.start = (float) start;
            r.end = (float) end;
            return (double) r.convertFrom0to1 ((float) normalised);
        },
        [r = range] (double start, double end, double value) mutable {
            r.start = (float) start;
            r.end = (float) end;
            return (double) r.convertTo0to1 ((float) value);
        },
        [r = range] (double start, double end, double value) mutable {
            r.start = (float) start;
            r.end = (float) end;
            return (double) r.snapToLegalValue ((float) value);
        }
    };
    // The lambdas convert with their own copies of these; the slider reads the interval from here.
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    return sliderRange;
}

RealtimeSafeSliderAttachment::RealtimeSafeSliderAttachment (juce::AudioProcessorValueTreeState& tree,
                                                            const juce::String& parameterId, juce::Slider& s)
    : slider (s)
{
    auto* parameter = tree.getParameter (parameterId);
    if (parameter == nullptr)
        return;

    slider.valueFromTextFunction = [parameter] (const juce::String& text) {
        return (double) parameter->convertFrom0to1 (parameter->getValueForText (text));
    };
    slider.textFromValueFunction = [parameter] (double value) {
        return parameter->getText (parameter->convertTo0to1 ((float) value), 0);
    };
    slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()));
    // Set before the value is shown, or the slider would clamp that value to its former range.
    slider.setNormalisableRange (sliderRangeOf (*parameter));

    attachment = std::make_unique<RealtimeSafeParameterAttachment> (
        *parameter, [this] (float value) { showValue (value); }, tree.undoManager);
    // The listener is added last, so showing the first value sends nothing to the parameter. The
    // direct valueChanged call covers a slider that already holds the value, for which setValue
    // notifies nobody.
    attachment->sendInitialUpdate();
    slider.valueChanged();
    slider.addListener (this);
}

RealtimeSafeSliderAttachment::~RealtimeSafeSliderAttachment()
{
    slider.removeListener (this);
}

void RealtimeSafeSliderAttachment::showValue (float plainValue)
{
    // setValue calls sliderValueChanged before it returns; the flag makes that call do nothing, so
    // a value rounded by the slider is not sent to the host.
    const juce::ScopedValueSetter<bool> guard (showingParameterValue, true);
    slider.setValue (plainValue, juce::sendNotificationSync);
}

void RealtimeSafeSliderAttachment::sliderValueChanged (juce::Slider*)
{
    if (! showingParameterValue && attachment != nullptr)
        attachment->setValueAsPartOfGesture ((float) slider.getValue());
}

void RealtimeSafeSliderAttachment::sliderDragStarted (juce::Slider*)
{
    if (attachment != nullptr)
        attachment->beginGesture();
}

void RealtimeSafeSliderAttachment::sliderDragEnded (juce::Slider*)
{
    if (attachment != nullptr)
        attachment->endGesture();
}

} // namespace ui_panels
