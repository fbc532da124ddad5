/*
 * Tests how a preset's path becomes a label, how the menu builds its button text and tooltip from
 * that label, and how it swaps the button for a search field. A test moves the current preset by
 * writing `folders.currentPath` and then calling updatePresetLabel(), which makes the menu take
 * the new path. Two tests build a whole panel instead, because the stored artist name and the
 * Escape and arrow callbacks reach the menu through it.
 */
#include "gui/ArtistSettings.h"
#include "gui/PresetMenu.h"
#include "gui/PresetPanel.h"

#include "GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
const juce::KeyPress escapeKey (juce::KeyPress::escapeKey);
const juce::KeyPress upKey (juce::KeyPress::upKey);
const juce::KeyPress downKey (juce::KeyPress::downKey);

class PresetMenuTest : public ::testing::Test
{
protected:
    // Declared before the menu, which is built from its manager and must be gone before that
    // manager is.
    gui_test::PresetFolders folders;
    PresetMenu menu { folders.manager };
};

TEST (PresetLabel, IsTheFileNameUpToItsLastDot)
{
    struct Case { const char* path; const char* label; };
    const Case cases[] = {
        { "", "Init" },
        { "/presets/Bass.Heavy.plvpreset", "Bass.Heavy" },
        { "/presets/Lead.plvpreset", "Lead" },
        { "/presets/NoDot", "NoDot" },
        { "/presets.d/NoDot", "NoDot" }, // a dot in a folder name is not the extension
    };
    // The empty path stands for having no preset and is passed as a default-constructed File.
    for (const auto& c : cases)
        EXPECT_EQ (presetLabelFor (juce::String (c.path).isEmpty() ? juce::File() : juce::File (c.path)), c.label) << c.path;
}

TEST_F (PresetMenuTest, ShowsTheCurrentPresetAndInitWithoutOne)
{
    EXPECT_EQ (menu.getPresetButton().getText(), "Init");
    EXPECT_EQ (menu.getPresetButton().getTooltip(), "Init");

    folders.currentPath = folders.writeUserPreset ("Bass.Heavy.plvpreset").getFullPathName();
    menu.updatePresetLabel();
    EXPECT_EQ (menu.getPresetButton().getText(), "Bass.Heavy");
}

TEST_F (PresetMenuTest, TooltipAddsArtistAndDescriptionWhenPresent)
{
    folders.currentPath = folders.writeUserPreset ("Lead.plvpreset").getFullPathName();
    menu.updatePresetLabel();

    struct Case { const char* artist; const char* description; const char* tooltip; };
    const Case cases[] = {
        { "", "", "Lead" },
        { "A", "", "Lead by A" },
        { "", "D", "Lead : D" },
        { "A", "D", "Lead by A : D" },
    };
    for (const auto& c : cases)
    {
        // Each separator comes with its own part, " by " with an artist and " : " with a
        // description, so an empty part leaves nothing dangling.
        menu.artist = c.artist;
        menu.description = c.description;
        menu.updateTooltip();
        EXPECT_EQ (menu.getPresetButton().getTooltip(), c.tooltip);
    }
}

TEST_F (PresetMenuTest, WithoutAPresetTheStoredArtistSignsInit)
{
    // Stored before the panel is built: the tooltip is checked straight after construction, with
    // no update call in between.
    ArtistSettings::setArtistName ("Mira");
    Gui::PresetPanel panel (folders.manager);
    EXPECT_EQ (panel.getPresetMenu().getPresetButton().getTooltip(), "Init by Mira");
}

TEST_F (PresetMenuTest, SearchStateShowsAnEmptiedFieldWithoutReportingIt)
{
    auto& field = menu.getSearchEditor();
    EXPECT_EQ (field.getTextToShowWhenEmpty(), "Search name, author, tag...");
    EXPECT_FALSE (field.isVisible());

    juce::StringArray reported;
    menu.onSearchTextChanged = [&] (const juce::String& text) { reported.add (text); };
    // Passing false fills the field without a change message, so entering search mode has
    // something to clear while `reported` is still empty.
    field.setText ("left over", false);

    menu.setSearchMode (true);
    // Delivers a change message if the clearing sent one; it would then show up as an extra entry
    // in `reported` below.
    gui_test::pumpMessages();
    EXPECT_TRUE (field.isVisible());
    EXPECT_FALSE (menu.getPresetButton().isVisible());
    EXPECT_TRUE (field.getText().isEmpty());

    field.insertTextAtCaret ("ba");
    gui_test::pumpMessages(); // the field reports edits from the message loop
    menu.setSearchMode (true); // already searching: the typed text stays
    EXPECT_EQ (field.getText(), "ba");
    EXPECT_EQ (reported, juce::StringArray ("ba")) << "entering never reports; typing does";

    menu.setSearchMode (false);
    EXPECT_FALSE (field.isVisible());
    EXPECT_TRUE (menu.getPresetButton().isVisible());
}

TEST_F (PresetMenuTest, EscapeAsksTheOwnerAndArrowsCallBack)
{
    Gui::PresetPanel panel (folders.manager);
    auto& field = panel.getPresetMenu().getSearchEditor();
    panel.setSearchMode (true);

    // Without a listener Escape does nothing and the field stays.
    field.keyPressed (escapeKey);
    EXPECT_TRUE (field.isVisible());

    // Two downs against one up make the counts differ, so swapped arrow callbacks would fail the
    // test.
    int clicks = 0, ups = 0, downs = 0;
    panel.onPresetMenuClicked = [&] { ++clicks; };
    panel.setSearchEditorCallbacks ([&] { ++ups; }, [&] { ++downs; });
    EXPECT_TRUE (field.keyPressed (escapeKey));
    EXPECT_TRUE (field.keyPressed (upKey));
    EXPECT_TRUE (field.keyPressed (downKey));
    EXPECT_TRUE (field.keyPressed (downKey));
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (ups, 1);
    EXPECT_EQ (downs, 2);

    // The label button reports its clicks the same way.
    panel.setSearchMode (false);
    // Calling onClick directly needs no mouse; the count going from 1 to 2 shows that the button
    // and Escape share one callback.
    panel.getPresetMenu().getPresetButton().onClick();
    EXPECT_EQ (clicks, 2);
}
} // namespace
