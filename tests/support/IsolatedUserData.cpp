// Every test executable keeps away from the real user's data: before main runs, the user
// settings root ($XDG_CONFIG_HOME, which the paths layer reads) points into a fresh temporary
// folder that is deleted at exit, and the session bus address points nowhere, so no test reaches
// the user's keyring (secrets then stay in memory). The original bus address is kept in
// HALVO_TEST_DBUS_SESSION_BUS_ADDRESS for the one test that talks to a Secret Service on purpose.
// Tests that need folders of their own still set them with Service::AppDataPaths::ScopedRoots.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace
{
class IsolatedUserData
{
public:
    IsolatedUserData()
    {
        if (const char* bus = std::getenv ("DBUS_SESSION_BUS_ADDRESS"))
            ::setenv ("HALVO_TEST_DBUS_SESSION_BUS_ADDRESS", bus, 1);
        ::setenv ("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/halvo-tests-no-bus", 1);

        std::string pattern = (std::filesystem::temp_directory_path() / "halvo-tests-XXXXXX").string();
        if (::mkdtemp (pattern.data()) != nullptr)
        {
            root = pattern;
            ::setenv ("XDG_CONFIG_HOME", root.c_str(), 1);
        }
    }

    ~IsolatedUserData()
    {
        if (! root.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all (root, ignored);
        }
    }

private:
    std::string root;
};

const IsolatedUserData isolatedUserData;
} // namespace
