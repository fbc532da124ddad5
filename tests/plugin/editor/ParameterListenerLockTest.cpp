// What the message thread does while JUCE holds a parameter's listener lock, which the audio
// thread takes for every value the host sends: an undo or redo with the editor open runs every
// listener of the parameter under it. They may only store and raise flags; whatever they stand
// for (the controls, the mixer display, the lane mixer, the controller's Morph, the tables) still
// follows once the message loop has run.

#include "SettingsStripFixture.h"

#include "plugin/UserGesture.h"
#include "plugin/editor/ModulationTargets.h"
#include "support/AllocationCounter.h"
#include "support/LockCounter.h"
#include "transfer_function_editor/panels/LaneMixerPanel.h"
#include "ui_core/ParameterIds.h"

#include <optional>

namespace parameter_listener_lock_test_cases {

namespace
{
namespace ids = plugin_core::ParameterIds;

// Listens to one parameter, added after every other listener so that JUCE, which calls the
// newest first, calls it as the lock is taken. From then until the gesture's end announces itself
// (the next listener call after the value's lock is released) it counts what the message thread
// does: the remaining listeners under the lock, and the gesture's end taking the lock again.
class LockWindowProbe final : private juce::AudioProcessorParameter::Listener
{
public:
    explicit LockWindowProbe (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~LockWindowProbe() override { parameter.removeListener (this); }

    struct Cost
    {
        std::size_t changes = 0, allocations = 0, mostLocks = 0;
    };
    const Cost& cost() const noexcept { return measured; }

private:
    void parameterValueChanged (int, float) override
    {
        allocations.emplace();
        locks.emplace();
    }
    void parameterGestureChanged (int, bool starting) override
    {
        if (starting || ! locks.has_value())
            return;
        ++measured.changes;
        measured.allocations += allocations->allocations();
        measured.mostLocks = std::max (measured.mostLocks, locks->locks());
        allocations.reset();
        locks.reset();
    }

    juce::AudioProcessorParameter& parameter;
    std::optional<test_support::AllocationCounter> allocations;
    std::optional<test_support::LockCounter> locks;
    Cost measured;
};

void pumpMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    dsp_core::deliverRealtimeAsyncRequestsNow();
}

template <typename Predicate>
bool pumpUntil (Predicate predicate)
{
    for (int i = 0; i < 400 && ! predicate(); ++i)
        pumpMessages();
    return predicate();
}
} // namespace

class ParameterListenerLockTest : public SettingsStripTest
{
protected:
    void SetUp() override
    {
        SettingsStripTest::SetUp();
        editor->getTickPacer().setClock ([] { return 0.0; });
    }

    // The tick asleep, as after a while with nothing to show: the next change wakes it.
    bool sleepTick()
    {
        for (int i = 0; i < 200 && editor->isTimerRunning(); ++i)
            editor->timerCallback();
        return editor->isTickAsleep();
    }

    // Undo then redo of a change of `id` as the editor records one; a parameter outside the value
    // tree (a lane's automation slot) is set as its undo and redo set it.
    void undoAndRedo (juce::AudioProcessorParameter& p, const juce::String& id, float before, float after)
    {
        if (processor.parameters.getParameter (id) == nullptr)
        {
            plugin_core::setAsUserGesture (p, after);
            pumpMessages();
            plugin_core::setAsUserGesture (p, before);
            return;
        }
        p.setValueNotifyingHost (after);
        processor.pushApvtsParamUndo (id, before, after, "Adjust");
        pumpMessages();
        ASSERT_TRUE (history().undo());
        pumpMessages();
        ASSERT_TRUE (history().redo());
    }
};

// JUCE's own locks in the window are the value tree adapter's listener list (inside the value's
// lock) and the parameter's lock again for the gesture's end; a post takes the message queue's.
TEST_F (ParameterListenerLockTest, UndoAndRedoRunNothingButStoresAndFlagsUnderTheParameterLock)
{
    if (! test_support::LockCounter::isSupported() || ! test_support::AllocationCounter::isSupported())
        GTEST_SKIP() << "locks or allocations cannot be counted here";

    const juce::String laneAmount = "auto_slot_0";
    for (const juce::String& id : { juce::String (ids::morph), juce::String (ids::inputGain), juce::String (ids::outputGain),
                                    juce::String (ids::dryWetMix), juce::String (ids::hysteresisWidth), laneAmount })
    {
        SCOPED_TRACE (id);
        juce::AudioProcessorParameter* p = processor.parameters.getParameter (id);
        for (auto* candidate : processor.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (candidate); p == nullptr && withId != nullptr && withId->paramID == id)
                p = candidate;
        ASSERT_NE (p, nullptr);

        ASSERT_TRUE (sleepTick());
        pumpMessages(); // nothing of the editor's is pending: a listener that posts would post now
        LockWindowProbe probe (*p);
        const float before = p->getValue();
        undoAndRedo (*p, id, before, before < 0.5f ? before + 0.4f : before - 0.4f);

        EXPECT_GE (probe.cost().changes, 2u);
        EXPECT_EQ (probe.cost().allocations, 0u) << "a listener allocated under the lock (a post does)";
        EXPECT_LE (probe.cost().mostLocks, 2u) << "a listener locked under the lock (a post takes the message queue's)";
        pumpMessages();
    }
}

// What the listeners flag still happens: an undo of Morph moves the lane mixer, the controller's
// Morph, the rendered table and the knob; an undo of a gain the mixer display's text and its knob.
TEST_F (ParameterListenerLockTest, AfterAnUndoTheMixerTheTablesTheKnobsAndTheTextsFollow)
{
    auto& mixer = processor.transferFunction->laneMixer;
    auto& morphKnob = widgets().laneMixer->getMorphKnob();
    auto& inputKnob = *widgets().targetKnobs[modulation_targets::inputGain];
    auto* renderer = processor.transferFunction->getRenderer();
    ASSERT_NE (renderer, nullptr);

    for (const float target : { 0.8f, 0.25f })
    {
        SCOPED_TRACE (target);
        auto& morph = parameter (ids::morph);
        const float before = morph.getValue();
        morph.setValueNotifyingHost (target);
        processor.pushApvtsParamUndo (ids::morph, before, target, "Adjust Morph");
        ASSERT_TRUE (pumpUntil ([&] { return morphKnob.getValue() == (double) target; }));
        ASSERT_TRUE (history().undo());

        const auto morphDriven = [&] {
            return mixer.mixerMode == dsp_core::LaneMixer::Scan ? mixer.scanPosition.load() : mixer.blendAmount.load();
        };
        EXPECT_TRUE (pumpUntil ([&] {
            return morphDriven() == (double) before && processor.controller->getRequestedMorph() == (double) before
                   && morphKnob.getValue() == (double) before && renderer->getLastParameterVersion() == mixer.parameterVersion.load();
        })) << "mixer " << morphDriven() << ", controller " << processor.controller->getRequestedMorph() << ", knob "
            << morphKnob.getValue() << ", rendered version " << renderer->getLastParameterVersion() << " of "
            << mixer.parameterVersion.load();
    }

    auto& gain = parameter (ids::inputGain);
    const float before = gain.getValue();
    pumpMessages();
    const auto textBefore = widgets().mixerDisplay->getValueTexts()[0];
    const float after = before < 0.5f ? before + 0.3f : before - 0.3f;
    gain.setValueNotifyingHost (after);
    processor.pushApvtsParamUndo (ids::inputGain, before, after, "Adjust Input Gain");
    ASSERT_TRUE (pumpUntil ([&] { return inputKnob.getValue() == (double) gain.convertFrom0to1 (after); }));
    const auto textAfter = widgets().mixerDisplay->getValueTexts()[0];
    ASSERT_TRUE (history().undo());
    EXPECT_TRUE (pumpUntil ([&] {
        return inputKnob.getValue() == (double) gain.convertFrom0to1 (before) && widgets().mixerDisplay->getValueTexts()[0] != textAfter;
    }));
    EXPECT_EQ (widgets().mixerDisplay->getValueTexts()[0], textBefore) << "the display shows the undone gain";
}

} // namespace parameter_listener_lock_test_cases
