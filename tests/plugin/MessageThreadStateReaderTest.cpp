/*
 * Checks that a reader hands out whole state trees made by a builder callback, whichever thread
 * asks for them. A read on the message thread runs the builder directly, while a read from another
 * thread has to wait until the message loop runs the build. If the loop stays idle, the last copy
 * is returned instead. The builders number their trees, so a result shows which build it came
 * from.
 */
#include <gtest/gtest.h>

#include "plugin/MessageThreadStateReader.h"

#include <atomic>
#include <future>
#include <thread>

namespace
{
plugin_core::MessageThreadTrees treesNumbered (int n)
{
    juce::ValueTree lanes ("LaneMixer");
    lanes.setProperty ("n", n, nullptr);
    return { lanes, juce::ValueTree ("AutomationMappings") };
}

// The tests run on the message thread, so waiting here must keep its loop turning: blocking on the
// future would hold back the very build the other thread waits for.
void pumpUntilReady (std::future<plugin_core::MessageThreadTrees>& result)
{
    while (result.wait_for (std::chrono::milliseconds (0)) != std::future_status::ready)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
}
} // namespace

TEST (MessageThreadStateReader, TheMessageThreadBuildsAtOnce)
{
    int builds = 0;
    plugin_core::MessageThreadStateReader reader ([&] { return treesNumbered (++builds); });
    EXPECT_EQ ((int) reader.read().laneMixer["n"], 1);
    EXPECT_EQ ((int) reader.read().laneMixer["n"], 2);
}

TEST (MessageThreadStateReader, AnotherThreadGetsACopyBuiltOnTheMessageThread)
{
    std::atomic<bool> builtOnMessageThread { false };
    plugin_core::MessageThreadStateReader reader ([&]
    {
        builtOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        return treesNumbered (7);
    });

    auto result = std::async (std::launch::async, [&] { return reader.read(); });
    pumpUntilReady (result);
    EXPECT_EQ ((int) result.get().laneMixer["n"], 7);
    EXPECT_TRUE (builtOnMessageThread);
}

TEST (MessageThreadStateReader, ABusyMessageThreadGivesTheLastWholeCopy)
{
    int builds = 0;
    plugin_core::MessageThreadStateReader reader ([&] { return treesNumbered (++builds); }, 20);
    reader.refresh(); // copy 1

    // The message thread does not pump: the reader gives up waiting and returns copy 1.
    auto result = std::async (std::launch::async, [&] { return reader.read(); });
    const auto trees = result.get();
    EXPECT_EQ ((int) trees.laneMixer["n"], 1);

    // The build it posted still runs later and refreshes the copy.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (builds, 2);
}

TEST (MessageThreadStateReader, ABuildPostedForADestroyedReaderDoesNothing)
{
    bool built = false;
    {
        plugin_core::MessageThreadStateReader reader ([&] { built = true; return treesNumbered (1); }, 5);
        // get() returns once the read has given up, so the worker is done with the reader before
        // the scope destroys it, while its build has had no loop to run in.
        std::async (std::launch::async, [&] { return reader.read(); }).get();
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (built);
}
