/*
 * Checks the pane that edits a preset's title, artist, tags and description, both for plain saving
 * and for publishing. The choice of tags is tested on bare items, while the other tests run a pane
 * on the controller of a BrowserFixture. In those a row is selected in the controller, loaded into
 * the pane, changed in the form and saved. The outcome is read from the pane's validation message,
 * the counts kept by its two callbacks and the rows the controller lists afterwards.
 */
#include "BrowserTestSupport.h"

#include "gui/PresetBrowserEditPane.h"
#include "service/library/PresetFileUtils.h"

#include <gtest/gtest.h>

using namespace browser_test;
using Gui::PresetBrowserEditPane;
using Service::BrowserItem;
using Service::PresetType;

namespace
{
BrowserItem itemWith (PresetType type, juce::StringArray tags, juce::StringArray typeTags)
{
    BrowserItem item;
    item.type = type;
    item.tags = tags;
    item.typeTags = typeTags;
    return item;
}

TEST (PresetBrowserEditPaneTags, VocabularySpellingAndTheTypeTagFallbackOfPluginPresets)
{
    struct Case { BrowserItem item; juce::StringArray expected; };
    // Tags are trimmed and take the vocabulary's spelling, so " odd harmonics " becomes "Odd
    // Harmonics", and words outside it, such as "warm", drop out. A plugin preset falls back to
    // its type tags when none of its own tags survive: "warm" gives way to "Scan", while "fuzz" is
    // known and wins. A transfer function has no such fallback, and "blend" is not a tag for it.
    const Case cases[] {
        { itemWith (PresetType::TransferFunction, { "tube", " odd harmonics ", "warm" }, {}), { "Tube", "Odd Harmonics" } },
        { itemWith (PresetType::Plugin, {}, { "PLV", "Blend" }), { "Blend" } },
        { itemWith (PresetType::Plugin, { "warm" }, { "PLV", "Scan" }), { "Scan" } },
        { itemWith (PresetType::Plugin, { "fuzz" }, { "PLV", "Scan" }), { "Fuzz" } },
        { itemWith (PresetType::TransferFunction, {}, { "Single" }), {} },
        { itemWith (PresetType::TransferFunction, { "blend" }, {}), {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PresetBrowserEditPane::vocabularyTagsFor (c.item), c.expected) << c.item.tags.joinIntoString (",");
}

/** Unticks a tag through the pane's own tag source, as a click in its list does. */
void untick (PresetBrowserEditPane& pane, const juce::String& tag)
{
    // Rows are found by their text and clicked at 26 pixels each, so the row at index 2 is hit at
    // y 57. They have to be refreshed first, or the indices may not match what the list holds. The
    // click toggles, so the tag must be ticked beforehand; a tag that is not listed is passed over
    // without a failure.
    auto& dropdown = pane.getTagsButton().getDropdown();
    dropdown.setBounds (0, 0, 136, 300);
    dropdown.refreshRows();
    const auto& rows = dropdown.getContent().getRows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].text == tag)
            click (dropdown.getContent(), 40, (int) i * 26 + 5);
}

class EditPaneTest : public ::testing::Test
{
protected:
    // Declared before the pane, which is built on its controller, so that it is constructed first
    // and destroyed last.
    BrowserFixture f;
    PresetBrowserEditPane pane { f.controller };
    int saved = 0, cancelled = 0;

    void SetUp() override
    {
        pane.setBounds (0, 0, 400, 300);
        pane.onSaved = [this] { ++saved; };
        pane.onCancel = [this] { ++cancelled; };
    }

    void select (const juce::String& name)
    {
        // A failed assertion leaves only this helper; the calling test runs on with whatever was
        // selected before.
        const int index = f.indexOf (name);
        ASSERT_GE (index, 0) << name;
        f.controller.setSelectedIndex (index);
        pane.loadSelected();
    }
};

TEST_F (EditPaneTest, SaveModeLayoutOf400By300)
{
    // Margins are 8 pixels. The two buttons share the 384 between them with a gap of 4: 190 + 4 +
    // 190. The top row has two gaps of 6, which leaves 372 for the fields, split about 40, 30 and
    // 30 percent: 149, 112 and 111. The description ends at 262, 4 above the buttons.
    EXPECT_EQ (pane.getSaveButton().getBounds(), juce::Rectangle<int> (8, 266, 190, 26));
    EXPECT_EQ (pane.getCancelButton().getBounds(), juce::Rectangle<int> (202, 266, 190, 26));
    EXPECT_EQ (pane.getNameEdit().getBounds(), juce::Rectangle<int> (8, 8, 149, 26));
    EXPECT_EQ (pane.getAuthorEdit().getBounds(), juce::Rectangle<int> (163, 8, 112, 26));
    EXPECT_EQ (pane.getTagsButton().getBounds(), juce::Rectangle<int> (281, 8, 111, 26));
    EXPECT_EQ (pane.getDescriptionEdit().getBounds(), juce::Rectangle<int> (8, 54, 384, 208));
}

TEST_F (EditPaneTest, PublishModeLayoutLeavesRoomForTheMessage)
{
    pane.setPublishMode (true);
    EXPECT_EQ (pane.getSaveButton().getText(), "Publish");
    // The buttons move up by 36 pixels: 32 for the message and 4 for the gap above it. They now
    // end at 256 and the message starts at 260.
    EXPECT_EQ (pane.getSaveButton().getY(), 230);
    EXPECT_EQ (pane.getDescriptionEdit().getBottom(), 226);

    pane.save(); // nothing selected, nothing ticked: the message shows in the area from 260 to 292
    pane.setVisible (true);
    const auto image = halvo_test::renderComponent (pane);
    EXPECT_TRUE (areaHasColour (image, { 8, 260, 384, 32 }, juce::Colour (0xFFCC4444), 40));
    // The message has to stay within its area and not spill into the bottom margin.
    EXPECT_EQ (halvo_test::countOpaquePixels (image, { 0, 293, 400, 7 }, 0), 0);

    pane.setPublishMode (false);
    EXPECT_EQ (pane.getSaveButton().getText(), "Save");
    EXPECT_TRUE (pane.getValidationMessage().isEmpty());
}

TEST_F (EditPaneTest, PublishValidationMessagesFollowWhatIsMissing)
{
    select ("Acid Line"); // tag "Preamp", no description
    pane.setPublishMode (true);

    struct Case { bool tags; const char* description; const char* message; };
    // A description of nothing but spaces counts as missing, so the last case asks for both.
    const Case cases[] {
        { true, "", "Please add a description before publishing so people can discover your preset." },
        { false, "Growls", "Please add tags before publishing so people can discover your preset." },
        { false, "   ", "Please add tags and description before publishing so people can discover your preset." },
    };

    for (const auto& c : cases)
    {
        // Reloading brings back the tag that an earlier case unticked; the refused saves have left
        // the preset itself unchanged.
        pane.loadSelected();
        ASSERT_EQ (pane.getSelectedTags(), juce::StringArray { "Preamp" });
        if (! c.tags)
            untick (pane, "Preamp");
        pane.getDescriptionEdit().setText (c.description, false);
        pane.save();
        EXPECT_EQ (pane.getValidationMessage(), c.message);
        EXPECT_EQ (saved, 0);
    }
}

TEST_F (EditPaneTest, APartlyFixedProblemKeepsItsMessageUntilBothAreThere)
{
    select ("Kit One");
    pane.setPublishMode (true);
    untick (pane, "Experimental");
    ASSERT_TRUE (pane.getSelectedTags().isEmpty());
    pane.getDescriptionEdit().setText ("  ", false);
    pane.save();
    const auto both = pane.getValidationMessage();
    ASSERT_TRUE (both.contains ("tags and description"));

    juce::Component holder; // the drop-down opens in the button's parent, the pane
    holder.setBounds (0, 0, 400, 300);
    holder.addAndMakeVisible (pane);
    pane.getTagsButton().toggleDropdown();
    auto& content = pane.getTagsButton().getDropdown().getContent();
    click (content, 40, 5); // ticks the first tag of the vocabulary
    EXPECT_EQ (pane.getSelectedTags().size(), 1);
    EXPECT_EQ (pane.getValidationMessage(), both) << "only partly fixed";

    // Typing reaches the pane as a change by the user, so the message is judged again without
    // another save. With the tag ticked above, both parts are now present and it goes.
    typeInto (pane.getDescriptionEdit(), "Wide");
    EXPECT_TRUE (pane.getValidationMessage().isEmpty());
    holder.removeChildComponent (&pane);
}

TEST_F (EditPaneTest, SavingTrimsTitleAndArtistKeepsTheDescriptionAndJoinsTags)
{
    select ("Warm Drive");
    EXPECT_EQ (pane.getSelectedTags(), (juce::StringArray { "Tube", "Saturation" }));
    pane.getNameEdit().setText ("  Hot Drive ", false);
    pane.getAuthorEdit().setText (" Ana B  ", false);
    pane.getDescriptionEdit().setText ("  spaced  ", false);
    pane.save();
    EXPECT_EQ (saved, 1);

    // The row is looked up again under its new title, which also proves the trimming: "  Hot Drive
    // " must be listed as "Hot Drive". The old index may no longer fit once the title has changed.
    const int index = f.indexOf ("Hot Drive");
    ASSERT_GE (index, 0) << f.names().joinIntoString (", ");
    const auto& row = f.controller.getResults()[(size_t) index];
    EXPECT_EQ (row.author, "Ana B");
    EXPECT_EQ (row.description, "  spaced  ");
    EXPECT_EQ (row.tags, (juce::StringArray { "Tube", "Saturation" }));
}

TEST_F (EditPaneTest, SaveModeSavesWithoutTagsOrDescription_AndCancelReports)
{
    select ("Acid Line");
    untick (pane, "Preamp");
    pane.getDescriptionEdit().setText ({}, false);
    pane.save();
    EXPECT_EQ (saved, 1);
    EXPECT_TRUE (pane.getValidationMessage().isEmpty());

    pane.getCancelButton().triggerClick();
    // triggerClick posts the click instead of running it, so messages must be dispatched before
    // the count can change.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (cancelled, 1);
}

TEST_F (EditPaneTest, NothingSelectedLeavesTheFormAlone)
{
    pane.getNameEdit().setText ("kept", false);
    f.controller.setSelectedIndex (-1);
    pane.loadSelected();
    EXPECT_EQ (pane.getNameEdit().getText(), "kept");
    pane.save();
    EXPECT_EQ (saved, 0) << "the controller refuses without a selection";
}
} // namespace
