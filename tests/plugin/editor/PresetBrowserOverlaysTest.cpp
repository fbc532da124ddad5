#include "gui/ArtistSettings.h"
#include "service/SettingsWriter.h"
#include "gui/ContextMenuOverlay.h"
#include "gui/DeleteConfirmDialog.h"
#include "gui/PresetBrowserPanel.h"
#include "gui/PresetBrowserTagFilter.h"
#include "gui/PresetPanel.h"
#include "plugin/PluginAudioProcessor.h"
#include "plugin/editor/EditorPresetServices.h"
#include "plugin/editor/EditorTestSupport.h"
#include "plugin/editor/PluginProcessorEditor.h"
#include "plugin/editor/PresetBrowserOverlays.h"
#include "service/AppDataPaths.h"
#include "service/FactoryOverrideStore.h"
#include "service/FileWriteCalls.h"
#include "service/PresetManager.h"
#include "service/UserFolderWork.h"
#include "service/library/CustomScanPaths.h"
#include "service/library/PresetBrowserController.h"
#include "service/library/PresetFileUtils.h"
#include "support/LoopbackServer.h"
#include "service/library/PresetMetadataReader.h"
#include "support/ComponentRendering.h"
#include "support/HeadlessWindow.h"
#include "support/RescuedWork.h"
#include "support/StalledFolder.h"
#include "transfer_function_editor/HalvoSkiGameOverlay.h"
#include "transfer_function_editor/ToolCoordinator.h"
#include "transfer_function_editor/tools/PresetTool.h"

#include "service/FailingDisk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace preset_browser_overlays_test_cases {

namespace
{
using Controller = Service::PresetBrowserController;

void pump (int milliseconds = 20)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Waits for a delete confirmation to say where the file goes: its volume is asked off the
    message thread, and Delete works once it answered. */
bool trashAnswered (juce::Component* overlay)
{
    auto* confirmation = dynamic_cast<DeleteConfirmDialogOverlay*> (overlay);
    for (int i = 0; confirmation != nullptr && i < 300 && ! confirmation->dialog.deleteBtn->isEnabled(); ++i)
        pump (10);
    return confirmation != nullptr && confirmation->dialog.deleteBtn->isEnabled();
}

void finishAnimation (transfer_function_editor::TransferFunctionPanel& panel)
{
    for (int i = 0; i < 20 && panel.isAnimating(); ++i)
        panel.stepAnimation();
}

/** A processor and its editor over preset folders of a temporary tree, with three user presets. */
class BrowserEditorTest : public ::testing::Test
{
protected:
    juce::File root = juce::File::createTempFile ("browser-editor");
    bool created = root.createDirectory().wasOk();
    Service::AppDataPaths::ScopedRoots roots { root.getChildFile ("user"), root.getChildFile ("common") };
    std::unique_ptr<PluginAudioProcessor> processor = std::make_unique<PluginAudioProcessor>();
    std::unique_ptr<PluginProcessorEditor> editor;
    juce::StringArray revealed, copied;
    std::function<void (const juce::File&)> pendingAnswer;

    void SetUp() override
    {
        // No test reaches past this computer: without a service of its own, the client points
        // at a loopback port where nothing listens.
        if (std::getenv ("HALVO_BASE_URL") == nullptr)
            useServiceAt (unreachableAddress());

        for (const auto* name : { "Alpha", "Bravo", "Charlie" })
            writePreset (userPresets().getChildFile (juce::String (name) + ".plvpreset"));

        openEditor();
    }

    /** Closes the editor and the instance, lets their writes land, and moves the user folder (the
        settings and the user presets) to `backing`, for a share that serves it in its place. */
    bool moveUserFolderTo (const juce::File& backing)
    {
        editor.reset();
        processor.reset();
        pump();
        return Service::SettingsWriter::waitUntilIdle (10000) && Service::AppDataPaths::userFolder().moveFileTo (backing);
    }

    void openEditor()
    {
        editor.reset (dynamic_cast<PluginProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);

        auto& seams = overlays().systemActions;
        seams.reveal = [this] (const juce::File& f) { revealed.add (f.getFullPathName()); return true; };
        seams.copyText = [this] (const juce::String& text) { copied.add (text); };
        seams.chooseFolder = [this] (const juce::String& title, std::function<void (const juce::File&)> answer)
        {
            EXPECT_EQ (title, "Choose preset folder");
            pendingAnswer = std::move (answer);
        };
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
        pump();
        Service::SettingsWriter::waitUntilIdle (10000);
        root.deleteRecursively();
        useServiceAt ("http://127.0.0.1:9"); // the suite's own unreachable default
    }

    static void useServiceAt (const juce::String& address) { ::setenv ("HALVO_BASE_URL", address.toRawUTF8(), 1); }

    /** A loopback address where nothing listens. */
    static juce::String unreachableAddress()
    {
        juce::StreamingSocket probe;
        probe.createListener (0, "127.0.0.1");
        return "http://127.0.0.1:" + juce::String (probe.getBoundPort());
    }

    void writePreset (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        processor->savePluginPreset (bytes);
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    juce::File userPresets() const { return processor->pluginPresets->userDirectory; }
    PresetBrowserOverlays& overlays() { return *editor->getBrowserOverlays(); }
    Controller& topLevel() { return editor->getPresetServices()->getTopLevelController(); }
    Controller& lane() { return editor->getPresetServices()->getLaneController(); }
    transfer_function_editor::TransferFunctionPanel& curves() { return *editor->getTransferFunctionPanel(); }
    PresetMenu& presetMenu() { return editor->getPresetPanel()->getPresetMenu(); }

    void close (Controller& browser)
    {
        browser.isOpen = false;
        browser.onCloseRequested();
    }

    void activatePresetTool()
    {
        auto* tools = processor->controller.get();
        tools->setSelectedLane (0);
        tools->setEditingToolForUser ((int) transfer_function_editor::EditingTool::Preset, "Preset");
        pump();
    }

    transfer_function_editor::PresetTool* presetTool()
    {
        return dynamic_cast<transfer_function_editor::PresetTool*> (curves().getToolCoordinator()->getActiveTool());
    }
};

TEST_F (BrowserEditorTest, PluginBrowserCoversTheEditorDownToTheHandleAndKeepsTheMixerTall)
{
    topLevel().open();
    finishAnimation (curves());
    overlays().layoutChanged();

    auto* panel = overlays().getTopLevelBrowserPanel();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getParentComponent(), editor.get());
    // Over everything shown: only the strip's hidden popups (always on top) may come after it,
    // and the ski game, which stays on top of everything and takes no clicks while idle.
    const auto& children = editor->getChildren();
    for (int i = children.indexOf (panel) + 1; i < children.size(); ++i)
        if (children[i] != editor->getSkiGameOverlay())
            EXPECT_FALSE (children[i]->isVisible()) << children[i]->getName();

    const auto handleTop = editor->getLocalPoint (&curves(), curves().getResizeHandleBounds().getPosition()).y;
    const int bottom = juce::jmin (editor->getHeight() - 58, handleTop);
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 32, editor->getWidth(), bottom - 32));
    EXPECT_GE (curves().mixerHeight, 320);
    EXPECT_EQ (curves().minimumMixerHeight, 320);
    EXPECT_TRUE (presetMenu().isInSearchMode());

    // The editor grows: the browser follows.
    editor->setSize (editor->getWidth() + 40, editor->getHeight() + 30);
    EXPECT_EQ (panel->getWidth(), editor->getWidth());
    EXPECT_EQ (panel->getBounds(), overlays().getTopLevelBrowserBounds());

    // Escape in the browser closes it and gives the layout back.
    panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    finishAnimation (curves());
    EXPECT_FALSE (topLevel().isOpen);
    EXPECT_EQ (panel->getParentComponent(), nullptr);
    EXPECT_FALSE (presetMenu().isInSearchMode());
    EXPECT_EQ (curves().minimumMixerHeight, 0);
    EXPECT_LT (curves().mixerHeight, 320);
}

TEST_F (BrowserEditorTest, PresetStripSearchFiltersAndItsArrowsLoadRows)
{
    topLevel().open();
    ASSERT_EQ (topLevel().getResults().size(), 3u);
    ASSERT_EQ (topLevel().getSelectedIndex(), -1);

    auto& field = presetMenu().getSearchEditor();
    const auto press = [&field] (int key) { field.keyPressed (juce::KeyPress (key)); };

    // Nothing selected: Up does nothing, Down loads the first row.
    press (juce::KeyPress::upKey);
    EXPECT_EQ (topLevel().getSelectedIndex(), -1);
    press (juce::KeyPress::downKey);
    EXPECT_EQ (topLevel().getSelectedIndex(), 0);
    EXPECT_EQ (processor->pluginPresets->getCurrentPresetFile(), userPresets().getChildFile ("Alpha.plvpreset"));

    press (juce::KeyPress::downKey);
    press (juce::KeyPress::downKey);
    press (juce::KeyPress::downKey); // the last row: nothing more
    EXPECT_EQ (topLevel().getSelectedIndex(), 2);
    EXPECT_EQ (processor->pluginPresets->getCurrentPresetFile(), userPresets().getChildFile ("Charlie.plvpreset"));
    press (juce::KeyPress::upKey);
    EXPECT_EQ (topLevel().getSelectedIndex(), 1);

    field.setText ("brav", true);
    pump();
    EXPECT_EQ (topLevel().getQuery().text, "brav");
    ASSERT_EQ (topLevel().getResults().size(), 1u);
    EXPECT_EQ (topLevel().getResults()[0].name, "Bravo");

    // A character typed into the browser itself goes to the strip's field.
    field.setText ({}, true);
    pump();
    overlays().getTopLevelBrowserPanel()->keyPressed (juce::KeyPress ('c', 0, 'c'));
    EXPECT_EQ (field.getText(), "c");
}

TEST_F (BrowserEditorTest, ReopeningSelectsTheCurrentPresetAndInitCloses)
{
    processor->pluginPresets->loadPreset (userPresets().getChildFile ("Bravo.plvpreset"));
    topLevel().open();
    EXPECT_EQ (topLevel().getSelectedIndex(), 1);

    overlays().getTopLevelBrowserPanel()->getInitButton().onClick();
    EXPECT_FALSE (topLevel().isOpen);
    EXPECT_EQ (overlays().getTopLevelBrowserPanel()->getParentComponent(), nullptr);
}

TEST_F (BrowserEditorTest, LaneBrowserSitsInTheEditingAreaAndGivesWayToThePluginBrowser)
{
    activatePresetTool();
    ASSERT_NE (presetTool(), nullptr);

    lane().open();
    auto* lanePanel = overlays().getLaneBrowserPanel();
    ASSERT_NE (lanePanel, nullptr);
    EXPECT_EQ (curves().getEditorAreaOverlay(), lanePanel);
    EXPECT_TRUE (curves().laneBrowserOpen);
    EXPECT_TRUE (presetTool()->isSearchMode());
    EXPECT_FALSE (lanePanel->getSearchField().isVisible());
    EXPECT_EQ (overlays().getOpenBrowserKind(), 1);

    // The tool's search field drives the lane query.
    presetTool()->getSearchEditor().setText ("zz", true);
    pump();
    EXPECT_EQ (lane().getQuery().text, "zz");

    const int savedMixer = *curves().laneBrowserSavedMixerHeight;
    topLevel().open();

    EXPECT_FALSE (lane().isOpen);
    EXPECT_EQ (curves().getEditorAreaOverlay(), nullptr);
    EXPECT_FALSE (curves().laneBrowserOpen);
    EXPECT_FALSE (presetTool()->isSearchMode());
    EXPECT_EQ (curves().browserSavedMixerHeight.value_or (-1), savedMixer); // snapped back before the browser opened
    finishAnimation (curves());
    EXPECT_GE (curves().mixerHeight, 320);
    EXPECT_EQ (overlays().getOpenBrowserKind(), 0);
}

TEST_F (BrowserEditorTest, EscapeInThePresetToolClosesTheLaneBrowserOnlyWhileTheEditorLives)
{
    activatePresetTool();
    lane().open();
    ASSERT_TRUE (presetTool() != nullptr && presetTool()->isSearchMode());

    presetTool()->getSearchEditor().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (lane().isOpen); // posted
    pump();
    EXPECT_FALSE (lane().isOpen);
    EXPECT_EQ (curves().getEditorAreaOverlay(), nullptr);

    lane().open();
    presetTool()->getSearchEditor().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    editor.reset(); // the posted close finds nothing
    pump();
    SUCCEED();
}

TEST_F (BrowserEditorTest, OpenBrowserRowsStepWithWrapForTheEditorsArrows)
{
    EXPECT_FALSE (overlays().moveOpenBrowserSelection (1, true));

    topLevel().open();
    struct Step { int delta; int expected; };
    for (const auto& s : { Step { -1, 2 }, Step { 1, 0 }, Step { 1, 1 }, Step { 1, 2 }, Step { 1, 0 } })
    {
        EXPECT_TRUE (overlays().moveOpenBrowserSelection (s.delta, true));
        EXPECT_EQ (topLevel().getSelectedIndex(), s.expected);
    }

    EXPECT_EQ (processor->pluginPresets->getCurrentPresetFile(), userPresets().getChildFile ("Alpha.plvpreset"));
}

TEST_F (BrowserEditorTest, FileDropsFindTheOpenBrowsersFolderAndSelectHiddenFiles)
{
    EXPECT_EQ (overlays().getOpenBrowserKind(), -1);
    EXPECT_FALSE (overlays().selectFileInOpenBrowser (userPresets().getChildFile ("Alpha.plvpreset")));

    writePreset (userPresets().getChildFile ("Bass/Deep.plvpreset"));
    topLevel().open();
    topLevel().setFolderFilter (Service::PresetType::Plugin, "User/Bass");
    EXPECT_EQ (overlays().getOpenBrowserFolder(), "User/Bass");

    topLevel().setSearchText ("Deep");
    ASSERT_TRUE (overlays().selectFileInOpenBrowser (userPresets().getChildFile ("Charlie.plvpreset")));
    ASSERT_NE (topLevel().getSelectedItem(), nullptr);
    EXPECT_EQ (topLevel().getSelectedItem()->name, "Charlie");
}

//==============================================================================
TEST_F (BrowserEditorTest, FolderActionsWorkOnTheTreeThroughTheirSeams)
{
    topLevel().open();
    auto& actions = overlays().getTopLevelBrowserPanel()->menuActions;
    const auto preset = userPresets().getChildFile ("Alpha.plvpreset");

    actions.revealFile (preset);
    actions.copyPath (preset);
    EXPECT_EQ (revealed, juce::StringArray ({ preset.getFullPathName() }));
    EXPECT_EQ (copied, juce::StringArray ({ preset.getFullPathName() }));

    const auto outside = root.getChildFile ("Shared/Kits");
    const auto inUser = userPresets().getChildFile ("Sub");
    outside.createDirectory();
    inUser.createDirectory();
    writePreset (outside.getChildFile ("Kit One.plvpreset"));

    const auto chooseForAdd = [&] (const juce::File& answer)
    {
        pendingAnswer = nullptr;
        actions.addFolder (0);
        ASSERT_TRUE (pendingAnswer != nullptr);
        pendingAnswer (answer);
    };

    chooseForAdd (inUser);     // inside the user folder: nothing
    chooseForAdd (juce::File()); // cancelled
    EXPECT_TRUE (processor->pluginPresets->extraFolders.isEmpty());

    chooseForAdd (outside);
    EXPECT_EQ (processor->pluginPresets->extraFolders, juce::Array<juce::File> { outside });
    EXPECT_TRUE (Service::CustomScanPaths::get (Service::PresetType::Plugin).contains (outside.getFullPathName()));
    EXPECT_EQ (topLevel().getResults().size(), 4u);

    chooseForAdd (juce::File (outside.getFullPathName().toUpperCase())); // a case variant of a known folder
    EXPECT_EQ (processor->pluginPresets->extraFolders.size(), 1);

    actions.removeFolder (0, outside);
    EXPECT_TRUE (processor->pluginPresets->extraFolders.isEmpty());
    EXPECT_FALSE (Service::CustomScanPaths::get (Service::PresetType::Plugin).contains (outside.getFullPathName()));
    EXPECT_EQ (topLevel().getResults().size(), 3u);
}

TEST_F (BrowserEditorTest, ClosingTheEditorTakesTheBrowsersAndObserversAlong)
{
    activatePresetTool();
    lane().open();
    topLevel().open();
    auto* services = editor->getPresetServices();
    ASSERT_NE (services, nullptr);

    editor.reset();
    pump();
    // A new editor over the same processor opens its own browsers.
    editor.reset (dynamic_cast<PluginProcessorEditor*> (processor->createEditor()));
    topLevel().open();
    EXPECT_NE (overlays().getTopLevelBrowserPanel(), nullptr);
    EXPECT_EQ (overlays().getTopLevelBrowserPanel()->getParentComponent(), editor.get());
}

//==============================================================================
TEST_F (BrowserEditorTest, PreviewedItemsLoadUnderTheirNameOrUntitledAndRefusedOnesChangeNothing)
{
    juce::MemoryBlock bytes;
    processor->savePluginPreset (bytes);
    auto& undo = processor->undoCoordinator->getUndoManager();
    auto& plugins = *processor->pluginPresets;

    // A load that changes nothing records nothing: move away from the saved state before each.
    const auto moveAway = [this] { processor->setAutoEnabledWithUndo (! processor->settings.autoNormalize.get()); };

    Service::BrowserItem item;
    item.type = Service::PresetType::Plugin;
    item.author = "Ada";
    item.description = "from the community";
    item.isRemote = true;

    moveAway();
    ASSERT_TRUE (overlays().loadBrowserItem (bytes, item));
    EXPECT_EQ (undo.getUndoDescription(), "Load Plugin Preset: Untitled");
    EXPECT_EQ (plugins.currentArtist, "Ada");
    EXPECT_EQ (plugins.currentDescription, "from the community");

    item.name = "Crunch";
    moveAway();
    ASSERT_TRUE (overlays().loadBrowserItem (bytes, item));
    EXPECT_EQ (undo.getUndoDescription(), "Load Plugin Preset: Crunch");

    auto refused = item;
    refused.author = "Mallory";
    moveAway();
    const auto lastStep = undo.getUndoDescription();
    EXPECT_FALSE (overlays().loadBrowserItem (juce::MemoryBlock ("not a preset", 12), refused));
    EXPECT_EQ (undo.getUndoDescription(), lastStep);
    EXPECT_EQ (plugins.currentArtist, "Ada");

    // A plug-in preset previewed in the lane browser is no lane curve.
    activatePresetTool();
    moveAway();
    const auto descriptionBefore = undo.getUndoDescription();
    lane().onPreviewData (bytes, item);
    EXPECT_EQ (undo.getUndoDescription(), descriptionBefore);
}

//==============================================================================
TEST_F (BrowserEditorTest, TrashAsksFirstAndDeletesForGoodWithoutATrash)
{
    topLevel().open();
    auto& panel = *overlays().getTopLevelBrowserPanel();
    juce::StringArray trashed;
    topLevel().moveToTrash = [&] (const juce::File& f) { trashed.add (f.getFileName()); return false; };
    topLevel().canMoveToTrash = [] (const juce::File&) { return false; };

    const auto doomed = userPresets().getChildFile ("Bravo.plvpreset");
    panel.getListView().onDeleteClicked (topLevel().indexOfFile (doomed));
    auto* confirmation = panel.getOverlaySlot().getAs<DeleteConfirmDialogOverlay>();
    ASSERT_NE (confirmation, nullptr);
    ASSERT_TRUE (trashAnswered (confirmation));
    EXPECT_TRUE (confirmation->dialog.getMessage().endsWith ("No trash can take it: it will be deleted for good.")) << "said before anything is deleted";
    EXPECT_EQ (confirmation->getParentComponent(), editor.get()); // over the whole editor
    EXPECT_TRUE (doomed.existsAsFile());

    confirmation->dialog.onConfirm();
    pump();
    EXPECT_EQ (trashed, juce::StringArray ({ "Bravo.plvpreset" }));
    EXPECT_FALSE (doomed.exists());
    EXPECT_EQ (topLevel().getResults().size(), 2u);
}

// While the delete confirmation is open, keys reach neither the list nor the search field under
// it (the keys go through the window as a host delivers them); Escape closes the dialog before
// the browser, and Delete removes the preset the dialog names, wherever the selection went.
TEST_F (BrowserEditorTest, TheDeleteConfirmationHoldsTheKeysAndDeletesThePresetItNames)
{
    halvo_test::HeadlessWindow window (*editor);
    topLevel().open();
    auto& panel = *overlays().getTopLevelBrowserPanel();
    topLevel().moveToTrash = [] (const juce::File&) { return false; };
    topLevel().canMoveToTrash = [] (const juce::File&) { return false; };
    auto& field = presetMenu().getSearchEditor();
    field.grabKeyboardFocus();
    ASSERT_TRUE (field.hasKeyboardFocus (false));

    const auto named = userPresets().getChildFile ("Bravo.plvpreset");
    const auto other = userPresets().getChildFile ("Alpha.plvpreset");
    panel.getListView().onDeleteClicked (topLevel().indexOfFile (named));
    auto* confirmation = panel.getOverlaySlot().getAs<DeleteConfirmDialogOverlay>();
    ASSERT_NE (confirmation, nullptr);
    ASSERT_TRUE (trashAnswered (confirmation));
    const int selected = topLevel().getSelectedIndex();

    EXPECT_TRUE (window.press (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_TRUE (window.press (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (window.press (juce::KeyPress ('a', {}, 'a')));
    EXPECT_EQ (topLevel().getSelectedIndex(), selected) << "the list under the dialog did not move";
    EXPECT_TRUE (field.getText().isEmpty()) << "nothing typed under the dialog";

    topLevel().setSelectedIndex (topLevel().indexOfFile (other)); // the selection moves meanwhile
    confirmation->dialog.onConfirm();
    pump();
    EXPECT_FALSE (named.exists()) << "the named preset went";
    EXPECT_TRUE (other.existsAsFile()) << "the selected one stayed";

    // Escape: first the dialog, then the browser.
    const auto third = userPresets().getChildFile ("Charlie.plvpreset");
    panel.getListView().onDeleteClicked (topLevel().indexOfFile (third));
    ASSERT_TRUE (panel.getOverlaySlot().isOpen());
    EXPECT_TRUE (window.press (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (panel.getOverlaySlot().isOpen());
    EXPECT_TRUE (topLevel().isOpen) << "the browser stays open";
    EXPECT_TRUE (third.existsAsFile());
    pump();

    // Closing the browser closes a dialog it left open.
    panel.getListView().onDeleteClicked (topLevel().indexOfFile (third));
    ASSERT_TRUE (panel.getOverlaySlot().isOpen());
    close (topLevel());
    EXPECT_FALSE (panel.getOverlaySlot().isOpen());
    pump();
}

/** Clicks and keys as a host's window delivers them to the editor: the pointer glides onto the
    spot and is pressed there for a moment. It never rests over a text field: the headless window
    has no cursor to give one. */
struct EditorHand
{
    PluginProcessorEditor& editor;
    halvo_test::HeadlessWindow window { editor };

    explicit EditorHand (PluginProcessorEditor& e) : editor (e)
    {
        // The pointer starts over the status line, wherever an earlier test left it.
        const juce::Point<float> statusLine ((float) editor.getWidth() / 2.0f, (float) editor.getHeight() - 8.0f);
        window.glide (statusLine, statusLine);
    }

    void clickAt (juce::Component& c, juce::Point<int> at)
    {
        const auto target = editor.getLocalPoint (&c, at).toFloat();
        window.glideAndClick (target.translated (-14.0f, 9.0f), target);
        pump (5);
    }

    void click (juce::Component& c) { clickAt (c, c.getLocalBounds().getCentre()); }

    void escape()
    {
        window.press (juce::KeyPress (juce::KeyPress::escapeKey));
        pump (5);
    }
};

/** Opens the plug-in browser as the strip's click does (the strip's search field takes the focus)
    and lets the curve panel settle beneath it; the browser's panel. */
Gui::PresetBrowserPanel* openSettled (PluginProcessorEditor& editor, Controller& browser)
{
    if (! browser.isOpen)
        browser.open();

    finishAnimation (*editor.getTransferFunctionPanel());
    editor.getBrowserOverlays()->layoutChanged();
    return browser.isOpen ? editor.getBrowserOverlays()->getTopLevelBrowserPanel() : nullptr;
}

/** In the open browser, clicks the file's row (which loads it), then presses `spot` of that row
    (x from the row's left, or from its right when negative) with `button`; the overlay that the
    browser shows then, if any. */
juce::Component* clickRowThen (EditorHand& hand, Controller& browser, const juce::File& file, int spot,
                               juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
{
    auto* panel = openSettled (hand.editor, browser);
    const int row = browser.indexOfFile (file);

    if (panel == nullptr || row < 0)
        return nullptr;

    auto& rows = panel->getListView().getContent();
    const int y = row * 32 + 16;
    hand.clickAt (rows, { 40, y });
    const auto target = hand.editor.getLocalPoint (&rows, juce::Point<int> (spot >= 0 ? spot : rows.getWidth() + spot, y)).toFloat();
    hand.window.glideAndClick (target.translated (-14.0f, 9.0f), target, 80, button);
    pump (5);
    return panel->getOverlaySlot().get();
}

/** The delete confirmation of the file's row, asked for with its trash icon. */
DeleteConfirmDialogOverlay* askToDelete (EditorHand& hand, Controller& browser, const juce::File& file)
{
    auto* confirmation = dynamic_cast<DeleteConfirmDialogOverlay*> (clickRowThen (hand, browser, file, -24));
    trashAnswered (confirmation);
    return confirmation;
}

/** A point of the overlay beside its card or menu. */
juce::Point<int> besideTheCard (const juce::Component& overlay, juce::Rectangle<int> card)
{
    return { card.getCentreX() > overlay.getWidth() / 2 ? 40 : overlay.getWidth() - 40,
             card.getCentreY() > overlay.getHeight() / 2 ? 60 : overlay.getHeight() - 60 };
}

// However the browser's delete confirmation or row menu ends, the browser under it hears the keys
// again: Escape, which closed that topmost thing before, now closes the browser.
TEST_F (BrowserEditorTest, EscapeClosesTheBrowserHoweverItsConfirmationOrMenuEnded)
{
    EditorHand hand { *editor };
    topLevel().moveToTrash = [] (const juce::File&) { return false; };
    topLevel().canMoveToTrash = [] (const juce::File&) { return false; };
    const auto doomed = userPresets().getChildFile ("Charlie.plvpreset");

    const auto confirmation = [&]
    {
        auto* overlay = clickRowThen (hand, topLevel(), doomed, -24);
        trashAnswered (overlay);
        return overlay;
    };
    const auto rowMenu = [&] { return clickRowThen (hand, topLevel(), doomed, 60, juce::ModifierKeys::rightButtonModifier); };
    const auto card = [] (juce::Component& o) -> DeleteConfirmDialog& { return dynamic_cast<DeleteConfirmDialogOverlay&> (o).dialog; };
    const auto menu = [] (juce::Component& o) -> Gui::ContextMenuOverlay& { return dynamic_cast<Gui::ContextMenuOverlay&> (o); };

    struct Case
    {
        const char* how;
        std::function<juce::Component*()> open;
        std::function<void (juce::Component&)> end;
        bool deletes;
    };
    const Case cases[] {
        { "Cancel", confirmation, [&] (juce::Component& o) { hand.click (*card (o).cancelBtn); }, false },
        { "a press beside the card", confirmation, [&] (juce::Component& o) { hand.clickAt (o, besideTheCard (o, card (o).getBounds())); }, false },
        { "Escape", confirmation, [&] (juce::Component&) { hand.escape(); }, false },
        { "a row of the menu", rowMenu, [&] (juce::Component& o) { hand.click (menu (o).getRow (1)); }, false },
        { "a press beside the menu", rowMenu, [&] (juce::Component& o) { hand.clickAt (o, besideTheCard (o, menu (o).getMenuBounds())); }, false },
        { "Delete", confirmation, [&] (juce::Component& o) { hand.click (*card (o).deleteBtn); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        auto* overlay = c.open();
        ASSERT_NE (overlay, nullptr);

        c.end (*overlay);
        pump();
        EXPECT_FALSE (overlays().getTopLevelBrowserPanel()->getOverlaySlot().isOpen());
        EXPECT_EQ (doomed.existsAsFile(), ! c.deletes);
        ASSERT_TRUE (topLevel().isOpen) << "the topmost thing went, the browser stays";

        hand.escape();
        EXPECT_FALSE (topLevel().isOpen) << "Escape reaches the browser again";
    }
    EXPECT_EQ (copied, juce::StringArray (doomed.getFullPathName())) << "the menu's row did its work";
}

// Deleting the preset the strip names (a row is loaded as it is clicked, so it is the usual case)
// leaves its sound playing: the strip marks its name as deleted (never "Init" over other content),
// and the arrows step on to its former neighbours.
TEST_F (BrowserEditorTest, DeletingTheCurrentPresetMarksItDeletedAndTheArrowsStepFromItsPlace)
{
    EditorHand hand { *editor };
    topLevel().moveToTrash = [] (const juce::File&) { return false; };
    topLevel().canMoveToTrash = [] (const juce::File&) { return false; };
    auto& strip = *editor->getPresetPanel();
    const auto bravo = userPresets().getChildFile ("Bravo.plvpreset");

    struct Case
    {
        ui_core::IconButton& arrow;
        const char* stepsTo;
    };
    for (const auto& c : { Case { strip.getNextButton(), "Charlie" }, Case { strip.getPreviousButton(), "Alpha" } })
    {
        SCOPED_TRACE (c.stepsTo);
        if (! bravo.existsAsFile())
            writePreset (bravo);

        auto* confirmation = askToDelete (hand, topLevel(), bravo);
        ASSERT_NE (confirmation, nullptr);
        ASSERT_EQ (processor->pluginPresets->getCurrentPresetFile(), bravo) << "the clicked row was loaded";
        hand.click (*confirmation->dialog.deleteBtn);
        pump();
        ASSERT_FALSE (bravo.exists());
        hand.escape();
        ASSERT_FALSE (topLevel().isOpen);

        EXPECT_EQ (presetMenu().getPresetButton().getText(), "Bravo (deleted)");
        hand.click (c.arrow);
        EXPECT_EQ (presetMenu().getPresetButton().getText(), c.stepsTo);
        EXPECT_EQ (processor->pluginPresets->getCurrentPresetFile(), userPresets().getChildFile (juce::String (c.stepsTo) + ".plvpreset"));
    }
}

// A curve saved from the Preset tool onto a full disk: the old file stays whole, the lane keeps
// its source, and the user reads why.
TEST_F (BrowserEditorTest, ACurveSavedOntoAFullDiskIsToldAndKeepsTheOldFile)
{
    auto& saver = editor->getCurvePresetSaver();
    juce::StringArray told;
    saver.dialogs.tellFailure = [&] (const juce::String& message) { told.add (message); };
    const auto curve = processor->transferFunctionPresets->userDirectory.getChildFile ("Soft Knee.tfunc");
    juce::Array<bool> written;
    const auto save = [&] { saver.saveLaneCurveToFile (0, curve, [&] (bool done) { written.add (done); }); };
    save();
    ASSERT_EQ (written, juce::Array<bool> (true));
    juce::MemoryBlock before, after;
    ASSERT_TRUE (curve.loadFileAsData (before));
    const auto source = processor->controller->getLaneMixer().lanes[0].presetSourcePath;

    {
        failing_disk::ScopedFullDisk disk (10);
        save();
    }
    EXPECT_EQ (written, juce::Array<bool> (true, false));

    EXPECT_EQ (told, juce::StringArray ("Couldn't save \"Soft Knee.tfunc\": the disk is full"));
    ASSERT_TRUE (curve.loadFileAsData (after));
    EXPECT_EQ (after, before);
    EXPECT_EQ (processor->controller->getLaneMixer().lanes[0].presetSourcePath, source);
}

/** Types text into whatever holds the keyboard focus, key by key as the window delivers them. */
void typeKeys (EditorHand& hand, const juce::String& text)
{
    for (const auto character : text)
        hand.window.press (juce::KeyPress ((int) character, {}, character));
}

/** Clicks the tree row with this label in the open browser with `button`; false when there is none. */
bool clickTreeRow (EditorHand& hand, Gui::PresetBrowserPanel& panel, const juce::String& label,
                   juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
{
    auto& tree = panel.getTreeView();
    int row = -1;
    for (int i = 0; i < (int) tree.getRows().size(); ++i)
        if (tree.getRows()[(size_t) i].label == label)
            row = i;

    if (row < 0)
        return false;

    auto& content = tree.getContent();
    const auto target = hand.editor.getLocalPoint (&content, juce::Point<int> (30, row * Gui::PresetBrowserTreeView::rowHeight + 10)).toFloat();
    hand.window.glideAndClick (target.translated (-14.0f, 9.0f), target, 80, button);
    pump (5);
    return true;
}

/** Right-clicks the tree row with this label in the open browser and clicks the menu's row with
    this text; false when either is missing. */
bool chooseFromFolderMenu (EditorHand& hand, Gui::PresetBrowserPanel& panel, const juce::String& treeLabel,
                           const juce::String& item)
{
    if (! clickTreeRow (hand, panel, treeLabel, juce::ModifierKeys::rightButtonModifier))
        return false;

    auto* menu = panel.getOverlaySlot().getAs<Gui::ContextMenuOverlay>();
    if (menu == nullptr)
        return false;

    for (int i = 0; i < menu->getNumRows(); ++i)
    {
        if (menu->getRow (i).getText() == item)
        {
            hand.click (menu->getRow (i));
            pump (5);
            return true;
        }
    }

    return false;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

/** Where the edit icon of the selected row sits, from the row's right end. */
constexpr int editIconSpot = -(Gui::PresetBrowserListView::rowInsetX + Gui::PresetBrowserListView::iconSlotWidth * 3 / 2);

// The metadata edit pane on a full disk, for a user preset (the file is rewritten) and a factory
// preset (the overrides file is): the old file stays whole, the pane says why in words and keeps
// what was typed, and Save with room stores it where a restart reads it.
TEST_F (BrowserEditorTest, AMetadataEditOntoAFullDiskIsToldInThePaneAndKeepsWhatWasTyped)
{
    const auto factory = processor->pluginPresets->factoryDirectory;
    const auto amp = factory.getChildFile ("Amps/Factory One.plvpreset");
    writePreset (amp);
    const auto factoryKey = Service::FactoryOverrideStore::makeKey (amp, factory, factory.getFileName());
    Service::FactoryOverrideStore::write ("Pellucite Vivuzedude/Other.plvpreset", { true, {}, {}, {} });

    // Each row is the first of its folder, whose tree row narrows the list to it: the pane that
    // opens under the pointer then has no text field where the row's edit icon was.
    struct Case
    {
        const char* what;
        const char* folder;     // the tree row listing it
        juce::File row;         // the row edited
        juce::File written;     // the file the edit goes to
        const char* message;
        std::function<juce::String()> storedTitle;
    };
    const auto alpha = userPresets().getChildFile ("Alpha.plvpreset");
    const Case cases[] {
        { "a user preset", "User", alpha, alpha, "Couldn't save the changes to \"Alpha.plvpreset\": the disk is full",
          [&] { return Service::PresetMetadataReader::read (alpha).name; } },
        { "a factory preset", "Amps", amp, Service::FactoryOverrideStore::getFile(),
          "Couldn't save the changes to \"Factory One.plvpreset\": the disk is full",
          [&] { return Service::FactoryOverrideStore::read (factoryKey).name; } },
    };

    EditorHand hand { *editor };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = bytesOf (c.written);
        ASSERT_GT (before.getSize(), 0u);

        auto* panel = openSettled (*editor, topLevel());
        ASSERT_NE (panel, nullptr);
        ASSERT_TRUE (clickTreeRow (hand, *panel, c.folder));
        ASSERT_EQ (topLevel().indexOfFile (c.row), 0);
        clickRowThen (hand, topLevel(), c.row, editIconSpot);
        ASSERT_TRUE (panel->isEditMode());
        auto& pane = panel->getEditPane();
        ASSERT_TRUE (pane.getNameEdit().hasKeyboardFocus (false));
        hand.window.press (juce::KeyPress (juce::KeyPress::endKey));
        typeKeys (hand, " Warm");
        const auto typed = pane.getNameEdit().getText();
        ASSERT_TRUE (typed.endsWith (" Warm"));
        const auto listedAs = topLevel().getResults()[0].name;

        {
            failing_disk::ScopedFullDisk disk (0);
            hand.click (pane.getSaveButton());
            // A factory preset's details are written in the background.
            ASSERT_TRUE (Service::SettingsWriter::waitUntilIdle (10000));
            pump();

            EXPECT_EQ (pane.getSaveProblem(), c.message);
            EXPECT_TRUE (panel->isEditMode()) << "the pane stays for a retry";
            EXPECT_EQ (pane.getNameEdit().getText(), typed) << "what was typed is kept";
            EXPECT_EQ (bytesOf (c.written), before) << "the old file stays whole";
            ASSERT_GE (topLevel().indexOfFile (c.row), 0);
            EXPECT_EQ (topLevel().getResults()[(size_t) topLevel().indexOfFile (c.row)].name, listedAs) << "listed as the file holds it";

            // The message lies under the buttons, inside the pane, and the description gave way.
            const auto area = pane.getMessageArea();
            EXPECT_GE (area.getY(), pane.getSaveButton().getBottom());
            EXPECT_LE (area.getBottom(), pane.getHeight());
            EXPECT_LE (pane.getDescriptionEdit().getBottom(), pane.getSaveButton().getY());

            disk.makeRoom();
            hand.click (pane.getSaveButton());
            ASSERT_TRUE (Service::SettingsWriter::waitUntilIdle (10000));
            pump();
        }

        EXPECT_FALSE (panel->isEditMode());
        EXPECT_TRUE (pane.getSaveProblem().isEmpty());
        EXPECT_EQ (c.storedTitle(), typed.trim()) << "a restart reads what was saved";
    }
}

// "Restore factory presets" shows what it would undo, as the overrides know it, and changes
// nothing until the user agrees: Cancel or Escape keep every override.
TEST_F (BrowserEditorTest, RestoringFactoryPresetsAsksFirstNamingWhatComesBackAndWhatIsLost)
{
    const auto factory = processor->pluginPresets->factoryDirectory;
    ASSERT_TRUE (factory.createDirectory().wasOk());
    const auto one = factory.getChildFile ("Factory One.plvpreset");
    const auto two = factory.getChildFile ("Factory Two.plvpreset");
    writePreset (one);
    writePreset (two);
    const auto keyOf = [&] (const juce::File& f) { return Service::FactoryOverrideStore::makeKey (f, factory, factory.getFileName()); };
    Service::FactoryOverrideStore::write (keyOf (one), { true, {}, {}, {} });
    Service::FactoryOverrideStore::write (keyOf (two), { false, "My Two", {}, "Dark" });
    const auto overrides = Service::FactoryOverrideStore::getFile();
    const auto before = bytesOf (overrides);

    EditorHand hand { *editor };
    auto* panel = openSettled (*editor, topLevel());
    ASSERT_NE (panel, nullptr);
    const auto rows = topLevel().getResults().size();
    const auto ask = [&]
    {
        EXPECT_TRUE (chooseFromFolderMenu (hand, *panel, "User", "Restore factory presets"));
        return panel->getOverlaySlot().getAs<RestoreFactoryConfirmOverlay>();
    };

    struct Case
    {
        const char* how;
        std::function<void (RestoreFactoryConfirmOverlay&)> end;
    };
    const Case keeps[] {
        { "Cancel", [&] (RestoreFactoryConfirmOverlay& o) { o.dialog.cancelBtn->triggerClick(); } },
        { "Escape", [&] (RestoreFactoryConfirmOverlay&) { hand.escape(); } },
    };
    for (const auto& c : keeps)
    {
        SCOPED_TRACE (c.how);
        auto* question = ask();
        ASSERT_NE (question, nullptr) << "nothing is restored without a question";
        EXPECT_EQ (question->dialog.title, "Restore Factory Presets");
        EXPECT_EQ (question->dialog.deleteBtn->getText(), "Restore");
        EXPECT_EQ (question->dialog.getMessage(),
                   "Restore the factory presets of \"" + factory.getFileName() + "\"? 1 hidden preset comes back: \"Factory One\"."
                   " Your title, description and tag edits of 1 preset are lost: \"Factory Two\".");
        c.end (*question);
        pump();
        EXPECT_FALSE (panel->getOverlaySlot().isOpen());
        EXPECT_EQ (bytesOf (overrides), before) << "every override kept";
        EXPECT_EQ (topLevel().getResults().size(), rows);
        ASSERT_TRUE (topLevel().isOpen) << "the question went, the browser stays";
    }

    auto* question = ask();
    ASSERT_NE (question, nullptr);
    question->dialog.deleteBtn->triggerClick();
    pump();
    EXPECT_FALSE (panel->getOverlaySlot().isOpen());
    ASSERT_TRUE (Service::SettingsWriter::waitUntilIdle (10000)) << "the file is written in the background";
    EXPECT_FALSE (Service::FactoryOverrideStore::isHidden (keyOf (one)));
    EXPECT_TRUE (Service::FactoryOverrideStore::read (keyOf (two)).isDefault());
    EXPECT_EQ (topLevel().getResults().size(), rows + 1);
    EXPECT_EQ (topLevel().getSelectedIndex(), -1);

    // Nothing left to undo: the question says so.
    question = ask();
    ASSERT_NE (question, nullptr);
    EXPECT_TRUE (question->dialog.getMessage().endsWith ("None of them is hidden or edited: nothing changes."));
    hand.escape();
    pump();
}

// The factory overrides on a full disk: deleting (hiding) a factory preset and restoring the
// factory presets leave the old file whole and the browser's status row says why; both are written
// in the background, and what they did stays for the session.
TEST_F (BrowserEditorTest, FactoryPresetChangesOntoAFullDiskAreToldAndKeepTheOldFile)
{
    const auto factory = processor->pluginPresets->factoryDirectory;
    ASSERT_TRUE (factory.createDirectory().wasOk());
    const auto one = factory.getChildFile ("Factory One.plvpreset");
    const auto two = factory.getChildFile ("Factory Two.plvpreset");
    writePreset (one);
    writePreset (two);
    const auto keyOf = [&] (const juce::File& f) { return Service::FactoryOverrideStore::makeKey (f, factory, factory.getFileName()); };
    Service::FactoryOverrideStore::write (keyOf (two), { true, {}, {}, {} });
    const auto overrides = Service::FactoryOverrideStore::getFile();

    EditorHand hand { *editor };
    auto* panel = openSettled (*editor, topLevel());
    ASSERT_NE (panel, nullptr);

    struct Case
    {
        const char* what;
        std::function<void()> act;
        const char* message;
        std::function<bool()> done; // written in the background: the change stays, its refusal told
    };
    const Case cases[] {
        { "deleting a factory preset",
          [&] {
              if (auto* dialog = askToDelete (hand, topLevel(), one))
                  hand.click (*dialog->dialog.deleteBtn);
              pump();
          },
          "Couldn't delete \"Factory One.plvpreset\": the disk is full",
          [&] { return Service::FactoryOverrideStore::isHidden (keyOf (one)) && topLevel().indexOfFile (one) < 0; } },
        { "restoring the factory presets",
          [&] {
              EXPECT_TRUE (chooseFromFolderMenu (hand, *panel, "User", "Restore factory presets"));
              if (auto* question = panel->getOverlaySlot().getAs<RestoreFactoryConfirmOverlay>())
                  hand.click (*question->dialog.deleteBtn);
              pump();
          },
          "Couldn't restore the factory presets: the disk is full",
          [&] { return ! Service::FactoryOverrideStore::isHidden (keyOf (two)) && topLevel().indexOfFile (two) >= 0; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = bytesOf (overrides);

        {
            failing_disk::ScopedFullDisk disk (0);
            c.act();
            ASSERT_TRUE (Service::SettingsWriter::waitUntilIdle (10000));
        }
        pump();

        EXPECT_EQ (panel->getStatusMessage(), c.message);
        EXPECT_EQ (bytesOf (overrides), before) << "the old file stays whole";
        EXPECT_TRUE (c.done()) << "the change stays for this session";
    }
}

// "Restore factory presets" chosen from the folder menu and confirmed while the user folder's
// share holds the overrides file, and with it the hide asked just before: the clicks answer at once, the preset is listed again at
// once, and once the share answers the file holds no hide (the held one never lands after it).
TEST_F (BrowserEditorTest, RestoringFactoryPresetsWhileTheSettingsShareHoldsAHideAnswersAtOnceAndTheHideNeverLandsAfterIt)
{
    const auto factory = processor->pluginPresets->factoryDirectory;
    const auto one = factory.getChildFile ("Factory One.plvpreset");
    writePreset (one);
    const auto key = Service::FactoryOverrideStore::makeKey (one, factory, factory.getFileName());

    // The user folder (the settings and the user presets) goes onto a share serving what it held.
    const auto user = Service::AppDataPaths::userFolder();
    const auto backing = root.getChildFile ("backing");
    ASSERT_TRUE (moveUserFolderTo (backing));
    using Fuse = halvo_test::StalledFolder;
    Fuse share { user, backing, -1.0, "", Fuse::Lookups::oneAtATime, Fuse::Writes::pass };
    if (! share.isMounted())
        GTEST_SKIP() << "no FUSE mount here: " << share.getWhyNot();
    processor = std::make_unique<PluginAudioProcessor>();
    openEditor();

    EditorHand hand { *editor };
    auto* panel = openSettled (*editor, topLevel());
    ASSERT_NE (panel, nullptr);
    for (int i = 0; i < 500 && topLevel().indexOfFile (one) < 0; ++i)
        pump (10);
    ASSERT_GE (topLevel().indexOfFile (one), 0);

    // The whole user folder stops answering; the editor's reads of it wait for nothing.
    const Service::UserFolderWork::ScopedPatience noWaiting { 0 };
    share.stopAnswering();
    const auto answersAtOnce = [&] (const std::function<void()>& work)
    {
        return halvo_test::returnsUnrescued (work, [&] { share.release(); return true; }, std::chrono::seconds (3));
    };
    topLevel().setSelectedIndex (topLevel().indexOfFile (one));
    EXPECT_TRUE (answersAtOnce ([&] { EXPECT_TRUE (topLevel().deleteSelected()); })) << "hiding waited for the settings folder";
    EXPECT_LT (topLevel().indexOfFile (one), 0) << "hidden at once";

    EXPECT_TRUE (answersAtOnce ([&]
    {
        ASSERT_TRUE (chooseFromFolderMenu (hand, *panel, "User", "Restore factory presets"));
        auto* question = panel->getOverlaySlot().getAs<RestoreFactoryConfirmOverlay>();
        ASSERT_NE (question, nullptr);
        hand.click (*question->dialog.deleteBtn);
    })) << "Restore waited for the settings folder";
    EXPECT_GE (topLevel().indexOfFile (one), 0) << "listed again at once";
    EXPECT_FALSE (Service::FactoryOverrideStore::isHidden (key));

    share.answerAgain();
    ASSERT_TRUE (Service::SettingsWriter::waitUntilIdle (20000));
    pump();
    const auto onDisk = backing.getChildFile (Service::FactoryOverrideStore::getFile().getFileName());
    const auto xml = juce::XmlDocument::parse (onDisk);
    ASSERT_NE (xml, nullptr) << "the hide or the restore was written";
    EXPECT_FALSE (Service::FactoryOverrideStore::findEntry (juce::ValueTree::fromXml (*xml), key).isValid())
        << "the held hide landed after the restore: " << onDisk.loadFileAsString();
    EXPECT_FALSE (panel->getStatusMessage().startsWith ("Couldn't")) << panel->getStatusMessage();
    EXPECT_GE (topLevel().indexOfFile (one), 0);

    // The editor goes before the share does.
    editor.reset();
    processor.reset();
    pump();
}

// A factory preset hidden from the editor's browser, its trash icon and Delete clicked, while the
// whole user folder (the settings and the user presets) sits on a share that stopped answering or
// answers each call late: the clicks answer at once, the row goes at once, and the hide lands in
// the overrides file once the share answers.
TEST_F (BrowserEditorTest, HidingAFactoryPresetWhileTheUserFolderDoesNotAnswerAnswersAtOnceAndLandsOnceItDoes)
{
    const auto factory = processor->pluginPresets->factoryDirectory;
    for (const auto* name : { "Factory One", "Factory Two", "Factory Three", "Factory Four" })
        writePreset (factory.getChildFile (juce::String (name) + ".plvpreset"));

    const auto user = Service::AppDataPaths::userFolder();
    const auto backing = root.getChildFile ("backing");
    ASSERT_TRUE (moveUserFolderTo (backing));

    // Slow: a write makes some twenty calls.
    const std::tuple<double, const char*, const char*> shares[] = { { -1.0, "Factory One", "Factory Three" }, { 0.3, "Factory Two", "Factory Four" } };
    const Service::UserFolderWork::ScopedPatience noWaiting { 0 };
    for (const auto& [answerAfterSeconds, name, editedName] : shares)
    {
        using Fuse = halvo_test::StalledFolder;
        Fuse share { user, backing, answerAfterSeconds, "", Fuse::Lookups::oneAtATime, Fuse::Writes::pass };
        SCOPED_TRACE (share.kind());
        if (! share.isMounted())
            GTEST_SKIP() << "no FUSE mount here: " << share.getWhyNot();
        const auto one = factory.getChildFile (juce::String (name) + ".plvpreset");
        const auto key = Service::FactoryOverrideStore::makeKey (one, factory, factory.getFileName());
        processor = std::make_unique<PluginAudioProcessor>();
        openEditor();

        EditorHand hand { *editor };
        auto* panel = openSettled (*editor, topLevel());
        ASSERT_NE (panel, nullptr);
        // The user's presets too, so that no row moves under the clicks.
        const auto listed = [&] { return topLevel().indexOfFile (one) >= 0 && topLevel().indexOfFile (userPresets().getChildFile ("Charlie.plvpreset")) >= 0; };
        for (int i = 0; i < 1000 && ! listed(); ++i)
            pump (10);
        ASSERT_TRUE (listed());

        share.stopAnswering();
        const auto answersAtOnce = [&] (const std::function<void()>& work)
        {
            return halvo_test::returnsUnrescued (work, [&] { share.release(); return true; }, std::chrono::seconds (3));
        };
        DeleteConfirmDialogOverlay* confirmation = nullptr;
        EXPECT_TRUE (answersAtOnce ([&] { confirmation = askToDelete (hand, topLevel(), one); })) << "the trash icon waited for the user folder";
        ASSERT_NE (confirmation, nullptr) << "the trash icon did not ask";
        EXPECT_TRUE (answersAtOnce ([&] { hand.click (*confirmation->dialog.deleteBtn); pump (100); })) << "hiding waited for the user folder";
        EXPECT_LT (topLevel().indexOfFile (one), 0) << "the row stayed";
        EXPECT_TRUE (Service::FactoryOverrideStore::isHidden (key));

        // Another one's details saved from its edit pane: the same.
        const auto edited = factory.getChildFile (juce::String (editedName) + ".plvpreset");
        EXPECT_TRUE (answersAtOnce ([&] { clickRowThen (hand, topLevel(), edited, editIconSpot); })) << "the edit icon waited for the user folder";
        ASSERT_TRUE (panel->isEditMode());
        auto& pane = panel->getEditPane();
        hand.window.press (juce::KeyPress (juce::KeyPress::endKey));
        typeKeys (hand, " Warm");
        EXPECT_TRUE (answersAtOnce ([&] { hand.click (pane.getSaveButton()); pump (100); })) << "Save waited for the user folder";
        ASSERT_GE (topLevel().indexOfFile (edited), 0);
        EXPECT_EQ (topLevel().getResults()[(size_t) topLevel().indexOfFile (edited)].name, juce::String (editedName) + " Warm") << "listed under its new name at once";

        share.answerAgain();
        ASSERT_TRUE (Service::SettingsWriter::waitUntilIdle (60000));
        pump();
        const auto xml = juce::XmlDocument::parse (backing.getChildFile (Service::FactoryOverrideStore::getFile().getFileName()));
        ASSERT_NE (xml, nullptr) << "the hide was never written";
        EXPECT_TRUE ((bool) Service::FactoryOverrideStore::findEntry (juce::ValueTree::fromXml (*xml), key).getProperty ("hidden", false));
        const auto editedKey = Service::FactoryOverrideStore::makeKey (edited, factory, factory.getFileName());
        EXPECT_EQ (Service::FactoryOverrideStore::findEntry (juce::ValueTree::fromXml (*xml), editedKey).getProperty ("name").toString(),
                   juce::String (editedName) + " Warm");
        EXPECT_FALSE (panel->getStatusMessage().startsWith ("Couldn't")) << panel->getStatusMessage();

        // The editor goes before the share does.
        editor.reset();
        processor.reset();
        pump();
        ASSERT_TRUE (Service::SettingsWriter::waitUntilIdle (20000));
    }
}

// The custom scan folders on a full disk: adding or removing a folder leaves the stored file
// whole, the status row says why, the change stays for the session and the next one carries it.
TEST_F (BrowserEditorTest, ScanFolderChangesOntoAFullDiskAreToldAndKeepTheStoredList)
{
    const auto kits = root.getChildFile ("Shared/Kits");
    const auto other = root.getChildFile ("Shared/Other");
    ASSERT_TRUE (kits.createDirectory().wasOk());
    ASSERT_TRUE (other.createDirectory().wasOk());
    writePreset (kits.getChildFile ("Kit One.plvpreset"));
    ASSERT_TRUE (Service::CustomScanPaths::add (Service::PresetType::Plugin, other.getFullPathName()));
    const auto stored = Service::CustomScanPaths::openSettings()->getFile();

    EditorHand hand { *editor };
    auto* panel = openSettled (*editor, topLevel());
    ASSERT_NE (panel, nullptr);
    const auto listed = [&] { return processor->pluginPresets->extraFolders.contains (kits); };
    const auto remembered = [&] { return Service::CustomScanPaths::get (Service::PresetType::Plugin).contains (kits.getFullPathName()); };

    const auto more = root.getChildFile ("Shared/More");
    ASSERT_TRUE (more.createDirectory().wasOk());
    const auto addFolder = [&] (const juce::File& folder)
    {
        pendingAnswer = nullptr;
        ASSERT_TRUE (chooseFromFolderMenu (hand, *panel, "Local", "Add Folder..."));
        ASSERT_TRUE (pendingAnswer != nullptr);
        pendingAnswer (folder);
        pump();
    };
    const auto onDisk = [&] (const juce::File& folder)
    {
        return Service::SettingsFile (stored).getValue ("plvPaths").contains (folder.getFullPathName());
    };
    const auto writtenAfter = [&] (const std::function<void()>& act)
    {
        act();
        EXPECT_TRUE (Service::SettingsWriter::waitUntilIdle (10000));
        pump();
    };

    // Written in the background: the change is shown at once and stays for the session, the
    // refusal is told once the write failed, and the next change carries it to the disk.
    {
        const auto before = bytesOf (stored);
        {
            failing_disk::ScopedFullDisk disk (0);
            writtenAfter ([&] { addFolder (kits); });
        }
        EXPECT_EQ (panel->getStatusMessage(), "Couldn't add the folder \"Kits\": the disk is full");
        EXPECT_EQ (bytesOf (stored), before) << "the old file stays whole";
        EXPECT_TRUE (listed());
        EXPECT_TRUE (remembered());
    }
    writtenAfter ([&] { addFolder (more); });
    EXPECT_TRUE (onDisk (kits)) << "the next change carries the refused one";
    EXPECT_TRUE (onDisk (more));
    EXPECT_TRUE (onDisk (other)) << "what the file held stays";

    {
        const auto before = bytesOf (stored);
        {
            failing_disk::ScopedFullDisk disk (0);
            writtenAfter ([&] { ASSERT_TRUE (chooseFromFolderMenu (hand, *panel, "Kits", "Remove Folder")); pump(); });
        }
        EXPECT_EQ (panel->getStatusMessage(), "Couldn't remove the folder \"Kits\": the disk is full");
        EXPECT_EQ (bytesOf (stored), before) << "the old file stays whole";
        EXPECT_FALSE (listed());
        EXPECT_FALSE (remembered());
    }
}

// The same from the lane browser: deleting the curve preset that is current leaves the curve,
// and neither the strip nor the Preset tool goes on naming the file.
TEST_F (BrowserEditorTest, DeletingTheCurrentCurvePresetFromTheLaneBrowserUnnamesItEverywhere)
{
    EditorHand hand { *editor };
    activatePresetTool();
    lane().moveToTrash = [] (const juce::File&) { return false; };
    lane().canMoveToTrash = [] (const juce::File&) { return false; };
    const auto curve = processor->transferFunctionPresets->userDirectory.getChildFile ("Soft Knee.tfunc");
    bool saved = false;
    editor->getCurvePresetSaver().saveLaneCurveToFile (0, curve, [&] (bool written) { saved = written; });
    ASSERT_TRUE (saved);
    processor->loadTransferFunctionFile (curve);
    activatePresetTool();
    ASSERT_EQ (presetMenu().getPresetButton().getText(), "Soft Knee");
    ASSERT_NE (presetTool(), nullptr);
    ASSERT_EQ (presetTool()->getPresetName(), "Soft Knee");

    lane().open();
    finishAnimation (curves());
    auto& rows = overlays().getLaneBrowserPanel()->getListView().getContent();
    const int y = lane().indexOfFile (curve) * 32 + 16;
    ASSERT_GE (y, 16);
    hand.clickAt (rows, { 40, y });
    hand.clickAt (rows, { rows.getWidth() - 24, y }); // its trash icon
    auto* confirmation = overlays().getLaneBrowserPanel()->getOverlaySlot().getAs<DeleteConfirmDialogOverlay>();
    ASSERT_NE (confirmation, nullptr);
    ASSERT_TRUE (trashAnswered (confirmation));
    hand.click (*confirmation->dialog.deleteBtn);
    pump();

    ASSERT_FALSE (curve.exists());
    EXPECT_EQ (presetMenu().getPresetButton().getText(), "Soft Knee (deleted)");
    EXPECT_EQ (presetTool()->getPresetName(), "");
}

// The ticked tag stays with the browser, as its sort order does, when it is closed and opened
// again while the editor lives.
TEST_F (BrowserEditorTest, TheBrowserKeepsItsTickedTagWhenReopened)
{
    EditorHand hand { *editor };
    auto& panel = *openSettled (*editor, topLevel());
    auto& filter = panel.getFilterButton();

    hand.click (filter);
    ASSERT_TRUE (filter.isDropdownOpen());
    auto& content = filter.getDropdown().getContent();
    const auto& rows = content.getRows();
    const auto tagRow = std::find_if (rows.begin(), rows.end(), [] (const auto& r) { return ! r.isHeader; });
    ASSERT_NE (tagRow, rows.end()) << "the presets carry tags to filter by";
    const auto tag = tagRow->text;
    hand.clickAt (content, { 20, (int) (tagRow - rows.begin()) * Gui::PresetBrowserFilterDropdown::rowHeight + 10 });
    ASSERT_EQ (topLevel().getQuery().tags, juce::StringArray (tag));

    hand.escape(); // the drop-down
    hand.click (panel.getOkButton());
    ASSERT_FALSE (topLevel().isOpen);
    openSettled (*editor, topLevel());

    EXPECT_EQ (topLevel().getQuery().tags, juce::StringArray (tag));
    EXPECT_TRUE (panel.getTagPills().isVisible()) << "the pill shows the tag";
    for (const auto& item : topLevel().getResults())
        EXPECT_TRUE (item.tags.contains (tag, true) || item.typeTags.contains (tag, true)) << item.name;
}

// Escape goes through the window's key dispatch, wherever the focus went, and closes the topmost
// thing first: the tag drop-down, then the logo menu, then the browser. A press outside the
// drop-down closes it, and it goes with the browser without coming back at the next opening.
TEST_F (BrowserEditorTest, EscapeAndPressesElsewhereCloseTheTopmostThingFirst)
{
    halvo_test::HeadlessWindow window (*editor);
    const auto clickOn = [&] (juce::Component& c, juce::Point<int> at)
    {
        window.click (editor->getLocalPoint (&c, at).toFloat(), 60);
        pump (5);
    };
    const auto clickCentre = [&] (juce::Component& c) { clickOn (c, c.getLocalBounds().getCentre()); };
    const auto escape = [&]
    {
        window.press (juce::KeyPress (juce::KeyPress::escapeKey));
        pump (5);
    };

    // Opened without a click: the strip's search field that takes the button's place would rest
    // under the pointer, and the headless window has no cursor to give it.
    topLevel().open();
    auto& panel = *overlays().getTopLevelBrowserPanel();
    auto& filter = panel.getFilterButton();

    // A tag ticked in the drop-down, then Escape: the drop-down alone goes.
    clickCentre (filter);
    ASSERT_TRUE (filter.isDropdownOpen());
    auto& content = filter.getDropdown().getContent();
    const auto& rows = content.getRows();
    const auto tagRow = std::find_if (rows.begin(), rows.end(), [] (const auto& r) { return ! r.isHeader; });
    ASSERT_NE (tagRow, rows.end()) << "the presets carry tags to filter by";
    const int row = (int) (tagRow - rows.begin());
    clickOn (content, { 20, row * Gui::PresetBrowserFilterDropdown::rowHeight + 10 });
    ASSERT_EQ (topLevel().getQuery().tags.size(), 1);
    escape();
    EXPECT_FALSE (filter.isDropdownOpen());
    EXPECT_TRUE (topLevel().isOpen) << "Escape closed the drop-down, not the browser";

    // A press elsewhere in the editor closes it.
    clickCentre (filter);
    ASSERT_TRUE (filter.isDropdownOpen());
    clickCentre (*editor->getUndoButton());
    EXPECT_FALSE (filter.isDropdownOpen());

    // Opening the logo menu closes the drop-down; Escape closes the menu, then the browser.
    clickCentre (filter);
    clickCentre (*editor->getMenuButton());
    EXPECT_FALSE (filter.isDropdownOpen());
    ASSERT_TRUE (editor->isLogoMenuOpen());
    escape();
    EXPECT_FALSE (editor->isLogoMenuOpen());
    EXPECT_TRUE (topLevel().isOpen);

    // The browser closes with its drop-down open: the drop-down is not there at the next opening.
    clickCentre (filter);
    ASSERT_TRUE (filter.isDropdownOpen());
    close (topLevel());
    EXPECT_FALSE (filter.isDropdownOpen());
    topLevel().open();
    EXPECT_FALSE (filter.isDropdownOpen());
    EXPECT_EQ (filter.getDropdown().getParentComponent(), nullptr);

    presetMenu().getSearchEditor().grabKeyboardFocus();
    escape();
    EXPECT_FALSE (topLevel().isOpen);
}

// With the lane browser open, the preset tool's search field shows in the tool's row above the
// browser: what is typed filters the list in plain sight.
TEST_F (BrowserEditorTest, TheLaneBrowserLeavesThePresetToolsSearchFieldUncovered)
{
    halvo_test::HeadlessWindow window (*editor);
    activatePresetTool();
    lane().open();
    finishAnimation (curves());
    auto* lanePanel = overlays().getLaneBrowserPanel();
    ASSERT_NE (lanePanel, nullptr);
    auto& field = presetTool()->getSearchEditor();
    ASSERT_TRUE (field.isShowing());
    ASSERT_FALSE (field.getBounds().isEmpty());

    const auto fieldArea = editor->getLocalArea (&field, field.getLocalBounds());
    const auto browserArea = editor->getLocalArea (lanePanel, lanePanel->getLocalBounds());
    EXPECT_FALSE (fieldArea.intersects (browserArea));
    EXPECT_GE (browserArea.getY(), fieldArea.getBottom());
    auto* hit = editor->getComponentAt (fieldArea.getCentre());
    EXPECT_TRUE (hit == &field || field.isParentOf (hit)) << "the field is on top where it sits";
}

// The ski game stays on top of whatever opens later.
TEST_F (BrowserEditorTest, TheSkiGameStaysAboveAnOpenBrowser)
{
    auto* ski = editor->getSkiGameOverlay();
    ASSERT_NE (ski, nullptr);
    topLevel().open();
    auto* browser = overlays().getTopLevelBrowserPanel();
    ASSERT_NE (browser, nullptr);
    ASSERT_EQ (browser->getParentComponent(), editor.get());
    EXPECT_GT (editor->getIndexOfChildComponent (ski), editor->getIndexOfChildComponent (browser));
}

//==============================================================================
/** The same editor with its community client on the loopback service (HALVO_BASE_URL). */
class OnlineBrowserEditorTest : public BrowserEditorTest
{
protected:
    static inline std::unique_ptr<community_test::LoopbackServer> server;

    static void SetUpTestSuite() { server = std::make_unique<community_test::LoopbackServer>(); }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE (server != nullptr && server->isRunning()) << "loopback server did not start";
        server->reset (catalogConfig());
        useServiceAt (server->baseUrl());
        BrowserEditorTest::SetUp();
    }

    void TearDown() override
    {
        BrowserEditorTest::TearDown();
        server->releaseHangs();
    }

    static juce::MemoryBlock crunchBytes()
    {
        PluginAudioProcessor source;
        source.setAutoEnabledWithUndo (! source.settings.autoNormalize.get());
        juce::MemoryBlock bytes;
        source.savePluginPreset (bytes);
        return bytes;
    }

    /** Two community presets: "Crunch Box" is a real preset, "Warm Tape" only text. */
    static juce::String catalogConfig()
    {
        const auto crunch = juce::Base64::toBase64 (crunchBytes().getData(), crunchBytes().getSize());
        return R"({"presets": [
            {"slug": "crunch", "title": "Crunch Box", "description": "gritty", "author": "Cy", "type": "preset",
             "fileSize": 10, "downloadCount": 20, "createdAt": "2024-04-01T08:00:00Z",
             "updatedAt": "2024-05-01T10:00:00Z", "status": "active", "tags": ["drive"]},
            {"slug": "warm-tape", "title": "Warm Tape", "description": "", "author": "Di", "type": "preset",
             "fileSize": 10, "downloadCount": 10, "createdAt": "2024-04-01T08:00:00Z",
             "updatedAt": "2024-05-01T10:00:01Z", "status": "active", "tags": []}],
            "downloads": {"crunch": {"contentBase64": ")" + crunch + R"("},
                          "warm-tape": {"content": "plain text, no preset"}}})";
    }

    bool waitFor (const std::function<bool()>& condition)
    {
        for (int i = 0; i < 400 && ! condition(); ++i)
            pump (10);
        return condition();
    }

    Gui::PresetBrowserPanel& goOnline()
    {
        topLevel().open();
        auto& panel = *overlays().getTopLevelBrowserPanel();
        panel.getListView().onSearchOnlineClicked();
        auto& catalog = editor->getPresetServices()->getCatalogStore();
        EXPECT_TRUE (waitFor ([this, &catalog]
        {
            return topLevel().getResults().size() == 2 && ! topLevel().isOnlineLoading() && ! catalog.isSyncInFlight();
        }));
        pump (30); // the last catalogue change has been listed
        return panel;
    }

    int rowOf (const juce::String& name)
    {
        const auto& rows = topLevel().getResults();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].name == name)
                return (int) i;
        return -1;
    }
};

TEST_F (OnlineBrowserEditorTest, ClickingACommunityRowPreviewsOnlyRealPresets)
{
    auto& panel = goOnline();
    auto& undo = processor->undoCoordinator->getUndoManager();
    const auto before = undo.getUndoDescription();

    panel.getListView().onRowClicked (rowOf ("Warm Tape"));
    EXPECT_EQ (panel.getStatusMessage(), "Previewing...");
    ASSERT_TRUE (waitFor ([&] { return panel.getStatusMessage() != "Previewing..."; }));
    EXPECT_EQ (panel.getStatusMessage(), "Preview failed: Not a valid preset");
    EXPECT_EQ (undo.getUndoDescription(), before);
    EXPECT_NE (processor->pluginPresets->currentArtist, "Di");

    panel.getListView().onRowClicked (rowOf ("Crunch Box"));
    EXPECT_EQ (panel.getStatusMessage(), "Previewing...");
    ASSERT_TRUE (waitFor ([&] { return panel.getStatusMessage() != "Previewing..."; }));
    EXPECT_EQ (panel.getStatusMessage(), "2 results");
    EXPECT_EQ (undo.getUndoDescription(), "Load Plugin Preset: Crunch Box");
    EXPECT_EQ (processor->pluginPresets->currentArtist, "Cy");
    EXPECT_EQ (processor->pluginPresets->currentDescription, "gritty");
}

TEST_F (OnlineBrowserEditorTest, DownloadsLandInTheUserDownloadsFolderAndRememberTheirSlug)
{
    auto& panel = goOnline();
    const auto downloads = userPresets().getChildFile ("Downloads");
    EXPECT_FALSE (downloads.exists());
    const auto playing = processor->pluginPresets->getCurrentPresetFile();

    panel.getListView().onDownloadClicked (rowOf ("Crunch Box"));
    ASSERT_TRUE (waitFor ([&] { return panel.getStatusMessage().startsWith ("Down"); }));

    const auto file = downloads.getChildFile ("crunch.plvpreset");
    EXPECT_EQ (panel.getStatusMessage(), "Downloaded: crunch.plvpreset");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (Service::PresetMetadataReader::read (file).remoteSlug, "crunch");
    EXPECT_EQ (processor->pluginPresets->getCurrentPresetFile(), playing) << "downloaded, not loaded: what plays is unchanged";
    EXPECT_TRUE (topLevel().isOpen);

    // Offline, the catalogue still lists its rows, and a download says why it failed.
    topLevel().isOpen = false;
    topLevel().onCloseRequested();
    editor.reset();
    pump();
    useServiceAt (unreachableAddress());
    openEditor();

    auto& offline = goOnline();
    offline.getListView().onDownloadClicked (rowOf ("Warm Tape"));
    ASSERT_TRUE (waitFor ([&] { return offline.getStatusMessage().startsWith ("Download failed"); }));
    EXPECT_EQ (offline.getStatusMessage(), "Download failed: No internet connection");
}

TEST_F (OnlineBrowserEditorTest, ADownloadNeverReplacesAFileAndSucceedsOnlyForAPresetItCouldTag)
{
    auto& panel = goOnline();
    const auto downloads = userPresets().getChildFile ("Downloads");
    ASSERT_TRUE (downloads.createDirectory());
    const auto mine = downloads.getChildFile ("crunch.plvpreset");
    ASSERT_TRUE (mine.replaceWithText ("the user's own file"));
    const auto currentBefore = processor->pluginPresets->getCurrentPresetFile();

    const auto download = [&] (const juce::String& name)
    {
        panel.setStatusMessage ({});
        panel.getListView().onDownloadClicked (rowOf (name));
        return waitFor ([&] { return panel.getStatusMessage().startsWith ("Down"); });
    };

    // The name is taken: the download goes beside it as "crunch 2", the user's file untouched.
    ASSERT_TRUE (download ("Crunch Box"));
    EXPECT_EQ (panel.getStatusMessage(), "Downloaded: crunch 2.plvpreset");
    EXPECT_EQ (mine.loadFileAsString(), "the user's own file");
    const auto second = downloads.getChildFile ("crunch 2.plvpreset");
    EXPECT_EQ (Service::PresetMetadataReader::read (second).remoteSlug, "crunch");
    EXPECT_EQ (processor->pluginPresets->getCurrentPresetFile(), currentBefore) << "downloaded, not loaded";

    // Bytes that are no preset: nothing written, nothing made current.
    ASSERT_TRUE (download ("Warm Tape"));
    EXPECT_EQ (panel.getStatusMessage(), "Download failed: Not a valid preset");
    EXPECT_FALSE (downloads.getChildFile ("warm-tape.plvpreset").exists());
    EXPECT_EQ (downloads.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
    EXPECT_EQ (processor->pluginPresets->getCurrentPresetFile(), currentBefore);

    // The community origin cannot be recorded (the disk has room for the downloaded bytes, not
    // for them tagged): the download is reported as failed, and its copy is neither kept nor made
    // current. The copy made above goes first, or the download would point at it instead of
    // fetching again.
    ASSERT_TRUE (second.deleteFile());
    {
        failing_disk::ScopedFullDisk disk ((long long) crunchBytes().getSize());
        ASSERT_TRUE (download ("Crunch Box"));
    }
    EXPECT_EQ (panel.getStatusMessage(), "Download failed: Could not write file to disk: the disk is full");
    EXPECT_FALSE (second.exists());
    EXPECT_EQ (processor->pluginPresets->getCurrentPresetFile(), currentBefore);

    // A full disk: the message names it, and nothing of the download is left behind.
    const auto filesBefore = downloads.getNumberOfChildFiles (juce::File::findFilesAndDirectories);
    {
        failing_disk::ScopedFullDisk disk (100);
        ASSERT_TRUE (download ("Crunch Box"));
    }
    EXPECT_EQ (panel.getStatusMessage(), "Download failed: Could not write file to disk: the disk is full");
    EXPECT_EQ (downloads.getNumberOfChildFiles (juce::File::findFilesAndDirectories), filesBefore);
    EXPECT_EQ (processor->pluginPresets->getCurrentPresetFile(), currentBefore);
}

/** The online half by hand: the browser opened (as the strip's click opens it), its "Search
    Online" row clicked, the community rows listed; the browser's panel. */
Gui::PresetBrowserPanel& goOnlineByHand (EditorHand& hand, Controller& browser, const std::function<bool (const std::function<bool()>&)>& waitFor)
{
    auto& panel = *openSettled (hand.editor, browser);
    hand.clickAt (panel.getTreeView().getContent(), { 40, 14 }); // "Search Online"
    auto& catalog = hand.editor.getPresetServices()->getCatalogStore();
    EXPECT_TRUE (waitFor ([&] { return browser.getResults().size() == 2 && ! browser.isOnlineLoading() && ! catalog.isSyncInFlight(); }));
    pump (30);
    return panel;
}

/** Clicks `spot` of the named row of the open browser (x from the row's left, or from its right
    when negative). */
void clickRowNamed (EditorHand& hand, Controller& browser, const juce::String& name, int spot)
{
    const auto& rows = browser.getResults();
    const auto found = std::find_if (rows.begin(), rows.end(), [&] (const auto& r) { return r.name == name; });
    ASSERT_NE (found, rows.end()) << name;
    auto& content = hand.editor.getBrowserOverlays()->getTopLevelBrowserPanel()->getListView().getContent();
    hand.clickAt (content, { spot >= 0 ? spot : content.getWidth() + spot, (int) (found - rows.begin()) * 32 + 16 });
}

// The strip names what plays: a download of a preset that does not play leaves it (and the
// state a restart reads) on the preset that plays; a preview plays under its own name and
// author, marked until it is kept; undo and redo take the name with the sound; downloading the
// preview keeps it under the title the browser lists it with; a restart and a host restore name
// and credit the same preset again.
TEST_F (OnlineBrowserEditorTest, TheStripNamesWhatPlaysThroughDownloadsPreviewsUndoAndRestarts)
{
    EditorHand hand { *editor };
    const auto alpha = userPresets().getChildFile ("Alpha.plvpreset");
    const auto wait = [this] (const std::function<bool()>& condition) { return waitFor (condition); };
    const auto strip = [this] { return presetMenu().getPresetButton().getText(); };
    const auto hover = [this] { return presetMenu().getPresetButton().getTooltip(); };
    ArtistSettings::setArtistName ("Me Myself");

    clickRowThen (hand, topLevel(), alpha, 40); // loads Alpha
    ASSERT_EQ (processor->pluginPresets->getCurrentPresetFile(), alpha);
    ASSERT_EQ (strip(), "Alpha");

    // A download of a preset that does not play.
    goOnlineByHand (hand, topLevel(), wait);
    auto& panel = *overlays().getTopLevelBrowserPanel();
    clickRowNamed (hand, topLevel(), "Crunch Box", -24); // its cloud icon
    ASSERT_TRUE (waitFor ([&] { return panel.getStatusMessage().startsWith ("Down"); }));
    const auto downloaded = userPresets().getChildFile ("Downloads/crunch.plvpreset");
    ASSERT_TRUE (downloaded.existsAsFile());
    hand.escape();
    ASSERT_FALSE (topLevel().isOpen);

    struct Expected
    {
        const char* when;
        juce::String label, tooltip;
        juce::File file;
    };
    const auto check = [&] (const Expected& e)
    {
        SCOPED_TRACE (e.when);
        EXPECT_EQ (strip(), e.label);
        EXPECT_EQ (hover(), e.tooltip);
        EXPECT_EQ (processor->pluginPresets->getCurrentPresetFile(), e.file);

        // What a restart reads, with and without an editor open while the host restores it.
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        PluginAudioProcessor restarted;
        // The restore reads the file's credit off the message thread.
        const auto answered = [&] { return ! restarted.pluginPresets->currentFileUnanswered; };
        restarted.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_TRUE (waitFor (answered)) << "the file's credit never came";
        const auto reopened = editor_test::openEditor (restarted);
        const auto reopenedHover = [&] { return reopened->getPresetPanel()->getPresetMenu().getPresetButton().getTooltip(); };
        EXPECT_EQ (editor_test::presetLabel (*reopened), e.label) << "after a restart";
        EXPECT_EQ (reopenedHover(), e.tooltip) << "after a restart";
        EXPECT_EQ (restarted.pluginPresets->getCurrentPresetFile(), e.file) << "after a restart";
        restarted.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_TRUE (waitFor (answered)) << "the file's credit never came";
        EXPECT_EQ (editor_test::presetLabel (*reopened), e.label) << "after a host restore into the open editor";
        EXPECT_EQ (reopenedHover(), e.tooltip) << "after a host restore into the open editor";
    };
    const auto alphaTooltip = Service::PresetFileUtils::formatDisplayName ("Alpha", processor->pluginPresets->currentArtist,
                                                                           processor->pluginPresets->currentDescription);
    check ({ "downloaded, not loaded", "Alpha", alphaTooltip, alpha });

    // A preview plays under its own name and author.
    goOnlineByHand (hand, topLevel(), wait);
    clickRowNamed (hand, topLevel(), "Crunch Box", 40);
    ASSERT_TRUE (waitFor ([&] { return panel.getStatusMessage() == "2 results"; }));
    check ({ "previewed", "Crunch Box (preview)", "Crunch Box (preview) by Cy : gritty", {} });

    hand.escape();
    hand.click (*editor->getUndoButton());
    check ({ "the preview undone", "Alpha", alphaTooltip, alpha });
    hand.click (*editor->getRedoButton());
    check ({ "the preview redone", "Crunch Box (preview)", "Crunch Box (preview) by Cy : gritty", {} });

    // Downloading the preview that plays keeps it, under the title the browser shows: as the
    // copy downloaded before, not as a second one.
    goOnlineByHand (hand, topLevel(), wait);
    panel.setStatusMessage ({});
    clickRowNamed (hand, topLevel(), "Crunch Box", 40);
    ASSERT_TRUE (waitFor ([&] { return panel.getStatusMessage() == "2 results"; }));
    clickRowNamed (hand, topLevel(), "Crunch Box", -24);
    EXPECT_EQ (panel.getStatusMessage(), "Already downloaded: crunch.plvpreset");
    const auto kept = downloaded;
    ASSERT_TRUE (kept.existsAsFile()) << panel.getStatusMessage();
    EXPECT_FALSE (userPresets().getChildFile ("Downloads/crunch 2.plvpreset").exists());
    hand.escape();
    check ({ "the preview kept", "Crunch Box", "Crunch Box by Cy : gritty", kept });
}

// A community preset downloaded once is not downloaded again: its cloud, clicked a second time
// (in this editor or after a restart), points at the copy on disk, which the local list shows
// once.
TEST_F (OnlineBrowserEditorTest, DownloadingAPresetAgainTakesNoSecondCopy)
{
    EditorHand hand { *editor };
    const auto wait = [this] (const std::function<bool()>& condition) { return waitFor (condition); };
    auto& panel = goOnlineByHand (hand, topLevel(), wait);
    const auto downloads = userPresets().getChildFile ("Downloads");

    clickRowNamed (hand, topLevel(), "Crunch Box", -24); // its cloud icon
    ASSERT_TRUE (waitFor ([&] { return panel.getStatusMessage().startsWith ("Down"); }));
    ASSERT_EQ (panel.getStatusMessage(), "Downloaded: crunch.plvpreset");

    clickRowNamed (hand, topLevel(), "Crunch Box", -24);
    pump (50);
    EXPECT_EQ (panel.getStatusMessage(), "Already downloaded: crunch.plvpreset");
    EXPECT_EQ (downloads.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // After a restart the library finds the copy by its community origin.
    hand.escape();
    editor.reset();
    pump();
    openEditor();
    EditorHand again { *editor };
    auto& reopened = goOnlineByHand (again, topLevel(), wait);
    clickRowNamed (again, topLevel(), "Crunch Box", -24);
    pump (50);
    EXPECT_EQ (reopened.getStatusMessage(), "Already downloaded: crunch.plvpreset");
    EXPECT_EQ (downloads.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    auto& library = editor->getPresetServices()->getLibrary();
    library.rescan();
    const auto& rows = library.items();
    EXPECT_EQ (std::count_if (rows.begin(), rows.end(), [] (const auto& r) { return ! r.isRemote && r.name == "Crunch Box"; }), 1)
        << "one local row";
}

// Stepping from a current preset that left the list, deleted or hidden, reaches its neighbours
// in both directions, however often the arrows are pressed, and the strip marks it meanwhile.
TEST_F (BrowserEditorTest, TheArrowsStepOnFromADeletedOrHiddenCurrentPresetBothWays)
{
    for (const auto* name : { "Drive", "Envelope Drive", "Fuzz" })
        writePreset (processor->pluginPresets->factoryDirectory.getChildFile (juce::String (name) + ".plvpreset"));
    EditorHand hand { *editor };
    topLevel().moveToTrash = [] (const juce::File&) { return false; };
    topLevel().canMoveToTrash = [] (const juce::File&) { return false; };
    auto& strip = *editor->getPresetPanel();
    const auto factory = processor->pluginPresets->factoryDirectory;

    struct Case
    {
        juce::File gone;
        const char* marked;
        std::vector<const char*> presses; // "<" previous, ">" next
        std::vector<const char*> reached;
    };
    const Case cases[] {
        { userPresets().getChildFile ("Bravo.plvpreset"), "Bravo (deleted)", { "<", "<", ">", ">", ">" },
          { "Alpha", "Fuzz", "Alpha", "Charlie", "Drive" } },
        { userPresets().getChildFile ("Bravo.plvpreset"), "Bravo (deleted)", { ">", ">", "<", "<" },
          { "Charlie", "Drive", "Charlie", "Alpha" } },
        { factory.getChildFile ("Envelope Drive.plvpreset"), "Envelope Drive (hidden)", { ">", "<", "<" },
          { "Fuzz", "Drive", "Charlie" } },
        { factory.getChildFile ("Envelope Drive.plvpreset"), "Envelope Drive (hidden)", { "<", ">", ">" },
          { "Drive", "Fuzz", "Alpha" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.marked + juce::String (" ") + c.presses.front());
        Service::FactoryOverrideStore::restoreLibrary (factory.getFileName());
        if (! c.gone.existsAsFile())
            writePreset (c.gone);

        auto* confirmation = askToDelete (hand, topLevel(), c.gone);
        ASSERT_NE (confirmation, nullptr);
        ASSERT_EQ (processor->pluginPresets->getCurrentPresetFile(), c.gone) << "the clicked row was loaded";
        hand.click (*confirmation->dialog.deleteBtn);
        pump();
        hand.escape();
        ASSERT_FALSE (topLevel().isOpen);
        EXPECT_EQ (presetMenu().getPresetButton().getText(), c.marked);

        for (size_t i = 0; i < c.presses.size(); ++i)
        {
            hand.click (*c.presses[i] == '<' ? strip.getPreviousButton() : strip.getNextButton());
            EXPECT_EQ (presetMenu().getPresetButton().getText(), c.reached[i]) << "press " << i;
        }
    }
}

// A press where the trash icon sits, on a row that is not selected, selects the row so that its
// icons show, and loads nothing; the trash icon, then under the pointer, asks to delete it.
TEST_F (BrowserEditorTest, APressWhereTheTrashWouldBeOnAnUnselectedRowOnlySelectsIt)
{
    EditorHand hand { *editor };
    const auto alpha = userPresets().getChildFile ("Alpha.plvpreset");
    const auto charlie = userPresets().getChildFile ("Charlie.plvpreset");
    clickRowThen (hand, topLevel(), alpha, 40);
    ASSERT_EQ (processor->pluginPresets->getCurrentPresetFile(), alpha);
    auto& panel = *overlays().getTopLevelBrowserPanel();
    auto& rows = panel.getListView().getContent();
    const int y = topLevel().indexOfFile (charlie) * 32 + 16;

    for (const int spot : { -24, -52 }) // where the trash and the edit icons of a selected row sit
    {
        SCOPED_TRACE (spot);
        clickRowThen (hand, topLevel(), alpha, 40);
        hand.clickAt (rows, { rows.getWidth() + spot, y });
        EXPECT_EQ (processor->pluginPresets->getCurrentPresetFile(), alpha) << "nothing loaded";
        EXPECT_EQ (topLevel().getSelectedIndex(), topLevel().indexOfFile (charlie));
        EXPECT_FALSE (panel.getOverlaySlot().isOpen());
        EXPECT_FALSE (panel.isEditMode());
    }

    hand.clickAt (rows, { rows.getWidth() - 24, y });
    EXPECT_NE (panel.getOverlaySlot().getAs<DeleteConfirmDialogOverlay>(), nullptr) << "the icon shown now acts";
}

// Escape closes the open browser whatever was clicked before it: a top-bar arrow keeps the keys
// for itself, and the edit pane's Cancel takes the pane from under them. One Escape is enough.
TEST_F (BrowserEditorTest, EscapeClosesTheBrowserAfterAClickOnAPresetArrowOrTheEditPanesCancel)
{
    EditorHand hand { *editor };
    auto& strip = *editor->getPresetPanel();
    // The first row: with the pane open the pointer rests on its tags button, not on a text field
    // (the headless window has no cursor to give one).
    const auto alpha = userPresets().getChildFile ("Alpha.plvpreset");

    struct Case
    {
        const char* what;
        std::function<void (Gui::PresetBrowserPanel&)> click;
    };
    const Case cases[] {
        { "the next-preset arrow", [&] (Gui::PresetBrowserPanel&) { hand.click (strip.getNextButton()); } },
        { "the previous-preset arrow", [&] (Gui::PresetBrowserPanel&) { hand.click (strip.getPreviousButton()); } },
        { "Cancel in the edit pane", [&] (Gui::PresetBrowserPanel& panel)
          {
              clickRowThen (hand, topLevel(), alpha, editIconSpot);
              ASSERT_EQ (topLevel().indexOfFile (alpha), 0);
              ASSERT_TRUE (panel.isEditMode());
              hand.click (panel.getEditPane().getCancelButton());
              ASSERT_FALSE (panel.isEditMode());
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto* panel = openSettled (*editor, topLevel());
        ASSERT_NE (panel, nullptr);
        c.click (*panel);
        ASSERT_TRUE (topLevel().isOpen);

        hand.escape();
        EXPECT_FALSE (topLevel().isOpen) << "the first Escape closes the browser";
        if (topLevel().isOpen)
            close (topLevel());
    }
}

// A user preset whose folder will not let it go (read-only): Delete says why on the status row,
// in the words of a refused save, and the row and the file stay.
TEST_F (BrowserEditorTest, ARefusedDeleteSaysWhyAndKeepsTheRowAndTheFile)
{
    EditorHand hand { *editor };
    topLevel().moveToTrash = [] (const juce::File&) { return false; }; // no trash to take it either
    topLevel().canMoveToTrash = [] (const juce::File&) { return false; };
    const auto bravo = userPresets().getChildFile ("Bravo.plvpreset");
    const auto before = bytesOf (bravo);

    auto* confirmation = askToDelete (hand, topLevel(), bravo);
    ASSERT_NE (confirmation, nullptr);
    {
        Service::FileWriteCalls::ScopedRemoveReplacement readOnly ([] (const char*) { errno = EACCES; return -1; });
        hand.click (*confirmation->dialog.deleteBtn);
    }
    pump();

    auto& panel = *overlays().getTopLevelBrowserPanel();
    EXPECT_FALSE (panel.getOverlaySlot().isOpen()) << "the confirmation closed";
    EXPECT_EQ (panel.getStatusMessage(),
               "Couldn't delete \"Bravo.plvpreset\": the folder " + userPresets().getFullPathName() + " is read-only");
    EXPECT_EQ (bytesOf (bravo), before) << "the file stays";
    EXPECT_GE (topLevel().indexOfFile (bravo), 0) << "and so does its row";
}

// The browser reopens on the source it was left on, its sort and its rows agreeing with it; the
// other source is one click away either way.
TEST_F (OnlineBrowserEditorTest, TheReopenedBrowserShowsTheRowsOfTheSourceItHighlights)
{
    EditorHand hand { *editor };
    const auto wait = [this] (const std::function<bool()>& condition) { return waitFor (condition); };
    auto& panel = goOnlineByHand (hand, topLevel(), wait);
    const auto allRemote = [this]
    {
        const auto& rows = topLevel().getResults();
        return ! rows.empty() && std::all_of (rows.begin(), rows.end(), [] (const auto& r) { return r.isRemote; });
    };
    const auto allLocal = [this]
    {
        const auto& rows = topLevel().getResults();
        return rows.size() == 3 && std::none_of (rows.begin(), rows.end(), [] (const auto& r) { return r.isRemote; });
    };
    ASSERT_TRUE (allRemote());

    hand.escape();
    ASSERT_FALSE (topLevel().isOpen);
    openSettled (*editor, topLevel());
    ASSERT_TRUE (topLevel().isOpen);
    EXPECT_TRUE (waitFor (allRemote)) << "online rows under the online source";
    EXPECT_EQ (panel.getTreeView().getSelectedRow(), 0);
    EXPECT_EQ (topLevel().getQuery().sortOrder, Service::BrowserSortOrder::MostDownloaded);

    hand.clickAt (panel.getTreeView().getContent(), { 40, 42 }); // "Local"
    EXPECT_TRUE (allLocal());
    EXPECT_EQ (panel.getTreeView().getSelectedRow(), 1);
    hand.clickAt (panel.getTreeView().getContent(), { 40, 14 }); // "Search Online"
    EXPECT_TRUE (waitFor (allRemote));

    // Left local, it reopens local.
    hand.clickAt (panel.getTreeView().getContent(), { 40, 42 });
    hand.escape();
    openSettled (*editor, topLevel());
    EXPECT_TRUE (allLocal());
    EXPECT_EQ (panel.getTreeView().getSelectedRow(), 1);
    EXPECT_NE (topLevel().getQuery().sortOrder, Service::BrowserSortOrder::MostDownloaded);
}

TEST_F (OnlineBrowserEditorTest, CatalogueChangesRefreshOnlyTheBrowsersThatAreOnline)
{
    auto& catalog = editor->getPresetServices()->getCatalogStore();
    lane().setOnlineMode (true);
    ASSERT_TRUE (waitFor ([&] { return ! lane().isOnlineLoading() && ! catalog.isSyncInFlight(); }));
    pump (30);

    int topLists = 0, laneLists = 0;
    topLevel().onResultsChanged = [&] { ++topLists; };
    lane().onResultsChanged = [&] { ++laneLists; };
    catalog.onCatalogChanged();

    ASSERT_TRUE (waitFor ([&] { return laneLists > 0; }));
    EXPECT_EQ (topLists, 0);
}

} // namespace

} // namespace preset_browser_overlays_test_cases
