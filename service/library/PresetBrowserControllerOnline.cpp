#include "service/library/PresetBrowserController.h"

#include "service/AppDataPaths.h"
#include "service/PluginPresetSerializer.h"
#include "service/PresetFileLimits.h"
#include "service/PresetManager.h"
#include "service/TransferFunctionPresetSerializer.h"
#include "service/UserFolderWork.h"
#include "service/community/CommunityErrors.h"
#include "service/community/HalvoCommunityClient.h"
#include "service/community/catalog/CommunityBrowserSource.h"
#include "service/library/PresetFileUtils.h"
#include "service/library/PresetLibraryIndex.h"

#include <atomic>

// The controller's online half: catalogue rows instead of local ones, and what the user does to
// community presets (preview, download, publish). Every reply arrives as a posted call on the
// message thread and is dropped once the controller is gone.

namespace Service
{

namespace
{
template <typename Observer, typename... Args>
void notify (const Observer& observer, Args&&... args)
{
    if (observer)
        observer (std::forward<Args> (args)...);
}
} // namespace

juce::String PresetBrowserController::failureMessage (int errorKind, int httpStatus, const juce::String& error,
                                                      const juce::String& fallback)
{
    if (const auto described = describeFailure (errorKind, httpStatus, error); described.isNotEmpty())
        return described;

    return fallback;
}

juce::File PresetBrowserController::downloadFolderFor (PresetType type) const
{
    const auto* manager = type == PresetType::Plugin ? pluginPresets : transferFunctions;
    const auto userFolder = manager != nullptr ? manager->userDirectory
                          : type == PresetType::Plugin ? AppDataPaths::userPluginPresets()
                                                       : AppDataPaths::userTransferFunctionPresets();
    return userFolder.getChildFile (AppDataPaths::downloadsFolderName);
}

//==============================================================================
void PresetBrowserController::setOnlineMode (bool online)
{
    if (online == onlineMode)
        return;

    juce::String rememberedSlug;

    if (! online)
        if (const auto* selected = getSelectedItem(); selected != nullptr && selected->isRemote)
            rememberedSlug = selected->remoteSlug;

    onlineMode = online;
    dropSelectionSilently();

    if (online)
    {
        // Catalogue rows have no folders; the most downloaded come first.
        query.folder.clear();
        query.scanFolder = juce::File();
        query.sortOrder = BrowserSortOrder::MostDownloaded;

        showOnlineRowsAfresh();
        return;
    }

    // A fetch still on its way must not replace the local rows.
    if (onlineSource != nullptr)
        ++onlineSource->generation;

    onlineLoading = false;
    notify (onOnlineLoadingChanged, false);

    if (query.sortOrder == BrowserSortOrder::MostDownloaded)
        query.sortOrder = BrowserSortOrder::AToZ;

    requery();

    if (rememberedSlug.isEmpty())
        return;

    // The same preset downloaded or published earlier, when the library has it.
    for (size_t i = 0; i < results.size(); ++i)
    {
        if (results[i].remoteSlug == rememberedSlug)
        {
            selectedIndex = static_cast<int> (i);
            notify (onSelectionChanged);
            return;
        }
    }
}

void PresetBrowserController::showOnlineRowsAfresh()
{
    dropSelectionSilently();
    results.clear();
    notify (onResultsChanged);
    notify (onSelectionChanged);

    if (catalog != nullptr)
        catalog->maybeSync (CommunityCatalogStore::SyncReason::Opened);

    // The cached rows at once: a sync may take a while, and offline it brings nothing.
    // Rows prepared while the browser was local are shown in this very call; otherwise
    // the list waits for a fetch (with the loading placeholder).
    if (onlineSource != nullptr)
    {
        if (auto cached = onlineSource->fetchNow (query))
        {
            onOnlineResults (std::move (*cached));
            return;
        }
    }

    refreshOnlineResults();
}

void PresetBrowserController::prepareOnlineResults()
{
    if (onlineMode || onlineSource == nullptr)
        return;

    // The query going online will ask (see setOnlineMode).
    auto entering = query;
    entering.folder.clear();
    entering.scanFolder = juce::File();
    entering.sortOrder = BrowserSortOrder::MostDownloaded;
    onlineSource->prepare (entering);
}

void PresetBrowserController::refreshOnlineResults()
{
    if (onlineSource == nullptr)
    {
        onlineLoading = false;
        notify (onOnlineLoadingChanged, false);
        return;
    }

    onlineLoading = true;
    notify (onOnlineLoadingChanged, true);

    const std::weak_ptr<char> token = lifetime;

    onlineSource->fetch (query,
                         [this, token] (std::vector<BrowserItem> rows)
                         {
                             if (! token.expired())
                                 onOnlineResults (std::move (rows));
                         },
                         [this, token] (const juce::String& message)
                         {
                             if (! token.expired())
                                 handleOnlineError (message);
                         });
}

void PresetBrowserController::onOnlineResults (std::vector<BrowserItem> rows)
{
    // Rows fetched just before leaving online mode never replace the local list.
    if (! onlineMode)
        return;

    results = std::move (rows);
    selectedIndex = -1;
    onlineLoading = false;

    notify (onOnlineLoadingChanged, false);
    notify (onResultsChanged);
    notify (onSelectionChanged);

    if (! results.empty() || catalog == nullptr)
        return;

    // Nothing cached: ask the service for this query, or for the whole catalogue. Rows it adds
    // come back through the catalogue's change observer and a new refresh.
    if (query.text.isNotEmpty() || ! query.tags.isEmpty())
        catalog->requestSearchFallback (query.text, query.tags);
    else
        catalog->maybeSync (CommunityCatalogStore::SyncReason::NoResults);
}

void PresetBrowserController::handleOnlineError (const juce::String& message)
{
    onlineLoading = false;
    notify (onOnlineLoadingChanged, false);
    notify (onOnlineError, message);
}

//==============================================================================
bool PresetBrowserController::uploadSelected (SlugCallback onSlug, UploadErrorCallback onError)
{
    const auto* selected = getSelectedItem();

    if (selected == nullptr || selected->isRemote || selected->isFactory
        || (selected->type != PresetType::Plugin && selected->type != PresetType::TransferFunction)
        || selected->file.getFullPathName().isEmpty() || knownRefusalOf (*selected).has_value() || client == nullptr)
        return false;

    auto closure = std::make_shared<UploadClosure>();
    closure->file = selected->file;
    closure->name = selected->name;
    closure->description = selected->description;
    closure->tags = selected->tags;
    closure->author = selected->author;
    closure->onSlug = std::move (onSlug);
    closure->onError = std::move (onError);

    client->uploadPreset (closure->file, closure->name, closure->description, closure->tags.joinIntoString (","),
                          selected->type == PresetType::Plugin ? "preset" : "curve",
                          [this, token = std::weak_ptr<char> (lifetime), closure] (const CommunityUploadResult& result)
                          {
                              onUploadResult (*closure, result, ! token.expired());
                          });
    return true;
}

void PresetBrowserController::onUploadResult (const UploadClosure& closure, const CommunityUploadResult& result,
                                              bool controllerAlive)
{
    if (result.error.isEmpty() && result.slug.isNotEmpty())
    {
        // The upload happened whatever became of the browser: tie the file to its community copy.
        // The file may lie on a share that stopped answering since: it is written off the message
        // thread, and the slug is told once that answered, only while the controller lives.
        UserFolderWork::Work work = [file = closure.file, slug = result.slug, name = closure.name, description = closure.description,
                                     tags = closure.tags, author = closure.author] (const UserFolderWork::Progress& progress)
        {
            progress (file.getFullPathName());
            PresetFileUtils::updateRemoteSlug (file, slug, name, description, tags, author);
            return std::any (true);
        };
        static std::atomic<juce::uint64> uploads { 0 };
        const auto key = closure.file.getFullPathName() + "\nslug " + juce::String (++uploads);
        auto answered = std::make_shared<bool> (false);
        auto tell = [closure, slug = result.slug, controllerAlive, answered]
        {
            if (! std::exchange (*answered, true) && controllerAlive)
                notify (closure.onSlug, slug);
        };
        const auto folder = closure.file.getParentDirectory();
        if (UserFolderWork::ask (key, folder, UserFolderWork::newRound(), work, tell).fresh.has_value())
            tell();
        return;
    }

    if (controllerAlive)
        notify (closure.onError, result.httpStatus, failureMessage (result.errorKind, result.httpStatus, result.error, "Upload failed"));
}

juce::File PresetBrowserController::localCopyOf (const BrowserItem& remote) const
{
    if (libraryIndex == nullptr || remote.remoteSlug.isEmpty())
        return {};

    for (const auto& row : libraryIndex->items())
        if (! row.isRemote && row.type == remote.type && row.remoteSlug == remote.remoteSlug
            && knownRefusalOf (row) != PresetLoadFailure::missing)
            return row.file;

    return {};
}

bool PresetBrowserController::downloadSelected (const juce::File& targetFolder, FileCallback onDone, MessageCallback onError)
{
    const auto* selected = getSelectedItem();
    return selected != nullptr && download (*selected, targetFolder, std::move (onDone), std::move (onError));
}

bool PresetBrowserController::download (const BrowserItem& remote, const juce::File& targetFolder, FileCallback onDone,
                                        MessageCallback onError)
{
    if (! remote.isRemote || client == nullptr)
        return false;

    auto closure = std::make_shared<DownloadClosure>();
    closure->onDone = std::move (onDone);
    closure->onError = std::move (onError);

    // The bytes pass the checks a preview's pass before anything is written.
    client->downloadPreset (remote.remoteSlug, targetFolder,
                            remote.type == PresetType::Plugin ? "plvpreset" : "tfunc",
                            [this, token = std::weak_ptr<char> (lifetime), closure] (const CommunityDownloadResult& result)
                            {
                                if (! token.expired())
                                    onDownloadResult (*closure, result);
                            },
                            [type = remote.type] (const juce::MemoryBlock& bytes) { return checkPreviewBytes (bytes, type); });
    return true;
}

void PresetBrowserController::onDownloadResult (const DownloadClosure& closure, const CommunityDownloadResult& result)
{
    // The file is not asked about here (its folder may have stopped answering since the write):
    // whoever takes it looks at it off the message thread.
    if (result.error.isEmpty() && result.file.getFullPathName().isNotEmpty())
    {
        notify (closure.onDone, result.file);
        return;
    }

    notify (closure.onError, failureMessage (result.errorKind, result.httpStatus, result.error, "Download failed"));
}

bool PresetBrowserController::previewSelected (DoneCallback onDone, MessageCallback onError)
{
    const auto* selected = getSelectedItem();

    if (selected == nullptr || ! selected->isRemote || client == nullptr)
        return false;

    auto closure = std::make_shared<PreviewClosure>();
    closure->controller = this;
    closure->number = ++previewGeneration;
    closure->row = *selected;
    closure->onDone = std::move (onDone);
    closure->onError = std::move (onError);

    client->fetchPresetBytes (closure->row.remoteSlug,
                              [token = std::weak_ptr<char> (lifetime), closure] (const CommunityFetchResult& result)
                              {
                                  if (! token.expired())
                                      closure->controller->onPreviewResult (*closure, result);
                              });
    return true;
}

juce::String PresetBrowserController::checkPreviewBytes (const juce::MemoryBlock& bytes, PresetType type)
{
    if (bytes.getSize() == 0 || bytes.getSize() > (size_t) maxPresetFileBytes)
        return "Not a valid preset";

    const auto size = (int) bytes.getSize();

    if (type == PresetType::Plugin)
    {
        const auto read = PluginPresetSerializer::deserialize (bytes.getData(), size);
        return read.ok ? juce::String() : juce::String ("Not a valid preset");
    }

    if (type == PresetType::TransferFunction)
    {
        const auto read = TransferFunctionPresetSerializer::deserialize (bytes.getData(), size,
                                                                         TransferFunctionPresetSerializer::tableSamples);
        return read.ok ? juce::String() : juce::String ("Not a valid preset");
    }

    return "Not a valid preset";
}

void PresetBrowserController::onPreviewResult (const PreviewClosure& closure, const CommunityFetchResult& result)
{
    // Only the latest preview counts: the user has moved on from the earlier ones.
    if (closure.number != previewGeneration)
        return;

    if (result.error.isEmpty() && result.data.getSize() > 0)
    {
        // Downloaded bytes are outside input: they pass the checks a file on disk passes before
        // anything loads them.
        if (const auto refused = checkPreviewBytes (result.data, closure.row.type); refused.isNotEmpty())
        {
            notify (closure.onError, refused);
            return;
        }

        notify (onPreviewData, result.data, closure.row);
        notify (closure.onDone);
        return;
    }

    notify (closure.onError, failureMessage (result.errorKind, result.httpStatus, result.error, "Preview failed"));
}

} // namespace Service
