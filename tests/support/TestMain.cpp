#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Every test executable runs with a message manager whose message thread is the test thread, so
// timers, AsyncUpdater and callAsync can be pumped from the tests.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
