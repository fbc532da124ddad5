#pragma once

#include "service/BrowserMetadata.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace Service
{
class CommunityBrowserSource;
class CommunityCatalogStore;
class HalvoAuthStore;
class HalvoCommunityClient;
class PresetBrowserController;
class PresetLibraryIndex;
class PresetManager;
} // namespace Service

/**
    Everything the editor's two preset browsers stand on, built in dependency order: the local
    library over the processor's two preset managers (with the custom scan folders appended to
    them), the community client with the account store's callbacks and the stored session, the
    community catalogue, one online source per browser and the two browser models (plug-in
    presets and the selected lane's curves).

    The editor owns one for its whole life; a new editor builds a new set over the same
    processor-owned managers and account store. Members go in reverse order: the controllers
    first, the library last. Message thread only (the client reports rotated refresh tokens to
    the account store from its worker thread; the store guards itself).
*/
class EditorPresetServices
{
public:
    static constexpr const char* pluginLibraryName = "PLV Presets";
    static constexpr const char* transferFunctionLibraryName = "Transfer Functions";

    /** The managers must outlive this object; the account store may be null (no account then),
        otherwise it must outlive this object too. */
    EditorPresetServices (Service::PresetManager& pluginPresets, Service::PresetManager& transferFunctions,
                          Service::HalvoAuthStore* accountStore);
    ~EditorPresetServices();

    /** Metadata of one local preset file, read afresh every time: a ".plvpreset" through the
        plug-in preset reader (a missing creation time gives 0), a ".tfunc" through the curve
        reader; anything unreadable or of another kind gives the empty record (lane count and
        mixer mode -1), so the file is still listed. */
    static Service::BrowserMetadata readLibraryMetadata (const juce::File& file);

    /** The title a preset file is shown with, as the browser lists it: its row's name, else the
        name its metadata gives, read on a thread of its own (the file may lie on a mount that
        does not answer): empty until a read has named it, and onTitleRead tells once one names
        it otherwise. */
    juce::String titleOf (const juce::File& file) const;

    /** Told on the message thread when a read made for titleOf found another title. */
    std::function<void()> onTitleRead;

    /** Hands the stored refresh token to the client when there is one (the access token stays
        empty, so hasSession() stays false until a refresh or a new sign-in). Runs at
        construction and again once the account store has read the keyring. */
    void restoreSessionFromAccountStore();

    /** Told on the message thread, after the account store signed out, that the service ended
        the session (for an account view that shows the signed-in state). */
    std::function<void()> onSessionExpired;

    Service::PresetLibraryIndex& getLibrary() noexcept { return *library; }
    Service::HalvoCommunityClient& getCommunityClient() noexcept { return *communityClient; }
    /** Null when the processor has no account store. */
    Service::HalvoAuthStore* getAccountStore() const noexcept { return accountStore; }
    Service::CommunityCatalogStore& getCatalogStore() noexcept { return *catalogStore; }
    /** The model of the plug-in preset browser (".plvpreset"). */
    Service::PresetBrowserController& getTopLevelController() noexcept { return *topLevelController; }
    /** The model of the lane browser (the selected lane's ".tfunc" curves). */
    Service::PresetBrowserController& getLaneController() noexcept { return *laneController; }
    Service::PresetManager& getPluginPresets() noexcept { return pluginPresets; }
    Service::PresetManager& getTransferFunctions() noexcept { return transferFunctions; }

private:
    void buildLibrary();
    void appendCustomScanFolders();
    void appendKnownScanFolders();
    void buildCommunityClient();
    void buildControllers();
    void wireCatalogObservers();
    void wireFolderAnswers();

    Service::PresetManager& pluginPresets;
    Service::PresetManager& transferFunctions;
    Service::HalvoAuthStore* const accountStore;

    std::unique_ptr<Service::PresetLibraryIndex> library;
    std::unique_ptr<Service::HalvoCommunityClient> communityClient;
    std::unique_ptr<Service::CommunityCatalogStore> catalogStore;
    std::unique_ptr<Service::CommunityBrowserSource> topLevelSource;
    std::unique_ptr<Service::CommunityBrowserSource> laneSource;
    std::unique_ptr<Service::PresetBrowserController> topLevelController;
    std::unique_ptr<Service::PresetBrowserController> laneController;
    /** Late reads for titleOf hold it weakly: once this is gone they do nothing. */
    std::shared_ptr<char> lifetime = std::make_shared<char> (0);

    JUCE_DECLARE_NON_COPYABLE (EditorPresetServices)
};
