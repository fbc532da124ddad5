#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

// Every test executable runs with a message manager whose message thread is the test thread, so
// timers, AsyncUpdater and callAsync can be pumped from the tests.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // No test reaches past this computer: unless a test names a service of its own, the community
    // client points at a loopback port where nothing listens.
    ::setenv ("HALVO_BASE_URL", "http://127.0.0.1:9", 0);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const int result = RUN_ALL_TESTS();

#if defined(__SANITIZE_ADDRESS__)
    // One-shot delayed calls (juce::Timer::callAfterDelay) free themselves only when they fire;
    // one still pending when a test ends would read as a leak to the leak checker. Let the
    // longest of ours (a quarter second) run out before JUCE shuts down.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
#endif

    return result;
}
