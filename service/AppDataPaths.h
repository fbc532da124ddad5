#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include "service/SettingsFile.h"

#include <memory>

namespace Service
{

/**
    Where the product keeps its files on disk. Every class that reads or writes settings, presets,
    secrets or caches takes its folders from here, so the whole product can be pointed at other
    roots (tests use temporary folders and never touch the user's real ones).

    On Linux:
    - user root: $XDG_CONFIG_HOME when it is an absolute path, else ~/.config;
    - common root (factory presets, installed from outside, only read): /usr/local/share.
    Both are followed by "Halvo Instruments".
*/
class AppDataPaths
{
public:
    static constexpr const char* vendorFolderName = "Halvo Instruments";
    static constexpr const char* transferFunctionFolderName = "Transfer Functions";
    static constexpr const char* pluginPresetFolderName = "Pellucite Vivuzedude";
    /** The sub-folder of each kind's user preset folder that community downloads go to. */
    static constexpr const char* downloadsFolderName = "Downloads";
    static constexpr const char* defaultCommonRoot = "/usr/local/share";

    /** The base the user folder lives in (before "Halvo Instruments"). */
    static juce::File userRoot();
    /** The base the common (factory) folder lives in (before "Halvo Instruments"). */
    static juce::File commonRoot();

    /** <user root>/Halvo Instruments: settings files and user presets. */
    static juce::File userFolder();
    /** <common root>/Halvo Instruments: factory presets. */
    static juce::File commonFolder();

    static juce::File userTransferFunctionPresets()     { return userFolder().getChildFile (transferFunctionFolderName); }
    static juce::File userPluginPresets()               { return userFolder().getChildFile (pluginPresetFolderName); }
    static juce::File factoryTransferFunctionPresets()  { return commonFolder().getChildFile (transferFunctionFolderName); }
    static juce::File factoryPluginPresets()            { return commonFolder().getChildFile (pluginPresetFolderName); }

    /** A settings file of the user folder, by its full file name ("factory-overrides.xml"). */
    static juce::File settingsFile (const juce::String& fileName) { return userFolder().getChildFile (fileName); }

    /** Full path of a properties file: <user folder>/<name>.xml. Given explicitly because JUCE on
        Linux would otherwise place properties files under the home folder. */
    static juce::File propertiesFile (const juce::String& applicationName);

    /** Opens a properties file at propertiesFile(applicationName), in JUCE's XML layout, saved
        through the checked write (SettingsFile). A missing or unreadable file yields an empty
        property set. */
    static std::unique_ptr<SettingsFile> openPropertiesFile (const juce::String& applicationName);

    /** Replaces the two roots while it lives (tests); an empty File keeps that root as it was.
        Not meant to be nested across threads; restores the previous roots when destroyed, once
        the record of folders written into (TemporaryFiles) is written. */
    class ScopedRoots
    {
    public:
        ScopedRoots (const juce::File& userRootToUse, const juce::File& commonRootToUse);
        ~ScopedRoots();

        ScopedRoots (const ScopedRoots&) = delete;
        ScopedRoots& operator= (const ScopedRoots&) = delete;

    private:
        juce::File previousUser, previousCommon;
        bool hadUser = false, hadCommon = false;
    };

    /** The user root the platform rules give, ignoring any override. */
    static juce::File platformUserRoot();
};

} // namespace Service
