/*
 * Renders the preset browser panel in a series of named scenes, each drawn from a page built for
 * that scene and dropped after it. A page writes small preset files under a temporary root,
 * indexes them, opens a controller on the index and puts the panel on that controller. Scenes then
 * drive the controller or the panel, either before the render call or in the callback it takes for
 * steps that need a laid out panel. Slow folders and failed syncs are staged with scoped holds and
 * a client without transport, so the order in which these objects are declared, and so destroyed,
 * matters.
 */
#include "gallery/GalleryRegistry.h"

#include "gui/PresetBrowserPanel.h"
#include "service/AppDataPaths.h"
#include "service/FolderListings.h"
#include "service/PluginPresetSerializer.h"
#include "service/PresetFileLimits.h"
#include "service/PresetManager.h"
#include "service/UserFolderWork.h"
#include "service/community/HalvoCommunityClient.h"
#include "service/community/catalog/CatalogFiles.h"
#include "service/community/catalog/CatalogRows.h"
#include "service/community/catalog/CommunityBrowserSource.h"
#include "service/community/catalog/CommunityCatalogStore.h"
#include "service/library/PresetBrowserController.h"
#include "service/library/PresetLibraryIndex.h"
#include "service/library/PresetMetadataReader.h"

#include <condition_variable>
#include <fcntl.h>
#include <mutex>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace browser_gallery_cases {

// The preset browser in its states over a small temporary library: local, filtered with tag pills,
// the tag drop-down open, the metadata edit pane, and the online states (connecting, offline,
// error) driven through the controller's observers.
namespace
{
namespace Plv = Service::PluginPresetSerializer;

// The path is relative to a preset folder and has no extension; a slash in it puts the preset in a
// subfolder. The caller turns it into a file, since writePreset reads the other fields and not
// this one.
struct GalleryPreset
{
    const char* path;
    const char* artist;
    const char* description;
    const char* tags;
    int mixerMode;
};

void writePreset (const juce::File& file, const GalleryPreset& preset)
{
    juce::ValueTree laneMixer (Plv::Ids::laneMixer);
    laneMixer.setProperty (Plv::Ids::numLanes, 2, nullptr);
    laneMixer.setProperty (Plv::Ids::mixerMode, preset.mixerMode, nullptr);
    const auto written = Plv::serializeParts (laneMixer, {}, juce::ValueTree (Plv::Ids::parameters), {}, preset.artist,
                                              preset.description, preset.tags);

    // Nothing is written or reported when serializing fails, so the sign of it is a preset absent
    // from the rendered rows.
    if (! written.ok)
        return;

    // Presets such as "Bass/Sub Growl" name a subfolder that does not exist yet, and the write
    // below does not create it.
    file.getParentDirectory().createDirectory();
    file.replaceWithData (written.data.getData(), written.data.getSize());
}

/** A library in a temporary folder that lives as long as the page. */
struct GalleryLibrary
{
    // Picks a unique name but creates nothing on disk; the folder appears when the first preset is
    // written below it. Members are built in the order they are declared, and each one from here
    // to the index relies on those above it.
    juce::TemporaryFile folder;
    const juce::File root = folder.getFile();
    // Has to come before the two managers, because their initializers ask AppDataPaths for the
    // folders while these roots are in force.
    Service::AppDataPaths::ScopedRoots roots { root.getChildFile ("user"), root.getChildFile ("common") };
    Service::PresetManager plugins { nullptr, nullptr, nullptr, nullptr, "plvpreset",
                                     Service::AppDataPaths::factoryPluginPresets(), Service::AppDataPaths::userPluginPresets() };
    Service::PresetManager curves { nullptr, nullptr, nullptr, nullptr, "tfunc",
                                    Service::AppDataPaths::factoryTransferFunctionPresets(),
                                    Service::AppDataPaths::userTransferFunctionPresets() };
    // Holds pointers to both managers, so it is declared after them and destroyed before them. The
    // constructor body writes the files after this member exists, so rows can come only from a
    // scan that happens later.
    Service::PresetLibraryIndex index { &plugins, &curves, &Service::PresetMetadataReader::read, "PLV Presets",
                                        "Transfer Functions" };

    GalleryLibrary()
    {
        // Covers the cases a row has to cope with: top level and subfolder, empty artist, long
        // artist, empty description and mixer modes 0 to 2. Scenes look up "Warm Drive" and "Soft
        // Lift" by name and filter by "Tube" and "Preamp", so renaming one here changes those
        // scenes too.
        const GalleryPreset presets[] {
            { "Warm Drive", "Ana", "Smooth tube warmth", "Tube, Saturation", 0 },
            { "Bass/Sub Growl", "Bo", "", "Fuzz, Grit", 1 },
            { "Bass/Round Low", "Bo", "", "Tube, Preamp", 0 },
            { "Leads/Glass Edge", "Cy Long-Artist-Name", "Bright fold", "Wavefolding, Odd Harmonics", 2 },
            { "Leads/Soft Lift", "", "", "Soft Clip", 1 },
            { "Tape Crush", "Dee", "", "Tape, Crush", 0 },
        };

        for (const auto& preset : presets)
            writePreset (plugins.userDirectory.getChildFile (juce::String (preset.path) + ".plvpreset"), preset);

        // Goes below the factory folder instead of the user one, so the library has a preset from
        // each source.
        writePreset (plugins.factoryDirectory.getChildFile ("Classic Amp.plvpreset"), { "Classic Amp", "", "Vintage", "Amp", 2 });
    }
};

// The controller points into the library and the panel works on the controller, so the members are
// declared in that order and torn down in reverse, panel first.
class BrowserPage
{
public:
    /** `prepare` runs on the library before the browser opens. */
    explicit BrowserPage (const std::function<void (GalleryLibrary&)>& prepare = nullptr)
    {
        if (prepare)
            prepare (library);

        controller.open();
        panel = std::make_unique<Gui::PresetBrowserPanel> (controller);
        panel->resetView(); // as the editor does each time it shows the browser
    }

    GalleryLibrary library;
    Service::PresetBrowserController controller { &library.index, &library.plugins, &library.curves,
                                                  Service::PresetBrowserController::Kind::PluginPresets };
    // A pointer because the panel is made after the controller has opened, and because a scene may
    // need to destroy it before the rest of the page.
    std::unique_ptr<Gui::PresetBrowserPanel> panel;
};

constexpr int pageWidth = 640;
constexpr int pageHeight = 420;

// Looks through the current results by row name, without the folder: "Soft Lift" finds the preset
// written as "Leads/Soft Lift". With duplicates the last match wins, and with no match the
// selection stays as it was. Callers use the selected index straight afterwards, so the name has
// to be among the rows.
void selectNamed (Service::PresetBrowserController& controller, const juce::String& name)
{
    const auto& rows = controller.getResults();

    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].name == name)
            controller.setSelectedIndex ((int) i);
}

// Each scene sits in its own block, so its page and redirected folders are gone before the next
// scene sets up its own.
gallery::Registration browserPages { "browser", [] (gallery::Sink& sink)
{
    {
        BrowserPage page;
        selectNamed (page.controller, "Warm Drive");
        sink.render ("local", *page.panel, pageWidth, pageHeight);
    }
    {
        BrowserPage page;
        page.controller.toggleTag ("Tube");
        // "Round Low" is the preset that carries both tags; "Warm Drive" has "Tube" without
        // "Preamp".
        page.controller.toggleTag ("Preamp");
        sink.render ("filtered-with-pills", *page.panel, pageWidth, pageHeight);
    }
    {
        BrowserPage page;
        page.controller.toggleTag ("Tube");
        sink.render ("dropdown-open", *page.panel, pageWidth, pageHeight, [&page] (juce::Component&)
        {
            page.panel->getFilterButton().toggleDropdown();
        });
        // The drop-down is still open when the render returns, so it is closed here while the page
        // it belongs to exists.
        page.panel->getFilterButton().closeDropdown();
    }
    {
        BrowserPage page;
        sink.render ("delete-confirmation", *page.panel, pageWidth, pageHeight, [&page] (juce::Component&)
        {
            selectNamed (page.controller, "Warm Drive");
            // Calls the list's own callback with the row's index, as a click on delete would, and
            // leaves the question it raises unanswered for the picture.
            page.panel->getListView().onDeleteClicked (page.controller.getSelectedIndex());
        });
    }
    {
        BrowserPage page;
        sink.render ("row-context-menu", *page.panel, pageWidth, pageHeight, [&page] (juce::Component&)
        {
            selectNamed (page.controller, "Warm Drive");
            // The index is cast to an unsigned type, so a negative one would reach far outside the
            // rows; the selection above has to succeed first.
            const auto& row = page.controller.getResults()[(size_t) page.controller.getSelectedIndex()];
            // Rows are taken as 32 pixels high with the list unscrolled: index 2 gives y = 2 * 32
            // + 20 = 84, inside the row from 64 to 96. The conversion to screen coordinates needs
            // the list's final place, hence the callback.
            auto& list = page.panel->getListView();
            // Where a right-click on the row would have been (the mouse is nowhere in a render).
            const auto at = list.localPointToGlobal (juce::Point<int> (120, page.controller.getSelectedIndex() * 32 + 20));
            Gui::ContextMenuOverlay::show (page.panel->getOverlaySlot(), *page.panel,
                                           Gui::buildRowContextMenu (row.file, page.controller.pluginPresets, {}), at);
        });
    }
    {
        BrowserPage page;
        sink.render ("edit-pane", *page.panel, pageWidth, pageHeight, [&page] (juce::Component&)
        {
            selectNamed (page.controller, "Warm Drive");
            page.panel->openMetadataEdit (page.controller.getSelectedIndex(), false);
        });
    }
    {
        BrowserPage page;
        sink.render ("publish-validation", *page.panel, pageWidth, pageHeight, [&page] (juce::Component&)
        {
            selectNamed (page.controller, "Soft Lift");
            page.panel->openMetadataEdit (page.controller.getSelectedIndex(), true);
            // Saves the fields untouched, for a preset that was written with neither artist nor
            // description.
            page.panel->getEditPane().save();
        });
    }

    {
        // A save in the edit pane while the user's preset folder does not answer (the save's work
        // held here): the fields stay as typed, and the pane says what it waits for.
        std::unique_ptr<Service::UserFolderWork::ScopedHeldFolder> held;
        // Declared after the hold, so the page is destroyed first, while its folder is still held,
        // and the hold ends after that.
        BrowserPage page;
        sink.render ("edit-pane-folder-does-not-answer", *page.panel, pageWidth, pageHeight, [&page, &held] (juce::Component&)
        {
            selectNamed (page.controller, "Warm Drive");
            page.panel->openMetadataEdit (page.controller.getSelectedIndex(), false);
            // Taken once the pane is open, so it covers the save and not the opening. It needs a
            // selected item, which is dereferenced without a check.
            held = std::make_unique<Service::UserFolderWork::ScopedHeldFolder> (page.controller.folderOf (*page.controller.getSelectedItem()));
            page.panel->getEditPane().getNameEdit().setText ("Warmer Drive", false);
            page.panel->getEditPane().save();
            // Keeps messages running for 300 ms more than the answer time, so the wait runs out
            // and the pane can react before the picture is taken.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (Service::UserFolderWork::answerTimeMs + 300);
        });
    }

    {
        // A scan folder on a share that does not answer (its walk held here): the rows of the
        // other folders with a line below them naming it, and the same words in place of rows.
        std::unique_ptr<Service::FolderListings::ScopedHeldFolder> held;
        BrowserPage page ([&held] (GalleryLibrary& library)
        {
            const auto share = library.root.getChildFile ("Network Share");
            share.createDirectory();
            // The hold is in place before the folder joins the scan list and before the controller
            // opens, so no walk of the share can finish ahead of it.
            held = std::make_unique<Service::FolderListings::ScopedHeldFolder> (share);
            library.plugins.extraFolders.add (share);
        });
        sink.render ("scan-folder-does-not-answer", *page.panel, pageWidth, pageHeight);
        // Matches no preset name, which empties the list on the same page while the share is still
        // held.
        page.controller.setSearchText ("nothing is called this");
        sink.render ("scan-folder-does-not-answer-no-rows", *page.panel, pageWidth, pageHeight);
    }

    {
        // A scan folder whose listing answered but one of whose files does not answer its read
        // (held here): its rows listed by their file names, a line below naming the file.
        static std::mutex lock;
        // These variables are static so that the lambda below can use them without capturing
        // anything.
        static std::condition_variable released;
        static bool holding = true;
        static juce::String heldPath;
        const auto held = [] (const char* path, int flags)
        {
            if (heldPath == path)
            {
                std::unique_lock<std::mutex> guard (lock);
                // Blocks the thread that opens the file, so this has to be a different thread from
                // the one rendering, which does the release further down. The condition covers
                // spurious wakeups and an open that comes after the release, which passes straight
                // through to the real call.
                released.wait (guard, [] { return ! holding; });
            }
            return ::open (path, flags);
        };
        // Lives outside the inner block, so the replacement is still installed when the page goes
        // and when the held read is let go.
        const Service::ScopedOpenReplacement holdRead { held };
        {
            BrowserPage page ([] (GalleryLibrary& library)
            {
                const auto share = library.root.getChildFile ("Network Share");
                writePreset (share.getChildFile ("Kit One.plvpreset"), { "Kit One", "Eve", "", "Grit", 0 });
                writePreset (share.getChildFile ("Stuck Kit.plvpreset"), { "Stuck Kit", "Eve", "", "Grit", 0 });
                // Set after both files are written, so the replacement cannot hold up the writing.
                // The file held is "Kit One"; "Stuck Kit" is read normally, whatever its name
                // suggests.
                heldPath = share.getChildFile ("Kit One.plvpreset").getFullPathName();
                library.plugins.extraFolders.add (share);
            });
            sink.render ("scan-folder-file-does-not-answer", *page.panel, pageWidth, pageHeight);
        }
        {
            // The flag changes under the lock, so a waiter cannot check it, miss the change and
            // then sleep through the notification.
            const std::lock_guard<std::mutex> guard (lock);
            holding = false;
        }
        released.notify_all();
    }

    using SyncState = Service::CommunityCatalogStore::SyncState;
    // Calls the controller's observers by hand, the state first and then the error text if there
    // is one, so these states need no store or network.
    const auto online = [&sink] (const char* name, SyncState state, const juce::String& error)
    {
        BrowserPage page;
        page.controller.setOnlineMode (true); // no community source here: an empty online list
        page.panel->getTreeView().setSelectedRow (0);
        page.controller.onSyncStateChanged (state);

        if (error.isNotEmpty())
            page.controller.onOnlineError (error);

        sink.render (name, *page.panel, pageWidth, pageHeight);
    };

    online ("connecting", SyncState::Syncing, {});
    online ("offline", SyncState::Offline, {});
    online ("error", SyncState::Error, "No internet connection");

    {
        // A sync that failed over cached rows: Retry and "Search local instead" sit in a strip
        // below the rows instead of over them.
        BrowserPage page;
        const auto folder = page.library.root.getChildFile ("catalog");
        std::vector<Service::BrowserItem> rows;

        // The 24 rows come to 768 pixels at 32 each, well over the page height of 420. Downloads
        // fall from 1000 to 977 and authors repeat after five; the last row has slug "row-23" and
        // title "Community Preset 24".
        for (int i = 0; i < 24; ++i)
        {
            Service::CommunityPreset preset;
            preset.slug = "row-" + juce::String (i);
            preset.title = "Community Preset " + juce::String (i + 1);
            preset.author = "artist" + juce::String (i % 5);
            preset.type = "preset";
            preset.downloadCount = 1000 - i;
            preset.status = "active";
            // The result is dereferenced without a check, so each preset made here has to be one
            // the conversion accepts.
            rows.push_back (*Service::CatalogRows::communityPresetToItem (preset));
        }

        // Written before the store is built, under the file name the store itself defines, so that
        // loading finds these rows as its cache.
        Service::CatalogFiles::writeCatalogRows (folder.getChildFile (Service::CommunityCatalogStore::catalogFileName), rows);

        Service::HalvoCommunityClient::Options clientOptions;
        clientOptions.baseUrl = "https://community.example";
        Service::HalvoCommunityClient client (nullptr, clientOptions); // no transport: every request fails offline
        Service::CommunityCatalogStore::Options storeOptions;
        storeOptions.folder = folder;
        Service::CommunityCatalogStore store (client, storeOptions);
        Service::CommunityBrowserSource source (store);
        page.controller.client = &client;
        page.controller.catalog = &store;
        page.controller.onlineSource = &source;
        store.onCatalogChanged = [&page] { page.controller.refreshOnlineResults(); };
        store.onSyncStateChanged = [&page] (SyncState state) { page.controller.onSyncStateChanged (state); };

        // Runs the message loop in 10 ms turns until the condition holds, for at most 500 turns or
        // about five seconds. It then gives up silently and the scene is drawn as it stands.
        const auto settle = [] (const std::function<bool()>& done)
        {
            for (int i = 0; i < 500 && ! done(); ++i)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        };

        settle ([&store] { return store.isLoaded(); });
        page.controller.setOnlineMode (true);
        page.panel->getTreeView().setSelectedRow (0);
        // All three are needed: the sync has failed, the cached rows have arrived and loading is
        // over. Stopping earlier could picture an empty list or one still loading.
        settle ([&] { return store.getSyncState() == SyncState::Offline && ! page.controller.getResults().empty()
                             && ! page.controller.isOnlineLoading(); });
        sink.render ("failed-sync-over-rows", *page.panel, pageWidth, pageHeight);

        // Cuts the store off from the controller before the scene is taken apart, so a late change
        // cannot reach it.
        store.onCatalogChanged = nullptr;
        store.onSyncStateChanged = nullptr;
        // The client, store and source are declared after the page and so are destroyed before it;
        // the panel goes now, while they still exist.
        page.panel.reset();
    }
    {
        BrowserPage page;
        page.controller.setOnlineMode (true);
        page.controller.onOnlineLoadingChanged (true);
        // The spinner's show is pending rather than immediate. Running it here with the current
        // generation brings it into the picture without waiting.
        page.panel->getSpinner().runPendingShow (page.panel->getSpinner().getGeneration());
        sink.render ("loading", *page.panel, pageWidth, pageHeight);
    }
} };
} // namespace

} // namespace browser_gallery_cases
