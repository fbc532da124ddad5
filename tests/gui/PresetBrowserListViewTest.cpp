/*
 * Checks the list of presets: its empty states and their buttons, its rows with their icons,
 * author and separator, and what clicks and hovering report. The tests set up search, filter or
 * selection in the fixture's controller, refresh the list where the rows changed, and then read
 * its state, render it to an image or send it mouse events. Callbacks are recorded as short texts,
 * so a test compares both which one fired and for which row. Most events go straight to the
 * content component; tests that depend on how a window delivers the pointer use a HeadlessWindow.
 * The last test covers the tinting of SVG icons on its own.
 */
#include "BrowserTestSupport.h"

#include "gui/BrowserText.h"
#include "gui/PresetBrowserListView.h"
#include "support/HeadlessWindow.h"
#include "support/RescuedWork.h"
#include "support/StalledFolder.h"
#include "ui_core/theme/ThemePalette.h"

#include <gtest/gtest.h>

using namespace browser_test;
using Gui::PresetBrowserListView;
using SyncState = PresetBrowserListView::SyncState;

namespace
{
class ListViewTest : public ::testing::Test
{
protected:
    // Must come before the list, which is built on its controller and so has to be destroyed
    // first.
    BrowserFixture f;
    PresetBrowserListView list { f.controller };
    juce::StringArray calls;

    static constexpr int width = 300;
    static constexpr int height = 200;

    void SetUp() override
    {
        list.wireCallbacks();
        // Each row callback adds its name and the row, such as "edit 3", while the button
        // callbacks add a bare word. Comparing the whole array therefore also catches an extra
        // call or a wrong order.
        const auto record = [this] (const juce::String& what) { return [this, what] (int row) { calls.add (what + " " + juce::String (row)); }; };
        list.onRowClicked = record ("row");
        list.onRowDoubleClicked = record ("double");
        list.onEditClicked = record ("edit");
        list.onDeleteClicked = record ("delete");
        list.onDownloadClicked = record ("download");
        list.onPublishClicked = record ("publish");
        list.onRowRightClicked = record ("right");
        list.onIconSpotOfUnselectedRowClicked = record ("select");
        list.onSearchOnlineClicked = [this] { calls.add ("online"); };
        list.onSearchLocalClicked = [this] { calls.add ("local"); };
        list.onRetryClicked = [this] { calls.add ("retry"); };
        list.setBounds (0, 0, width, height);
        list.refresh();
    }

    auto& content() { return list.getContent(); }

    juce::StringArray visibleButtons()
    {
        // Gives text and top edge, such as "Retry @118". The order is that of the loop, not that
        // on screen, so "Search local instead" comes before "Retry" although it lies lower.
        // isVisible reads the component's own flag, so no window is needed.
        juce::StringArray shown;
        for (auto* b : { &list.getSearchOnlineButton(), &list.getSearchLocalButton(), &list.getRetryButton() })
            if (b->isVisible())
                shown.add (b->getText() + " @" + juce::String (b->getY()));
        return shown;
    }

    /** x in the middle of icon slot n (1 to 3). */
    static int slotX (int slot) { return width - 10 - 28 * slot + 14; }
};

TEST_F (ListViewTest, EmptyStatesSayWhyAndOfferTheRightButtons)
{
    f.controller.setSearchText ("no such preset anywhere");
    list.refresh();
    EXPECT_EQ (content().emptyText(), "No presets found");
    EXPECT_EQ (visibleButtons(), juce::StringArray { "Search HalvoCommunity online @" + juce::String (height / 2 + 18) });
    // Centred in the width of 300: x runs from 30 to 270, and the top edge is 18 below the middle,
    // at 118.
    EXPECT_EQ (list.getSearchOnlineButton().getBounds(), juce::Rectangle<int> (width / 2 - 120, height / 2 + 18, 240, 28));
    list.getSearchOnlineButton().triggerClick();
    // The click is posted, so it only reaches the callback once messages are dispatched.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (calls, juce::StringArray { "online" });

    f.controller.setSearchText ({});
    f.controller.setSearchText ("also nothing");
    f.controller.setOnlineMode (true); // no community source: an empty online list
    f.controller.setSearchText ("still nothing");
    list.refresh();

    struct Case { SyncState state; const char* text; juce::StringArray buttons; };
    // While connecting there is nothing to press. Offline and Error offer the same two buttons,
    // Retry at 118 and the local search at 154, and differ only in the text.
    const Case cases[] {
        { SyncState::Syncing, "Connecting...", {} },
        { SyncState::Offline, "Can't connect right now",
          { "Search local instead @" + juce::String (height / 2 + 54), "Retry @" + juce::String (height / 2 + 18) } },
        // A sync the service answered with an error can be tried again as well.
        { SyncState::Error, "No presets found",
          { "Search local instead @" + juce::String (height / 2 + 54), "Retry @" + juce::String (height / 2 + 18) } },
    };

    for (const auto& c : cases)
    {
        // No refresh follows: setting the state alone has to update both the text and the buttons.
        list.setSyncState (c.state);
        EXPECT_EQ (content().emptyText(), c.text);
        EXPECT_EQ (visibleButtons(), c.buttons) << c.text;
    }
}

TEST_F (ListViewTest, EmptyLocalListWithoutTextShowsNoButtonAndTheTextInTheTopRow)
{
    // The list is emptied by a tag filter instead of a search text, so there is no text to search
    // for online and no button is offered.
    f.controller.toggleTag ("NoSuchTag");
    list.refresh();
    EXPECT_TRUE (visibleButtons().isEmpty());
    // An empty list keeps the height of one row, which is where its text is drawn.
    EXPECT_EQ (content().getHeight(), 32);

    list.setVisible (true);
    const auto image = halvo_test::renderComponent (list);
    EXPECT_TRUE (areaHasColour (image, { 0, 0, width, 32 }, ui_core::theme::palette()[11], 40));
    EXPECT_EQ (halvo_test::countOpaquePixels (image, { 0, 40, width, height - 40 }), 0);
}

// A scan folder on a mount that does not answer: the list shows the rows of the folders that do
// and, on a line below them, which folder does not answer; with no rows, that is what it says.
TEST_F (ListViewTest, AFolderThatDoesNotAnswerIsNamedBelowTheRowsOrInPlaceOfThem)
{
    halvo_test::StalledFolder stalled (f.lib.temp.file ("Network Share"));
    if (! stalled.isMounted())
        GTEST_SKIP() << "no FUSE mount here: " << stalled.getWhyNot();

    // Added before the open below, so that the open has to deal with the stalled folder.
    f.lib.plugins->extraFolders.add (stalled.getFolder());
    // If the open has not returned after 10 seconds, the second function releases the folder, so
    // the test fails instead of hanging.
    ASSERT_TRUE (halvo_test::returnsUnrescued ([&] { f.controller.open(); }, [&] { stalled.release(); return true; },
                                               std::chrono::seconds (10)))
        << "the open stood in the folder";
    list.refresh();

    const auto notice = juce::String ("The folder Network Share does not answer");
    const int rows = (int) f.controller.getResults().size();
    ASSERT_GT (rows, 0);
    EXPECT_EQ (content().getHeight(), 32 * (rows + 1)) << "a line for the notice below the rows";

    // Made as tall as the content, so that the notice line, which starts at 32 * rows, lies inside
    // the rendered image without scrolling.
    list.setSize (width, 32 * (rows + 1));
    list.setVisible (true);
    const auto image = halvo_test::renderComponent (list);
    EXPECT_TRUE (areaHasColour (image, { 0, 32 * rows, width, 32 }, ui_core::theme::palette()[11], 40)) << "the notice is drawn";

    // The walk reads the folder's listing; its stuck file's lookup holds the folder's other
    // lookups on this share, so what is named is the folder or, once its listing answered, the
    // file that keeps it back.
    f.controller.setSearchText ("no such preset anywhere");
    list.refresh();
    EXPECT_TRUE (content().emptyText() == notice || content().emptyText() == "The file Stuck.plvpreset does not answer")
        << content().emptyText();
}

TEST_F (ListViewTest, ContentIs32PerRowAndScrollsBackToTopOnRefresh)
{
    struct Case { const char* text; int rows; };
    // The first count is read before the loop sets a search text, so it stands for the unfiltered
    // list.
    for (const auto& c : { Case { "", (int) f.controller.getResults().size() }, Case { "warm", 1 }, Case { "zzz", 0 } })
    {
        f.controller.setSearchText (c.text);
        list.refresh();
        ASSERT_EQ ((int) f.controller.getResults().size(), c.rows) << c.text;
        // One row and no rows both give 32, since the empty text needs a line of its own.
        EXPECT_EQ (content().getHeight(), juce::jmax (32, 32 * c.rows)) << c.text;
    }

    f.controller.setSearchText ({});
    // Only a little more than one row fits now, so the last row lies outside the view. The size is
    // set before the selection, which is why resized() is called by hand to bring that row into
    // view.
    list.setSize (width, 40);
    f.controller.setSelectedIndex ((int) f.controller.getResults().size() - 1);
    list.resized();
    EXPECT_GT (list.getViewport().getViewPositionY(), 0) << "the selected row is scrolled into view";
    // The selection is still on the last row, yet a refresh goes back to the top instead of
    // following it.
    list.refresh();
    EXPECT_EQ (list.getViewport().getViewPositionY(), 0);
}

TEST_F (ListViewTest, OnlyTheSelectedLocalRowReactsToItsIcons)
{
    const int user = f.indexOf ("Warm Drive");
    const int factory = f.indexOf ("Classic Amp");
    ASSERT_GE (user, 0);
    ASSERT_GE (factory, 0);
    const auto yOf = [] (int row) { return row * 32 + 16; };

    struct Case { int row; bool select; int x; bool right; const char* expected; };
    // With a width of 300 the slots are centred at x 276 for delete, 248 for edit and 220 for
    // publish; 40 lies on the name. An unselected row answers at the first two with "select", so
    // that a first click can't delete or edit. Slot 3 of a factory row counts as a plain row click
    // whether it is selected or not.
    const Case cases[] {
        { user, false, slotX (1), false, "select" },    // not selected: where its icons would be, only selected
        { user, false, slotX (2), false, "select" },
        { factory, false, slotX (1), false, "select" },
        { user, false, 40, false, "row" },              // elsewhere a plain row click
        { user, false, slotX (3), false, "publish" },   // publishing acts on the first click
        { factory, false, slotX (3), false, "row" },
        { user, true, slotX (1), false, "delete" },
        { user, true, slotX (2), false, "edit" },
        { user, true, slotX (3), false, "publish" },
        { user, true, 40, false, "row" },
        { factory, true, slotX (3), false, "row" },     // factory rows cannot be published
        { factory, true, slotX (2), false, "edit" },
        { user, true, slotX (1), true, "right" },       // a right click on an icon is only a right click
    };

    for (const auto& c : cases)
    {
        // Each case sets its own selection, with -1 for none, so that no case depends on what an
        // earlier click did.
        f.controller.setSelectedIndex (c.select ? c.row : -1);
        calls.clear();
        click (content(), c.x, yOf (c.row), c.right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier);
        // The array must hold exactly one entry, so an icon click that also reported a row click
        // would fail.
        EXPECT_EQ (calls, juce::StringArray { juce::String (c.expected) + " " + juce::String (c.row) }) << c.expected << " x=" << c.x;
    }

    calls.clear();
    // Five pixels past the end of the last row, where a row number worked out from y would be one
    // too high for the results.
    click (content(), 40, 32 * (int) f.controller.getResults().size() + 5);
    EXPECT_TRUE (calls.isEmpty()) << "below the rows nothing happens";
}

TEST_F (ListViewTest, AnUnsetIconCallbackLetsTheClickCountAsARowClick)
{
    // Clears the callback of the content, not the recording one of the list, which is still set.
    // Since "row" is expected instead of "delete", the content has to check its own callback
    // before it treats the spot as an icon.
    content().onDeleteClicked = nullptr;
    const int user = f.indexOf ("Warm Drive");
    f.controller.setSelectedIndex (user);
    click (content(), slotX (1), user * 32 + 16);
    EXPECT_EQ (calls, juce::StringArray { "row " + juce::String (user) });
}

TEST_F (ListViewTest, HoverNamesTheIconAndTheSelectedRowDrawsIcons)
{
    const int user = f.indexOf ("Warm Drive");
    const int factory = f.indexOf ("Classic Amp");
    f.controller.setSelectedIndex (user);

    struct Case { int row; int x; PresetBrowserListView::RowAction action; juce::String tooltip; };
    using A = PresetBrowserListView::RowAction;
    // The user row is selected and names an action in each slot. The factory row is not selected,
    // so its delete slot has to report None; the tooltip is not compared there.
    for (const auto& c : { Case { user, slotX (1), A::Delete, "Delete Preset" }, Case { user, slotX (2), A::Edit, "Edit Preset Metadata" },
                           Case { user, slotX (3), A::Publish, "Publish to HalvoCommunity" }, Case { factory, slotX (1), A::None, {} } })
    {
        content().mouseMove (halvo_test::mouseEventAt (content(), { (float) c.x, (float) (c.row * 32 + 16) }));
        EXPECT_EQ (content().getHoveredAction(), c.action);
        if (c.action != A::None)
            EXPECT_EQ (content().getTooltip(), c.tooltip);
    }

    content().mouseExit (halvo_test::mouseEventAt (content(), {}));
    EXPECT_EQ (content().getHoveredAction(), A::None);

    // Icons: the selected user row shows three slots of ink, the factory row (selected) two.
    list.setVisible (true);
    auto image = halvo_test::renderComponent (list);
    // A square of 16 pixels around the middle of the slot; for slot 1 it runs from x 268 to 284,
    // and it leaves out 8 pixels at the top and bottom of the row.
    const auto slotArea = [] (int row, int slot) { return juce::Rectangle<int> (slotX (slot) - 8, row * 32 + 8, 16, 16); };
    for (int slot = 1; slot <= 3; ++slot)
        EXPECT_GT (halvo_test::countOpaquePixels (image, slotArea (user, slot), 60), 0) << slot;

    f.controller.setSelectedIndex (factory);
    // Rendered again because an image keeps what was drawn before the selection moved.
    image = halvo_test::renderComponent (list);
    EXPECT_GT (halvo_test::countOpaquePixels (image, slotArea (factory, 2), 60), 0);
    EXPECT_FALSE (areaHasColour (image, slotArea (factory, 3), ui_core::theme::palette()[11], 30)) << "no publish icon";
}

// The pointer, moved through the window onto the publish icon of a row that is not selected,
// finds publishing offered there (icon and tooltip), and its first press publishes that row.
TEST_F (ListViewTest, APublishableRowOffersPublishingUnderTheMouseBeforeItIsSelected)
{
    const int user = f.indexOf ("Warm Drive");
    f.controller.setSelectedIndex (-1);
    list.setVisible (true);
    // Moves and presses go through a window here, so the list gets them as it would from a real
    // pointer, including the exit at the end.
    halvo_test::HeadlessWindow window (list);
    const auto slotArea = [] (int row, int slot) { return juce::Rectangle<int> (slotX (slot) - 8, row * 32 + 8, 16, 16); };
    const juce::Point<float> icon ((float) slotX (3), (float) (user * 32 + 16));

    // The glide starts at x 160, left of the icons, and ends at 220, so the action has to change
    // while the pointer stays on the same row.
    window.glide (icon.translated (-60.0f, 0.0f), icon);
    EXPECT_EQ (content().getHoveredAction(), PresetBrowserListView::RowAction::Publish);
    EXPECT_EQ (content().getTooltip(), "Publish to HalvoCommunity");

    auto image = halvo_test::renderComponent (list);
    EXPECT_GT (halvo_test::countOpaquePixels (image, slotArea (user, 3), 60), 0) << "the publish icon shows";
    // An author's name would end at x 290 and run through this square, so having no ink here also
    // means that the name gives way while the icon is offered.
    EXPECT_EQ (halvo_test::countOpaquePixels (image, slotArea (user, 1), 60), 0) << "deleting waits for a selection";

    window.glideAndClick (icon.translated (-3.0f, 2.0f), icon);
    // Nothing but "publish" may be recorded: the press must not be reported as a row click or a
    // selection first.
    EXPECT_EQ (calls, juce::StringArray { "publish " + juce::String (user) }) << "the first press publishes";

    window.glide (icon, { (float) width + 40.0f, icon.y }); // out of the window
    EXPECT_EQ (content().getHoveredAction(), PresetBrowserListView::RowAction::None);
}

TEST_F (ListViewTest, AuthorColumnIsAtMostThreeTenthsAndVanishesWhenSelected)
{
    const auto font = Gui::browser_text::smallFont();
    // The column is as wide as the name but at most 30 percent of the width given. At 100 the long
    // name is cut to 30; at 280 the limit is 84 and "Bo" keeps its own width; at 0 nothing is
    // left.
    EXPECT_EQ (PresetBrowserListView::authorColumnWidth (100, font, "An extremely long author name indeed"), 30);
    const int shortWidth = Gui::browser_text::singleLineWidth (font, "Bo");
    EXPECT_EQ (PresetBrowserListView::authorColumnWidth (280, font, "Bo"), shortWidth);
    EXPECT_EQ (PresetBrowserListView::authorColumnWidth (0, font, "Bo"), 0);

    // "Warm Drive" by Ana: the author is drawn right-aligned at the row's right end.
    const int row = f.indexOf ("Warm Drive");
    list.setVisible (true);
    auto image = halvo_test::renderComponent (list);
    // The name ends 10 pixels before the right edge, so its left edge follows from its measured
    // width.
    const juce::Rectangle<int> authorArea (width - 10 - Gui::browser_text::singleLineWidth (font, "Ana"), row * 32 + 4,
                                           Gui::browser_text::singleLineWidth (font, "Ana"), 24);
    EXPECT_GT (halvo_test::countOpaquePixels (image, authorArea, 60), 0);

    f.controller.setSelectedIndex (row);
    image = halvo_test::renderComponent (list);
    EXPECT_FALSE (areaHasColour (image, authorArea.withTrimmedLeft (0).withWidth (6), ui_core::theme::palette()[11], 10))
        << "selected rows show icons, not the author";
}

// Two quick presses on a row, as the window delivers them, report the row and then its double
// click. Should the rows move under the pointer between the presses (the list scrolled a row), the
// second press meets another row: it counts as a click on that row, and the pair as a double click
// on neither.
TEST_F (ListViewTest, DoubleClickReportsTheRowBothPressesMet)
{
    // About three rows fit, which leaves room to scroll by the one row that the second case needs.
    list.setSize (width, 100);
    ASSERT_GT (content().getHeight(), list.getHeight()) << "a list that can scroll";
    halvo_test::HeadlessWindow window (list);
    // The spot is converted to the window's coordinates, since that is where the presses are made.
    // Its y of 40 in the list falls on row 1, which covers 32 to 63.
    const auto spot = window.getLocalPoint (&list, juce::Point<int> { 50, 40 }).toFloat();
    const auto doubleClick = [&] (const std::function<void()>& betweenThePresses)
    {
        calls.clear();
        window.doubleClick (spot, betweenThePresses);
    };

    doubleClick ([] {});
    // Each press is reported as a row click of its own, and the double click follows as a third
    // call. An owner that handles both therefore gets the row clicks first.
    EXPECT_EQ (calls, (juce::StringArray { "row 1", "row 1", "double 1" }));

    // Scrolling by 32 puts content y 72 under the same spot, which is row 2 (64 to 95), so the
    // second press meets a different row.
    doubleClick ([this] { list.getViewport().setViewPosition (0, PresetBrowserListView::rowHeight); });
    EXPECT_EQ (calls, (juce::StringArray { "row 1", "row 2" })) << "no double click on a row pressed once";
}

TEST_F (ListViewTest, NarrowRowsStillDrawTheirNameAndSkipTheSeparatorWhenTiny)
{
    list.setVisible (true);
    auto image = halvo_test::renderComponent (list, 30, 100);
    // Names start at x 10, so even at a width of 30 some ink has to appear in the ten pixels after
    // that.
    EXPECT_GT (halvo_test::countOpaquePixels (image, { 10, 4, 10, 24 }, 60), 0);

    image = halvo_test::renderComponent (list, 16, 100);
    // The separator would lie on the last pixel line of the first row, y 31. At a width of 16
    // there is less room than two margins of 10 need, so none may be drawn.
    EXPECT_FALSE (areaHasColour (image, { 0, 31, 16, 1 }, ui_core::theme::palette()[17], 20));
}

TEST (TintedIcon, RecoloursBlackStrokesAndRejectsBadText)
{
    // The black square covers 2 to 22 of the 24 units, so the centre pixel read below lies well
    // inside it, away from blended edges.
    const auto svg = juce::String ("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><rect x=\"2\" y=\"2\" width=\"20\" height=\"20\" fill=\"#000000\"/></svg>");
    auto icon = Gui::makeTintedIcon (svg, juce::Colours::red);
    ASSERT_NE (icon, nullptr);
    // The image starts out transparent, so a red pixel can only come from the icon.
    juce::Image image (juce::Image::ARGB, 24, 24, true);
    juce::Graphics g (image);
    icon->drawWithin (g, { 0.0f, 0.0f, 24.0f, 24.0f }, juce::RectanglePlacement::centred, 1.0f);
    EXPECT_TRUE (halvo_test::coloursClose (image.getPixelAt (12, 12), juce::Colours::red));
    // Text that can't be parsed as SVG gives a null pointer, which callers have to check before
    // drawing.
    EXPECT_EQ (Gui::makeTintedIcon ("not svg <", juce::Colours::red), nullptr);
}
} // namespace
