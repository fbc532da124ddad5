#include "plugin/editor/PresetFileDropHandler.h"

#include "plugin/PluginAudioProcessor.h"
#include "service/FreeFileName.h"
#include "service/PluginPresetSerializer.h"
#include "service/PresetManager.h"
#include "service/TransferFunctionPresetSerializer.h"
#include "service/library/PresetBrowserController.h"
#include "service/library/PresetLibraryIndex.h"

namespace
{
constexpr const char* transferFunctionExtension = ".tfunc";
constexpr const char* pluginPresetExtension = ".plvpreset";
constexpr const char* userFolderLabel = "User";
} // namespace

PresetFileDropHandler::PresetFileDropHandler (PluginAudioProcessor& processorToLoadInto) : processor (processorToLoadInto) {}

PresetFileDropHandler::Browsers PresetFileDropHandler::browsersOver (
    std::function<Service::PresetBrowserController*()> pluginBrowser, std::function<Service::PresetLibraryIndex*()> library)
{
    Browsers seam;
    seam.openPluginBrowserFolder = [pluginBrowser]() -> std::optional<juce::String> {
        auto* controller = pluginBrowser ? pluginBrowser() : nullptr;
        if (controller == nullptr || ! controller->isOpen)
            return std::nullopt;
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

juce::String PresetFileDropHandler::extensionOf (const juce::String& path)
{
    // juce::File splits at the platform's separator; the path is not required to be absolute.
    return juce::File::createFileWithoutCheckingPath (path).getFileExtension().toLowerCase();
}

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

bool PresetFileDropHandler::isValidPresetFile (const juce::File& file) const
{
    // The size is asked of the open file before a single byte is read: a huge file is refused as
    // it is, and a pipe or a device is never read.
    juce::MemoryBlock bytes;
    if (! Service::readRegularFile (file, maxFileBytes, bytes) || bytes.isEmpty())
        return false;

    const auto extension = file.getFileExtension().toLowerCase();
    if (extension == transferFunctionExtension)
        return Service::TransferFunctionPresetSerializer::readFormatVersion (bytes.getData(), (int) bytes.getSize()) > 0;
    if (extension == pluginPresetExtension)
        return Service::PluginPresetSerializer::readFormatVersion (bytes.getData(), (int) bytes.getSize()) > 0;
    return false;
}

PresetFileDropHandler::Outcome PresetFileDropHandler::drop (const juce::StringArray& paths)
{
    Outcome outcome;
    juce::Array<juce::File> transferFunctions, pluginPresets;
    for (const auto& path : paths)
    {
        if (! juce::File::isAbsolutePath (path))
            continue;
        const juce::File file (path);
        if (! isValidPresetFile (file))
        {
            outcome.refused.add (file);
            continue;
        }
        const auto extension = file.getFileExtension().toLowerCase();
        if (extension == transferFunctionExtension)
            transferFunctions.add (file);
        else if (extension == pluginPresetExtension)
            pluginPresets.add (file);
    }

    if (! transferFunctions.isEmpty())
    {
        if (transferFunctions.size() == 1)
            processor.loadTransferFunctionFile (transferFunctions.getFirst());
        else
            processor.loadTransferFunctionsIntoLanes (transferFunctions);
        outcome.transferFunctionsLoaded = transferFunctions.size();
        if (onPresetShown)
            onPresetShown();
    }

    loadPluginPresets (pluginPresets, outcome);
    return outcome;
}

void PresetFileDropHandler::loadPluginPresets (const juce::Array<juce::File>& files, Outcome& outcome)
{
    juce::File last;
    for (const auto& file : files)
    {
        const auto folder = targetFolderForPluginPreset();
        if (! folder.isDirectory())
            continue;
        if (auto placed = copyIntoFolderWithUniqueName (file, folder); placed != juce::File())
        {
            outcome.copies.add (placed);
            last = placed;
        }
    }
    if (last == juce::File())
        return;

    // In the open plug-in preset browser the copy becomes the selected row and is loaded from
    // there; a copy the browser cannot show is still loaded, never some other selected row.
    const bool browserOpen = browsers.openPluginBrowserFolder && browsers.openPluginBrowserFolder().has_value();
    if (browserOpen && browsers.selectAndLoadInPluginBrowser && browsers.selectAndLoadInPluginBrowser (last))
    {
        outcome.loadedPreset = last;
        return;
    }

    if (loadThroughManager (last))
        outcome.loadedPreset = last;
    if (browsers.reindexInLibrary)
        browsers.reindexInLibrary (last);
}

bool PresetFileDropHandler::loadThroughManager (const juce::File& file)
{
    auto* manager = processor.pluginPresets.get();
    if (manager == nullptr || ! manager->loadPreset (file))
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

    folder.createDirectory();
    return folder;
}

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
        if (part.isEmpty() || part == "." || part == ".." || part.containsAnyOf ("\\:"))
            return std::nullopt;
        folder = folder.getChildFile (part);
    }
    if (! folder.isAChildOf (userFolder) && folder != userFolder)
        return std::nullopt;
    return folder;
}

juce::File PresetFileDropHandler::copyIntoFolderWithUniqueName (const juce::File& source, const juce::File& folder)
{
    const auto dest = Service::firstFreeFileName (folder, source.getFileName());
    return dest != juce::File() && source.copyFileTo (dest) ? dest : juce::File();
}
