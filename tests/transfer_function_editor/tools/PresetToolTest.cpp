/*
 * Drives a real PresetTool through its buttons, search field and activation calls, and checks what
 * reaches the editor through the four callbacks. The tool takes its preset name from a controller
 * snapshot on activation, so tests change the lane first, capture a snapshot and then activate.
 * Counters stand in for the editor: the fixture installs callbacks that increment them, and
 * deactivation drops those callbacks, which then have to be installed again. Button clicks and
 * text changes arrive as posted messages, so the message loop has to run before their results are
 * checked.
 */
#include "ToolTestSupport.h"

#include "dsp_core/MessagePump.h"
#include "transfer_function_editor/tools/PresetTool.h"

namespace
{
using namespace tool_test;
using transfer_function_editor::PresetTool;
using transfer_function_editor::presetNameFromPath;

// The name starts after the last separator of either kind, and the extension is cut only from that
// part. That is why the full stop in "my.presets" does not shorten "Plain", and "Bright.v2.tfunc"
// loses just ".tfunc". A full stop that begins the name is no extension, so ".hidden" stays whole.
// A path ending in a separator gives an empty name.
TEST (PresetNameFromPath, EitherSeparatorAndOnlyTheLastFullStop)
{
    const struct { const char* path; const char* name; } cases[] = {
        { "C:\\presets\\Warm Tube.tfunc", "Warm Tube" },
        { "C:/presets/Warm Tube.tfunc", "Warm Tube" },
        { "C:\\my.presets\\Plain", "Plain" },
        { "/home/me/my.presets/Plain", "Plain" },
        { "Warm Tube", "Warm Tube" },
        { "Warm Tube.tfunc", "Warm Tube" },
        { "C:\\presets/mixed\\Bright.v2.tfunc", "Bright.v2" },
        { "C:\\presets\\.hidden", ".hidden" },
        { "C:\\presets\\", "" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (presetNameFromPath (c.path), juce::String (c.name)) << c.path;
}

struct PresetToolTest : ToolFixture
{
    PresetToolTest()
    {
        tool.setBounds (0, 0, 300, 32);
        wireCallbacks();
    }

    // Kept apart from the constructor because deactivate() empties all four callbacks, so a test
    // that activates again has to call this once more.
    void wireCallbacks()
    {
        tool.onPrevious = [this] { ++previous; };
        tool.onNext = [this] { ++next; };
        tool.onBrowse = [this] { ++browse; };
        tool.onSave = [this] { ++save; };
    }

    // The path goes into the lane before the snapshot is captured, since the tool reads the name
    // from the snapshot it is given. An empty path brings back "(No Preset)".
    void activateWithPath (const juce::String& path)
    {
        mixer.lanes[0].presetSourcePath = path;
        tool.activate (controller.captureSnapshot());
    }

    // Clicks every button and lets posted clicks run.
    void clickAll()
    {
        // The casts give the braced list a single element type, which a range-for over an
        // initializer list needs. triggerClick() only posts the click, so without the dispatch
        // loop below the counters would still be unchanged on return.
        for (juce::Button* b : { (juce::Button*) &tool.getPreviousButton(), (juce::Button*) &tool.getNextButton(),
                                 (juce::Button*) &tool.getPresetNameButton(), (juce::Button*) &tool.getSaveButton() })
            b->triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    // Built from the base fixture's controller, which exists before this member is constructed and
    // outlives it.
    PresetTool tool { controller };
    int previous = 0, next = 0, browse = 0, save = 0;
};

TEST_F (PresetToolTest, ActivationNamesThePresetFromTheLanePath)
{
    EXPECT_EQ (tool.getPresetNameButton().getText(), "(No Preset)");

    activateWithPath ("C:\\presets\\Warm Tube.tfunc");
    EXPECT_EQ (tool.getPresetNameButton().getText(), "Warm Tube");

    activateWithPath ({});
    EXPECT_EQ (tool.getPresetNameButton().getText(), "(No Preset)");

    // A selection outside the snapshot's lanes leaves the name as it was.
    activateWithPath ("C:/presets/Warm Tube.tfunc");
    auto snapshot = controller.captureSnapshot();
    // The path in lane 0 is still valid here. Only the lane index is out of range, so the kept
    // name shows that the tool checks the index before reading a lane.
    snapshot.selectedLane = 42;
    tool.activate (snapshot);
    EXPECT_EQ (tool.getPresetNameButton().getText(), "Warm Tube");
}

TEST_F (PresetToolTest, TooltipNamesPresetAndAuthor)
{
    const struct { const char* name; const char* author; const char* tooltip; } cases[] = {
        { "Warm Tube", "Halvo", "Curve Preset: Warm Tube by Halvo" },
        { "Warm Tube", "", "Curve Preset: Warm Tube" },
        { "", "Halvo", "Browse Curve Presets" },
        { "", "", "Browse Curve Presets" },
    };
    for (const auto& c : cases)
    {
        // One tool serves all the rows, so each row also has to replace what the row before left
        // behind. Row two clears the author under an unchanged name, and row three shows that an
        // author without a name is not mentioned.
        tool.setPresetAuthor (c.author);
        tool.setPresetName (c.name);
        EXPECT_EQ (tool.getPresetNameButton().getTooltip(), juce::String (c.tooltip)) << c.name << " / " << c.author;
    }
}

TEST_F (PresetToolTest, ButtonsCallTheEditorOnlyWhileActive)
{
    tool.activate (controller.captureSnapshot());
    clickAll();
    EXPECT_EQ (previous + next + browse + save, 4);
    EXPECT_EQ (previous, 1);
    EXPECT_EQ (save, 1);

    tool.deactivate();
    EXPECT_FALSE (tool.getSaveButton().isEnabled());
    // An std::function converts to true when it holds a target, so this one expression fails if
    // even one callback survived.
    EXPECT_FALSE (tool.onPrevious || tool.onNext || tool.onBrowse || tool.onSave);
    // Calling onClick skips the button's enabled state, so the handler itself has to test for an
    // empty callback. Invoking an empty std::function would throw.
    tool.getPreviousButton().onClick(); // even a direct click finds nothing to call
    tool.getSaveButton().onClick();
    EXPECT_EQ (previous + next + browse + save, 4);

    // The editor re-installs them after the next activation; a refresh keeps them.
    tool.activate (controller.captureSnapshot());
    // The second activation below finds the tool already active and must leave these callbacks in
    // place. The four clicks then take the total from 4 to 8.
    wireCallbacks();
    tool.activate (controller.captureSnapshot());
    clickAll();
    EXPECT_EQ (previous + next + browse + save, 8);
}

TEST_F (PresetToolTest, SearchModeSwapsTheNameForTheFieldAndDeactivationLeavesIt)
{
    juce::StringArray seen;
    int escapes = 0;
    tool.setOnSearchTextChanged ([&] (const juce::String& text) { seen.add (text); });
    tool.setSearchEscapeCallback ([&] { ++escapes; });

    // Old text is planted without a notification, so the field has something to lose when search
    // mode starts and the list of seen texts stays empty.
    tool.getSearchEditor().setText ("old", false);
    tool.setSearchMode (true);
    // Gives a delayed change notification time to arrive, otherwise the check for an empty list
    // could pass too early.
    dsp_core_test::pumpMessages (10);
    EXPECT_TRUE (tool.getSearchEditor().getText().isEmpty());
    EXPECT_TRUE (tool.getSearchEditor().isVisible());
    EXPECT_FALSE (tool.getPresetNameButton().isVisible());
    EXPECT_EQ (tool.getSearchEditor().getBounds(), tool.getPresetNameButton().getBounds());
    EXPECT_TRUE (seen.isEmpty()) << "emptying the field is not a search";

    tool.getSearchEditor().setText ("warm");
    dsp_core_test::pumpMessages (10); // the field reports changes on a later turn
    EXPECT_EQ (seen, juce::StringArray ("warm"));

    // A second switch on keeps the text.
    tool.setSearchMode (true);
    EXPECT_EQ (tool.getSearchEditor().getText(), "warm");

    tool.getSearchEditor().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (escapes, 1);

    tool.deactivate();
    EXPECT_FALSE (tool.isSearchMode());
    EXPECT_FALSE (tool.getSearchEditor().isVisible());
    EXPECT_TRUE (tool.getPresetNameButton().isVisible());
    // The callbacks are still installed as far as this test is concerned, yet typing and Escape
    // after deactivation must leave both counts at one.
    tool.getSearchEditor().setText ("tube");
    dsp_core_test::pumpMessages (10);
    tool.getSearchEditor().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (seen.size(), 1);
    EXPECT_EQ (escapes, 1);
}

TEST_F (PresetToolTest, LayoutKeepsArrowsLeftAndSaveRight)
{
    tool.setBounds (0, 0, 300, 40);
    // The arrows are stacked at x = 9 and end at 34, and save starts at 270. The name fills the
    // space between with 4 pixels on each side: 34 + 4 = 38 and 270 - 4 - 38 = 228. Its height
    // stays 32 although the tool is 40 high.
    EXPECT_EQ (tool.getPreviousButton().getBounds(), juce::Rectangle<int> (9, 3, 25, 10));
    EXPECT_EQ (tool.getNextButton().getBounds(), juce::Rectangle<int> (9, 18, 25, 10));
    EXPECT_EQ (tool.getSaveButton().getBounds(), juce::Rectangle<int> (270, 4, 24, 24));
    EXPECT_EQ (tool.getPresetNameButton().getBounds(), juce::Rectangle<int> (38, 0, 228, 32));

    // The fixed parts alone need more than 20 pixels, so a plain subtraction would give the name a
    // negative width.
    tool.setBounds (0, 0, 20, 40); // too narrow: nothing negative
    EXPECT_GE (tool.getPresetNameButton().getWidth(), 0);
}

} // namespace
