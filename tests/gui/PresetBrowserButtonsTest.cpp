/*
 * Checks the small controls of the preset browser: the sort button with its menu, the caption
 * buttons, and the pills for active tags. The sort button and the pills act on a controller from
 * the browser fixture, so tests send them a choice or a click and read the result back from the
 * controller's query. Counters hung on the callbacks show how often each control reported. The
 * pills do not follow the controller by themselves here: after a tag is toggled directly,
 * refresh() has to run before their layout is read.
 */
#include "BrowserTestSupport.h"

#include "gui/BrowserText.h"
#include "gui/PresetBrowserButtons.h"
#include "ui_core/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace browser_test;
using Gui::PresetBrowserActiveTagPills;
using Gui::PresetBrowserSortButton;
using Service::BrowserSortOrder;

namespace
{
TEST (PresetBrowserSortButton, MenuIdsOneToFiveInMenuOrderWithTheCurrentTicked)
{
    BrowserFixture f;
    PresetBrowserSortButton sort (f.controller);
    const auto menu = sort.buildMenu();

    juce::StringArray items;
    // Each entry becomes its id, its text and a star if ticked, so one comparison covers
    // numbering, order and the current choice.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.add (juce::String (it.getItem().itemID) + " " + it.getItem().text + (it.getItem().isTicked ? " *" : ""));

    EXPECT_EQ (items, (juce::StringArray { "1 Most Downloaded", "2 A-Z *", "3 Logical", "4 Newest", "5 Oldest" }));
    // 9 is not a valid order; the label falls back to "A-Z".
    EXPECT_EQ (PresetBrowserSortButton::labelFor ((BrowserSortOrder) 9), "A-Z");
}

TEST (PresetBrowserSortButton, AChoiceRequeriesOnlyWhenTheOrderChanges)
{
    BrowserFixture f;
    PresetBrowserSortButton sort (f.controller);
    int results = 0, sortChanged = 0;
    f.controller.onResultsChanged = [&] { ++results; };
    sort.onSortChanged = [&] { ++sortChanged; };

    // results is a running total, so a row repeating the number above it expects no new query. Ids
    // 1 to 5 are real choices; 0 and 6 lie outside and must leave the order as it was. Five valid
    // picks therefore give five reports but four queries, as the first picks the order already in
    // use.
    struct Case { int id; BrowserSortOrder order; int results; };
    const Case cases[] {
        { 2, BrowserSortOrder::AToZ, 0 },          // already current: nothing re-runs
        { 4, BrowserSortOrder::Newest, 1 },
        { 5, BrowserSortOrder::Oldest, 2 },
        { 3, BrowserSortOrder::Logical, 3 },
        { 1, BrowserSortOrder::MostDownloaded, 4 },
        { 0, BrowserSortOrder::MostDownloaded, 4 },  // menu dismissed
        { 6, BrowserSortOrder::MostDownloaded, 4 },
    };

    for (const auto& c : cases)
    {
        sort.applyMenuChoice (c.id);
        EXPECT_EQ (f.controller.getQuery().sortOrder, c.order) << c.id;
        EXPECT_EQ (results, c.results) << c.id;
    }

    EXPECT_EQ (sortChanged, 5) << "every pick from 1 to 5 reports, the same one included";
}

TEST (PresetBrowserSortButton, OnlineAChoiceRefreshesTheOnlineResults)
{
    BrowserFixture f;
    // Switched on before the callbacks are attached, so only what the menu choice itself causes is
    // recorded.
    f.controller.setOnlineMode (true);
    PresetBrowserSortButton sort (f.controller);
    juce::StringArray events;
    f.controller.onOnlineLoadingChanged = [&] (bool on) { events.add (on ? "loading" : "loaded"); };
    int results = 0;
    f.controller.onResultsChanged = [&] { ++results; };

    sort.applyMenuChoice (2);
    EXPECT_EQ (f.controller.getQuery().sortOrder, BrowserSortOrder::AToZ);
    EXPECT_EQ (events, juce::StringArray { "loaded" }) << "an online fetch, not a local query (no source here)";
    EXPECT_EQ (results, 0);
}

TEST (PresetBrowserCaptionButtons, ReactOnPressAndRepaintOnHover)
{
    Gui::PresetBrowserInitButton init;
    int clicks = 0;
    // Pressed before any handler is set: an empty callback must be tolerated, since calling an
    // empty std::function throws. The second press has a handler and counts at once, with no mouse
    // release sent.
    init.mouseDown (halvo_test::mouseEventAt (init, { 5.0f, 5.0f }));
    init.onClick = [&] { ++clicks; };
    init.mouseDown (halvo_test::mouseEventAt (init, { 5.0f, 5.0f }));
    EXPECT_EQ (clicks, 1);

    Gui::PresetBrowserOkButton ok;
    ok.setVisible (true);
    const auto image = halvo_test::renderComponent (ok, 50, 22);
    EXPECT_GT (halvo_test::countOpaquePixels (image, { 15, 4, 20, 14 }, 100), 0) << "the caption is drawn";

    // Hover: the plate, outline and caption take their hover look, repainting once on entering and
    // once on leaving.
    const auto render = [&ok] { return halvo_test::renderComponent (ok, 50, 22); };
    // Counts the pixels that differ between two renderings of the same size, so that zero means
    // identical images.
    const auto differingPixels = [] (const juce::Image& a, const juce::Image& b)
    {
        int n = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return n;
    };
    // The reference look is rendered before the pointer first enters; the last check compares
    // against it to show that leaving restores every pixel.
    const auto atRest = render();
    auto& repaints = widget_test::RepaintCounter::attach (ok);
    halvo_test::hover (ok, { 5.0f, 5.0f });
    EXPECT_EQ (repaints.count(), 1);
    halvo_test::hover (ok, { 6.0f, 5.0f });
    EXPECT_EQ (repaints.count(), 1) << "nothing changed";
    EXPECT_GT (differingPixels (render(), atRest), 20) << "hovered";
    halvo_test::unhover (ok);
    EXPECT_EQ (repaints.count(), 2);
    EXPECT_EQ (differingPixels (render(), atRest), 0) << "left";
}

// The pills are built from f.controller, so f has to stay declared before them.
class TagPillsTest : public ::testing::Test
{
protected:
    BrowserFixture f;
    PresetBrowserActiveTagPills pills { f.controller };
    int changes = 0;

    void SetUp() override
    {
        pills.setBounds (0, 0, 400, 22);
        pills.onChanged = [this] { ++changes; };
    }
};

TEST_F (TagPillsTest, HiddenWithoutTagsAndSizedFromTheTextWithDeadGaps)
{
    // Made visible first, so that the check below shows refresh() hiding the strip and not merely
    // leaving it hidden.
    pills.setVisible (true);
    pills.refresh();
    EXPECT_FALSE (pills.isVisible());
    EXPECT_TRUE (pills.getPills().empty());

    f.controller.toggleTag ("Tube");
    f.controller.toggleTag ("Saturation");
    pills.refresh();
    ASSERT_TRUE (pills.isVisible());
    ASSERT_EQ (pills.getPills().size(), 2u);

    const auto font = Gui::browser_text::smallFont();
    // A pill is its text plus 24 pixels, pills are 4 apart, and "Clear all" starts 8 after the
    // last one. With text widths of 20 and 60, the pills would span 0 to 44 and 48 to 132, "Clear
    // all" would start at 140, and the gap clicks below would land at 45, 135 and 139.
    const int tube = Gui::browser_text::singleLineWidth (font, "Tube") + 24;
    const int saturation = Gui::browser_text::singleLineWidth (font, "Saturation") + 24;
    EXPECT_EQ (pills.getPills()[0].bounds, juce::Rectangle<int> (0, 0, tube, 22));
    EXPECT_EQ (pills.getPills()[1].bounds, juce::Rectangle<int> (tube + 4, 0, saturation, 22));
    const int afterLast = tube + 4 + saturation;
    EXPECT_EQ (pills.getClearAllBounds(),
               juce::Rectangle<int> (afterLast + 8, 0, Gui::browser_text::singleLineWidth (font, "Clear all") + 8, 22));

    // The gaps between pills and before "Clear all" are dead.
    for (const int x : { tube + 1, afterLast + 3, afterLast + 7 })
        click (pills, x, 10);
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (f.controller.getQuery().tags.size(), 2);

    // Rectangles include their left edge, so this position already belongs to "Saturation";
    // clicking it removes that tag and leaves "Tube".
    click (pills, tube + 4, 10); // the first pixel of the second pill
    EXPECT_EQ (f.controller.getQuery().tags, juce::StringArray { "Tube" });
    EXPECT_EQ (changes, 1);
}

TEST_F (TagPillsTest, ClearAllAlsoClearsTextFolderAndSort)
{
    f.controller.setSearchText ("a");
    f.controller.setFolderFilter (Service::PresetType::Plugin, "User");
    // Any order other than A-Z would do: A-Z is what clearing returns to, so starting from it
    // would prove nothing.
    f.controller.setSortOrder (BrowserSortOrder::Newest);
    f.controller.toggleTag ("Tube");
    pills.refresh();

    const auto clearAll = pills.getClearAllBounds();
    click (pills, clearAll.getX(), clearAll.getCentreY());
    const auto& query = f.controller.getQuery();
    EXPECT_TRUE (query.tags.isEmpty());
    EXPECT_TRUE (query.text.isEmpty());
    EXPECT_TRUE (query.folder.isEmpty());
    EXPECT_EQ (query.sortOrder, BrowserSortOrder::AToZ);
    // The filters were set on the controller directly and did not count, and clearing all four
    // reports once, not once per filter.
    EXPECT_EQ (changes, 1);
}
} // namespace
