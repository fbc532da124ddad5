/*
 * Draws the preset strip, the artist name prompt, the confirmation dialogs and a right-click style
 * menu as gallery pages. Four render functions are registered under one page name, and each
 * applies the sink's variant before it builds components, because the styles here read the palette
 * while components are made. The strip and prompt pages run on a throwaway preset manager whose
 * state is set by hand, after which a new window is built and its label told to refresh. The
 * dialog and menu pages need no manager: they hand an overlay to a slot over an empty window and
 * render that window.
 */
#include "gallery/GalleryTheme.h"

#include "gui/ArtistNameDialog.h"
#include "gui/ContextMenuOverlay.h"
#include "gui/DeleteConfirmDialog.h"
#include "gui/PresetPanel.h"
#include "service/AppDataPaths.h"
#include "service/FactoryOverrideStore.h"
#include "service/PresetManager.h"
#include "ui_core/theme/ThemeTokens.h"

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace preset_panel_gallery_cases {

namespace
{
// Preset folders of its own under a temporary root, so the pages never read the user's presets
// or artist settings.
struct GalleryPresets
{
    // The order of these members matters, as each is initialised from those above it.
    // createTempFile only picks an unused name, so the directory still has to be made.
    juce::File root = juce::File::createTempFile ("halvo-gallery-presets");
    // An initialiser rather than a constructor body, so the directory exists before the roots and
    // the manager are set up.
    bool created = root.createDirectory();
    // Has to stand before the manager: the two preset folders passed to it are asked of
    // AppDataPaths, and must be asked once these roots are in place. Being destroyed in reverse
    // order, the manager also goes before the roots do.
    Service::AppDataPaths::ScopedRoots roots { root.getChildFile ("user"), root.getChildFile ("common") };
    // The manager reads and writes this through the lambdas below, while the pages assign it
    // directly. The lambdas hold `this`, so the struct must stay where it was built and not be
    // copied or moved.
    juce::String currentPath;
    // The first two callbacks stand in for a plugin's state: saving yields the five bytes of
    // "state" without a terminator, and loading accepts whatever it is given and reports success.
    Service::PresetManager manager {
        [] (juce::MemoryBlock& out) { out = juce::MemoryBlock ("state", 5); },
        [] (const void*, int, const juce::File&) { return true; },
        [this] { return currentPath; },
        [this] (const juce::String& path) { currentPath = path; },
        "plvpreset", Service::AppDataPaths::factoryPluginPresets(), Service::AppDataPaths::userPluginPresets()
    };

    // The body runs before the members are destroyed, so the folder is deleted while the manager
    // and the roots still exist.
    ~GalleryPresets() { root.deleteRecursively(); }
};

// The strip as the editor's top bar styles it.
Gui::PresetPanelStyle topBarStyle()
{
    // Read at each call, so a window has to be built after the variant is applied to get that
    // variant's colours.
    const auto& palette = ui_core::theme::palette();
    Gui::PresetPanelStyle style;
    style.backgroundColour = palette[0];
    style.borderColour = palette[18];
    style.saveColumnWidth = 28;
    style.gap = ui_core::theme::spacing()[6];
    return style;
}

// A plain window of the editor's size with the strip along its top, as the shell will place it.
class EditorWindow : public juce::Component
{
public:
    explicit EditorWindow (Service::PresetManager& manager) : panel (manager)
    {
        panel.setPanelStyle (topBarStyle());
        // Replaces the file chooser with one that does nothing, so a save started on a page opens
        // no system dialog.
        panel.saveDialogs.chooseFile = [] (auto&, auto&, auto&, auto) {};
        addAndMakeVisible (panel);
    }

    void paint (juce::Graphics& g) override { g.fillAll (ui_core::theme::palette()[5]); }
    // The strip takes the top 44 pixels whatever the window's height, less 60 at each side and 7
    // above and below: a window 530 wide gives the panel 410 by 30 at (60, 7).
    void resized() override { panel.setBounds (getLocalBounds().removeFromTop (44).reduced (60, 7)); }

    Gui::PresetPanel panel;
};

// One set of presets serves the whole function, so manager state carries over from block to block.
// Windows are made anew instead, so that button states and search mode do not.
void renderStrip (gallery::Sink& sink)
{
    gallery::applyVariant (sink.variant());
    GalleryPresets presets;

    {
        // currentPath is still empty here, which gives the strip without a current preset.
        EditorWindow window (presets.manager);
        sink.render ("strip-init", window, 530, 44);
    }
    {
        // Only the path is set; the file is never created. The name has a dot of its own ahead of
        // the extension.
        presets.currentPath = presets.manager.userDirectory.getChildFile ("Bass.Heavy.plvpreset").getFullPathName();
        EditorWindow window (presets.manager);
        // The path was assigned directly rather than by loading a preset, so the label is told to
        // read it again.
        window.panel.getPresetMenu().updatePresetLabel();
        sink.render ("strip-preset", window, 530, 44);
        sink.render ("strip-hover-next", window, 530, 44,
                     [&] (juce::Component&) { window.panel.getNextButton().setState (juce::Button::buttonOver); });
        // The same window is rendered again below, and the next button would otherwise still look
        // hovered on the page for the name.
        window.panel.getNextButton().setState (juce::Button::buttonNormal);
        sink.render ("strip-hover-name", window, 530, 44,
                     [&] (juce::Component&) { window.panel.getPresetMenu().getPresetButton().setState (juce::Button::buttonOver); });
    }
    for (const auto* name : { "Warm Drive", "Slow Tape Saturation With Long Tail" })
    {
        // The current preset deleted from the browser: its sound plays on under its marked name.
        const auto gone = presets.manager.userDirectory.getChildFile (juce::String (name) + ".plvpreset");
        gone.replaceWithText ("x");
        presets.currentPath = gone.getFullPathName();
        // Told while the file still exists; the file is then removed before the window is built,
        // so the strip is drawn with its preset truly gone.
        presets.manager.noteDeleted (gone);
        gone.deleteFile();
        EditorWindow window (presets.manager);
        window.panel.getPresetMenu().updatePresetLabel();
        sink.render (juce::String (name).startsWith ("Warm") ? "strip-deleted" : "strip-deleted-long-name", window, 530, 44);
        // Only the short name is also drawn at the narrowest and widest sizes, as
        // "strip-deleted-510" and "strip-deleted-1600".
        if (juce::String (name).startsWith ("Warm"))
            for (const int width : { 510, 1600 })
                sink.render ("strip-deleted-" + juce::String (width), window, width, 44);
    }
    // What plays, at the editor's narrowest and widest: a community preview not yet kept, the
    // same preset once its download kept it (named by its title, not its file), and a current
    // factory preset the user hid.
    const auto downloaded = presets.manager.userDirectory.getChildFile ("Downloads/warm-tape-community.plvpreset");
    // Makes the missing "Downloads" folder as well as the empty file.
    downloaded.create();
    const auto hidden = presets.manager.factoryDirectory.getChildFile ("Envelope Drive.plvpreset");
    struct Shown
    {
        const char* page;
        // Each row fills just one of these: a preview has a name but no path, a stored preset has
        // a path but no unsaved name.
        juce::String path, unsavedName;
    };
    for (const auto& shown : { Shown { "strip-preview", {}, "Warm Tape Community" },
                               Shown { "strip-downloaded", downloaded.getFullPathName(), {} },
                               Shown { "strip-hidden", hidden.getFullPathName(), {} } })
    {
        // Done only in the last round, so the factory file and its override do not exist while the
        // first two pages are drawn.
        if (juce::String (shown.page) == "strip-hidden")
        {
            hidden.create();
            // The key is made from the file, the factory folder and that folder's name. Of the
            // record only the first field is set, the others stay empty.
            Service::FactoryOverrideStore::write (Service::FactoryOverrideStore::makeKey (hidden, presets.manager.factoryDirectory,
                                                                                          presets.manager.factoryDirectory.getFileName()),
                                                  { true, {}, {}, {} });
        }
        // Path and name are both assigned in every round, empty or not, so that the preview's name
        // does not linger on the downloaded page.
        presets.currentPath = shown.path;
        presets.manager.unsavedName = shown.unsavedName;
        presets.manager.currentArtist = "Tess";
        presets.manager.currentDescription = "Tape warmth";
        EditorWindow window (presets.manager);
        // Has to be in place before the label is refreshed below. It gives a title for the
        // downloaded file alone and an empty string for others.
        window.panel.getPresetMenu().titleOf = [downloaded] (const juce::File& file)
        {
            return file == downloaded ? juce::String ("Warm Tape Community") : juce::String();
        };
        window.panel.getPresetMenu().updatePresetLabel();
        window.panel.updatePresetInfo();
        for (const int width : { 510, 1600 })
            sink.render (juce::String (shown.page) + "-" + juce::String (width), window, width, 44);
    }
    // Keeps the search pages free of an unsaved name whichever row comes last above. The path,
    // artist and description are left as they were.
    presets.manager.unsavedName = {};

    {
        EditorWindow window (presets.manager);
        window.panel.setSearchMode (true);
        sink.render ("strip-search-empty", window, 530, 44);
        // The false sets the text without sending a change message.
        window.panel.getPresetMenu().getSearchEditor().setText ("warm", false);
        sink.render ("strip-search-text", window, 530, 44);
    }
}

void renderArtistPrompt (gallery::Sink& sink)
{
    gallery::applyVariant (sink.variant());
    GalleryPresets presets;
    EditorWindow window (presets.manager);
    // Sized before the click, so the prompt has a full window to open over.
    window.setSize (530, 615);
    window.panel.saveClicked(); // no name stored yet: the prompt opens over the whole window
    sink.render ("prompt-over-editor", window, 530, 615);

    // The dialog by itself, outside an overlay, with two of its buttons hidden.
    ArtistNameDialog dialog;
    dialog.dnaBtn->setVisible (false);
    dialog.skipBtn->setVisible (false);
    dialog.artistNameEditor.setText ("Mira");
    sink.render ("prompt-with-cancel", dialog, 380, 175);
}

// An empty themed background for overlays, which spares these pages a preset manager.
class DialogWindow : public juce::Component
{
public:
    void paint (juce::Graphics& g) override { g.fillAll (ui_core::theme::palette()[5]); }
};

void renderConfirmation (gallery::Sink& sink)
{
    gallery::applyVariant (sink.variant());
    for (const auto& [name, preset] : { std::pair { "confirm-delete", "Bass.Heavy" },
                                        std::pair { "confirm-delete-long-name", "An Extremely Long Preset Name That Has To Wrap Onto Lines" } })
    {
        DialogWindow window;
        window.setSize (530, 615);
        // Declared after the window, so it is destroyed first and the overlay handed to it goes
        // before the window beneath.
        Gui::OverlaySlot slot;
        auto overlay = std::make_unique<DeleteConfirmDialogOverlay>();
        // The dialog is filled in before the move below, which leaves this pointer empty.
        overlay->dialog.setMessage (deleteConfirmationMessage (preset));
        slot.show (std::move (overlay), window);
        sink.render (name, window, 530, 615);
    }

    // A user preset: the question says where the file goes, at the editor's smallest and largest.
    struct Case
    {
        const char* name;
        DeleteOutcome outcome;
        int width, height;
    };
    for (const auto& c : { Case { "confirm-delete-asking-trash", DeleteOutcome::Asking, 510, 500 },
                           Case { "confirm-delete-to-trash", DeleteOutcome::ToTrash, 510, 500 },
                           Case { "confirm-delete-for-good", DeleteOutcome::ForGood, 510, 500 },
                           Case { "confirm-delete-for-good-largest", DeleteOutcome::ForGood, 1600, 1000 } })
    {
        DialogWindow window;
        window.setSize (c.width, c.height);
        Gui::OverlaySlot slot;
        auto overlay = std::make_unique<DeleteConfirmDialogOverlay>();
        overlay->dialog.setMessage (deleteConfirmationMessage ("Bass.Heavy", c.outcome));
        // Disabled only while the outcome is still being asked; the three settled cases keep it
        // enabled.
        overlay->dialog.deleteBtn->setEnabled (c.outcome != DeleteOutcome::Asking);
        slot.show (std::move (overlay), window);
        sink.render (c.name, window, c.width, c.height);
    }

    // "Restore factory presets" asks, naming what comes back and which edits go.
    Service::FactoryOverrideStore::LibraryOverrides few;
    few.hidden = { "Warm Tube" };
    few.edited = { "Fuzz Box", "Glass" };
    Service::FactoryOverrideStore::LibraryOverrides many;
    many.hidden = { "Warm Tube", "Crunch", "Bit Rot", "Tape Hiss", "Octaver", "Soft Clip" };
    many.edited = { "Fuzz Box", "Glass", "Velvet", "Rust", "Broken Speaker" };
    struct Restore
    {
        const char* name;
        // Points at the locals around it, which outlive the loop.
        const Service::FactoryOverrideStore::LibraryOverrides* overrides;
        int width, height;
    };
    // Both lists empty: the message when there is nothing to restore.
    const Service::FactoryOverrideStore::LibraryOverrides none;
    for (const auto& c : { Restore { "confirm-restore-factory", &few, 510, 500 },
                           Restore { "confirm-restore-factory-many", &many, 510, 500 },
                           Restore { "confirm-restore-factory-nothing", &none, 510, 500 },
                           Restore { "confirm-restore-factory-largest", &many, 1600, 1000 } })
    {
        DialogWindow window;
        window.setSize (c.width, c.height);
        Gui::OverlaySlot slot;
        auto overlay = std::make_unique<RestoreFactoryConfirmOverlay>();
        overlay->dialog.setMessage (restoreFactoryConfirmationMessage ("Factory", *c.overrides));
        slot.show (std::move (overlay), window);
        sink.render (c.name, window, c.width, c.height);
    }

    DeleteConfirmDialog hovered;
    hovered.setMessage (deleteConfirmationMessage ("Lead"));
    sink.render ("confirm-hover-delete", hovered, 340, 130,
                 [&] (juce::Component&) { hovered.deleteBtn->setState (juce::Button::buttonOver); });
}

void renderContextMenu (gallery::Sink& sink)
{
    gallery::applyVariant (sink.variant());
    const char* labels[] = { "Load", "Rename", "Show in Folder", "Delete" };

    // hoveredRow counts from 0 in the order of the labels, so 1 is "Rename" and 3 is "Delete"; -1
    // hovers none. The mouse at (500, 600) leaves 30 pixels to the right and 15 below in a 530 by
    // 615 window, which tests how the menu is placed near a corner.
    struct Case { const char* name; juce::Point<int> mouse; int hoveredRow; };
    const Case cases[] = { { "menu", { 120, 140 }, -1 }, { "menu-hover", { 120, 140 }, 1 },
                           { "menu-bottom-right", { 500, 600 }, 3 } };
    for (const auto& c : cases)
    {
        DialogWindow window;
        window.setSize (530, 615);
        Gui::OverlaySlot slot;
        // Rebuilt in each round because show() is given the list by move. The actions are empty,
        // as no row is clicked.
        std::vector<Gui::ContextMenuOverlay::Item> items;
        for (auto* label : labels)
            items.push_back ({ label, [] {} });
        auto& menu = Gui::ContextMenuOverlay::show (slot, window, std::move (items), c.mouse);
        sink.render (c.name, window, 530, 615, [&] (juce::Component&) {
            if (c.hoveredRow >= 0)
                menu.getRow (c.hoveredRow).setState (juce::Button::buttonOver);
        });
    }
}

gallery::Registration stripPage { "preset-panel", renderStrip };
gallery::Registration promptPage { "preset-panel", renderArtistPrompt };
gallery::Registration confirmPage { "preset-panel", renderConfirmation };
gallery::Registration menuPage { "preset-panel", renderContextMenu };
} // namespace

} // namespace preset_panel_gallery_cases
