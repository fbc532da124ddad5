/*
 * Builds the item lists for the right-click menus of result rows and folder-tree rows. A tree row
 * is first turned into a library type and its manager, then into a directory, and whether that
 * directory is there decides which items appear. The functions share no state: each item carries
 * copies of its action and arguments, so it still works after the tree has rebuilt its rows.
 */
#include "gui/PresetBrowserMenus.h"

#include "service/PresetManager.h"

namespace Gui
{

namespace
{

/** An item calling `action` with its own copies of the arguments, through a copy of the action so
    that the host may change its actions while a menu is open. */
template <typename Action, typename... Args>
ContextMenuOverlay::Item makeItem (const juce::String& label, const Action& action, Args... args)
{
    return { label, [action, args...] { if (action) action (args...); } };
}

bool isExistingFolder (const juce::File& f, const Service::PresetManager& manager)
{
    return manager.isFolderThere (f);
}

/** The folder of a row that names its scan folder: that folder for its top row (then `isCustom`),
    a folder inside it for the rows below. Empty once the scan folder has left the list. */
juce::File scanFolderDirectory (const PresetBrowserTreeView::Row& row, const Service::PresetManager& manager, bool& isCustom)
{
    // Both checks come before isCustom is set, so a row whose scan folder left the list or is not
    // there is never offered "Remove Folder".
    if (! manager.extraFolders.contains (row.scanFolder) || ! isExistingFolder (row.scanFolder, manager))
        return {};

    if (! row.path.containsChar ('/'))
    {
        isCustom = true;
        return row.scanFolder;
    }

    // The first path segment stands for the scan folder itself and is dropped: "Bass/Deep/Sub" in
    // /x/Bass gives /x/Bass/Deep/Sub. The result may not exist; buildFolderContextMenu checks it.
    return row.scanFolder.getChildFile (row.path.fromFirstOccurrenceOf ("/", false, false));
}

} // namespace

void appendDirRevealActions (std::vector<ContextMenuOverlay::Item>& items, const juce::File& file,
                             const PresetBrowserMenuActions& actions)
{
    items.push_back (makeItem (revealItemText, actions.revealFile, file));
    items.push_back (makeItem ("Copy Path", actions.copyPath, file));
}

std::vector<ContextMenuOverlay::Item> buildRowContextMenu (const juce::File& file, const Service::PresetManager* manager,
                                                           const PresetBrowserMenuActions& actions)
{
    std::vector<ContextMenuOverlay::Item> items;

    // The empty path is ruled out first, so a row without a file asks neither the manager nor the
    // disk.
    if (file.getFullPathName().isNotEmpty() && (manager != nullptr ? manager->isThere (file) : file.exists()))
        appendDirRevealActions (items, file, actions);

    return items;
}

juce::File resolveFolderDirectory (const PresetBrowserTreeView::Row& row, const Service::PresetManager* manager,
                                   bool isRoot, bool& isCustom)
{
    isCustom = false;

    if (manager == nullptr)
        return {};

    if (isRoot)
    {
        if (isExistingFolder (manager->userDirectory, *manager))
            return manager->userDirectory;

        return isExistingFolder (manager->factoryDirectory, *manager) ? manager->factoryDirectory : juce::File();
    }

    // This must precede the tests on the path's text: a scan folder that is itself called "User"
    // would otherwise resolve to the user directory.
    if (row.scanFolder != juce::File())
        return scanFolderDirectory (row, *manager, isCustom);

    if (row.path == "User")
        return manager->userDirectory;

    if (row.path.startsWith ("User/"))
        return manager->userDirectory.getChildFile (row.path.substring (5));

    if (row.path.isNotEmpty() && manager->factoryDirectory.getFullPathName().isNotEmpty())
    {
        const auto inFactory = manager->factoryDirectory.getChildFile (row.path);

        // A path not found in the factory folder falls through to the scan folders, which are
        // matched by label.
        if (isExistingFolder (inFactory, *manager))
            return inFactory;
    }

    // Candidates by full path, each folder once however often the list repeats it.
    juce::StringArray candidates;

    for (const auto& folder : manager->extraFolders)
        if (folder.getFileName() == row.label && isExistingFolder (folder, *manager))
            candidates.addIfNotAlreadyThere (folder.getFullPathName());

    // With /a/Bass and /b/Bass listed, the label "Bass" leaves two candidates and gives an empty
    // File; /a/Bass listed twice leaves one and is accepted.
    if (candidates.size() != 1)
        return {};

    isCustom = true;
    return juce::File (candidates[0]);
}

std::vector<ContextMenuOverlay::Item> buildFolderContextMenu (const PresetBrowserTreeView::Row& row, int browserKind,
                                                              const Service::PresetManager* pluginPresets,
                                                              const Service::PresetManager* transferFunctions,
                                                              const PresetBrowserMenuActions& actions)
{
    const bool isLocalRow = ! row.isOnline && row.presetType == 2 && row.path.isEmpty();
    // The "Local" row has type 2 and takes the browser's own library. An online row of type 2
    // keeps it, so it gets no manager, is no root and ends with an empty menu.
    const int type = isLocalRow ? (browserKind == 1 ? 1 : 0) : row.presetType;
    const auto* manager = type == 0 ? pluginPresets : (type == 1 ? transferFunctions : nullptr);
    const bool isRoot = type != 2 && row.path.isEmpty();

    bool isCustom = false;
    const auto folder = resolveFolderDirectory (row, manager, isRoot, isCustom);
    const bool folderExists = manager != nullptr && isExistingFolder (folder, *manager);

    std::vector<ContextMenuOverlay::Item> items;

    // A root row goes on without a directory, so a scan folder can still be added when neither the
    // user nor the factory folder is there.
    if (! folderExists && ! isRoot)
        return items;

    if (folderExists)
        appendDirRevealActions (items, folder, actions);

    // Passes the mapped type, not the row's: "Local" in a browser of kind 1 adds to list 1, never
    // 2.
    if (isRoot && type != 2)
        items.push_back (makeItem ("Add Folder...", actions.addFolder, type));

    if (isCustom && row.presetType != 2)
        items.push_back (makeItem ("Remove Folder", actions.removeFolder, row.presetType, folder));

    if (manager != nullptr)
        items.push_back (makeItem ("Restore factory presets", actions.restoreFactoryPresets,
                                   manager->factoryDirectory.getFileName()));

    return items;
}

} // namespace Gui
