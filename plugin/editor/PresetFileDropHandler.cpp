/*
 * Takes files dropped on the editor: curve presets go straight to the processor, while plug-in
 * presets are first copied into the user's preset folder, and the last copy is then loaded. A drop
 * runs in two halves. The first reads, checks and copies files as a unit of work given to
 * Service::UserFolderWork, using nothing but its own arguments; the second applies the collected
 * result to the processor and the browser. The result may be there at once or come later through a
 * callback, so a caller of drop must handle both a finished and a waiting outcome. The browser is
 * reached only through a set of optional functions.
 */
#include "plugin/editor/PresetFileDropHandler.h"

#include "plugin/PluginAudioProcessor.h"
#include "service/AtomicFileWriter.h"
#include "service/FreeFileName.h"
#include "service/PluginPresetSerializer.h"
#include "service/PresetManager.h"
#include "service/TransferFunctionPresetSerializer.h"
#include "service/UserFolderWork.h"
#include "service/WriteProblem.h"
#include "service/library/PresetBrowserController.h"
#include "service/library/PresetLibraryIndex.h"

namespace
{
// Lower case and with the leading dot, because they are compared with
// getFileExtension().toLowerCase().
constexpr const char* transferFunctionExtension = ".tfunc";
constexpr const char* pluginPresetExtension = ".plvpreset";
constexpr const char* userFolderLabel = "User";
} // namespace

PresetFileDropHandler::PresetFileDropHandler (PluginAudioProcessor& processorToLoadInto) : processor (processorToLoadInto) {}

// Builds the functions through which the handler reaches the browser and the library. The getters
// are kept and called again on each use, so a browser opened or closed later is seen as it is
// then. An empty getter or a null answer counts as no browser or no library.
PresetFileDropHandler::Browsers PresetFileDropHandler::browsersOver (
    std::function<Service::PresetBrowserController*()> pluginBrowser, std::function<Service::PresetLibraryIndex*()> library)
{
    Browsers seam;
    seam.openPluginBrowserFolder = [pluginBrowser]() -> std::optional<juce::String> {
        auto* controller = pluginBrowser ? pluginBrowser() : nullptr;
        if (controller == nullptr || ! controller->isOpen)
            return std::nullopt;
        // An empty label is still an answer: the browser is open but narrowed to no folder. Only
        // nullopt means that no browser is open, and loadPluginPresets relies on that difference.
        return controller->getQuery().folder;
    };
    seam.selectAndLoadInPluginBrowser = [pluginBrowser] (const juce::File& file) {
        auto* controller = pluginBrowser ? pluginBrowser() : nullptr;
        // selectFile brings the file's row up to date and clears the filters that hide it.
        return controller != nullptr && controller->isOpen && controller->selectFile (file) && controller->loadSelected();
    };
    seam.reindexInLibrary = [library] (const juce::File& file) {
        if (auto* index = library ? library() : nullptr)
            index->reindexFile (file);
    };
    return seam;
}

// The lower-cased extension with its dot, so "Lead.TFUNC" gives ".tfunc".
juce::String PresetFileDropHandler::extensionOf (const juce::String& path)
{
    // juce::File splits at the platform's separator; the path is not required to be absolute.
    return juce::File::createFileWithoutCheckingPath (path).getFileExtension().toLowerCase();
}

// Judges a drag by its names alone, without opening a file. One path with another extension
// refuses the whole drag, and so does an empty list; contents are checked later, in place.
bool PresetFileDropHandler::acceptsDrag (const juce::StringArray& paths)
{
    if (paths.isEmpty())
        return false;
    for (const auto& path : paths)
    {
        const auto extension = extensionOf (path);
        if (extension != transferFunctionExtension && extension != pluginPresetExtension)
            return false;
    }
    return true;
}

// The extension picks the serializer that reads the version, and a version above 0 counts as
// recognised. A file with a curve extension but plug-in preset bytes is therefore judged as a
// curve. An unknown extension is refused without looking at the bytes.
bool PresetFileDropHandler::hasFormatVersion (const juce::File& file, const juce::MemoryBlock& bytes)
{
    const auto extension = file.getFileExtension().toLowerCase();
    if (extension == transferFunctionExtension)
        return Service::TransferFunctionPresetSerializer::readFormatVersion (bytes.getData(), (int) bytes.getSize()) > 0;
    if (extension == pluginPresetExtension)
        return Service::PluginPresetSerializer::readFormatVersion (bytes.getData(), (int) bytes.getSize()) > 0;
    return false;
}

bool PresetFileDropHandler::isValidPresetFile (const juce::File& file) const
{
    // The size is asked of the open file before a single byte is read: a huge file is refused as
    // it is, and a pipe or a device is never read.
    juce::MemoryBlock bytes;
    return Service::readRegularFile (file, maxFileBytes, bytes) && ! bytes.isEmpty() && hasFormatVersion (file, bytes);
}

// The reading and copying half of a drop. It touches neither the processor nor the browser, and
// takes the size limit as an argument, so it can run as work that holds no handler. Failures are
// collected per file and don't stop the remaining ones.
PresetFileDropHandler::Placed PresetFileDropHandler::place (const juce::StringArray& paths, const juce::File& folder, juce::int64 maxFileBytes,
                                                            const std::function<void (const juce::String&)>& standsAt)
{
    Placed placed;
    std::vector<std::pair<juce::File, juce::MemoryBlock>> pluginPresets;
    for (const auto& path : paths)
    {
        // juce::File expects an absolute path, so any other string is passed over before one is
        // built, and isn't listed as refused.
        if (! juce::File::isAbsolutePath (path))
            continue;
        const juce::File file (path);
        // Reported before the read, so that progress names the file being waited for.
        standsAt (path);
        juce::MemoryBlock bytes;
        if (! Service::readRegularFile (file, maxFileBytes, bytes) || bytes.isEmpty() || ! hasFormatVersion (file, bytes))
        {
            // The two lists grow together: refusals[i] is the reason for refused[i].
            placed.refused.add (file);
            placed.refusals.push_back (Service::whyPresetFileFailed (file));
            continue;
        }
        if (file.getFileExtension().toLowerCase() == transferFunctionExtension)
            placed.curves.emplace_back (file, std::move (bytes));
        else
            pluginPresets.emplace_back (file, std::move (bytes));
    }

    // Curves need no folder, since their bytes are loaded directly; they are returned even when
    // there is nowhere to put a copy.
    if (pluginPresets.empty() || folder == juce::File())
        return placed;

    // Each copy is written through a temporary file and read back before it takes its name: a
    // copy said to be made is whole on the disk.
    standsAt (folder.getFullPathName());
    const auto made = folder.createDirectory();
    for (const auto& [source, bytes] : pluginPresets)
    {
        const auto what = "Couldn't copy " + source.getFileNameWithoutExtension();
        // An empty File stands for two failures, a folder that couldn't be created and a folder
        // with no free name left. The message below tells them apart by `made`.
        const auto dest = made ? Service::firstFreeFileName (folder, source.getFileName()) : juce::File();
        if (dest == juce::File())
        {
            placed.copyProblems.add (made ? what + ": every free name in " + folder.getFileName() + " is taken"
                                          : Service::WriteProblem::sentence (what, folder.getChildFile (source.getFileName()), 0));
            continue;
        }
        const auto written = Service::AtomicFileWriter::writeVia (dest, Service::AtomicFileWriter::temporaryFileFor (dest),
                                                                  bytes.getData(), bytes.getSize());
        if (! written)
        {
            placed.copyProblems.add (Service::WriteProblem::sentence (what, dest, written.systemError));
            continue;
        }
        // Set as a pair, and only after a successful write, so lastCopyBytes always belongs to the
        // last entry of copies. If A and B are copied and C then fails, copies ends with B's copy
        // and the bytes are B's.
        placed.copies.add (dest);
        placed.lastCopyBytes = bytes;
    }
    return placed;
}

// Starts a drop and returns its outcome if the result is already there, else one marked waiting
// whose key identifies the work. The target folder is settled now, so changing the browser's
// folder while the work waits doesn't redirect the copies.
PresetFileDropHandler::Outcome PresetFileDropHandler::drop (const juce::StringArray& paths)
{
    const auto folder = targetFolderForPluginPreset();
    // The counter keeps two drops within the same millisecond apart. Each drop needs its own key,
    // because dropping the same file twice means two copies, not one shared result.
    const auto key = "drop:" + juce::String (juce::Time::currentTimeMillis()) + ":" + juce::String (++drops) + ":" + folder.getFullPathName();
    const auto limit = maxFileBytes;
    // Captures values only, never `this`, so the work can outlive the handler.
    Service::UserFolderWork::Work work = [paths, folder, limit] (const Service::UserFolderWork::Progress& progress)
    {
        return std::any (place (paths, folder, limit, progress));
    };
    // The folder the copies go to names the work: while it waits, the browser says so.
    const auto where = folder != juce::File() ? folder : juce::File (paths.isEmpty() ? juce::String() : paths[0]).getParentDirectory();
    const auto known = Service::UserFolderWork::ask (key, where, Service::UserFolderWork::newRound(), work,
                                            [this, alive = std::weak_ptr<char> (lifetime), key, where, work]
                                            {
                                                // Has to come before anything that uses `this`: the
                                                // handler may be destroyed while the work is
                                                // pending.
                                                if (alive.expired())
                                                    return;
                                                // Asks under the same key to collect the finished
                                                // result. Without a fresh one, nothing is applied
                                                // and onDropEnded isn't called.
                                                const auto found = Service::UserFolderWork::ask (key, where, 0, work, {}).fresh;
                                                if (! found.has_value())
                                                    return;
                                                const auto outcome = apply (std::any_cast<Placed> (*found));
                                                if (onDropEnded)
                                                    onDropEnded (outcome);
                                            });
    if (known.fresh.has_value())
        return apply (std::any_cast<Placed> (*known.fresh));

    Outcome waiting;
    waiting.waiting = true;
    waiting.waitingKey = key;
    return waiting;
}

// The second half of a drop. Curves are loaded before plug-in presets, so in a mixed drop the
// plug-in preset is loaded last.
PresetFileDropHandler::Outcome PresetFileDropHandler::apply (Placed placed)
{
    Outcome outcome;
    outcome.refused = placed.refused;
    outcome.refusals = placed.refusals;
    outcome.copyProblems = placed.copyProblems;

    if (! placed.curves.empty())
    {
        // A single curve is loaded together with its source file and its name without extension;
        // several are handed over as one list, in the order they were dropped.
        const bool loaded = placed.curves.size() == 1
                              ? processor.loadTransferFunctionWithUndo (placed.curves.front().second.getData(), (int) placed.curves.front().second.getSize(),
                                                                        placed.curves.front().first, placed.curves.front().first.getFileNameWithoutExtension())
                              : processor.loadTransferFunctionsIntoLanes (placed.curves);
        juce::ignoreUnused (loaded);
        outcome.transferFunctionsLoaded = (int) placed.curves.size();
        if (onPresetShown)
            onPresetShown();
    }

    loadPluginPresets (placed, outcome);
    return outcome;
}

// Loads only the last copy; earlier ones are just reported in the outcome. With the browser open,
// its own selection does the loading. If it is closed or can't load the row, the preset manager
// takes over.
void PresetFileDropHandler::loadPluginPresets (const Placed& placed, Outcome& outcome)
{
    outcome.copies = placed.copies;
    if (placed.copies.isEmpty())
        return;
    const auto last = placed.copies.getLast();

    // In the open plug-in preset browser the copy becomes the selected row and is loaded from
    // there; a copy the browser cannot show is still loaded, never some other selected row.
    const bool browserOpen = browsers.openPluginBrowserFolder && browsers.openPluginBrowserFolder().has_value();
    if (browserOpen && browsers.selectAndLoadInPluginBrowser && browsers.selectAndLoadInPluginBrowser (last))
    {
        outcome.loadedPreset = last;
        return;
    }

    if (loadThroughManager (last, placed.lastCopyBytes))
        outcome.loadedPreset = last;
    // Done even when the load was refused, because the copy is on the disk either way and the
    // library should know of it.
    if (browsers.reindexInLibrary)
        browsers.reindexInLibrary (last);
}

bool PresetFileDropHandler::loadThroughManager (const juce::File& file, const juce::MemoryBlock& bytes)
{
    // The copy's bytes, as read before it was written: the copy itself is not read again here.
    auto* manager = processor.pluginPresets.get();
    if (manager == nullptr || ! manager->applyPresetFile (bytes.getData(), (int) bytes.getSize(), file))
        return false;
    if (onPresetShown)
        onPresetShown();
    return true;
}

juce::File PresetFileDropHandler::targetFolderForPluginPreset() const
{
    auto* manager = processor.pluginPresets.get();
    if (manager == nullptr)
        return {};

    // Only the plug-in preset browser's folder counts; any other label (a factory or scan
    // folder) or a closed browser leaves the user folder's root.
    auto folder = manager->userDirectory;
    if (browsers.openPluginBrowserFolder)
        if (auto label = browsers.openPluginBrowserFolder())
            if (auto userFolder = userFolderForLabel (*label, manager->userDirectory))
                folder = *userFolder;
    return folder;
}

// Turns a browser label into a folder below the user folder: "User" is the root itself and
// "User/Bass/Deep" becomes Bass, then Deep, inside it. "Users" lacks the "User/" prefix and gives
// nullopt, as does "User//Bass" with its empty part.
std::optional<juce::File> PresetFileDropHandler::userFolderForLabel (const juce::String& label, const juce::File& userFolder)
{
    if (label == userFolderLabel)
        return userFolder;
    const juce::String prefix = juce::String (userFolderLabel) + "/";
    if (! label.startsWith (prefix))
        return std::nullopt;

    // Labels use "/" on every platform; each part is one folder, and none may climb out.
    auto folder = userFolder;
    for (const auto& part : juce::StringArray::fromTokens (label.substring (prefix.length()), "/", {}))
    {
        // getChildFile resolves ".." upwards and lets an absolute path replace the parent.
        // Backslashes and colons are refused as well, since on Windows they can form separators
        // and drive names.
        if (part.isEmpty() || part == "." || part == ".." || part.containsAnyOf ("\\:"))
            return std::nullopt;
        folder = folder.getChildFile (part);
    }
    // Checks the finished path once more. The equality is needed because a folder is not a child
    // of itself.
    if (! folder.isAChildOf (userFolder) && folder != userFolder)
        return std::nullopt;
    return folder;
}

// Returns the new file, or an empty File both when no name is free and when the copy fails.
juce::File PresetFileDropHandler::copyIntoFolderWithUniqueName (const juce::File& source, const juce::File& folder)
{
    const auto dest = Service::firstFreeFileName (folder, source.getFileName());
    return dest != juce::File() && source.copyFileTo (dest) ? dest : juce::File();
}
