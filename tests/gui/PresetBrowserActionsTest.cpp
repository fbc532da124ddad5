/*
 * Exercises what a user can do to a preset or folder from the browser panel: delete through the
 * trash icon, and pick from the right-click menus of list and tree rows. A simulated click makes
 * the panel open an overlay in its single slot; the test fetches that overlay by type, presses a
 * button on it, pumps the message loop and then checks the outcome. Deletion is checked against
 * real files in the fixture's library, while menu choices end in recorders that append a line to a
 * shared list. Some tests skip the clicks and call the menu builders directly with hand-made rows.
 */
#include "BrowserTestSupport.h"
#include "GuiTestSupport.h"

#include "gui/DeleteConfirmDialog.h"
#include "gui/PresetBrowserPanel.h"

#include <gtest/gtest.h>

using namespace browser_test;
using Gui::ContextMenuOverlay;
using Gui::PresetBrowserPanel;
using Row = Gui::PresetBrowserTreeView::Row;

namespace
{

// Flattens a menu to its captions, so that one comparison checks the number, order and wording of
// its items.
juce::StringArray labelsOf (const std::vector<ContextMenuOverlay::Item>& items)
{
    juce::StringArray labels;
    for (const auto& item : items)
        labels.add (item.label);
    return labels;
}

// Holds a panel over the fixture's controller, with recorders in place of the menu's real effects.
// The panel refers to the controller inside f, so f has to outlive it.
class ActionsTest : public ::testing::Test
{
protected:
    BrowserFixture f;
    std::unique_ptr<PresetBrowserPanel> panel;
    // One line per menu action that ran, as a verb and its arguments. Tests compare the whole
    // list, so a second or unexpected action fails them as well as a missing one.
    juce::StringArray calls;

    void SetUp() override
    {
        panel = std::make_unique<PresetBrowserPanel> (f.controller);
        panel->setBounds (0, 0, 700, 500);
        // Set before the first click, so a menu opened through the panel ends in the recorders and
        // leaves folders and the file manager alone.
        panel->menuActions = recordingActions();
    }

    void TearDown() override
    {
        // The panel goes first, while the controller it refers to still exists. Pumping afterwards
        // delivers whatever is still queued before the rest of the fixture is torn down.
        panel.reset();
        gui_test::pumpMessages();
    }

    // Builds a fresh set each time, for the panel and for direct calls to the menu builders. Every
    // recorder captures the test object and writes to the same list, so the set must not be used
    // after the test ends.
    Gui::PresetBrowserMenuActions recordingActions()
    {
        Gui::PresetBrowserMenuActions a;
        a.revealFile = [this] (const juce::File& file) { calls.add ("reveal " + file.getFileName()); };
        a.copyPath = [this] (const juce::File& file) { calls.add ("copy " + file.getFullPathName()); };
        // The number is the kind of preset the menu was built for; the folder menu cases below
        // expect 0 from the plug-in browser and 1 from the curve browser.
        a.addFolder = [this] (int type) { calls.add ("add " + juce::String (type)); };
        a.removeFolder = [this] (int type, const juce::File& folder) { calls.add ("remove " + juce::String (type) + " " + folder.getFullPathName()); };
        a.restoreFactoryPresets = [this] (const juce::String& name) { calls.add ("restore " + name); };
        return a;
    }

    /** Clicks the trash icon of a row as the user does: select it, then press its first slot. */
    void clickTrash (int row)
    {
        // List rows are 32 pixels high, so row 2 is pressed at y = 2 * 32 + 16 = 80, its middle.
        // The x position counts back from the right edge, so it holds for any content width.
        f.controller.setSelectedIndex (row);
        auto& content = panel->getListView().getContent();
        click (content, content.getWidth() - 24, row * 32 + 16);
    }

    DeleteConfirmDialogOverlay* confirmation() { return panel->getOverlaySlot().getAs<DeleteConfirmDialogOverlay>(); }

    /** Pumps until the confirmation says where the file goes (its volume was asked off the
        message thread); false when it never does. */
    bool answered (DeleteConfirmDialogOverlay& overlay)
    {
        // The delete button becoming enabled is the sign that the answer has arrived. Each pump
        // runs the loop for 5 ms, so 600 rounds give up after roughly three seconds instead of
        // hanging the test run.
        for (int i = 0; i < 600 && ! overlay.dialog.deleteBtn->isEnabled(); ++i)
            gui_test::pumpMessages();
        // Read again after the loop, because the loop also ends when its rounds run out.
        return overlay.dialog.deleteBtn->isEnabled();
    }
    ContextMenuOverlay* menu() { return panel->getOverlaySlot().getAs<ContextMenuOverlay>(); }
};

TEST_F (ActionsTest, TrashIconAsksBeforeDeletingAndCancelKeepsThePreset)
{
    // A name that is not listed gives -1, which would put the click at y = -16, above every row;
    // the assertion stops the test before that.
    const int row = f.indexOf ("Warm Drive");
    ASSERT_GE (row, 0);
    clickTrash (row);

    auto* overlay = confirmation();
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getParentComponent(), panel.get());
    // The overlay is a child of the panel and fills it, so a press beside the dialog card lands on
    // the overlay and not on the rows beneath.
    EXPECT_EQ (overlay->getBounds(), panel->getLocalBounds());
    ASSERT_TRUE (answered (*overlay));
    // Only the start is compared: the rest depends on whether the machine running the test has a
    // trash for the temporary folder.
    EXPECT_TRUE (overlay->dialog.getMessage().startsWith ("Are you sure you want to delete \"Warm Drive\"? "));
    EXPECT_EQ (f.controller.getSelectedIndex(), row);

    // JUCE buttons deliver triggerClick through the message queue, so the loop has to run before
    // the result can be checked.
    overlay->dialog.cancelBtn->triggerClick();
    gui_test::pumpMessages();
    EXPECT_FALSE (panel->getOverlaySlot().isOpen());
    EXPECT_TRUE (f.lib.warmDrive().existsAsFile());
    EXPECT_GE (f.indexOf ("Warm Drive"), 0);
}

TEST_F (ActionsTest, ConfirmingDeletesTheSelectedPresetAndASecondTrashReplacesTheFirst)
{
    clickTrash (f.indexOf ("Classic Amp"));
    auto* first = confirmation();
    ASSERT_NE (first, nullptr);

    // Clicked while the first question is still open and unanswered. The new question must name
    // the new preset, and confirming it must leave Classic Amp in the list.
    clickTrash (f.indexOf ("Warm Drive"));
    auto* second = confirmation();
    ASSERT_NE (second, nullptr);
    EXPECT_NE (second, first);
    ASSERT_TRUE (answered (*second));
    EXPECT_TRUE (second->dialog.getMessage().startsWith ("Are you sure you want to delete \"Warm Drive\"?"));

    second->dialog.deleteBtn->triggerClick();
    gui_test::pumpMessages();
    EXPECT_FALSE (panel->getOverlaySlot().isOpen());
    EXPECT_EQ (f.indexOf ("Warm Drive"), -1);
    EXPECT_GE (f.indexOf ("Classic Amp"), 0);
    // The expected count is read from the controller, so the check is that the status text was
    // brought up to date after the deletion, whatever the library holds.
    EXPECT_EQ (panel->getStatusMessage(), juce::String ((int) f.controller.getResults().size()) + " results");
}

// The question says where the file goes before anything is deleted, and confirming does just
// that: a file said to go to the trash is never deleted outright.
TEST_F (ActionsTest, TheQuestionSaysWhetherTheTrashTakesTheFileBeforeAnythingIsDeleted)
{
    // trashTakes is what the probe answers before the question is completed, trashMoves is whether
    // the later move succeeds, and fileLeft is whether the preset still exists after confirming.
    struct Case
    {
        const char* what;
        bool trashTakes;
        bool trashMoves;
        const char* message;
        bool fileLeft;
    };
    // The last two cases both have a move that fails, yet differ in outcome. With no trash
    // announced, the user agreed to a permanent deletion, so the file must be gone although the
    // hook did not remove it. With the trash announced, a failed move must leave the file in
    // place.
    const Case cases[] = {
        { "a trash takes it", true, true, "Are you sure you want to delete \"Warm Drive\"? It goes to the trash, from where it can be put back.", false },
        { "no trash for its volume", false, false, "Are you sure you want to delete \"Warm Drive\"? No trash can take it: it will be deleted for good.", false },
        { "the trash said yes, then did not take it", true, false, "Are you sure you want to delete \"Warm Drive\"? It goes to the trash, from where it can be put back.", true },
    };
    const auto kept = f.lib.warmDrive().loadFileAsString();
    for (const auto& c : cases)
    {
        // An earlier round may have deleted the preset, so it is written back and the browser
        // opened again; otherwise there would be no row to click.
        f.lib.warmDrive().replaceWithText (kept);
        f.controller.open();

        // Probed off the message thread: the stand-in only reads what the case says.
        const bool takes = c.trashTakes;
        // Both hooks are installed before the click, since the click is what starts the probe. The
        // flag is captured by value, so the probe's thread shares nothing with the loop.
        f.controller.canMoveToTrash = [takes] (const juce::File&) { return takes; };
        juce::StringArray moved;
        f.controller.moveToTrash = [&moved, moves = c.trashMoves] (const juce::File& file)
        {
            moved.add (file.getFileName());
            // The file is deleted only when the case says the move works; otherwise the hook
            // reports failure and leaves it untouched.
            return moves && file.deleteFile();
        };

        clickTrash (f.indexOf ("Warm Drive"));
        auto* overlay = confirmation();
        ASSERT_NE (overlay, nullptr) << c.what;
        // Asked before anything is known: only Cancel works.
        EXPECT_TRUE (overlay->dialog.getMessage().startsWith ("Are you sure you want to delete \"Warm Drive\"?")) << c.what;
        ASSERT_TRUE (answered (*overlay)) << c.what;
        EXPECT_EQ (overlay->dialog.getMessage(), c.message) << c.what;
        EXPECT_TRUE (f.lib.warmDrive().existsAsFile()) << c.what << ": nothing is deleted by the question";

        overlay->dialog.deleteBtn->triggerClick();
        gui_test::pumpMessages();
        EXPECT_EQ (f.lib.warmDrive().existsAsFile(), c.fileLeft) << c.what;
        if (c.fileLeft)
            EXPECT_EQ (f.lib.warmDrive().loadFileAsString(), kept) << c.what;
        // The move is tried exactly once per confirmation, even where the probe had already said
        // that no trash can take the file.
        EXPECT_EQ (moved.size(), 1) << c.what;
        // The hook refers to this round's list of moved files, so it is removed before that list
        // goes out of scope.
        f.controller.moveToTrash = {};
    }
}

// Covers two ways of doing nothing: a row number past the end of the list must not open a
// question, and a press at (2, 2), in the overlay's corner outside the card, must close the
// question without deleting.
TEST_F (ActionsTest, TrashOutsideTheRowsOrAPressBesideTheCardChangesNothing)
{
    panel->getListView().onDeleteClicked (999);
    EXPECT_FALSE (panel->getOverlaySlot().isOpen());

    clickTrash (f.indexOf ("Warm Drive"));
    ASSERT_NE (confirmation(), nullptr);
    click (*confirmation(), 2, 2);
    gui_test::pumpMessages();
    EXPECT_FALSE (panel->getOverlaySlot().isOpen());
    EXPECT_TRUE (f.lib.warmDrive().existsAsFile());
}

TEST_F (ActionsTest, RightClickOnALocalRowOffersRevealAndCopyWithoutChangingTheSelection)
{
    const int row = f.indexOf ("Warm Drive");
    // Cleared first, so that a right-click that wrongly selected its row would show up as an index
    // other than -1.
    f.controller.setSelectedIndex (-1);
    rightClick (panel->getListView().getContent(), 20, row * 32 + 16);

    auto* open = menu();
    ASSERT_NE (open, nullptr);
    ASSERT_EQ (open->getNumRows(), 2);
    EXPECT_EQ (open->getRow (0).getText(), "Show in File Manager");
    EXPECT_EQ (open->getRow (1).getText(), "Copy Path");
    EXPECT_EQ (f.controller.getSelectedIndex(), -1);

    open->getRow (1).triggerClick();
    gui_test::pumpMessages();
    // Comparing the whole list also proves that the reveal action did not run along with the copy.
    EXPECT_EQ (calls, juce::StringArray ({ "copy " + f.lib.warmDrive().getFullPathName() }));
    EXPECT_FALSE (panel->getOverlaySlot().isOpen());
}

TEST_F (ActionsTest, RowMenuNeedsAnExistingFile)
{
    // Remote rows carry no file; a file deleted behind the browser's back offers nothing either.
    EXPECT_TRUE (Gui::buildRowContextMenu ({}, f.lib.plugins.get(), recordingActions()).empty());
    // The path is well formed but nothing exists there, so the menu depends on the file being on
    // disk and not just on a path being given.
    EXPECT_TRUE (Gui::buildRowContextMenu (f.lib.userPlugins.getChildFile ("Missing.plvpreset"), f.lib.plugins.get(), recordingActions()).empty());
    EXPECT_EQ (labelsOf (Gui::buildRowContextMenu (f.lib.warmDrive(), f.lib.plugins.get(), recordingActions())),
               juce::StringArray ({ "Show in File Manager", "Copy Path" }));
}

TEST_F (ActionsTest, FolderMenusOfferWhatEachTreeRowStandsFor)
{
    const auto* plugins = f.lib.plugins.get();
    const auto factoryName = plugins->factoryDirectory.getFileName();
    // Registered as an extra scan folder so that the "custom folder" row has something to match;
    // that is what earns it "Remove Folder".
    f.lib.plugins->extraFolders.addIfNotAlreadyThere (f.lib.sharedKits);

    // labels is the exact menu expected, and empty means no menu at all. lastCall is what the
    // second-to-last item should record, or empty where that item is not run.
    struct Case { const char* name; Row row; int kind; juce::StringArray labels; juce::String lastCall; };
    const Case cases[] = {
        { "search online", { "Search Online", {}, 2, -1, 0, true }, 0, {}, {} },
        { "local, plug-in browser", { "Local", {}, 2, 5, 0, false }, 0,
          { "Show in File Manager", "Copy Path", "Add Folder...", "Restore factory presets" }, "add 0" },
        { "local, curve browser", { "Local", {}, 2, 5, 0, false }, 1,
          { "Show in File Manager", "Copy Path", "Add Folder...", "Restore factory presets" }, "add 1" },
        { "user folder", { "User", "User", 0, 2, 1, false }, 0,
          { "Show in File Manager", "Copy Path", "Restore factory presets" }, {} },
        { "factory sub-folder", { "Heavy", "Heavy", 0, 1, 1, false }, 0,
          { "Show in File Manager", "Copy Path", "Restore factory presets" }, {} },
        { "custom folder", { "Shared Kits", "Shared Kits", 0, 1, 1, false }, 0,
          { "Show in File Manager", "Copy Path", "Remove Folder", "Restore factory presets" }, "remove 0 " + f.lib.sharedKits.getFullPathName() },
        { "vanished folder", { "Nowhere", "User/Nowhere", 0, 1, 2, false }, 0, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        calls.clear();
        const auto items = Gui::buildFolderContextMenu (c.row, c.kind, plugins, f.lib.curves.get(), recordingActions());
        EXPECT_EQ (labelsOf (items), c.labels);

        if (c.lastCall.isNotEmpty() && items.size() >= 2)
        {
            // In the four-item menus, index 4 - 2 = 2 is "Add Folder..." or "Remove Folder", the
            // entry that depends on the row. The three-item menus have "Copy Path" there and leave
            // lastCall empty, so they are skipped.
            items[items.size() - 2].action();
            EXPECT_EQ (calls, juce::StringArray ({ c.lastCall }));
        }
    }

    calls.clear();
    const Row user { "User", "User", 0, 2, 1, false };
    // Restoring is the last entry and passes on the name of the factory folder, even when the menu
    // was opened on the user folder. The null argument shows that a plug-in menu can be built
    // without a curve manager.
    Gui::buildFolderContextMenu (user, 0, plugins, nullptr, recordingActions()).back().action();
    EXPECT_EQ (calls, juce::StringArray ({ "restore " + factoryName }));
}

TEST_F (ActionsTest, ScanFoldersSharingANameAreNeverMistakenForEachOther)
{
    const auto first = f.lib.temp.root.getChildFile ("a/Presets");
    const auto second = f.lib.temp.root.getChildFile ("b/Presets");
    first.createDirectory();
    second.createDirectory();
    const Row row { "Presets", "Presets", 0, 1, 1, false };

    // One folder of that name: the row stands for it, by its full path.
    f.lib.plugins->extraFolders.add (second);
    bool isCustom = false;
    // The row carries only a name, so the folder is found by matching it against the scan folders.
    // The last argument is an output that tells whether the match was one of those extra folders.
    EXPECT_EQ (Gui::resolveFolderDirectory (row, f.lib.plugins.get(), false, isCustom), second);
    EXPECT_TRUE (isCustom);

    auto items = Gui::buildFolderContextMenu (row, 0, f.lib.plugins.get(), nullptr, recordingActions());
    // A JUCE StringArray gives an empty string for an index out of range, so a menu that is too
    // short fails here, before items[2] is reached.
    ASSERT_EQ (labelsOf (items)[2], "Remove Folder");
    items[2].action();
    EXPECT_EQ (calls, juce::StringArray ({ "remove 0 " + second.getFullPathName() }));

    // Two of that name: the row cannot tell them apart, so it offers neither.
    f.lib.plugins->extraFolders.add (first);
    // Choosing either folder could make "Remove Folder" act on the wrong one, so an ambiguous name
    // resolves to no folder. The flag is still true from the first lookup, so the call must write
    // false to it.
    EXPECT_EQ (Gui::resolveFolderDirectory (row, f.lib.plugins.get(), false, isCustom), juce::File());
    EXPECT_FALSE (isCustom);
    EXPECT_TRUE (Gui::buildFolderContextMenu (row, 0, f.lib.plugins.get(), nullptr, recordingActions()).empty());
}

TEST_F (ActionsTest, ScanFoldersSharingANameGetATreeRowAndAFolderMenuEach)
{
    const juce::File folders[] = { f.lib.temp.root.getChildFile ("a/Presets"), f.lib.temp.root.getChildFile ("b/Presets") };
    const char* names[] = { "From A", "From B" };
    for (int i = 0; i < 2; ++i)
    {
        // Each folder gets one preset with a name of its own, so the list shows which of the two
        // equally named folders a tree row filters by.
        library_test::writePluginPreset (folders[i].getChildFile (juce::String (names[i]) + ".plvpreset"), { names[i], "", "", "" },
                                         1, 0, "2024-01-01T00:00:00Z");
        f.lib.plugins->extraFolders.add (folders[i]);
    }
    f.controller.rescanLibrary();

    auto& tree = panel->getTreeView();
    // The rows can be told apart only by position, so their indices are collected. The comparisons
    // at the end expect folder a before folder b.
    std::vector<int> presetRows;
    for (int i = 0; i < (int) tree.getRows().size(); ++i)
        if (tree.getRows()[(size_t) i].label == "Presets")
            presetRows.push_back (i);
    ASSERT_EQ (presetRows.size(), 2u);

    juce::StringArray removed, listed;
    // The recorded removal leaves the folders registered, so the indices collected above stay
    // valid for the second round.
    for (const auto row : presetRows)
    {
        const auto& shown = tree.getRows()[(size_t) row];
        EXPECT_EQ (shown.count, 1);

        // A click lists that folder's preset only, and the highlight stays on its own row.
        click (tree.getContent(), 20, row * 28 + 5);
        listed.add (f.names().joinIntoString (","));
        EXPECT_EQ (tree.getSelectedRow(), row);

        calls.clear();
        rightClick (tree.getContent(), 20, row * 28 + 5);
        ASSERT_NE (menu(), nullptr);
        juce::StringArray labels;
        for (int i = 0; i < 4; ++i)
            labels.add (menu()->getRow (i).getText());
        ASSERT_EQ (labels, juce::StringArray ({ "Show in File Manager", "Copy Path", "Remove Folder", "Restore factory presets" }));
        menu()->getRow (2).triggerClick();
        gui_test::pumpMessages();
        // calls is emptied in each round, so the results of both rounds are gathered here and
        // compared with the full paths afterwards.
        removed.addArray (calls);
    }

    EXPECT_EQ (listed, juce::StringArray ({ "From A", "From B" }));
    const juce::StringArray expected { "remove 0 " + folders[0].getFullPathName(), "remove 0 " + folders[1].getFullPathName() };
    EXPECT_EQ (removed, expected);
}

TEST_F (ActionsTest, RightClickOnTreeRowsOpensTheFolderMenuOnlyWhereThereIsOne)
{
    auto& content = panel->getTreeView().getContent();
    // y = 5 falls in the top row, which has no menu. y = 28 + 5 = 33 falls in the second, whose
    // menu can add a folder.
    rightClick (content, 20, 5);
    EXPECT_FALSE (panel->getOverlaySlot().isOpen());

    rightClick (content, 20, 28 + 5);
    ASSERT_NE (menu(), nullptr);
    EXPECT_EQ (menu()->getRow (2).getText(), "Add Folder...");

    menu()->getRow (2).triggerClick();
    gui_test::pumpMessages();
    EXPECT_EQ (calls, juce::StringArray ({ "add 0" }));
}

} // namespace
