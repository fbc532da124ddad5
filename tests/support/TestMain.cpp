#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "service/UserFolderWork.h"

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

    // The product never waits for a folder or a file of the user's: its lists fill in as walks
    // and reads land. Tests of what a list holds wait for them (a folder held on purpose still
    // ends the wait in time); tests of the filling in itself wait for nothing
    // (UserFolderWork::ScopedPatience { 0 }).
    const Service::UserFolderWork::ScopedPatience waitForAnswers { 2000 };
    const int result = RUN_ALL_TESTS();

#if defined(__SANITIZE_ADDRESS__)
    // One-shot delayed calls (juce::Timer::callAfterDelay) free themselves only when they fire;
    // one still pending when a test ends would read as a leak to the leak checker. Let the
    // longest of ours (a quarter second) run out before JUCE shuts down.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
#endif

    return result;
}
