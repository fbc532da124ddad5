// Host automation with the editor open: the host's thread only announces values (no lock, no
// allocation that the processor alone would not make), and every bound control shows the value
// once the message loop has run.

#include "SettingsStripFixture.h"

#include "plugin/editor/ModulationTargets.h"
#include "plugin/editor/ModulatorSlotBinding.h"
#include "support/AllocationCounter.h"
#include "support/LockCounter.h"
#include "transfer_function_editor/panels/LaneMixerPanel.h"
#include "ui_core/NumberBox.h"
#include "ui_core/ParameterIds.h"
#include "ui_panels/ModulatorSlotPanel.h"

#include <thread>

namespace editor_host_automation_test_cases {

namespace
{
namespace ids = plugin_core::ParameterIds;

struct ThreadCost
{
    std::size_t locks = 0, allocations = 0;
};

// Every parameter of the processor set to `position` by a host thread, as automation does.
ThreadCost automateEveryParameterFromHostThread (PluginAudioProcessor& processor, float position)
{
    ThreadCost cost;
    const auto& parameters = processor.getParameters();
    std::thread host ([&] {
        test_support::LockCounter locks;
        test_support::AllocationCounter allocations;
        for (auto* parameter : parameters)
            parameter->setValueNotifyingHost (position);
        cost = { locks.locks(), allocations.allocations() };
    });
    host.join();
    return cost;
}

template <typename Predicate>
bool pumpUntil (Predicate predicate)
{
    for (int i = 0; i < 400 && ! predicate(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return predicate();
}
} // namespace

class EditorHostAutomationTest : public SettingsStripTest
{
protected:
    float normalised (const char* id) { return parameter (id).getValue(); }
    int choiceId (const char* id) { return juce::roundToInt (plain (id)) + 1; }

    // The bound controls of each kind that show the parameters' current values.
    bool controlsShowParameters()
    {
        const auto& w = widgets();
        auto& env = w.slotPanels[0]->getEnvelopePanel();
        auto& lfo = w.slotPanels[0]->getLfoPanel();
        auto* binding = slots().getBinding (0);
        const auto& slot = ids::slots[0];
        return w.laneMixer->getMorphKnob().getValue() == plain (ids::morph)
               && w.targetKnobs[modulation_targets::inputGain]->getValue() == plain (ids::inputGain)
               && env.riseBox.getValue() == plain (slot.envAttack)
               && env.inputCombo.getSelectedId() == choiceId (slot.envInput)
               && lfo.divisionCombo.division == choiceId (slot.lfoDiv)
               && lfo.divisionCombo.flavor == choiceId (slot.lfoFlavor)
               && binding->getEnvInputChoice() == juce::roundToInt (plain (slot.envInput))
               && binding->getLfoShapeChoice() == juce::roundToInt (plain (slot.lfoShape));
    }
};

TEST_F (EditorHostAutomationTest, HostThreadChangesPostNothingAndTheControlsFollow)
{
    if (! test_support::LockCounter::isSupported() || ! test_support::AllocationCounter::isSupported())
        GTEST_SKIP() << "locks or allocations cannot be counted here";

    // What the processor's own listeners cost the host's thread: a twin without an editor goes
    // through the same values.
    PluginAudioProcessor twin;
    for (const float position : { 0.3f, 0.8f, 0.55f })
    {
        SCOPED_TRACE (position);
        const auto withoutEditor = automateEveryParameterFromHostThread (twin, position);
        const auto withEditor = automateEveryParameterFromHostThread (processor, position);
        EXPECT_EQ (withEditor.locks, withoutEditor.locks);
        EXPECT_EQ (withEditor.allocations, withoutEditor.allocations);
        EXPECT_TRUE (pumpUntil ([this] { return controlsShowParameters(); }));
    }
}

} // namespace editor_host_automation_test_cases
