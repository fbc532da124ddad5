/*
 * Exercises the right-click menu as an overlay held by a slot: where it is placed, which presses
 * close it, how a row runs its action and what is painted. Showing a menu adds it to the top-level
 * component over everything else, and closing it takes it out of there at once, while its deletion
 * waits for the message loop. That is why the tests look at the slot and the child count first,
 * and only expect null pointers after pumpMessages. The expected positions follow from an editor
 * of 530 by 615, rows of 28 and an inset of 4.
 */
#include "gui/ContextMenuOverlay.h"
#include "gui/DeleteConfirmDialog.h"

#include "GuiTestSupport.h"
#include "support/ComponentRendering.h"
#include "support/SyntheticMouse.h"
#include "ui_core/theme/PanelStyleBuilders.h"

#include <gtest/gtest.h>

namespace
{
using Gui::ContextMenuOverlay;
using gui_test::pumpMessages;

// A window with a list inside it, as the browser will right-click it.
struct MenuHost
{
    gui_test::EditorStandIn editor;
    juce::Component list;
    // Declared after the editor and the list, so it is destroyed before them and an open menu
    // closes while its parent still exists.
    Gui::OverlaySlot slot;
    juce::StringArray ran;

    MenuHost()
    {
        list.setBounds (20, 40, 300, 400);
        editor.addAndMakeVisible (list);
    }

    // Each action keeps its own copy of the label, because the loop's variable ends with each
    // turn. It also keeps a pointer to this host, which must therefore stay where it is while the
    // menu is open.
    std::vector<ContextMenuOverlay::Item> items (int count)
    {
        std::vector<ContextMenuOverlay::Item> result;
        for (int i = 0; i < count; ++i)
        {
            const auto label = "Item " + juce::String (i);
            result.push_back ({ label, [this, label] { ran.add (label); } });
        }
        return result;
    }

    // The point is not relative to the list: with the list at (20, 40), a menu opened at (100,
    // 120) still has its corner at (100, 120) in the editor.
    ContextMenuOverlay& open (int count, juce::Point<int> screen)
    {
        return ContextMenuOverlay::show (slot, list, items (count), screen);
    }
};

TEST (ContextMenuOverlay, RowsOfTwentyEightUnderTheMouse)
{
    MenuHost host;
    auto& menu = host.open (3, { 100, 120 });
    EXPECT_EQ (menu.getParentComponent(), &host.editor) << "over the top-level component, not the list";
    EXPECT_EQ (menu.getBounds(), host.editor.getLocalBounds());
    // The rows sit inside the menu's inset, as the popup menus' rows do.
    EXPECT_EQ (menu.getMenuBounds(), juce::Rectangle<int> (100, 120, 180, 84 + 8));
    ASSERT_EQ (menu.getNumRows(), 3);
    for (int i = 0; i < 3; ++i)
    {
        // The width of 180 less an inset of 4 on either side leaves 172. The third row starts at 4
        // + 56 = 60 and ends at 88, which leaves 4 of the 92 below it.
        EXPECT_EQ (menu.getRow (i).getBounds(), juce::Rectangle<int> (4, 4 + 28 * i, 172, 28));
        EXPECT_EQ (menu.getRow (i).getName(), "ctxItem");
        EXPECT_EQ (menu.getRow (i).getText(), "Item " + juce::String (i));
    }
}

TEST (ContextMenuOverlay, PulledInFromTheRightAndBottomEdges)
{
    struct Case { juce::Point<int> mouse; juce::Point<int> topLeft; };
    // Four rows make 4 * 28 + 8 = 120 pixels, so the furthest corner that still fits is (530 -
    // 180, 615 - 120) = (350, 495). Each axis is pulled in on its own.
    const Case cases[] = {
        { { 400, 100 }, { 530 - 180, 100 } },       // right edge
        { { 100, 600 }, { 100, 615 - 4 * 28 - 8 } },    // bottom edge
        { { 520, 610 }, { 530 - 180, 615 - 112 - 8 } }, // both
        { { 350, 495 }, { 350, 495 } },                 // exactly fits
    };
    for (const auto& c : cases)
    {
        MenuHost host;
        EXPECT_EQ (host.open (4, c.mouse).getMenuBounds().getPosition(), c.topLeft) << c.mouse.toString();
    }

    // A menu taller than the window starts above its top.
    MenuHost host;
    // Thirty rows make 848 pixels, so the top lands at 615 - 848 = -233: the bottom edge is kept
    // and the first rows lie outside the window.
    EXPECT_EQ (host.open (30, { 10, 10 }).getMenuBounds().getY(), 615 - 30 * 28 - 8);
}

TEST (ContextMenuOverlay, PressBesideClosesWithoutRunningAnything)
{
    struct Case { juce::Point<float> press; bool closes; };
    // The menu covers x from 100 to 279 and y from 120 to 211; the first pixel past either edge
    // already counts as beside it.
    const Case cases[] = {
        { { 100.0f, 120.0f }, false }, // top-left pixel of the menu
        { { 279.0f, 211.0f }, false }, // bottom-right pixel (three rows and the inset above and below)
        { { 280.0f, 150.0f }, true },  // x = left + 180
        { { 150.0f, 212.0f }, true },  // y = top + height
        { { 5.0f, 5.0f }, true },
    };
    for (const auto& c : cases)
    {
        MenuHost host;
        auto& menu = host.open (3, { 100, 120 });
        menu.mouseDown (halvo_test::mouseEventAt (menu, c.press));
        EXPECT_EQ (host.slot.isOpen(), ! c.closes) << c.press.toString();
        // The list is always one child; the overlay is the second for as long as it is open.
        EXPECT_EQ (host.editor.getNumChildComponents(), c.closes ? 1 : 2) << c.press.toString();
        EXPECT_TRUE (host.ran.isEmpty());
        // Lets the pending deletion of a closed overlay happen while its host is still there.
        pumpMessages();
    }
}

TEST (ContextMenuOverlay, ARowRunsItsActionOnceThenTheMenuGoesOnTheNextLoop)
{
    MenuHost host;
    auto& menu = host.open (3, { 100, 120 });
    // These pointers turn null when the component is deleted, which tells a menu that is only
    // detached from one that is gone.
    juce::Component::SafePointer<juce::Component> overlay (&menu);
    juce::Component::SafePointer<juce::Component> row (&menu.getRow (1));

    // The handler belongs to the row, so deleting the menu inside this call would destroy the
    // function while it is still running.
    menu.getRow (1).onClick();
    EXPECT_EQ (host.ran, juce::StringArray ("Item 1"));
    EXPECT_FALSE (host.slot.isOpen());
    EXPECT_EQ (overlay->getParentComponent(), nullptr);
    EXPECT_NE (row, nullptr) << "the clicked row outlives its own click";

    pumpMessages();
    EXPECT_EQ (overlay, nullptr);
    EXPECT_EQ (host.ran.size(), 1);
}

TEST (ContextMenuOverlay, AnActionThatOpensADialogLeavesTheDialogOpen)
{
    // With one shared slot, the dialog takes the very place the menu held, so a menu that closed
    // the slot after running its action would take the dialog away. With a second slot, the menu
    // has to go without the dialog replacing it.
    for (bool sameSlot : { true, false })
    {
        MenuHost host;
        Gui::OverlaySlot dialogSlot;
        auto& targetSlot = sameSlot ? host.slot : dialogSlot;
        std::vector<ContextMenuOverlay::Item> items { { "Delete", [&] {
            targetSlot.show (std::make_unique<DeleteConfirmDialogOverlay>(), host.editor);
        } } };
        auto& menu = ContextMenuOverlay::show (host.slot, host.list, std::move (items), { 50, 50 });
        juce::Component::SafePointer<juce::Component> overlay (&menu);

        menu.getRow (0).onClick();
        pumpMessages();
        EXPECT_EQ (overlay, nullptr) << sameSlot;
        ASSERT_TRUE (targetSlot.isOpen()) << sameSlot;
        EXPECT_NE (targetSlot.getAs<DeleteConfirmDialogOverlay>(), nullptr);
        EXPECT_EQ (host.editor.getNumChildComponents(), 2) << "the list and the dialog";
    }
}

TEST (ContextMenuOverlay, ClosingItsOwnerClosesAnOpenMenu)
{
    gui_test::EditorStandIn editor;
    juce::Component::SafePointer<juce::Component> overlay;
    {
        Gui::OverlaySlot slot;
        // The slot ends with this scope and closes the menu without any press; the editor loses
        // its child right there, the object itself goes with the next message loop.
        overlay = &ContextMenuOverlay::show (slot, editor, { { "Rename", [] {} } }, { 10, 10 });
    }
    EXPECT_EQ (editor.getNumChildComponents(), 0);
    pumpMessages();
    EXPECT_EQ (overlay, nullptr);
}

TEST (ContextMenuOverlay, EmptyMenuClosesOnAnyPress)
{
    MenuHost host;
    auto& menu = host.open (0, { 100, 120 });
    // With no rows the inset is dropped too. A height of 0 contains no point, so even a press on
    // the menu's own corner counts as beside it.
    EXPECT_EQ (menu.getMenuBounds(), juce::Rectangle<int> (100, 120, 180, 0));
    menu.mouseDown (halvo_test::mouseEventAt (menu, { 100.0f, 120.0f }));
    EXPECT_FALSE (host.slot.isOpen());
    pumpMessages();
}

TEST (ContextMenuOverlay, PaintsTheMenuOnlyAndHighlightsTheRowUnderTheMouse)
{
    MenuHost host;
    auto& menu = host.open (2, { 100, 120 });
    const auto popup = ui_core::theme::makeDropdownStyle().popup;

    const auto before = halvo_test::renderComponent (menu);
    EXPECT_EQ (before.getPixelAt (50, 50).getAlpha(), 0) << "the overlay itself is transparent";
    // The first row spans y from 124 to 151 and the second from 152 to 179, both up to x = 275, so
    // (270, 130) and (270, 160) sample one row each near its right end.
    EXPECT_TRUE (halvo_test::coloursClose (before.getPixelAt (270, 130), popup.backgroundColour, 3));

    // Setting the state stands in for the hover, so no mouse has to be moved.
    menu.getRow (0).setState (juce::Button::buttonOver);
    const auto after = halvo_test::renderComponent (menu);
    EXPECT_TRUE (halvo_test::coloursClose (after.getPixelAt (270, 130), popup.highlightedBackgroundColour.withAlpha (1.0f), 3));
    EXPECT_TRUE (halvo_test::coloursClose (after.getPixelAt (270, 160), popup.backgroundColour, 3)) << "other rows stay clear";
}
} // namespace

namespace
{
// The highlight of a row stays inside the menu's rounded outline: it never paints the outline,
// the inset inside it or the corners.
TEST (ContextMenuOverlay, AHighlightedRowStaysInsideTheRoundedOutline)
{
    MenuHost host;
    auto& menu = host.open (2, { 100, 120 });
    auto popup = ui_core::theme::makeDropdownStyle().popup;
    const auto highlight = popup.highlightedBackgroundColour.withAlpha (1.0f);
    menu.getRow (0).setState (juce::Button::buttonOver);
    const auto image = halvo_test::renderComponent (menu);

    const auto area = menu.getMenuBounds();
    // Proves first that the highlight was painted at all; without it the checks below would also
    // pass on a menu with no highlight.
    EXPECT_TRUE (halvo_test::coloursClose (image.getPixelAt (area.getCentreX(), area.getY() + 10), highlight, 3));
    for (int x = area.getX(); x < area.getRight(); ++x)
        for (int y = area.getY(); y < area.getY() + ContextMenuOverlay::inset; ++y)
            EXPECT_FALSE (halvo_test::coloursClose (image.getPixelAt (x, y), highlight, 3)) << x << "," << y;
    // Looks at the two outermost columns on either side, where the outline and the rounded corners
    // run, over the height of one row.
    for (int y = area.getY(); y < area.getY() + ContextMenuOverlay::rowHeight; ++y)
        for (int x : { area.getX(), area.getX() + 1, area.getRight() - 2, area.getRight() - 1 })
            EXPECT_FALSE (halvo_test::coloursClose (image.getPixelAt (x, y), highlight, 3)) << x << "," << y;
}
} // namespace
