// The host's UI thread as a controller knows it: the first thread to claim it keeps it while it
// lives, whatever other threads call; once it has ended the next claimant takes it, and a new
// thread that reuses the ended one's ids is never taken for it.
#include "plugin/HostCallThreads.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
bool onNewThread (const std::function<bool()>& work)
{
    bool result = false;
    std::thread thread ([&] { result = work(); });
    thread.join();
    return result;
}
} // namespace

TEST (HostUiThread, StaysWithTheThreadThatClaimedItWhileThatThreadLives)
{
    plugin_core::HostUiThread ui;
    ui.claim();
    EXPECT_TRUE (ui.isCallingThread());
    EXPECT_FALSE (onNewThread ([&] { ui.claim(); return ui.isCallingThread(); })) << "a worker's call took it";
    EXPECT_TRUE (ui.isCallingThread());
}

TEST (HostUiThread, GoesToTheNextClaimantOnceItsThreadHasEndedAndNeverToAThreadThatReusesItsIds)
{
    plugin_core::HostUiThread ui;
    std::thread::id endedId;
    ASSERT_TRUE (onNewThread ([&] { ui.claim(); endedId = std::this_thread::get_id(); return ui.isCallingThread(); }));

    // Threads started one after another usually get the ended thread's id again: none of them is it.
    int reusedIds = 0;
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        EXPECT_FALSE (onNewThread ([&]
        {
            reusedIds += std::this_thread::get_id() == endedId ? 1 : 0;
            return ui.isCallingThread();
        })) << "a new thread was taken for the ended one";
    }
    RecordProperty ("newThreadsWithTheEndedThreadsId", reusedIds);

    EXPECT_TRUE (onNewThread ([&] { ui.claim(); return ui.isCallingThread(); })) << "the thread that ended still holds it";
    EXPECT_FALSE (ui.isCallingThread());
}
