/*
 * Builds every path from a root looked up at the time of the call, so a changed root applies to
 * the next path asked for and not to a juce::File already handed out. ScopedRoots changes the
 * roots in one process-wide record, under the lock the lookups also take, and puts back the values
 * it found. Nested scopes must therefore end in reverse order of their creation.
 */
#include "service/AppDataPaths.h"

#include "service/TemporaryFiles.h"

#include <cstdlib>
#include <mutex>

namespace Service
{

namespace
{
struct RootOverrides
{
    std::mutex lock;
    juce::File user, common;
    // A root counts as replaced by its flag alone; while the flag is false the lookup falls back
    // to the platform or default root.
    bool userSet = false, commonSet = false;
};

RootOverrides& overrides()
{
    static RootOverrides instance;
    return instance;
}
} // namespace

juce::File AppDataPaths::platformUserRoot()
{
    // XDG: a relative $XDG_CONFIG_HOME is invalid and must be ignored.
    if (const char* xdg = std::getenv ("XDG_CONFIG_HOME"))
    {
        const juce::String path = juce::String::fromUTF8 (xdg);

        if (juce::File::isAbsolutePath (path))
            return juce::File (path);
    }

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
}

juce::File AppDataPaths::userRoot()
{
    auto& o = overrides();
    {
        // Held until the returned copy is made, so a scope changing the root on another thread
        // cannot tear it.
        const std::scoped_lock guard (o.lock);

        if (o.userSet)
            return o.user;
    }
    return platformUserRoot();
}

juce::File AppDataPaths::commonRoot()
{
    auto& o = overrides();
    const std::scoped_lock guard (o.lock);
    return o.commonSet ? o.common : juce::File (defaultCommonRoot);
}

juce::File AppDataPaths::userFolder()   { return userRoot().getChildFile (vendorFolderName); }
juce::File AppDataPaths::commonFolder() { return commonRoot().getChildFile (vendorFolderName); }

juce::File AppDataPaths::propertiesFile (const juce::String& applicationName)
{
    return userFolder().getChildFile (applicationName + ".xml");
}

std::unique_ptr<SettingsFile> AppDataPaths::openPropertiesFile (const juce::String& applicationName)
{
    return std::make_unique<SettingsFile> (propertiesFile (applicationName));
}

AppDataPaths::ScopedRoots::ScopedRoots (const juce::File& userRootToUse, const juce::File& commonRootToUse)
{
    auto& o = overrides();
    const std::scoped_lock guard (o.lock);
    previousUser = o.user;
    previousCommon = o.common;
    hadUser = o.userSet;
    hadCommon = o.commonSet;

    // Each root is replaced on its own: with only a user root given, commonSet keeps its value and
    // commonRoot() answers as before.
    if (userRootToUse != juce::File())
    {
        o.user = userRootToUse;
        o.userSet = true;
    }

    if (commonRootToUse != juce::File())
    {
        o.common = commonRootToUse;
        o.commonSet = true;
    }
}

AppDataPaths::ScopedRoots::~ScopedRoots()
{
    // Notes of folders written into land in these roots' record before the roots go, never after
    // (into a folder the caller is about to delete).
    TemporaryFiles::waitUntilRecorded (10000);

    // Locked only after the wait, so lookups on other threads are not held up by it.
    auto& o = overrides();
    const std::scoped_lock guard (o.lock);
    o.user = previousUser;
    o.common = previousCommon;
    o.userSet = hadUser;
    o.commonSet = hadCommon;
}

} // namespace Service
