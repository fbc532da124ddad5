#include <gtest/gtest.h>

#include "BareProcessor.h"
#include "plugin/GainLink.h"

namespace
{
// The link wired to the real gain parameters as the processor wires it: it hears every change
// of either gain through the parameter tree's listener.
struct GainLinkFixture : ::testing::Test, juce::AudioProcessorValueTreeState::Listener
{
    GainLinkFixture()
    {
        processor.parameters.addParameterListener ("inputGain", this);
        processor.parameters.addParameterListener ("outputGain", this);
    }

    ~GainLinkFixture() override
    {
        processor.parameters.removeParameterListener ("inputGain", this);
        processor.parameters.removeParameterListener ("outputGain", this);
    }

    void parameterChanged (const juce::String& id, float) override
    {
        if (id == "inputGain")
            link.inputGainChanged();
        else
            link.outputGainChanged();
    }

    juce::RangedAudioParameter& input() { return *processor.parameters.getParameter ("inputGain"); }
    juce::RangedAudioParameter& output() { return *processor.parameters.getParameter ("outputGain"); }

    integration_test::BareProcessor processor;
    SharedSetting<bool> linked { false };
    plugin_core::GainLink link { input(), output(), linked };
};
} // namespace

TEST_F (GainLinkFixture, OutputFollowsInputKeepingTheSumClamped)
{
    link.setEnabled (true);
    link.setSum (1.2f);

    input().setValueNotifyingHost (0.5f);
    EXPECT_NEAR (output().getValue(), 0.7f, 1e-6);

    input().setValueNotifyingHost (0.1f);
    EXPECT_NEAR (output().getValue(), 1.0f, 1e-6);
}

TEST_F (GainLinkFixture, SwitchingOnTakesTheCurrentSum)
{
    input().setValueNotifyingHost (0.6f);
    output().setValueNotifyingHost (0.3f);
    link.setEnabled (true);
    EXPECT_NEAR (link.getSum(), 0.9f, 1e-6);

    input().setValueNotifyingHost (0.4f);
    EXPECT_NEAR (output().getValue(), 0.5f, 1e-6);
}

TEST_F (GainLinkFixture, TheEchoOfTheLinkDoesNotSwallowTheUsersNextOutputMove)
{
    link.setEnabled (true); // sum 1.0 at the defaults
    input().setValueNotifyingHost (0.7f);
    ASSERT_NEAR (output().getValue(), 0.3f, 1e-6);
    EXPECT_FALSE (link.isEchoPending());

    // The user moves the output gain: the link is re-based on the new pair...
    output().setValueNotifyingHost (0.6f);
    EXPECT_NEAR (link.getSum(), 1.3f, 1e-6);

    // ...so the next input move keeps that sum.
    input().setValueNotifyingHost (0.5f);
    EXPECT_NEAR (output().getValue(), 0.8f, 1e-6);
}

TEST_F (GainLinkFixture, AnEchoArrivingLateIsRecognisedByItsValue)
{
    // A link that hears the gains only when told, as when the echo comes back through a host.
    SharedSetting<bool> lateLinked { false };
    plugin_core::GainLink late (input(), output(), lateLinked);
    late.setEnabled (true);
    late.setSum (1.2f);

    input().setValueNotifyingHost (0.1f);
    late.inputGainChanged();
    ASSERT_NEAR (output().getValue(), 1.0f, 1e-6); // clamped: the pair no longer sums to 1.2
    ASSERT_TRUE (late.isEchoPending());

    late.outputGainChanged(); // the echo: the sum stays
    EXPECT_NEAR (late.getSum(), 1.2f, 1e-6);
    EXPECT_FALSE (late.isEchoPending());

    output().setValueNotifyingHost (0.9f); // then a real move re-bases
    late.outputGainChanged();
    EXPECT_NEAR (late.getSum(), 1.0f, 1e-6);
}

TEST_F (GainLinkFixture, ARealMoveWhileAnEchoIsStillAwaitedIsNotSwallowed)
{
    SharedSetting<bool> lateLinked { false };
    plugin_core::GainLink late (input(), output(), lateLinked);
    late.setEnabled (true);
    late.setSum (1.2f);
    input().setValueNotifyingHost (0.1f);
    late.inputGainChanged(); // echo pending for output 1.0

    output().setValueNotifyingHost (0.4f); // the user's move arrives before any echo
    late.outputGainChanged();
    EXPECT_NEAR (late.getSum(), 0.5f, 1e-6);
}

TEST_F (GainLinkFixture, OffOrSuspendedTheGainsMoveAlone)
{
    input().setValueNotifyingHost (0.8f);
    EXPECT_NEAR (output().getValue(), 0.5f, 1e-6);

    link.setEnabled (true);
    {
        const plugin_core::GainLink::ScopedSuspend quiet (link);
        input().setValueNotifyingHost (0.2f);
        output().setValueNotifyingHost (0.1f);
    }
    EXPECT_NEAR (output().getValue(), 0.1f, 1e-6);
    EXPECT_NEAR (link.getSum(), 1.3f, 1e-6); // taken when switched on, untouched while suspended
}
