/*
 * Checks the tag filter at three levels: the sections and ticks a filter source supplies, the
 * button that counts the ticks, and the dropdown that lists, searches and toggles them. Most tests
 * go through a button whose source is bound to the fixture's controller, so a click in the
 * dropdown can be read back from the controller. The last one uses a source over local variables
 * instead. The dropdown opens inside the button's parent, so the button must have one first.
 */
#include "BrowserTestSupport.h"

#include "gui/PresetBrowserTagFilter.h"
#include "ui_core/theme/ThemePalette.h"

#include <gtest/gtest.h>

using namespace browser_test;
using Gui::PresetBrowserFilterButton;
using Gui::PresetBrowserFilterDropdown;

namespace
{
// Flattens the rows into strings, with "# " before headings, so that one comparison covers order,
// text and kind.
juce::StringArray rowTexts (PresetBrowserFilterDropdown& dropdown)
{
    juce::StringArray texts;
    for (const auto& row : dropdown.getContent().getRows())
        texts.add ((row.isHeader ? "# " : "") + row.text);
    return texts;
}

class FilterTest : public ::testing::Test
{
protected:
    BrowserFixture f;
    // Declared before the button, so the button is destroyed first and takes itself out of a
    // parent that still exists.
    juce::Component parent;
    PresetBrowserFilterButton button { Gui::makeControllerFilterSource (f.controller), "Filter" };
    int changes = 0;

    void SetUp() override
    {
        parent.setBounds (0, 0, 500, 600);
        button.setBounds (300, 20, 100, 24);
        parent.addAndMakeVisible (button);
        button.onChanged = [this] { ++changes; };
    }

    PresetBrowserFilterDropdown& dropdown() { return button.getDropdown(); }
    void type (const juce::String& text) { typeInto (dropdown().getSearchEditor(), text); }
};

TEST_F (FilterTest, ControllerSectionsSplitTypeTagsFromSoundTags)
{
    const auto sections = Gui::buildControllerFilterSections (f.controller);
    ASSERT_EQ (sections.size(), 2u);
    EXPECT_EQ (sections[0].title, "Type & Config");
    EXPECT_EQ (sections[1].title, "Sound Character");
    // Checks that no other tag strays into this section; it does not ask for all five to be
    // present.
    for (const auto& tag : sections[0].tags)
        EXPECT_TRUE (juce::StringArray ({ "PLV", "Blend", "Scan", "Series", "Single" }).contains (tag)) << tag;
    EXPECT_TRUE (sections[1].tags.contains ("Tube"));
    EXPECT_FALSE (sections[1].tags.contains ("PLV"));
}

TEST_F (FilterTest, LabelCountsTheTicksInTheAccent)
{
    EXPECT_EQ (button.shownText(), "Filter");
    // Toggled on the controller and not through the button, so the label has to read its count
    // from the source.
    f.controller.toggleTag ("Tube");
    f.controller.toggleTag ("Amp");
    EXPECT_EQ (button.shownText(), "Filter (2)");

    const auto image = halvo_test::renderComponent (button, 100, 24);
    EXPECT_TRUE (areaHasColour (image, { 8, 0, 84, 24 }, ui_core::theme::palette()[45], 12));
}

TEST_F (FilterTest, OpensUnderTheButtonRightAlignedAndSizedByItsRows)
{
    button.toggleDropdown();
    ASSERT_TRUE (button.isDropdownOpen());
    EXPECT_EQ (dropdown().getParentComponent(), &parent);
    const int rows = (int) dropdown().getContent().getRows().size();
    // The button's right edge is 300 + 100 = 400, so a 136 px dropdown starts at x 264. Its top is
    // 4 px below the button: 20 + 24 + 4 = 48.
    EXPECT_EQ (dropdown().getBounds(),
               juce::Rectangle<int> (400 - 136, 48, 136, juce::jmin (26 * rows + 34, 300)));

    struct Case { int rows, room, height; };
    // Two rows need 2 * 26 + 34 = 86. Twenty would need 554 and are capped at 300; with 146 px of
    // room 4 are kept free, giving 142; with 56 the result would be 52, but the height never drops
    // below 80.
    for (const auto& c : { Case { 2, 500, 86 }, Case { 20, 500, 300 }, Case { 20, 146, 142 }, Case { 20, 56, 80 } })
        EXPECT_EQ (PresetBrowserFilterButton::dropdownHeightFor (c.rows, c.room), c.height) << c.rows << " / " << c.room;

    button.toggleDropdown();
    EXPECT_FALSE (button.isDropdownOpen());
    EXPECT_EQ (dropdown().getParentComponent(), nullptr);
}

TEST_F (FilterTest, SearchKeepsMatchingTagsWithTheirHeadingsAndSaysNoMatches)
{
    button.toggleDropdown();
    type ("tube");
    EXPECT_EQ (rowTexts (dropdown()), (juce::StringArray { "# Sound Character", "Tube" }));

    type ("zzz");
    EXPECT_EQ (rowTexts (dropdown()), juce::StringArray { "# No matches" });
    click (dropdown().getContent(), 40, 5);
    EXPECT_EQ (changes, 0) << "\"No matches\" cannot be clicked";

    type ({});
    click (dropdown().getContent(), 40, 5); // the first heading
    EXPECT_EQ (changes, 0);
}

TEST_F (FilterTest, TickingARowTogglesTheTagAndRefreshesAtOnce)
{
    button.toggleDropdown();
    type ("tube");
    // Row 0 is the heading and rows are 26 px high, so y 31 falls in the "Tube" row. The search
    // text stays, which keeps the row in place for the second click.
    click (dropdown().getContent(), 40, 26 + 5);
    EXPECT_TRUE (f.controller.isTagSelected ("Tube"));
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (button.shownText(), "Filter (1)");

    click (dropdown().getContent(), 40, 26 + 5);
    EXPECT_FALSE (f.controller.isTagSelected ("Tube"));
}

TEST_F (FilterTest, EscapeClearsThenCloses_AndReopeningStartsEmpty)
{
    button.toggleDropdown();
    type ("tu");
    auto& editor = dropdown().getSearchEditor();
    const juce::KeyPress escape (juce::KeyPress::escapeKey);

    // The first Escape is used up by the text; with the field already empty, the next one closes
    // the dropdown.
    EXPECT_TRUE (editor.keyPressed (escape));
    EXPECT_TRUE (editor.getText().isEmpty());
    EXPECT_TRUE (button.isDropdownOpen());

    EXPECT_TRUE (editor.keyPressed (escape));
    EXPECT_FALSE (button.isDropdownOpen());

    button.toggleDropdown();
    type ("tu");
    // Closes with text still in the field, the case that Escape cannot produce, so the clearing
    // must belong to closing or opening.
    button.closeDropdown();
    button.toggleDropdown();
    EXPECT_TRUE (editor.getText().isEmpty());
    EXPECT_TRUE (dropdown().getFilterText().isEmpty());
}

TEST (TagFilterLocalSource, OneUntitledSectionFromTheTypesVocabulary)
{
    juce::StringArray tags;
    auto type = Service::PresetType::TransferFunction;
    auto source = Gui::makeLocalEditSource (tags, type);
    auto sections = source.sections();
    ASSERT_EQ (sections.size(), 1u);
    EXPECT_TRUE (sections[0].title.isEmpty());
    EXPECT_EQ (sections[0].tags.size(), 30);
    EXPECT_FALSE (sections[0].tags.contains ("Blend"));

    // The source reads this variable anew at each call: after the change it offers 41 tags in
    // place of 30. The variable must therefore outlive the source.
    type = Service::PresetType::Plugin;
    EXPECT_EQ (source.sections()[0].tags.size(), 41);

    source.toggle ("Tube");
    EXPECT_TRUE (source.isChecked ("Tube"));
    EXPECT_FALSE (source.isChecked ("tube")) << "exact comparison";
    EXPECT_EQ (source.count(), 1);
    source.toggle ("Tube");
    EXPECT_EQ (source.count(), 0);

    PresetBrowserFilterDropdown dropdown (source);
    dropdown.setBounds (0, 0, 136, 300);
    // No button opens this dropdown, so the test has to fill its rows itself.
    dropdown.refreshRows();
    EXPECT_FALSE (dropdown.getContent().getRows().front().isHeader) << "no heading in the edit pane's list";
}
} // namespace
