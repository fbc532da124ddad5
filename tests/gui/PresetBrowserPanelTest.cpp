/*
 * Exercises the preset browser panel without a desktop: its layout, status line, keyboard and
 * mouse handling, metadata edit mode and teardown. The tests drive the panel through clicks, key
 * presses, its own methods or direct calls of the callbacks it installed in its controller. They
 * then read the outcome from the controller's query and selection, the fixture's counters, or the
 * panel's bounds, texts and rendered pixels. The panel changes its controller's callbacks both
 * when built and when destroyed, so the controller has to outlive it. Tests with a controller of
 * their own rebuild the panel on it and drop the panel before they end.
 */
#include "BrowserTestSupport.h"

#include "gui/PresetBrowserPanel.h"
#include "support/HeadlessWindow.h"
#include "ui_core/theme/ThemePalette.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace browser_test;
using Gui::PresetBrowserPanel;

namespace
{
class PanelTest : public ::testing::Test
{
protected:
    // Declared before the panel so that it is destroyed after it: the panel's destructor empties
    // callbacks in f.controller.
    BrowserFixture f;
    std::unique_ptr<PresetBrowserPanel> panel;
    // Receives the text of printable keys that the panel hands out through onSearchTextTyped, in
    // the order they were pressed.
    juce::StringArray typed;
    int publishes = 0;

    static constexpr int width = 700;
    static constexpr int height = 500;

    void SetUp() override { build (f.controller); }

    // Replaces the current panel, if there is one, and hooks up the two recorders. make_unique
    // runs before the assignment destroys the old panel, so for a moment both exist; a test that
    // calls this again passes a different controller, whose callbacks the old panel's destructor
    // does not touch.
    void build (Service::PresetBrowserController& controller)
    {
        panel = std::make_unique<PresetBrowserPanel> (controller);
        panel->onSearchTextTyped = [this] (const juce::String& s) { typed.add (s); };
        panel->onPublishRequested = [this] { ++publishes; };
        panel->setBounds (0, 0, width, height);
    }

    // Calls keyPressed directly, so keyboard focus and window dispatch play no part; the result
    // tells whether the panel consumed the key. A printable key needs its character as well as its
    // code, and the default 0 is for keys that type nothing.
    bool press (int keyCode, juce::juce_wchar character = 0)
    {
        return panel->keyPressed (juce::KeyPress (keyCode, juce::ModifierKeys(), character));
    }
};

// The expected rectangles follow from a 14 px margin on a 700 by 500 panel: OK sits at x 700 - 14
// - 50 = 636 and y 500 - 14 - 22 = 464, at the right end of a status row 672 wide.
TEST_F (PanelTest, LayoutOfTheBrowsingView)
{
    EXPECT_EQ (panel->getOkButton().getBounds(), juce::Rectangle<int> (width - 14 - 50, height - 14 - 22, 50, 22));
    EXPECT_EQ (panel->getStatusRowBounds(), juce::Rectangle<int> (14, height - 14 - 22, width - 28, 22));
    EXPECT_EQ (panel->getInitButton().getBounds(), juce::Rectangle<int> (14, 14, 60, 24));
    // The sort button is as wide as its longest label needs ("Most Downloaded"), at least 100.
    const int sortWidth = Gui::PresetBrowserSortButton::idealWidth (100);
    EXPECT_GT (sortWidth, 100);
    EXPECT_EQ (panel->getSortButton().getBounds(), juce::Rectangle<int> (width - 14 - sortWidth, 14, sortWidth, 24));
    EXPECT_EQ (panel->getFilterButton().getBounds(), juce::Rectangle<int> (width - 14 - sortWidth - 4 - 100, 14, 100, 24));
    EXPECT_FALSE (panel->getSearchField().isVisible()) << "the plug-in browser types into the preset panel's field";
    EXPECT_FALSE (panel->getTagPills().isVisible());

    // The top is 46 and the bottom 456, so tree and list are both 410 high. The tree spans x 14 to
    // 174; the list starts 8 px further on at 182 and is 504 wide, which ends it at 686, on the
    // right margin.
    const int listTop = 14 + 24 + 8;
    const int listBottom = height - 14 - 22 - 8;
    EXPECT_EQ (panel->getTreeView().getBounds(), juce::Rectangle<int> (14, listTop, 160, listBottom - listTop));
    EXPECT_EQ (panel->getListView().getBounds(), juce::Rectangle<int> (14 + 160 + 8, listTop, width - 28 - 168, listBottom - listTop));
    EXPECT_EQ (panel->getSpinner().getBounds(), panel->getListView().getBounds());

    // The first selected tag brings up the pill row at the old list top and pushes the tree from y
    // 46 to 76. The test asks for no layout, so the panel has to redo it in answer to the
    // controller.
    f.controller.toggleTag ("Tube");
    EXPECT_TRUE (panel->getTagPills().isVisible());
    EXPECT_EQ (panel->getTagPills().getBounds(), juce::Rectangle<int> (14, listTop, width - 28, 22));
    EXPECT_EQ (panel->getTreeView().getY(), listTop + 22 + 8);
}

TEST_F (PanelTest, TheTransferFunctionBrowserShowsItsOwnSearchFieldUnlessSearchIsExternal)
{
    // Lives in the test body, while the panel is a fixture member that would outlast it. Hence the
    // panel.reset() at the end: the panel's destructor must still find this controller alive.
    Service::PresetBrowserController curves { &f.lib.index, f.lib.plugins.get(), f.lib.curves.get(), Kind::TransferFunctions };
    curves.open();
    build (curves);
    ASSERT_TRUE (panel->getSearchField().isVisible());
    EXPECT_EQ (panel->getSearchField().getBounds(), juce::Rectangle<int> (14, 14, width - 28, 28));
    EXPECT_EQ (panel->getInitButton().getY(), 14 + 28 + 8);

    typeInto (panel->getSearchField(), "soft");
    EXPECT_EQ (curves.getQuery().text, "soft");

    // External search hides the field and gives back its 28 px and the 8 px gap below it, so the
    // Init button moves from y 50 to y 14.
    panel->setUsesExternalSearch (true);
    EXPECT_FALSE (panel->getSearchField().isVisible());
    EXPECT_EQ (panel->getInitButton().getY(), 14);
    panel.reset();
}

TEST_F (PanelTest, StatusLineCountsResultsAndReportsOnlineLoadingAndErrors)
{
    // Taken from the controller, so the test need not know how many presets the library holds. It
    // does rely on that number not being 1, which is worded without the plural s.
    const int all = (int) f.controller.getResults().size();
    EXPECT_EQ (panel->getStatusMessage(), juce::String (all) + " results");

    struct Case { const char* text; const char* status; };
    // A count of exactly one takes the singular; zero is worded as a plural.
    for (const auto& c : { Case { "warm", "1 result" }, Case { "zzz", "0 results" } })
    {
        f.controller.setSearchText (c.text);
        EXPECT_EQ (panel->getStatusMessage(), c.status);
    }

    // Calling the installed callback puts the panel into its loading state without the test
    // starting an online search.
    f.controller.onOnlineLoadingChanged (true);
    EXPECT_EQ (panel->getStatusMessage(), "Loading from HalvoCommunity...");
    EXPECT_TRUE (panel->getSpinner().isActive());
    EXPECT_FALSE (panel->getSpinner().isVisible()) << "only after its delay";

    // The error has to stop the spinner fully, neither active nor still waiting to appear; a
    // pending one would come up over the list once its delay had run out.
    f.controller.onOnlineError ("No internet connection");
    EXPECT_EQ (panel->getStatusMessage(), "Online error: No internet connection");
    EXPECT_FALSE (panel->getSpinner().isActive());
    EXPECT_FALSE (panel->getSpinner().isShowPending());

    // The status text is a separate string from the status message and keeps its exit hint while
    // an error is reported.
    EXPECT_EQ (panel->getStatusText(), "Preset Browser: (esc) to exit");
}

TEST_F (PanelTest, WhileLoadingTheListShowsNoStateTextOfItsOwnBesideTheSpinner)
{
    // A search without a match gives the list a state text of its own, so there is something for
    // the loading state to suppress.
    f.controller.setSearchText ("zzz");
    auto& list = panel->getListView();
    ASSERT_EQ (list.getContent().emptyText(), "No presets found");

    f.controller.onOnlineLoadingChanged (true);
    EXPECT_TRUE (panel->getSpinner().isActive());
    EXPECT_EQ (list.getContent().emptyText(), "") << "the spinner's text is the one state text";
    for (auto* button : { &list.getSearchOnlineButton(), &list.getSearchLocalButton(), &list.getRetryButton() })
        EXPECT_FALSE (button->isVisible()) << button->getButtonText();

    // No new results arrive here, so the list must bring back its text and button from the change
    // of loading state alone.
    f.controller.onOnlineLoadingChanged (false);
    EXPECT_EQ (list.getContent().emptyText(), "No presets found");
    EXPECT_TRUE (list.getSearchOnlineButton().isVisible()) << "the empty search offers online again";

    f.controller.onOnlineLoadingChanged (true);
    f.controller.onOnlineError ("No internet connection");
    EXPECT_EQ (list.getContent().emptyText(), "No presets found") << "an error ends the loading state";
}

TEST_F (PanelTest, SyncStateReachesTheList)
{
    f.controller.onSyncStateChanged (Service::CommunityCatalogStore::SyncState::Offline);
    EXPECT_EQ (panel->getListView().getSyncState(), Service::CommunityCatalogStore::SyncState::Offline);
}

TEST_F (PanelTest, TreeRowsSetTheBrowseScope)
{
    auto& tree = panel->getTreeView();
    // Rows 0 and 1 are the online and local rows, so a folder's index is above 1; indexOfPath
    // gives -1 for a path the tree does not have.
    const int kits = tree.indexOfPath ("Shared Kits");
    ASSERT_GT (kits, 1);

    // Tree rows are 28 px high, so kits * 28 + 5 falls 5 px into the folder's row. Likewise y 5 is
    // in row 0 and 28 + 5 = 33 in row 1.
    click (tree.getContent(), 20, kits * 28 + 5);
    EXPECT_EQ (f.controller.getQuery().folder, "Shared Kits");
    EXPECT_EQ (f.controller.getQuery().library, Service::PresetType::Plugin);
    EXPECT_EQ (f.names(), juce::StringArray { "Kit One" });
    EXPECT_EQ (tree.getSelectedRow(), kits);

    click (tree.getContent(), 20, 5);
    EXPECT_TRUE (f.controller.isOnlineMode());

    // The local row has to leave online mode and end with no folder set, whatever was chosen
    // before it.
    click (tree.getContent(), 20, 28 + 5);
    EXPECT_FALSE (f.controller.isOnlineMode());
    EXPECT_TRUE (f.controller.getQuery().folder.isEmpty());
}

TEST_F (PanelTest, AVanishedFolderFallsBackToLocal)
{
    auto& tree = panel->getTreeView();
    click (tree.getContent(), 20, tree.indexOfPath ("Shared Kits") * 28 + 5);
    ASSERT_EQ (f.controller.getQuery().folder, "Shared Kits");

    // Removing the folder takes its row out of the tree, so the old highlight has nothing to point
    // at. The folder must leave the query as well, or the list would stay narrowed to a scope that
    // the tree no longer shows.
    f.controller.removeScanFolder (Service::PresetType::Plugin, f.lib.sharedKits);
    EXPECT_TRUE (f.controller.getQuery().folder.isEmpty());
    EXPECT_EQ (f.controller.getQuery().library, Service::PresetType::Other);
    EXPECT_EQ (tree.getSelectedRow(), 1);
    EXPECT_EQ (tree.indexOfPath ("Shared Kits"), -1);
}

TEST_F (PanelTest, ClearAllEmptiesTheSearchFieldAndTheTreeHighlightsTheScopeShown)
{
    auto& tree = panel->getTreeView();
    auto& search = panel->getSearchField();
    const auto kits = tree.indexOfPath ("Shared Kits");
    ASSERT_GT (kits, 1);

    // A folder, a tag and a text narrow the list; "Clear all" takes all three away.
    click (tree.getContent(), 20, kits * 28 + 5);
    f.controller.toggleTag ("Drums");
    typeInto (search, "kit");
    ASSERT_EQ (f.controller.getQuery().text, "kit");
    // Brings the pills up to date before their geometry is read. The assertion below stops the
    // test if there is no "Clear all" area, since a click at the centre of an empty rectangle
    // would prove nothing.
    panel->getTagPills().refresh();
    const auto clearAll = panel->getTagPills().getClearAllBounds();
    ASSERT_FALSE (clearAll.isEmpty());

    click (panel->getTagPills(), clearAll.getCentreX(), clearAll.getCentreY());
    EXPECT_TRUE (f.controller.getQuery().text.isEmpty());
    EXPECT_TRUE (f.controller.getQuery().folder.isEmpty());
    // The query and the field each hold the text, so both are checked: a cleared query under a
    // field still reading "kit" would show results that do not fit the visible search.
    EXPECT_EQ (search.getText(), "");
    EXPECT_EQ (tree.getSelectedRow(), 1);

    // The list's own online and local buttons move the tree's highlight with them.
    click (tree.getContent(), 20, kits * 28 + 5);
    // Called directly in place of a click on the button, which need not be showing at this point.
    panel->getListView().onSearchOnlineClicked();
    EXPECT_TRUE (f.controller.isOnlineMode());
    EXPECT_EQ (tree.getSelectedRow(), 0);
    panel->getListView().onSearchLocalClicked();
    EXPECT_FALSE (f.controller.isOnlineMode());
    EXPECT_EQ (tree.getSelectedRow(), 1);
}

TEST_F (PanelTest, ArrowKeysSelectAndLoad)
{
    const int last = (int) f.controller.getResults().size() - 1;
    EXPECT_TRUE (press (juce::KeyPress::upKey));
    EXPECT_EQ (f.controller.getSelectedIndex(), -1) << "Up without a selection does nothing";

    EXPECT_TRUE (press (juce::KeyPress::downKey));
    EXPECT_EQ (f.controller.getSelectedIndex(), 0);
    // One load after two keys shows that the Up before it loaded nothing, although it was
    // consumed.
    EXPECT_EQ (f.loads.size(), 1);

    // Setting the index from code loads nothing. Down on the last row is consumed but neither
    // wraps round nor loads again, so the count stays at 1 until Up moves to last - 1.
    f.controller.setSelectedIndex (last);
    EXPECT_TRUE (press (juce::KeyPress::downKey));
    EXPECT_EQ (f.controller.getSelectedIndex(), last);
    EXPECT_EQ (f.loads.size(), 1);

    EXPECT_TRUE (press (juce::KeyPress::upKey));
    EXPECT_EQ (f.controller.getSelectedIndex(), last - 1);
    EXPECT_EQ (f.loads.size(), 2);
}

// In a list long enough to scroll, Up and Down still select and load: a click in the list leaves
// the keyboard focus with the browser, never with the list's scroller.
TEST_F (PanelTest, ArrowKeysSelectAndLoadInAListLongEnoughToScroll)
{
    // At 180 px the list runs from y 46 to y 136. Those 90 px are less than three rows of 32, so
    // the presets overflow and the scroll bar appears.
    panel->setSize (width, 180);
    auto& list = panel->getListView();
    ASSERT_GT (list.getContent().getHeight(), list.getViewport().getHeight());
    ASSERT_TRUE (list.getViewport().getVerticalScrollBar().isVisible());

    halvo_test::HeadlessWindow window (*panel);
    // The left 80 px of row 0, translated into window coordinates; the click lands at (40, 16) in
    // the list's content. It is sent through the window so that keyboard focus takes part, which a
    // direct call of the component would bypass.
    const auto firstRow = window.getLocalArea (&list.getContent(), juce::Rectangle<int> (0, 0, 80, 32)).getCentre();
    window.click (firstRow.toFloat());
    ASSERT_EQ (f.controller.getSelectedIndex(), 0);
    // A baseline taken after the click, so that the checks below count just the loads made by the
    // arrow keys.
    const auto loadsAfterClick = f.loads.size();

    EXPECT_TRUE (window.press (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (f.controller.getSelectedIndex(), 1);
    EXPECT_EQ (f.loads.size(), loadsAfterClick + 1);
    EXPECT_TRUE (window.press (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (f.controller.getSelectedIndex(), 0);
    EXPECT_EQ (f.loads.size(), loadsAfterClick + 2);
}

// Home and End go to the list's first and last preset and load it, with the keyboard focus on
// the list or in the lane browser's empty search field, through the window's own key dispatch.
TEST_F (PanelTest, HomeAndEndSelectAndLoadTheFirstAndLastPreset)
{
    Service::PresetBrowserController curves { &f.lib.index, f.lib.plugins.get(), f.lib.curves.get(), Kind::TransferFunctions };
    juce::StringArray loaded;
    // Records the file's name in place of loading a curve, and returns true as a load that worked
    // would.
    curves.onLoadTransferFunctionFile = [&loaded] (const juce::File& file) { loaded.add (file.getFileNameWithoutExtension()); return true; };
    curves.open();
    const auto names = LibraryFixture::namesOf (curves.getResults());
    // With a single preset the first and last row would be the same, and the keys could not be
    // told apart.
    ASSERT_GE (names.size(), 2);
    build (curves);
    ASSERT_TRUE (panel->getSearchField().isVisible());

    halvo_test::HeadlessWindow window (*panel);
    auto& list = panel->getListView();
    window.click (window.getLocalArea (&list.getContent(), juce::Rectangle<int> (0, 0, 80, 32)).getCentre().toFloat());
    ASSERT_EQ (curves.getSelectedIndex(), 0);

    EXPECT_TRUE (window.press (juce::KeyPress (juce::KeyPress::endKey)));
    EXPECT_EQ (curves.getSelectedIndex(), names.size() - 1);
    // Compares the latest entry and not the number of loads, because the click on row 0 came
    // before these keys.
    EXPECT_EQ (loaded[loaded.size() - 1], names[names.size() - 1]);
    EXPECT_TRUE (window.press (juce::KeyPress (juce::KeyPress::homeKey)));
    EXPECT_EQ (curves.getSelectedIndex(), 0);
    EXPECT_EQ (loaded[loaded.size() - 1], names[0]);

    panel->getSearchField().grabKeyboardFocus();
    ASSERT_TRUE (panel->getSearchField().hasKeyboardFocus (false));
    window.press (juce::KeyPress (juce::KeyPress::endKey));
    // Gives the message loop 20 ms to deliver anything the field passes on later than the key
    // press itself. For the same reason the result of press is not checked here.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (curves.getSelectedIndex(), names.size() - 1) << "an empty search field passes End to the list";
    window.press (juce::KeyPress (juce::KeyPress::homeKey));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (curves.getSelectedIndex(), 0);
    // The controller is local to this test, so the panel has to go first.
    panel.reset();
}

// A long name with no blank in it is shortened in its middle to the status text's width: the row
// stays one or two lines high and nothing of it runs on beside or under the OK button.
TEST_F (PanelTest, ALongUnbrokenNameInTheStatusRowIsShortenedToItsRow)
{
    for (const int panelWidth : { 420, width })
    {
        SCOPED_TRACE (panelWidth);
        panel->setSize (panelWidth, height);
        panel->setVisible (true);
        // 60 times "Lead" plus the 10 characters of the extension make 250 characters without a
        // blank, far more than fit on one line at either width.
        const auto name = juce::String::repeatedString ("Lead", 60) + ".plvpreset";
        panel->setStatusMessage ("Couldn't save \"" + name + "\": the folder is read-only");

        const auto row = panel->getStatusRowBounds();
        const auto ok = panel->getOkButton().getBounds();
        EXPECT_LE (row.getHeight(), 2 * PresetBrowserPanel::statusRowHeight + 4) << "two lines at most, not four";
        EXPECT_TRUE (row.contains (ok));

        // Bounds cannot reveal text drawn outside its area, so the rendered picture is searched
        // for the text's colour: it must be found at the row's left and be missing around the
        // button.
        const auto image = halvo_test::renderComponent (*panel);
        const auto textColour = ui_core::theme::palette()[11];
        EXPECT_TRUE (areaHasColour (image, row.withWidth (60), textColour, 40)) << "the message shows";
        // Between the text's right edge and the button, and over the button in a taller row.
        const juce::Rectangle<int> besideOk (ok.getX() - PresetBrowserPanel::gap + 1, row.getY(), PresetBrowserPanel::gap - 2, row.getHeight());
        // Has no height when the row is a single line and the button's top is the row's top; it
        // matters for the taller row.
        const juce::Rectangle<int> overOk (ok.getX(), row.getY(), ok.getWidth(), ok.getY() - row.getY());
        EXPECT_FALSE (areaHasColour (image, besideOk, textColour, 40));
        EXPECT_FALSE (areaHasColour (image, overOk, textColour, 40));
    }
}

TEST_F (PanelTest, PrintableKeysGoToTheSearchAndOthersAreNotConsumed)
{
    // A letter or digit leaves through onSearchTextTyped as its character. F1 is reported as not
    // consumed, so that it can be handled elsewhere, and adds nothing to the list.
    EXPECT_TRUE (press ('a', 'a'));
    EXPECT_TRUE (press ('7', '7'));
    EXPECT_FALSE (press (juce::KeyPress::F1Key));
    EXPECT_EQ (typed, (juce::StringArray { "a", "7" }));
}

TEST_F (PanelTest, EscapeLeavesEditModeThenCloses)
{
    const int user = f.indexOf ("Warm Drive");
    // The second argument chooses publishing; false opens a plain edit. The pane then takes the
    // whole panel inside the margins, 672 by 472, including the place of the status row.
    panel->openMetadataEdit (user, false);
    ASSERT_TRUE (panel->isEditMode());
    EXPECT_TRUE (panel->getEditPane().isVisible());
    EXPECT_FALSE (panel->getListView().isVisible());
    EXPECT_EQ (panel->getEditPane().getBounds(), juce::Rectangle<int> (14, 14, width - 28, height - 28));
    EXPECT_EQ (panel->getStatusText(), "Editing preset metadata");
    EXPECT_FALSE (press (juce::KeyPress::downKey)) << "keys other than Escape are left alone in edit mode";

    // Each Escape undoes one level: this one leaves edit mode without asking for a close, the next
    // one closes the browser.
    EXPECT_TRUE (press (juce::KeyPress::escapeKey));
    EXPECT_FALSE (panel->isEditMode());
    EXPECT_EQ (f.closes, 0);

    f.controller.isOpen = true;
    EXPECT_TRUE (press (juce::KeyPress::escapeKey));
    EXPECT_EQ (f.closes, 1);
    EXPECT_FALSE (f.controller.isOpen);
}

TEST_F (PanelTest, APublishEditLeftWithEscapeNeverPublishesALaterEdit)
{
    const int user = f.indexOf ("Warm Drive");
    panel->openMetadataEdit (user, true);
    ASSERT_TRUE (panel->isPublishPending());
    EXPECT_EQ (panel->getEditPane().getSaveButton().getText(), "Publish");
    // The pending publish is held by the panel, not by one opening of the pane, so Escape has to
    // clear it. If it stayed set, the plain Save further down would request a publish and the
    // count would be 1.
    press (juce::KeyPress::escapeKey);
    EXPECT_FALSE (panel->isPublishPending());

    panel->openMetadataEdit (f.indexOf ("Warm Drive"), false);
    EXPECT_EQ (panel->getEditPane().getSaveButton().getText(), "Save");
    panel->getEditPane().save();
    EXPECT_FALSE (panel->isEditMode());
    EXPECT_EQ (publishes, 0);

    // A confirmed publish edit does publish.
    panel->openMetadataEdit (f.indexOf ("Warm Drive"), true);
    panel->getEditPane().getDescriptionEdit().setText ("Smooth", false);
    panel->getEditPane().save();
    EXPECT_EQ (publishes, 1);
}

TEST_F (PanelTest, FactoryRowsCannotBeOpenedForPublishing)
{
    // The refusal must leave the pending flag clear too, because a flag left set could attach
    // itself to the next edit that is saved.
    panel->openMetadataEdit (f.indexOf ("Classic Amp"), true);
    EXPECT_FALSE (panel->isEditMode());
    EXPECT_FALSE (panel->isPublishPending());
}

// A preset replaced by a named pipe while its publish pane is open: Publish is refused under its
// own verb with what the entry is now, never as a save that could not read the file, and the pipe
// stays as it is. Opening the pane on the pipe's row is refused the same way.
TEST_F (PanelTest, PublishingAnEntryThatIsNoRegularFileSaysWhatItIsUnderItsOwnVerb)
{
    auto& content = panel->getListView().getContent();
    const int row = f.indexOf ("Warm Drive");
    // The centre of the third 28 px slot from the row's right inset: two whole slots and half of
    // the next, 2 * 28 + 14 = 70 px in.
    const int publishSlot = content.getWidth() - Gui::PresetBrowserListView::rowInsetX - 2 * 28 - 14;

    halvo_test::click (content, { 40.0f, (float) row * 32 + 16 }, 80);
    ASSERT_EQ (f.controller.getSelectedIndex(), row);
    halvo_test::click (content, { (float) publishSlot, (float) row * 32 + 16 }, 80);
    ASSERT_TRUE (panel->isPublishPending());
    auto& pane = panel->getEditPane();
    typeInto (pane.getDescriptionEdit(), "Smooth");
    ASSERT_TRUE (pane.canPublish());

    // The file is swapped after the pane has accepted the edit, so a check made on opening cannot
    // notice it; the entry has to be looked at again when Publish is clicked.
    const auto file = f.lib.warmDrive();
    ASSERT_TRUE (file.deleteFile());
    // mkfifo fails on a name that exists, hence the delete before it. An ordinary open of a pipe
    // for reading waits until a writer comes, so its type has to be found out without opening it.
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    auto& publish = pane.getSaveButton();
    halvo_test::click (publish, publish.getLocalBounds().getCentre().toFloat(), 80);

    EXPECT_EQ (pane.getSaveProblem(), "Couldn't publish Warm Drive: it is a named pipe");
    EXPECT_EQ (publishes, 0);
    EXPECT_TRUE (panel->isEditMode());
    struct stat info {};
    // lstat examines the entry itself without opening it, so it neither waits on the pipe nor
    // follows a link.
    ASSERT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode)) << "nothing was written in its place";

    // Back in the list, the pipe's row opens no pane: it says what it is instead.
    panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_FALSE (panel->isEditMode());
    for (const bool publishing : { true, false })
    {
        panel->openMetadataEdit (row, publishing);
        EXPECT_FALSE (panel->isEditMode());
        EXPECT_EQ (panel->getStatusMessage(), juce::String ("Couldn't ") + (publishing ? "publish" : "edit")
                                                  + " Warm Drive: it is a named pipe");
    }
    file.deleteFile();
}

TEST_F (PanelTest, ResetViewGoesBackToTheStartView)
{
    // Moves everything away from the start view first: edit mode open, a publish pending, the
    // highlight off row 1. Without this the checks would pass even if resetView did nothing.
    panel->openMetadataEdit (f.indexOf ("Warm Drive"), true);
    panel->getTreeView().setSelectedRow (4);
    panel->resetView();
    EXPECT_FALSE (panel->isEditMode());
    EXPECT_FALSE (panel->isPublishPending());
    EXPECT_EQ (panel->getTreeView().getSelectedRow(), 1);
    EXPECT_TRUE (panel->getListView().isVisible());
}

TEST_F (PanelTest, OkAndRowClicksDoWhatTheySay)
{
    f.controller.isOpen = true;
    click (panel->getOkButton(), 5, 5);
    EXPECT_EQ (f.closes, 1);

    const int user = f.indexOf ("Warm Drive");
    click (panel->getListView().getContent(), 40, user * 32 + 10);
    EXPECT_EQ (f.controller.getSelectedIndex(), user);
    EXPECT_EQ (f.loads, juce::StringArray { "Warm Drive" });

    // Calls the double-click handler alone, without the single clicks that come before it in real
    // use. List rows are 32 px high, so user * 32 + 10 is 10 px into the row.
    panel->getListView().getContent().mouseDoubleClick (halvo_test::mouseEventAt (panel->getListView().getContent(), { 40.0f, (float) user * 32 + 10 }));
    EXPECT_EQ (f.closes, 2) << "a double click on a local row loads it and closes the browser";
}

TEST_F (PanelTest, DestructionEmptiesTheObserversItInstalled)
{
    // A callback of the panel's left in the controller would reach a destroyed object at the next
    // event. The checks below use a std::function's conversion to bool, which is false when it is
    // empty.
    panel.reset();
    EXPECT_FALSE (f.controller.onResultsChanged);
    EXPECT_FALSE (f.controller.onSelectionChanged);
    EXPECT_FALSE (f.controller.onOnlineLoadingChanged);
    EXPECT_FALSE (f.controller.onOnlineError);
    EXPECT_FALSE (f.controller.onSyncStateChanged);
    EXPECT_TRUE (f.controller.onCloseRequested) << "not the panel's to empty";
}

TEST_F (PanelTest, StatusTextIsPaintedInTheStatusRow)
{
    // A JUCE component starts out hidden, hence this call. The search is then limited to the left
    // 60 px of the row, far from the OK button at x 636, so the button's label cannot supply the
    // colour.
    panel->setVisible (true);
    const auto image = halvo_test::renderComponent (*panel);
    const auto row = panel->getStatusRowBounds().withWidth (60);
    EXPECT_TRUE (areaHasColour (image, row, ui_core::theme::palette()[11], 40));
}
} // namespace
