/*
 * Pins down which folders and files AppDataPaths hands out. The platform default is steered
 * through XDG_CONFIG_HOME, while the folder and properties tests work under TempFolders, which
 * points both roots into a temporary directory for as long as it lives. Environment variables and
 * roots are process-wide state, so they are changed through scoped objects whose destructors undo
 * them, and the order in which those objects come and go matters to the expectations.
 */
#include "service/AppDataPaths.h"

#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using Service::AppDataPaths;

namespace
{
/** Sets or clears an environment variable for one test and puts it back afterwards. */
class ScopedEnvironment
{
public:
    // A null value removes the variable instead of setting it to an empty string.
    ScopedEnvironment (const char* variableName, const char* value) : name (variableName)
    {
        // The old value is copied before the change, because setenv and unsetenv may invalidate
        // the pointer getenv returned.
        if (const char* old = std::getenv (name))
            previous = std::string (old), hadPrevious = true;

        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }

    ~ScopedEnvironment()
    {
        if (hadPrevious)
            ::setenv (name, previous.c_str(), 1);
        else
            ::unsetenv (name);
    }

private:
    // Only the pointer is kept, so the name must outlive this object; the string literals passed
    // below do.
    const char* name;
    std::string previous;
    // Tells a variable that was set to an empty string from one that was not set, which the
    // destructor has to unset again.
    bool hadPrevious = false;
};
} // namespace

TEST (AppDataPaths, FollowsXdgConfigHomeElseDotConfig)
{
    {
        ScopedEnvironment xdg ("XDG_CONFIG_HOME", "/tmp/xdg-here");
        EXPECT_EQ (AppDataPaths::platformUserRoot(), juce::File ("/tmp/xdg-here"));
    }
    {
        // Relative values are invalid by the XDG rules and ignored.
        ScopedEnvironment xdg ("XDG_CONFIG_HOME", "relative/dir");
        EXPECT_EQ (AppDataPaths::platformUserRoot(),
                   juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config"));
    }
    {
        ScopedEnvironment xdg ("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ (AppDataPaths::platformUserRoot(),
                   juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config"));
    }
}

TEST (AppDataPaths, NamesTheProductFoldersUnderBothRoots)
{
    // Has to run before TempFolders exists, since from then on the common root lies in the
    // temporary directory.
    EXPECT_EQ (AppDataPaths::commonFolder(), juce::File ("/usr/local/share/Halvo Instruments"));

    presets_test::TempFolders temp;
    const auto user = temp.file ("user/Halvo Instruments");
    const auto common = temp.file ("common/Halvo Instruments");

    EXPECT_EQ (AppDataPaths::userFolder(), user);
    EXPECT_EQ (AppDataPaths::commonFolder(), common);
    EXPECT_EQ (AppDataPaths::userTransferFunctionPresets(), user.getChildFile ("Transfer Functions"));
    EXPECT_EQ (AppDataPaths::userPluginPresets(), user.getChildFile ("Pellucite Vivuzedude"));
    EXPECT_EQ (AppDataPaths::factoryTransferFunctionPresets(), common.getChildFile ("Transfer Functions"));
    EXPECT_EQ (AppDataPaths::factoryPluginPresets(), common.getChildFile ("Pellucite Vivuzedude"));
    EXPECT_EQ (AppDataPaths::settingsFile ("factory-overrides.xml"), user.getChildFile ("factory-overrides.xml"));
    EXPECT_EQ (AppDataPaths::propertiesFile ("custom-scan-paths"), user.getChildFile ("custom-scan-paths.xml"));
}

TEST (AppDataPaths, PropertiesFilesLiveAtTheirExplicitPath)
{
    presets_test::TempFolders temp;
    {
        // The inner scope destroys this object before the file is examined, so the checks after it
        // see what reached the disk.
        auto props = AppDataPaths::openPropertiesFile ("artist-settings");
        ASSERT_NE (props, nullptr);
        EXPECT_EQ (props->getFile(), temp.file ("user/Halvo Instruments/artist-settings.xml"));
        props->setValue ("artistName", "Ana");
        EXPECT_TRUE (props->saveIfNeeded());
    }

    // Parsing with the plain XML reader checks the path and format without relying on the class
    // that wrote them.
    const auto xml = juce::XmlDocument::parse (temp.file ("user/Halvo Instruments/artist-settings.xml"));
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
    EXPECT_EQ (AppDataPaths::openPropertiesFile ("artist-settings")->getValue ("artistName"), "Ana");
}

TEST (AppDataPaths, ScopedRootsRestoreThePreviousRoots)
{
    const auto before = AppDataPaths::userFolder();
    {
        AppDataPaths::ScopedRoots outer (juce::File ("/tmp/outer-user"), juce::File ("/tmp/outer-common"));
        {
            // An empty common root leaves the outer one in force, so only the user root changes
            // here.
            AppDataPaths::ScopedRoots inner (juce::File ("/tmp/inner-user"), {});
            EXPECT_EQ (AppDataPaths::userRoot(), juce::File ("/tmp/inner-user"));
            EXPECT_EQ (AppDataPaths::commonRoot(), juce::File ("/tmp/outer-common"));
        }
        EXPECT_EQ (AppDataPaths::userRoot(), juce::File ("/tmp/outer-user"));
    }
    EXPECT_EQ (AppDataPaths::userFolder(), before);
}
