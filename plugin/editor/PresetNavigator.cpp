#include "plugin/editor/PresetNavigator.h"

#include "gui/PresetBrowserPanel.h"
#include "plugin/PluginAudioProcessor.h"
#include "plugin/editor/PresetLoadNotice.h"
#include "service/PresetLoadFailure.h"
#include "service/FilePaths.h"
#include "service/PresetManager.h"
#include "service/library/PresetBrowserController.h"
#include "service/library/PresetLibraryIndex.h"

#include <optional>
#include <string>
#include <unordered_map>

//==============================================================================
PresetBrowserRows::PresetBrowserRows (Service::PresetBrowserController& c, std::function<Gui::PresetBrowserPanel*()> p)
    : controller (c), panel (std::move (p))
{
}

int PresetBrowserRows::getNumRows() const { return (int) controller.getResults().size(); }
int PresetBrowserRows::getSelectedRow() const { return controller.getSelectedIndex(); }

void PresetBrowserRows::selectRow (int row)
{
    controller.setSelectedIndex (row); // tells the observers itself
}

bool PresetBrowserRows::loadSelectedRow() { return controller.loadSelected(); }

void PresetBrowserRows::followDisk() { controller.followDisk(); }

void PresetBrowserRows::scrollSelectedRowIntoView()
{
    if (auto* shown = panel ? panel() : nullptr)
        shown->scrollSelectedRowIntoView();
}

//==============================================================================
PresetNavigator::PresetNavigator (PluginAudioProcessor& p) : processor (p)
{
    openBrowserRows = [this]() -> BrowserRows*
    {
        auto* browser = openTopLevelBrowser();
        if (browser == nullptr)
            return nullptr;
        topLevelRows = std::make_unique<PresetBrowserRows> (*browser, topLevelBrowserPanel);
        return topLevelRows.get();
    };
}

Service::PresetBrowserController* PresetNavigator::openTopLevelBrowser() const
{
    auto* browser = topLevelBrowser ? topLevelBrowser() : nullptr;
    return browser != nullptr && browser->isOpen ? browser : nullptr;
}

void PresetNavigator::togglePresetBrowser()
{
    auto* browser = topLevelBrowser ? topLevelBrowser() : nullptr;
    if (browser == nullptr)
        return;
    if (! browser->isOpen)
    {
        browser->open();
        return;
    }
    // Escape in the strip's search field comes here too: what lies on top of the browser (a tag
    // drop-down, a menu, a dialog) closes first. A click on the strip has closed a drop-down
    // already, as every press outside it does.
    if (auto* panel = topLevelBrowserPanel ? topLevelBrowserPanel() : nullptr; panel != nullptr && panel->closeTopmost())
        return;
    browser->isOpen = false;
    if (browser->onCloseRequested)
        browser->onCloseRequested();
}

void PresetNavigator::presetSaved (const juce::File& file)
{
    // The file may lie on a share that stopped answering right after the save: its row is
    // read and selected once it answered.
    if (auto* browser = openTopLevelBrowser())
        browser->selectFileThen (file);
}

void PresetNavigator::selectCurrentPresetInBrowser()
{
    auto* browser = openTopLevelBrowser();
    if (browser == nullptr || processor.pluginPresets == nullptr)
        return;

    // A restored file that has not answered yet is not asked whether it exists: its row is
    // selected once it has.
    const auto current = processor.pluginPresets->getCurrentPresetFile();
    const bool known = current.getFullPathName().isNotEmpty() && ! processor.pluginPresets->isAwaitingAnswer (current);
    const int target = known && processor.pluginPresets->isThere (current) ? browser->indexOfFile (current) : -1;

    browser->setSelectedIndex (target); // tells the observers only when the row changed
    if (auto* panel = topLevelBrowserPanel ? topLevelBrowserPanel() : nullptr)
        panel->scrollSelectedRowIntoView();
}

void PresetNavigator::browseLanePresets()
{
    if (auto* browser = laneBrowser ? laneBrowser() : nullptr)
        browser->open();
}

void PresetNavigator::closeLaneBrowser()
{
    auto* browser = laneBrowser ? laneBrowser() : nullptr;
    if (browser == nullptr || ! browser->isOpen)
        return;
    browser->isOpen = false;
    if (browser->onCloseRequested)
        browser->onCloseRequested();
}

int PresetNavigator::wrappedStep (int index, int delta, int count) noexcept
{
    if (count <= 0)
        return -1;
    const int target = index + delta;
    if (target >= count)
        return 0;
    if (target < 0)
        return count - 1;
    return target;
}

bool PresetNavigator::stepPreset (int delta)
{
    if (! stepTopLevelBrowserSelection (delta))
        stepPluginPreset (delta);
    return true;
}

bool PresetNavigator::stepTopLevelBrowserSelection (int delta)
{
    auto* rows = openBrowserRows ? openBrowserRows() : nullptr;
    if (rows == nullptr)
        return false;

    rows->followDisk();

    // An open browser owns the arrows even with nothing to show.
    const int count = rows->getNumRows();
    if (count <= 0)
        return true;

    // A row that cannot be loaded is passed: the step goes on from it, not from the highlight,
    // which stays on what plays.
    std::optional<PresetLoadNotice::Batch> batch;
    if (loadNotice != nullptr)
        batch.emplace (*loadNotice);
    int from = rows->getSelectedRow();
    bool loaded = false;
    for (int tries = count; --tries >= 0 && ! loaded;)
    {
        const int target = wrappedStep (from, delta, count);
        if (target != rows->getSelectedRow())
            rows->selectRow (target);
        loaded = rows->loadSelectedRow();
        from = target;
    }

    // A press that loaded nothing changed nothing that plays: the highlight goes back to it (to
    // no row when the filters hide it), not to the last row tried.
    if (loaded)
        rows->scrollSelectedRowIntoView();
    else
        selectCurrentPresetInBrowser();
    presetStepped();
    return true;
}

void PresetNavigator::stepPluginPreset (int delta)
{
    auto* plugins = processor.pluginPresets.get();
    if (plugins == nullptr)
        return;

    // Files added, renamed or removed behind the list's back: a stat per folder tells, asked off
    // this thread; the step uses the lists as they are known now.
    auto* curves = processor.transferFunctionPresets.get();
    bool changed = plugins->rescanIfFoldersChanged();
    if (curves != nullptr && curves->rescanIfFoldersChanged())
        changed = true;

    // The names the browser lists the files by come from their contents, read off this thread
    // by the library (which lists a file by its file name until its read lands).
    if (auto* index = library ? library() : nullptr)
    {
        if (! index->hasScanned())
            index->rescan();
        else if (changed)
            index->refreshRows();
    }

    auto step = std::make_shared<PluginStep>();
    auto entries = plugins->getPresetList();
    putInListedOrder (entries, step->names);
    if (curves != nullptr)
    {
        auto curveEntries = curves->getPresetList();
        putInListedOrder (curveEntries, step->names);
        entries.addArray (curveEntries);
    }
    if (entries.isEmpty())
        return;

    // Every plug-in preset load and every single curve load sets this path, so the position in
    // the combined list survives steps onto curve presets, and a current preset deleted or hidden
    // steps from the place it had.
    step->entries = std::move (entries);
    step->direction = delta < 0 ? -1 : 1;
    step->from = plugins->getCurrentPresetFile();

    // A press before the last one's read landed, or after it failed, goes on from the file that
    // press picked: quick presses each move one on, and a file that does not answer is passed
    // (and said), not picked again.
    const bool lastPickStands = lastPicked.getFullPathName().isNotEmpty() && processor.presetInForceSettings() == inForceAtLastPick
                                && ! Service::FilePaths::same (lastPicked, step->from);
    if (lastPickStands)
    {
        if (processor.isPendingPresetPickSaidNotAnswering() && Service::FilePaths::same (processor.pendingPresetPick(), lastPicked))
            step->failures.push_back ({ lastPicked, Service::PresetLoadFailure::notAnswering });
        step->from = lastPicked;
    }

    // A current file that is gone steps from its place; what the walks know tells, and a folder
    // that has not answered is not asked.
    auto* kindOfCurrent = curves != nullptr && step->from.hasFileExtension (curves->extension) ? curves : plugins;
    step->fromItsPlace = (! lastPickStands && plugins->hasCurrentLeftTheList())
                         || (step->from.getFullPathName().isNotEmpty() && ! kindOfCurrent->isThere (step->from));
    step->triesLeft = step->entries.size();
    continuePluginStep (std::move (step));
}

void PresetNavigator::putInListedOrder (juce::Array<Service::PresetManager::PresetEntry>& entries,
                                        std::map<juce::String, juce::String>& names)
{
    std::unordered_map<std::string, juce::String> listedNames;
    if (auto* index = library ? library() : nullptr)
        for (const auto& row : index->items())
            if (! row.isRemote && row.name.isNotEmpty())
                listedNames[Service::FilePaths::key (row.file)] = row.name;

    // The browser's own order (Service::PresetLibraryIndex::sortItems), over rows named as it
    // names them.
    std::unordered_map<std::string, Service::PresetManager::PresetEntry> byPath;
    std::vector<Service::BrowserItem> rows;
    rows.reserve ((size_t) entries.size());
    for (const auto& entry : entries)
    {
        const auto key = Service::FilePaths::key (entry.file);
        Service::BrowserItem row;
        row.file = entry.file;
        const auto listed = listedNames.find (key);
        row.name = listed != listedNames.end() ? listed->second : entry.file.getFileNameWithoutExtension();
        rows.push_back (std::move (row));
        byPath.emplace (key, entry);
    }
    Service::PresetLibraryIndex::sortItems (rows, Service::BrowserSortOrder::AToZ);

    entries.clearQuick();
    for (const auto& row : rows)
    {
        entries.add (byPath.at (Service::FilePaths::key (row.file)));
        names[row.file.getFullPathName()] = row.name;
    }
}

void PresetNavigator::continuePluginStep (std::shared_ptr<PluginStep> step)
{
    // An entry that cannot be loaded is stepped over, so an arrow never does nothing while
    // another entry can play: a file gone behind the list's back silently, one that is there but
    // refused (damaged, unreadable) named in the notice once the press is done. Each file is read
    // off this thread: the press returns at once, and the step goes on as each read lands.
    if (step->entries.isEmpty() || --step->triesLeft < 0)
    {
        endPluginStep (*step);
        return;
    }

    const int index = Service::PresetManager::stepTarget (step->entries, step->from, step->direction, step->fromItsPlace);
    const auto target = step->entries.getReference (index).file;
    const auto name = step->names[target.getFullPathName()];
    const std::weak_ptr<char> alive = lifetime;
    lastPicked = target;
    inForceAtLastPick = processor.presetInForceSettings();

    processor.pickPresetFile (target,
        [this, alive, step, index, target, name] (const plugin_core::PresetPickReads::Landed& landed)
        {
            if (alive.expired())
                return;
            if (landed.loaded)
            {
                endPluginStep (*step);
                // It was said not to answer: what plays now is said in its place.
                if (landed.afterNotAnswering && loadNotice != nullptr)
                    loadNotice->loadedLate (name);
                return;
            }

            step->from = target;
            if (landed.refusal.has_value())
            {
                step->failures.push_back ({ target, *landed.refusal });
                step->fromItsPlace = false;
            }
            else
            {
                step->entries.remove (index);
                step->fromItsPlace = true;
            }
            continuePluginStep (step);
        },
        [this, alive, target]
        {
            // Said at once, while the read goes on: it is applied if it still answers.
            if (! alive.expired() && loadNotice != nullptr)
                loadNotice->failed (target, Service::PresetLoadFailure::notAnswering);
        },
        name);
}

void PresetNavigator::endPluginStep (const PluginStep& step)
{
    if (loadNotice != nullptr && ! step.failures.empty())
    {
        const PresetLoadNotice::Batch batch (*loadNotice);
        for (const auto& [file, why] : step.failures)
            loadNotice->failed (file, why);
    }
    presetStepped();
}

void PresetNavigator::stepLanePreset (int delta)
{
    auto* browser = laneBrowser ? laneBrowser() : nullptr;
    if (browser == nullptr)
        return;

    // Filling the rows opens the browser; close it again at once, it was not asked for.
    if (browser->getResults().empty())
    {
        browser->open();
        browser->isOpen = false;
        if (browser->onCloseRequested)
            browser->onCloseRequested();
    }

    // The arrows step through what the disk holds now (a stat per folder when nothing changed).
    browser->followDisk();

    // Step from the row of the selected lane's own preset when it is listed.
    if (auto* controller = processor.controller.get(); controller != nullptr && controller->hasValidSelectedLane())
    {
        const auto& source = controller->getLaneMixer().lanes[(size_t) controller->getSelectedLane()].presetSourcePath;
        // A listed row is there as far as the walks know: the disk is not asked here.
        if (source.isNotEmpty() && juce::File::isAbsolutePath (source))
        {
            if (const int row = browser->indexOfFile (juce::File (source)); row >= 0)
                browser->setSelectedIndex (row);
        }
    }

    const int count = (int) browser->getResults().size();
    if (count == 0)
        return;

    // As the strip's arrows do: a curve that cannot be loaded is passed and named once the press
    // is done, so that a run of damaged or unreadable files never holds the arrows.
    std::optional<PresetLoadNotice::Batch> batch;
    if (loadNotice != nullptr)
        batch.emplace (*loadNotice);
    const int direction = delta < 0 ? -1 : 1;
    const auto nameOfSelected = [browser] { const auto* row = browser->getSelectedItem(); return row != nullptr ? row->name : juce::String(); };
    const auto from = nameOfSelected();
    browser->selectAndLoad (wrappedStep (browser->getSelectedIndex(), direction, count), direction, true);
    tellFoldersPassed (from, nameOfSelected(), direction);
}

void PresetNavigator::tellFoldersPassed (const juce::String& from, const juce::String& to, int direction)
{
    // A folder named like a curve holds no row, yet the step went past its name: said as a curve
    // that could not be loaded is, so that no entry is passed without a word.
    auto* curves = processor.transferFunctionPresets.get();
    if (loadNotice == nullptr || curves == nullptr)
        return;

    const bool wentRound = from.isNotEmpty() && from.compareIgnoreCase (to) == 0;
    const auto passed = [&] (const juce::String& name)
    {
        if (wentRound)
            return true;
        const int beforeTo = to.compareIgnoreCase (name) * direction;
        if (from.isEmpty()) // stepped in from no row: from the start of the list
            return beforeTo > 0;
        const int afterFrom = name.compareIgnoreCase (from) * direction;
        const bool wrapped = to.compareIgnoreCase (from) * direction < 0;
        return wrapped ? (afterFrom > 0 || beforeTo > 0) : (afterFrom > 0 && beforeTo > 0);
    };
    for (const auto& folder : curves->getFoldersNamedLikePresets())
        if (passed (folder.getFileNameWithoutExtension()))
            loadNotice->failed (folder, Service::PresetLoadFailure::folder);
}

void PresetNavigator::presetStepped()
{
    if (onPresetStepped)
        onPresetStepped();
}
