#pragma once

#include "gui/ContextMenuOverlay.h"
#include "gui/PresetBrowserTreeView.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace Service
{
class PresetManager;
}

namespace Gui
{

/**
    What the browser's right-click menus do. The file-system side (revealing, the clipboard, scan
    folders, factory restores) is the host's: it sets these, and an empty one makes its item do
    nothing, so the menus can be built and tested without touching the system.
*/
struct PresetBrowserMenuActions
{
    std::function<void (const juce::File&)> revealFile;
    std::function<void (const juce::File&)> copyPath;
    /** Asks for a folder and adds it to the scan list of a preset type (0 or 1). */
    std::function<void (int presetType)> addFolder;
    /** Drops the custom scan folder a tree row stands for: its preset type and the folder itself,
        by full path (two scan folders may share a name). */
    std::function<void (int presetType, const juce::File& folder)> removeFolder;
    /** Brings back the factory presets of the library whose factory folder has this name. */
    std::function<void (const juce::String& factoryFolderName)> restoreFactoryPresets;
};

/** The reveal item's text in the platform's own words: "Show in File Manager" on Linux. */
#if JUCE_MAC
inline constexpr const char* revealItemText = "Show in Finder";
#elif JUCE_WINDOWS
inline constexpr const char* revealItemText = "Show in Explorer";
#else
inline constexpr const char* revealItemText = "Show in File Manager";
#endif

/** Appends the reveal item (revealItemText) and "Copy Path" for `file`; each item keeps its own
    copy of it. */
void appendDirRevealActions (std::vector<ContextMenuOverlay::Item>& items, const juce::File& file,
                             const PresetBrowserMenuActions& actions);

/** The menu of a result row: the reveal items for its file, none when the file is missing (remote
    rows have no file). What the manager's walks found tells (a file on a share that stopped
    answering is taken as they found it); the disk is asked only of a file they never saw. */
std::vector<ContextMenuOverlay::Item> buildRowContextMenu (const juce::File& file, const Service::PresetManager* manager,
                                                           const PresetBrowserMenuActions& actions);

/** The folder behind a tree row: the user (else factory) folder for the root row, the scan
    folder a row names (its top row sets `isCustom`) or a folder inside it, a folder below the user
    or factory folder by path, or else the one custom scan folder the row's label names (then
    `isCustom` is set). A row naming no scan folder whose label several scan folders share picks
    none of them: an action must never reach the wrong one. An empty File when there is none or
    no manager. Whether a folder is there is what the manager's walks found
    (PresetManager::isFolderThere): nothing waits for a share that stopped answering. */
juce::File resolveFolderDirectory (const PresetBrowserTreeView::Row& row, const Service::PresetManager* manager,
                                   bool isRoot, bool& isCustom);

/** The menu of a folder-tree row; empty when the row stands for no folder ("Search Online", a
    vanished folder). `browserKind` is the preset type the browser lists (0 or 1); the "Local" row
    stands for that library. */
std::vector<ContextMenuOverlay::Item> buildFolderContextMenu (const PresetBrowserTreeView::Row& row, int browserKind,
                                                              const Service::PresetManager* pluginPresets,
                                                              const Service::PresetManager* transferFunctions,
                                                              const PresetBrowserMenuActions& actions);

} // namespace Gui
