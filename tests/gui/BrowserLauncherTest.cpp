#include "gui/BrowserLauncher.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <thread>

namespace
{
// True once the process is gone altogether: an exited child that nobody reaped still answers
// kill (pid, 0) as a zombie.
bool processIsGone (int pid)
{
    for (int i = 0; i < 2000; ++i)
    {
        if (::kill (pid, 0) != 0 && errno == ESRCH)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return false;
}

TEST (BrowserLauncher, StartsWithoutAShellAndReapsTheChild)
{
    // The address is one argument: shell syntax in it is never run.
    const auto marker = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("launch", ".flag");
    const int pid = Gui::startDetachedProgram ({ "true", "x; touch " + marker.getFullPathName() });
    ASSERT_GT (pid, 0);
    EXPECT_TRUE (processIsGone (pid));
    EXPECT_FALSE (marker.exists());

    EXPECT_EQ (Gui::startDetachedProgram ({ "halvo-no-such-program" }), 0);
    EXPECT_EQ (Gui::startDetachedProgram ({}), 0);
}

} // namespace
