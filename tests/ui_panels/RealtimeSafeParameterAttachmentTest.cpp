/*
 * Checks that parameter changes reach a control on the message thread, outside the parameter's own
 * notification, and that the control's changes reach the host. The tests set values from a real
 * second thread and then run the message loop by hand until the update has arrived. That loop runs
 * only inside pumpUntil and runDispatchLoopUntil, so between those calls a change stays pending
 * and can be examined.
 */
#include "ui_panels/RealtimeSafeParameterAttachment.h"

#include "plugin/BareProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace realtime_safe_attachment_test_cases {

namespace
{
using integration_test::BareProcessor;

// What the host hears of one parameter: gestures and values, in order.
struct HostLog final : juce::AudioProcessorParameter::Listener
{
    // Values are normalised and cut to three decimals, so that whole event lists can be compared
    // as text.
    void parameterValueChanged (int, float value) override { events.push_back ("value " + juce::String (value, 3)); }
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }
    std::vector<juce::String> events;
};

// Must be called on the message thread. It dispatches in slices of 5 ms and stops as soon as the
// predicate holds, after about 10 s at the latest. The predicate is evaluated once more for the
// result, so it should have no side effects.
template <typename Predicate>
bool pumpUntil (Predicate predicate)
{
    for (int i = 0; i < 2000 && ! predicate(); ++i) // a generous liveness limit
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return predicate();
}

// Normalised values sent by a thread of the host's, in order.
void sendFromHostThread (juce::RangedAudioParameter& parameter, std::initializer_list<float> values)
{
    std::thread host ([&] {
        for (const auto v : values)
            parameter.setValueNotifyingHost (v);
    });
    // Joining makes all the values sent before the function returns, and the lambda's references
    // stay valid until then. The message thread is blocked here, so no message can be dispatched
    // in between.
    host.join();
}

struct Delivery
{
    // In the parameter's own unit, dB for inputGain, while the values sent are normalised.
    float value;
    bool onMessageThread;
};
} // namespace

TEST (RealtimeSafeParameterAttachment, HostThreadValuesArriveOnTheMessageThreadAsTheLatestOne)
{
    BareProcessor processor;
    auto& gain = *processor.parameters.getParameter ("inputGain");
    std::vector<Delivery> deliveries;
    ui_panels::RealtimeSafeParameterAttachment attachment (gain, [&] (float v) {
        deliveries.push_back ({ v, juce::MessageManager::getInstance()->isThisTheMessageThread() });
    });

    sendFromHostThread (gain, { 0.25f, 0.5f, 0.75f }); // -18, 0, +18 dB
    EXPECT_TRUE (deliveries.empty()) << "nothing is called on the host's thread";
    ASSERT_TRUE (pumpUntil ([&] { return ! deliveries.empty(); }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (60); // a slow poll's worth: no second delivery
    ASSERT_EQ (deliveries.size(), 1u);
    EXPECT_FLOAT_EQ (deliveries[0].value, 18.0f);
    EXPECT_TRUE (deliveries[0].onMessageThread);

    // A message-thread change (an edit, undo, a preset) arrives the same way, and the latest
    // value wins over an older one still pending.
    sendFromHostThread (gain, { 0.0f });
    // Normalised 0.5 is 0 dB and the pending 0.0 is -36 dB, so the 0.0f expected below stands for
    // this later change.
    gain.setValueNotifyingHost (0.5f);
    ASSERT_TRUE (pumpUntil ([&] { return deliveries.size() == 2u; }));
    EXPECT_FLOAT_EQ (deliveries[1].value, 0.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
    EXPECT_EQ (deliveries.size(), 2u) << "the host thread's older value is not shown after it";
}

// JUCE calls the parameter's listeners under its listener lock, which the audio thread takes for
// each value the host sends: the control's update must never run in there, whoever changed the
// value. Two listeners bracket the attachment's call (JUCE calls the last added first).
TEST (RealtimeSafeParameterAttachment, NoControlUpdateRunsWhileTheParameterNotifiesItsListeners)
{
    struct Bracket final : juce::AudioProcessorParameter::Listener
    {
        Bracket (bool& f, bool opens) : flag (f), opening (opens) {}
        void parameterValueChanged (int, float) override { flag = opening; }
        void parameterGestureChanged (int, bool) override {}
        bool& flag;
        const bool opening;
    };

    BareProcessor processor;
    auto& gain = *processor.parameters.getParameter ("inputGain");
    // A plain bool is enough: the host thread writes it only between its start and its join, while
    // the message thread waits.
    bool notifying = false;
    // Added before the attachment, so it is called after it and clears the flag last. The opening
    // one is added after the attachment, so it is called first. Changing this order would leave
    // the attachment's call outside the bracket.
    Bracket closes (notifying, false);
    gain.addListener (&closes);
    int updatesInside = 0;
    float shown = 0.0f;
    ui_panels::RealtimeSafeParameterAttachment attachment (gain, [&] (float v) {
        updatesInside += notifying ? 1 : 0;
        shown = v;
    });
    Bracket opens (notifying, true);
    gain.addListener (&opens);

    struct Case
    {
        const char* what;
        std::function<void()> change;
        float expected; // dB
    };
    // Each expected value differs from the one shown before it: 0 at the start, then 18, -18 and
    // 0. With a repeated value pumpUntil would succeed at once without waiting for an update.
    const Case cases[] = {
        { "an undo or a preset on the message thread", [&] { gain.setValueNotifyingHost (0.75f); }, 18.0f },
        { "a drag through the attachment itself", [&] { attachment.setValueAsCompleteGesture (-18.0f); }, -18.0f },
        { "a host's thread", [&] { sendFromHostThread (gain, { 0.5f }); }, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.change();
        EXPECT_TRUE (pumpUntil ([&] { return shown == c.expected; }));
        EXPECT_EQ (updatesInside, 0);
    }
    // Both listeners live on the stack, so they are taken off before they go out of scope.
    gain.removeListener (&opens);
    gain.removeListener (&closes);
}

TEST (RealtimeSafeParameterAttachment, NothingArrivesAfterDestruction)
{
    BareProcessor processor;
    auto& gain = *processor.parameters.getParameter ("inputGain");
    int calls = 0;
    auto attachment = std::make_unique<ui_panels::RealtimeSafeParameterAttachment> (gain, [&] (float) { ++calls; });
    sendFromHostThread (gain, { 0.9f });
    // Destroyed while the value just sent is still pending. The loop then gets 60 ms in which a
    // late delivery would raise the count.
    attachment.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
    EXPECT_EQ (calls, 0);
}

TEST (RealtimeSafeParameterAttachment, GesturesReachTheHostAsBeforeAndEqualValuesNotAtAll)
{
    BareProcessor processor;
    auto& morph = *processor.parameters.getParameter ("morph");
    HostLog host;
    ui_panels::RealtimeSafeParameterAttachment attachment (morph, nullptr);
    morph.addListener (&host);

    // Only reported because morph does not already stand at 0.5. The same call repeated is silent
    // altogether, without even a begin and an end.
    attachment.setValueAsCompleteGesture (0.5f);
    attachment.setValueAsCompleteGesture (0.5f);
    attachment.beginGesture();
    attachment.setValueAsPartOfGesture (0.25f);
    // Inside an open gesture an equal value is dropped as well, but the gesture's begin and end
    // still reach the host once each.
    attachment.setValueAsPartOfGesture (0.25f);
    attachment.endGesture();
    morph.removeListener (&host);

    EXPECT_EQ (host.events, (std::vector<juce::String> { "begin", "value 0.500", "end", "begin", "value 0.250", "end" }));
}

TEST (RealtimeSafeSliderAttachment, FollowsTheHostWithoutSendingTheValueBack)
{
    BareProcessor processor;
    auto& gain = *processor.parameters.getParameter ("inputGain");
    juce::Slider slider;
    ui_panels::RealtimeSafeSliderAttachment attachment (processor.parameters, "inputGain", slider);
    EXPECT_EQ (slider.getMinimum(), -36.0);
    EXPECT_EQ (slider.getMaximum(), 36.0);
    EXPECT_EQ (slider.getDoubleClickReturnValue(), 0.0);
    EXPECT_EQ (slider.getTextFromValue (6.0), gain.getText (gain.convertTo0to1 (6.0f), 0));

    // Attached after the slider attachment is set up, so the log holds only what follows.
    HostLog host;
    gain.addListener (&host);
    sendFromHostThread (gain, { 0.75f });
    EXPECT_TRUE (pumpUntil ([&] { return slider.getValue() == 18.0; }));
    gain.setValueNotifyingHost (0.25f);
    EXPECT_TRUE (pumpUntil ([&] { return slider.getValue() == -18.0; }));

    // The user's own change goes to the host.
    slider.setValue (12.0, juce::sendNotificationSync);
    gain.removeListener (&host);
    // One entry for each change, so the slider sent nothing back when it followed the host. The
    // last is the slider's own: (12 + 36) / 72 = 0.667. It has no begin and end, as no drag was
    // started.
    EXPECT_EQ (host.events, (std::vector<juce::String> { "value 0.750", "value 0.250", "value 0.667" }));
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("inputGain")->load(), 12.0f);
}

} // namespace realtime_safe_attachment_test_cases
