/*
 * Checks the menu that drops down from the editor's menu button: its layout and look, the ways it
 * closes and what its items set off. Tests open it through the button's handler or showLogoMenu(),
 * and drive it by calling handlers directly, by passing a made-up mouse state to
 * tickLogoMenuClickAway(), or by clicks through a headless window. A chosen item closes the menu
 * before its action runs, but the panel and its buttons are deleted later, so messages are pumped
 * before looking for the deletion.
 */
#include "EditorFixture.h"

#include "support/ComponentRendering.h"
#include "support/HeadlessWindow.h"
#include "ui_core/theme/PanelStyleBuilders.h"

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace logo_menu_test_cases {

namespace
{
using Rect = juce::Rectangle<int>;

class LogoMenuTest : public settings_editor_test::EditorFixture
{
protected:
    // Converted to editor coordinates, because the menu panel is a child of the editor and is
    // placed in them.
    Rect menuButtonArea()
    {
        auto* button = editor->getMenuButton();
        return editor->getLocalArea (button, button->getLocalBounds());
    }

    ui_core::TextButton* item (const char* name) { return editor->getLogoMenu()->findItem (name); }

    // Hands the tick a held button at an editor position with no mouse event behind it, so the
    // click-away rule runs apart from the menu button's own click.
    void pressAt (juce::Point<int> position) { editor->tickLogoMenuClickAway ({ true, position }); }
};

TEST_F (LogoMenuTest, DropsDownUnderTheMenuButtonWithItsFourItemsAndStaysThereOnResize)
{
    openEditor();
    editor->getMenuButton()->onClick();
    ASSERT_TRUE (editor->isLogoMenuOpen());
    auto* panel = editor->getLogoMenu()->getPanel();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getParentComponent(), editor.get());
    EXPECT_TRUE (panel->isAlwaysOnTop());

    struct Item { const char* name; const char* label; };
    const Item items[] = { { "logoMenuInit", "Init Preset" },
                           { "logoMenuTheme", "Customize Colors..." },
                           { "logoMenuUpdate", "Check for Updates..." },
                           { "logoMenuAccount", "Manage Account..." } };
    for (int row = 0; row < 4; ++row)
    {
        auto* button = item (items[row].name);
        ASSERT_NE (button, nullptr) << items[row].name;
        EXPECT_EQ (button->getText(), items[row].label);
        // Rows start at y = 4, 32, 60 and 88; the last ends at 116, which with the 4 pixel inset
        // below gives the panel's height of 120.
        EXPECT_EQ (button->getBounds(), Rect (4, 4 + 28 * row, 192, 28)) << "inside the menu's inset";
        EXPECT_TRUE (button->getTooltip().isEmpty());
        EXPECT_EQ (button->getStyle().justification, juce::Justification::centredLeft);
    }

    // The sizes grow and then shrink, so a panel placed just once, on opening, would be caught
    // wherever the button moves.
    for (auto [w, h] : { std::pair { 530, 615 }, { 1600, 2000 }, { 510, 500 } })
    {
        editor->setSize (w, h);
        EXPECT_EQ (panel->getBounds(), Rect (menuButtonArea().getX(), menuButtonArea().getBottom(), 200, 112 + 8)) << w;
    }
}

TEST_F (LogoMenuTest, PaintsTheDropDownBackgroundWithItsOutline)
{
    openEditor();
    editor->showLogoMenu();
    const auto popup = ui_core::theme::makeDropdownStyle().popup;
    auto& panel = *editor->getLogoMenu()->getPanel();
    const auto image = halvo_test::renderComponent (panel);
    // Row 0 is the outline, which may be translucent, so the border is laid over the background to
    // get the expected colour. The second probe, x = 196, lies just past the items, which end at
    // 195, and short of the last column, 199.
    EXPECT_TRUE (halvo_test::coloursClose (image.getPixelAt (100, 0), popup.backgroundColour.overlaidWith (popup.borderColour)))
        << image.getPixelAt (100, 0).toDisplayString (true);
    // Between the items' labels: plain background.
    EXPECT_TRUE (halvo_test::coloursClose (image.getPixelAt (196, 14), popup.backgroundColour))
        << image.getPixelAt (196, 14).toDisplayString (true);
}

TEST_F (LogoMenuTest, MenuButtonTogglesAndAPressOnItIsNotAlsoAClickAway)
{
    openEditor();
    auto& menuButton = *editor->getMenuButton();

    menuButton.onClick();
    ASSERT_TRUE (editor->isLogoMenuOpen());

    // The press on the button reaches the tick before its click: the tick leaves the menu to the
    // button, which closes it once (a second close would reopen it on the next click).
    pressAt (menuButtonArea().getCentre());
    EXPECT_TRUE (editor->isLogoMenuOpen());
    menuButton.onClick();
    EXPECT_FALSE (editor->isLogoMenuOpen());
    pressAt (menuButtonArea().getCentre());
    EXPECT_FALSE (editor->isLogoMenuOpen());

    menuButton.onClick();
    EXPECT_TRUE (editor->isLogoMenuOpen());
}

TEST_F (LogoMenuTest, APressHeldOutsideClosesAtTheNextTick)
{
    openEditor();
    // Positions are relative to the menu panel's top-left corner.
    struct Case { const char* what; bool buttonDown; juce::Point<int> offset; bool staysOpen; };
    // The panel is 200 x 120, so inside offsets run to 199 and 119: (10, 120) is in the first row
    // below it, (200, 10) in the first column to its right, and (199, 119) is the last pixel that
    // still counts as inside.
    const Case cases[] = {
        { "press on the curve panel", true, { 150, 250 }, false },
        { "press just below the menu", true, { 10, 120 }, false },
        { "press just right of the menu", true, { 200, 10 }, false },
        { "press on the menu's bottom-right pixel", true, { 199, 119 }, true },
        { "no button held outside", false, { 150, 250 }, true },
    };
    for (const auto& c : cases)
    {
        // Opened afresh for each case, since some cases end with the menu closed.
        editor->showLogoMenu();
        const auto position = editor->getLogoMenu()->getPanel()->getPosition() + c.offset;
        editor->tickLogoMenuClickAway ({ c.buttonDown, position });
        EXPECT_EQ (editor->isLogoMenuOpen(), c.staysOpen) << c.what;
        editor->closeLogoMenu();
    }

    // The tick itself polls the mouse: with no button held nothing closes.
    editor->showLogoMenu();
    editor->timerCallback();
    EXPECT_TRUE (editor->isLogoMenuOpen());
}

TEST_F (LogoMenuTest, AnItemClosesTheMenuFirstAndItsButtonOutlivesItsOwnHandler)
{
    openEditor();
    for (const auto* name : { "logoMenuInit", "logoMenuTheme", "logoMenuUpdate", "logoMenuAccount" })
    {
        SCOPED_TRACE (name);
        editor->showLogoMenu();
        // Safe pointers turn null when their component is deleted, so the checks further down can
        // see the deletion without touching freed memory.
        juce::Component::SafePointer<juce::Component> button (item (name));
        juce::Component::SafePointer<juce::Component> panel (editor->getLogoMenu()->getPanel());

        bool ran = false;
        auto& actions = editor->getLogoMenu()->actions;
        // Picks the one action that belongs to this item, so an item wired to another action would
        // leave ran false.
        auto* slot = juce::String (name) == "logoMenuInit"    ? &actions.initPreset
                   : juce::String (name) == "logoMenuTheme"   ? &actions.customiseColours
                   : juce::String (name) == "logoMenuUpdate"  ? &actions.checkForUpdates
                                                              : &actions.manageAccount;
        // Kept to be put back at the end of the round: the replacement captures this round's
        // locals by reference and must not outlive them.
        const auto original = *slot;
        *slot = [&] {
            ran = true;
            EXPECT_FALSE (editor->isLogoMenuOpen());
            EXPECT_NE (button.getComponent(), nullptr);            // deleted later, not under its own click
            EXPECT_EQ (panel->getParentComponent(), nullptr);      // but already out of the editor
        };

        static_cast<ui_core::TextButton*> (button.getComponent())->onClick();
        EXPECT_TRUE (ran);
        // The deletion waits for the message loop, so both pointers are checked after it has run.
        pump();
        EXPECT_EQ (button.getComponent(), nullptr);
        EXPECT_EQ (panel.getComponent(), nullptr);
        *slot = original;
    }
}

TEST_F (LogoMenuTest, ItemsReachTheirActions)
{
    openEditor();
    UpdateChecker::Options offline;
    offline.serviceBaseUrl = "http://127.0.0.1:9";  // nothing listens: the check fails quickly
    offline.requestTimeoutMs = 500;
    // Has to come before the update item is clicked, as the check started there is meant to use
    // these options.
    editor->setUpdateCheckOptions (offline);

    // Init Preset: a changed setting goes back to its default.
    processor.setDCBlockingEnabledWithUndo (false);
    editor->showLogoMenu();
    item ("logoMenuInit")->onClick();
    EXPECT_TRUE (processor.settings.dcBlocking.get());

    editor->showLogoMenu();
    item ("logoMenuTheme")->onClick();
    pump();
    ASSERT_NE (editor->getThemeCustomisation()->getPanel(), nullptr);
    EXPECT_EQ (editor->getLogoMenu()->getPanel(), nullptr);
    editor->getThemeCustomisation()->getPanel()->getCancelButton().onClick();
    pump();

    editor->showLogoMenu();
    item ("logoMenuUpdate")->onClick();
    ASSERT_NE (editor->getUpdateChecker(), nullptr);
    ASSERT_NE (editor->getUpdateChecker()->getOverlay(), nullptr);
    // Read before any messages are pumped, while the overlay still shows its opening text.
    EXPECT_EQ (editor->getUpdateChecker()->getOverlay()->dialog.getMessage(), "Checking for updates...");
    // Waits the check out so that it does not run on into the next step or the teardown.
    ASSERT_TRUE (settings_editor_test::pumpUntil ([&] { return ! editor->getUpdateChecker()->isCheckRunning(); }));

    editor->showLogoMenu();
    item ("logoMenuAccount")->onClick();
    EXPECT_FALSE (editor->isLogoMenuOpen());
}

// A press shorter than one tick of the poll still closes the menu: presses are seen as JUCE
// delivers them, quick taps and slow clicks alike.
TEST_F (LogoMenuTest, AQuickTapAwayClosesTheMenuBetweenTicks)
{
    openEditor();
    halvo_test::HeadlessWindow window (*editor);
    struct Case { const char* what; int heldMs; juce::Point<int> offset; bool staysOpen; };
    const Case cases[] = {
        { "quick tap on the curve panel", 0, { 150, 250 }, false },
        { "slow click on the curve panel", 400, { 150, 250 }, false },
    };
    for (const auto& c : cases)
    {
        editor->showLogoMenu();
        ASSERT_TRUE (editor->isLogoMenuOpen());
        const auto position = editor->getLogoMenu()->getPanel()->getPosition() + c.offset;
        // The test makes no call to the tick here, so for the 0 ms tap the closing has to come
        // from the press as the window delivers it.
        window.click (position.toFloat(), c.heldMs);
        EXPECT_EQ (editor->isLogoMenuOpen(), c.staysOpen) << c.what;
        editor->closeLogoMenu();
        pump();
    }
}

} // namespace

} // namespace logo_menu_test_cases
