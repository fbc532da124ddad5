#include "service/AppQuit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace app_quit_test
{

// While the app quits, a value handed over is moved out and never freed (the exit gives its
// memory back); otherwise it is left to its owner untouched.
TEST (AppQuit, LeavesAValueToTheExitOnlyWhileQuitting)
{
    for (const bool quitting : { false, true })
    {
        SCOPED_TRACE (quitting ? "quitting" : "running");
        auto rows = std::make_shared<const std::vector<std::string>> (3, "a row");
        const std::weak_ptr<const std::vector<std::string>> watched = rows;

        {
            std::unique_ptr<Service::AppQuit::ScopedQuitting> scope;
            if (quitting)
                scope = std::make_unique<Service::AppQuit::ScopedQuitting>();

            EXPECT_EQ (Service::AppQuit::isQuitting(), quitting);
            Service::AppQuit::leaveToExitWhenQuitting (rows);
        }

        EXPECT_EQ (rows == nullptr, quitting) << "moved out only while quitting";
        rows.reset();
        EXPECT_EQ (watched.expired(), ! quitting) << "what was left to the exit is never freed";
        EXPECT_FALSE (Service::AppQuit::isQuitting());
    }
}

} // namespace app_quit_test
