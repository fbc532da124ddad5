#pragma once

#include "service/PresetFileLimits.h"
#include "service/PresetLoadFailure.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class PluginAudioProcessor;
namespace Service
{
class PresetBrowserController;
class PresetLibraryIndex;
} // namespace Service

/**
    What happens to preset files dropped on the editor. Curve presets (".tfunc") load at once: one
    file as the whole transfer function, several as one lane each in a single undo step. Plug-in
    presets (".plvpreset") are first copied into the user's plug-in preset folder (into the user
    sub-folder the open plug-in preset browser shows, else its root) under a name that does not
    collide; the last one copied is then loaded, and selected in that browser when it is open.
    Each kind goes to its own place: the curve browser never decides where a plug-in preset lands.

    Files are checked before anything is done with them: a file larger than the preset size cap is
    refused without being read. Every file, and the user folder, may lie on a mount that does not
    answer: the reads, checks and copies run on a thread of their own, and what they found is
    loaded on the message thread once they end. Message thread only.
*/
class PresetFileDropHandler
{
public:
    /** What the drop needs of the editor's plug-in preset browser and library; every member may
        stay empty (no browser, no library). */
    struct Browsers
    {
        /** The folder label the plug-in preset browser filters on ("User", "User/Bass", a factory
            folder label, or empty for all folders) while it is open; nothing while it is closed. */
        std::function<std::optional<juce::String>()> openPluginBrowserFolder;
        /** Shows the file as the selected row of the open plug-in preset browser, clearing the
            filters that hide it, and loads that row; false when the file could not be selected. */
        std::function<bool (const juce::File&)> selectAndLoadInPluginBrowser;
        /** Brings the file's row of the preset library up to date. */
        std::function<void (const juce::File&)> reindexInLibrary;
    };

    /** The seam over a browser controller and a library as the editor holds them (either getter
        may return null). */
    static Browsers browsersOver (std::function<Service::PresetBrowserController*()> pluginBrowser,
                                  std::function<Service::PresetLibraryIndex*()> library);

    struct Outcome
    {
        int transferFunctionsLoaded = 0;    // files handed to the transfer-function load
        juce::Array<juce::File> copies;     // plug-in presets placed in the user folder, in order
        juce::File loadedPreset;            // the copy that was loaded; empty when none
        juce::Array<juce::File> refused;    // dropped files that are no valid preset, in order
        std::vector<Service::PresetLoadFailure> refusals; // why, for each refused file
        juce::StringArray copyProblems;     // "Couldn't copy Lead: the disk is full", in order
        /** The files' work has not ended yet: what it ends in is told through onDropEnded. */
        bool waiting = false;
        /** While waiting: the key of its work (UserFolderWork::stuckAt tells the file or folder
            it stands at). */
        juce::String waitingKey;
    };

    /** Told on the message thread when a drop's files' work ends after drop() returned. */
    std::function<void (const Outcome&)> onDropEnded;

    explicit PresetFileDropHandler (PluginAudioProcessor& processor);

    Browsers browsers;
    /** After a load changed the current preset: the preset strip shows it. */
    std::function<void()> onPresetShown;
    /** Files above this size are refused before they are read. */
    juce::int64 maxFileBytes = Service::maxPresetFileBytes;

    /** True only for a non-empty list in which every file is a ".tfunc" or ".plvpreset" (in any
        letter case); one other file refuses the whole drag. */
    static bool acceptsDrag (const juce::StringArray& paths);
    /** The lower-cased extension with its dot, split at the platform's path separator. */
    static juce::String extensionOf (const juce::String& path);

    /** A readable, non-empty regular file within the size cap whose bytes carry a format version
        of its kind. */
    bool isValidPresetFile (const juce::File& file) const;

    /** Loads the curve presets, then places and loads the plug-in presets; invalid files are
        skipped and listed as refused. */
    Outcome drop (const juce::StringArray& paths);

    /** Where a dropped plug-in preset goes (created when missing); empty without a plug-in preset
        manager. */
    juce::File targetFolderForPluginPreset() const;

    /** The folder a library label names below the user folder: "User" is the user folder, "User/"
        and a relative path one of its sub-folders. Anything else, or a path leaving the user
        folder, gives nothing. */
    static std::optional<juce::File> userFolderForLabel (const juce::String& label, const juce::File& userFolder);

    /** Copies (never moves) the file into the folder under its own name, or "Name 2.ext",
        "Name 3.ext", ... up to 999 when taken; the copy, or an empty file on failure. */
    static juce::File copyIntoFolderWithUniqueName (const juce::File& source, const juce::File& folder);

private:
    /** What the files' work found: the curves' bytes, the copies made, and what failed. */
    struct Placed
    {
        std::vector<std::pair<juce::File, juce::MemoryBlock>> curves;
        juce::Array<juce::File> copies;
        juce::MemoryBlock lastCopyBytes;
        juce::Array<juce::File> refused;
        std::vector<Service::PresetLoadFailure> refusals;
        juce::StringArray copyProblems;
    };

    /** The drop's disk work, on a thread of its own. */
    static Placed place (const juce::StringArray& paths, const juce::File& folder, juce::int64 maxFileBytes,
                         const std::function<void (const juce::String&)>& standsAt);
    static bool hasFormatVersion (const juce::File& file, const juce::MemoryBlock& bytes);
    Outcome apply (Placed placed);
    void loadPluginPresets (const Placed& placed, Outcome& outcome);
    bool loadThroughManager (const juce::File& file, const juce::MemoryBlock& bytes);

    PluginAudioProcessor& processor;
    juce::uint64 drops = 0;
    /** Late work holds it weakly: once this is gone it does nothing. */
    std::shared_ptr<char> lifetime = std::make_shared<char> (0);
};
