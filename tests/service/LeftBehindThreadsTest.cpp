#include "service/LeavableThread.h"
#include "service/LeftBehindThreads.h"

#include "support/Gate.h"

#include <gtest/gtest.h>

#include <memory>

namespace left_behind_threads_test
{

using AtExit = Service::LeftBehindThreads::AtExit;

bool keeperThatFails() { return false; }
bool keeperThatKeeps() { return true; }

// Puts a keeper in place for one case and the shipped one back after it.
struct KeeperInPlace
{
    explicit KeeperInPlace (Service::LeftBehindThreads::ModuleKeeper keeper)
        : before (Service::LeftBehindThreads::replaceModuleKeeper (keeper)) {}
    ~KeeperInPlace() { Service::LeftBehindThreads::replaceModuleKeeper (before); }
    Service::LeftBehindThreads::ModuleKeeper before;
};

// A thread abandoned at the exit is not waited for only while its module stays mapped: where it
// could not be kept, the module's statics wait for it as for a write, until it ends.
TEST (LeftBehindThreads, AnAbandonedThreadIsAwaitedWhenItsModuleCouldNotBeKept)
{
    struct Case
    {
        const char* name;
        Service::LeftBehindThreads::ModuleKeeper keeper;
        AtExit asked;
        int awaited;
    };
    const Case cases[] = {
        { "kept, abandoned", &keeperThatKeeps, AtExit::abandon, 0 },
        { "kept, awaited", &keeperThatKeeps, AtExit::waitForIt, 1 },
        { "not kept, abandoned", &keeperThatFails, AtExit::abandon, 1 },
        { "not kept, awaited", &keeperThatFails, AtExit::waitForIt, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (Service::LeftBehindThreads::waitUntilNoneRun (10000)) << "threads of earlier tests still run";

        auto gate = std::make_shared<halvo_test::Gate>();
        {
            const KeeperInPlace keeper (c.keeper);
            Service::LeavableThread thread;
            thread.start ([gate] { gate->waitUntilOpen(); });
            thread.leaveBehind (c.asked);
        }
        EXPECT_EQ (Service::LeftBehindThreads::running(), 1);
        EXPECT_EQ (Service::LeftBehindThreads::awaitedAtExit(), c.awaited);

        gate->openUp();
        ASSERT_TRUE (Service::LeftBehindThreads::waitUntilNoneRun (10000));
        EXPECT_EQ (Service::LeftBehindThreads::awaitedAtExit(), 0);
    }
}

// A program is never unloaded: the shipped keeper keeps it without asking the loader (which
// refuses to reopen a program), so its abandoned readers hold no exit up.
TEST (LeftBehindThreads, TheShippedKeeperKeepsAProgram)
{
    const auto shipped = Service::LeftBehindThreads::replaceModuleKeeper (nullptr);
    EXPECT_TRUE (shipped());
}

} // namespace left_behind_threads_test
