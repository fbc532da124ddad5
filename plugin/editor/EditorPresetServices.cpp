#include "plugin/editor/EditorPresetServices.h"

#include "service/library/PresetMetadataReader.h"

#include "service/FilePaths.h"
#include "service/FileLookups.h"
#include "service/PluginPresetSerializer.h"
#include "service/PresetFileLimits.h"
#include "service/PresetManager.h"
#include "service/TransferFunctionPresetSerializer.h"
#include "service/auth/HalvoAuthStore.h"
#include "service/community/HalvoCommunityClient.h"
#include "service/community/JuceHttpTransport.h"
#include "service/community/catalog/CommunityBrowserSource.h"
#include "service/community/catalog/CommunityCatalogStore.h"
#include "service/library/CustomScanPaths.h"
#include "service/library/PresetBrowserController.h"
#include "service/library/PresetLibraryIndex.h"

EditorPresetServices::EditorPresetServices (Service::PresetManager& pluginManager,
                                            Service::PresetManager& transferFunctionManager,
                                            Service::HalvoAuthStore* store)
    : pluginPresets (pluginManager), transferFunctions (transferFunctionManager), accountStore (store)
{
    buildLibrary();
    appendCustomScanFolders();
    buildCommunityClient();
    buildControllers();
    wireCatalogObservers();
    wireFolderAnswers();
}

EditorPresetServices::~EditorPresetServices()
{
    // The account store belongs to the processor and outlives this object.
    if (accountStore != nullptr)
        accountStore->setKeyringListener ({});

    if (catalogStore != nullptr)
    {
        catalogStore->onCatalogChanged = nullptr;
        catalogStore->onSyncStateChanged = nullptr;
    }

    // The managers belong to the processor and outlive this object.
    pluginPresets.onFolderAnswered = nullptr;
    transferFunctions.onFolderAnswered = nullptr;
}

//==============================================================================
void EditorPresetServices::buildLibrary()
{
    library = std::make_unique<Service::PresetLibraryIndex> (&pluginPresets, &transferFunctions,
                                                             &EditorPresetServices::readLibraryMetadata,
                                                             pluginLibraryName, transferFunctionLibraryName);
}

void EditorPresetServices::appendCustomScanFolders()
{
    Service::CustomScanPaths::readEarly();
    appendKnownScanFolders();
}

void EditorPresetServices::appendKnownScanFolders()
{
    // The folders known now (the settings folder may not answer); once the file's read ends, those
    // it names are added too and the lists built again.
    const auto whenRead = [this, alive = std::weak_ptr<char> (lifetime)]
    {
        if (alive.expired())
            return;
        appendKnownScanFolders();
        pluginPresets.scanPresets();
        transferFunctions.scanPresets();
        if (pluginPresets.onFolderAnswered)
            pluginPresets.onFolderAnswered();
    };

    // The managers outlive editors, so a reopened editor finds the folders already there.
    const auto append = [this, &whenRead] (Service::PresetManager& manager, Service::PresetType type)
    {
        for (const auto& path : Service::CustomScanPaths::get (type, whenRead, this))
        {
            if (! juce::File::isAbsolutePath (path))
                continue;

            const juce::File folder (path);

            if (! manager.extraFolders.contains (folder))
                manager.extraFolders.add (folder);
        }
    };

    append (pluginPresets, Service::PresetType::Plugin);
    append (transferFunctions, Service::PresetType::TransferFunction);
}

void EditorPresetServices::buildCommunityClient()
{
    Service::HalvoCommunityClient::Options options;

    if (accountStore != nullptr)
        options.tokenStore = accountStore->getClientTokenStore();

    communityClient = std::make_unique<Service::HalvoCommunityClient> (std::make_unique<Service::JuceHttpTransport>(),
                                                                       options);

    if (accountStore != nullptr)
    {
        // Not known while the account's file has not been read (its folder may not answer): a
        // sign-in started meanwhile goes without it, and the client has it once the read ends.
        communityClient->installationId = accountStore->getInstallationId ([this, alive = std::weak_ptr<char> (lifetime)]
        {
            if (! alive.expired() && communityClient != nullptr)
                communityClient->installationId = accountStore->getInstallationId();
        }, this);
        // Worker thread: the listener stores each rotated token unless the user signed out since.
        communityClient->onRefreshTokenChanged = accountStore->makeRefreshTokenListener();
    }

    communityClient->onSessionExpired = [this]
    {
        if (accountStore != nullptr)
            accountStore->signOut();

        if (const auto tell = onSessionExpired)
            tell();
    };

    restoreSessionFromAccountStore();

    // The keyring is read on the store's own thread; a token it finds later is handed over then.
    if (accountStore != nullptr && ! accountStore->isLoaded())
        accountStore->setKeyringListener ([this]
        {
            if (accountStore->isLoaded() && ! communityClient->hasSession())
                restoreSessionFromAccountStore();
        });

    catalogStore = std::make_unique<Service::CommunityCatalogStore> (*communityClient);
    topLevelSource = std::make_unique<Service::CommunityBrowserSource> (*catalogStore);
    laneSource = std::make_unique<Service::CommunityBrowserSource> (*catalogStore);
}

void EditorPresetServices::restoreSessionFromAccountStore()
{
    if (accountStore == nullptr || communityClient == nullptr)
        return;

    const auto token = accountStore->getRefreshToken();

    if (token.isNotEmpty())
        communityClient->setSession ({}, token, 0);
}

void EditorPresetServices::buildControllers()
{
    using Controller = Service::PresetBrowserController;

    const auto make = [this] (Controller::Kind kind, Service::CommunityBrowserSource& source)
    {
        auto made = std::make_unique<Controller> (library.get(), &pluginPresets, &transferFunctions, kind);
        made->client = communityClient.get();
        made->onlineSource = &source;
        made->catalog = catalogStore.get();
        return made;
    };

    topLevelController = make (Controller::Kind::PluginPresets, *topLevelSource);
    laneController = make (Controller::Kind::TransferFunctions, *laneSource);
}

void EditorPresetServices::wireCatalogObservers()
{
    catalogStore->onCatalogChanged = [this]
    {
        for (auto* browser : { topLevelController.get(), laneController.get() })
            if (browser->isOnlineMode())
                browser->refreshOnlineResults();
            else
                browser->prepareOnlineResults();
    };

    catalogStore->onSyncStateChanged = [this] (Service::CommunityCatalogStore::SyncState state)
    {
        for (auto* browser : { topLevelController.get(), laneController.get() })
            if (const auto forward = browser->onSyncStateChanged)
                forward (state);
    };
}

void EditorPresetServices::wireFolderAnswers()
{
    // The lists show what is known and fill in: as a folder's walk or a file's read lands, the
    // rows are built again and an open browser lists them.
    const auto relistBrowsers = [this]
    {
        for (auto* browser : { topLevelController.get(), laneController.get() })
            if (browser->isOpen)
                browser->refreshRows();
    };
    const auto relist = [this, relistBrowsers]
    {
        library->refreshRows();
        relistBrowsers();
    };
    pluginPresets.onFolderAnswered = relist;
    transferFunctions.onFolderAnswered = relist;
    library->onRowsChanged = relistBrowsers;
}

//==============================================================================
juce::String EditorPresetServices::titleOf (const juce::File& file) const
{
    if (library != nullptr)
        for (const auto& row : library->items())
            if (! row.isRemote && Service::FilePaths::same (row.file, file))
                return row.name;

    const auto title = Service::FileLookups::read (
        "title:" + file.getFullPathName(), file,
        [file] { return std::any (file.existsAsFile() ? readLibraryMetadata (file).name : juce::String()); },
        [] (const std::any& a, const std::any& b) { return std::any_cast<juce::String> (a) == std::any_cast<juce::String> (b); },
        [this, alive = std::weak_ptr<char> (lifetime)]
        {
            if (! alive.expired() && onTitleRead)
                onTitleRead();
        });
    return title.has_value() ? std::any_cast<juce::String> (*title) : juce::String();
}

Service::BrowserMetadata EditorPresetServices::readLibraryMetadata (const juce::File& file)
{
    // What the library shows of a file, and whether it reads as a preset at all.
    return Service::PresetMetadataReader::read (file);
}
