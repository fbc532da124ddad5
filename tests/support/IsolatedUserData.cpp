// Every test executable keeps away from the real user's data: before main runs, the user
// settings root ($XDG_CONFIG_HOME, which the paths layer reads) and the data root ($XDG_DATA_HOME,
// the desktop's trash) point into a fresh temporary folder that is deleted at exit, and the session bus address points nowhere, so no test reaches
// the user's keyring (secrets then stay in memory). The original bus address is kept in
// HALVO_TEST_DBUS_SESSION_BUS_ADDRESS for the one test that talks to a Secret Service on purpose.
// Tests that need folders of their own still set them with Service::AppDataPaths::ScopedRoots.
//
// A process a test starts (a death test's child, one case of the state fuzzer) inherits all of
// that and uses its parent's folder without owning it: such children often end with std::_Exit,
// which runs no destructor, and a folder of their own would be left behind.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace
{
// Set by the process that made the folder, for its children.
constexpr const char* ownedByParentVariable = "HALVO_TESTS_ISOLATED_USER_DATA";

class IsolatedUserData
{
public:
    IsolatedUserData()
    {
        std::error_code error;
        if (const char* parents = std::getenv (ownedByParentVariable);
            parents != nullptr && *parents != 0 && std::filesystem::is_directory (parents, error))
        {
            ::setenv ("XDG_CONFIG_HOME", parents, 1);
            ::setenv ("XDG_DATA_HOME", (std::string (parents) + "/data").c_str(), 1);
            return;
        }

        if (const char* bus = std::getenv ("DBUS_SESSION_BUS_ADDRESS"))
            ::setenv ("HALVO_TEST_DBUS_SESSION_BUS_ADDRESS", bus, 1);
        ::setenv ("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/halvo-tests-no-bus", 1);

        std::string pattern = (std::filesystem::temp_directory_path() / "halvo-tests-XXXXXX").string();
        if (::mkdtemp (pattern.data()) != nullptr)
        {
            ownedRoot = pattern;
            ::setenv ("XDG_CONFIG_HOME", ownedRoot.c_str(), 1);
            // The desktop's trash lives under it: a deleted test preset never reaches the user's.
            ::setenv ("XDG_DATA_HOME", (ownedRoot + "/data").c_str(), 1);
            ::setenv (ownedByParentVariable, ownedRoot.c_str(), 1);
        }
    }

    ~IsolatedUserData()
    {
        if (! ownedRoot.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all (ownedRoot, ignored);
        }
    }

private:
    std::string ownedRoot;
};

const IsolatedUserData isolatedUserData;
} // namespace
