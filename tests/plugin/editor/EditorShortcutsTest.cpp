#include "plugin/editor/EditorTestSupport.h"

using namespace editor_test;

namespace
{
const auto ctrl = juce::ModifierKeys::commandModifier;
const auto shift = juce::ModifierKeys::shiftModifier;
const auto alt = juce::ModifierKeys::altModifier;

juce::KeyPress letter (char upperCase, int modifiers)
{
    return juce::KeyPress ((int) upperCase, juce::ModifierKeys (modifiers), (juce::juce_wchar) (upperCase + ('a' - 'A')));
}
} // namespace

struct EditorShortcutsTest : EditorFixture
{
    void SetUp() override { open(); }

    bool press (const juce::KeyPress& key) { return editor->keyPressed (key, editor.get()); }
    int lanes() { return controller().getLaneMixer().numLanes; }
};

TEST_F (EditorShortcutsTest, UndoAndRedoAreConsumedOnlyWhenThereIsSomethingToDo)
{
    EXPECT_FALSE (press (letter ('Z', ctrl))) << "nothing to undo";
    EXPECT_FALSE (press (letter ('Y', ctrl))) << "nothing to redo";

    processor->setGainLinkEnabledWithUndo (true);
    EXPECT_FALSE (press (letter ('Z', shift))) << "Shift+Z alone";
    EXPECT_FALSE (press (letter ('Z', 0)));
    EXPECT_TRUE (processor->settings.gainLink.get());

    EXPECT_TRUE (press (letter ('Z', ctrl)));
    EXPECT_FALSE (processor->settings.gainLink.get());
    // The undo reaches the buttons through the controller's event, without waiting for a message.
    EXPECT_FALSE (editor->getUndoButton()->isEnabled());
    EXPECT_EQ (editor->getRedoButton()->getTooltip(), "Redo: Link Gain");
    EXPECT_FALSE (press (letter ('Z', ctrl))) << "the history is used up";

    for (auto redo : { letter ('Z', ctrl | shift), letter ('Y', ctrl) })
    {
        SCOPED_TRACE (redo.getTextDescription());
        EXPECT_TRUE (press (redo));
        EXPECT_TRUE (processor->settings.gainLink.get());
        EXPECT_EQ (editor->getUndoButton()->getTooltip(), "Undo: Link Gain");
        ASSERT_TRUE (press (letter ('Z', ctrl)));
    }
}

TEST_F (EditorShortcutsTest, GridSnapTogglesAsNamedStepsAndNewPresetInitialises)
{
    ASSERT_FALSE (controller().getGridSnap().snapEnabled);
    EXPECT_FALSE (press (letter ('G', 0)));
    EXPECT_TRUE (press (letter ('G', ctrl)));
    EXPECT_TRUE (controller().getGridSnap().snapEnabled);
    EXPECT_TRUE (press (letter ('G', ctrl)));
    EXPECT_FALSE (controller().getGridSnap().snapEnabled);
    EXPECT_EQ (undoNames (*processor), (juce::StringArray { "Enable Grid Snap", "Disable Grid Snap" }));

    EXPECT_FALSE (press (letter ('N', 0)));
    controller().setSelectedLane (2);
    EXPECT_TRUE (press (letter ('N', ctrl)));
    EXPECT_EQ (undoNames (*processor).strings.getLast(), "Initialize Preset");
    EXPECT_EQ (undoNames (*processor).size(), 3);
}

TEST_F (EditorShortcutsTest, DeleteRemovesTheSelectedOrLastLaneAndKeepsOne)
{
    const int start = lanes();
    ASSERT_GE (start, 3);

    // Any modifier leaves the key alone.
    for (int mods : { (int) shift, (int) ctrl, (int) alt })
        EXPECT_FALSE (press (juce::KeyPress (juce::KeyPress::deleteKey, juce::ModifierKeys (mods), 0)));
    EXPECT_EQ (lanes(), start);

    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (lanes(), start - 1);
    EXPECT_EQ (undoNames (*processor).strings.getLast(), "Remove Lane");

    controller().setSelectedLane (0);
    const auto secondTable = controller().getLaneMixer().lanes[1].table;
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_EQ (lanes(), start - 2);
    EXPECT_EQ (controller().getLaneMixer().lanes[0].table, secondTable) << "the selected first lane went";

    while (lanes() > 1)
        controller().removeLane (lanes() - 1);
    const auto steps = undoNames (*processor).size();
    EXPECT_FALSE (press (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (lanes(), 1);
    EXPECT_EQ (undoNames (*processor).size(), steps);
}

TEST_F (EditorShortcutsTest, PlusOrEqualsDuplicatesUntilAHundredLanes)
{
    struct Case
    {
        juce::KeyPress key;
        bool duplicates;
    };
    const Case cases[] = {
        { juce::KeyPress ('=', {}, '='), true },
        { juce::KeyPress ('=', shift, '+'), true },          // "+" typed with Shift
        { juce::KeyPress (juce::KeyPress::numberPadAdd, {}, '+'), true },
        { juce::KeyPress ('-', {}, '-'), false },
        { juce::KeyPress ('=', {}, 0), false },               // the key code alone is not enough
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.getTextDescription());
        const int before = lanes();
        EXPECT_EQ (press (c.key), c.duplicates);
        EXPECT_EQ (lanes(), before + (c.duplicates ? 1 : 0));
    }
    EXPECT_EQ (undoNames (*processor).strings.getLast(), "Duplicate Lane");

    // With no lane selected the last lane is the copy's source.
    auto& mixer = controller().getLaneMixer();
    controller().removeLane (lanes() - 1);
    controller().removeLane (lanes() - 1);
    controller().removeLane (lanes() - 1);
    const auto last = mixer.lanes[(size_t) lanes() - 1].table;
    ASSERT_NE (last, mixer.lanes[0].table);
    ASSERT_TRUE (press (juce::KeyPress ('=', {}, '=')));
    EXPECT_EQ (mixer.lanes[(size_t) lanes() - 1].table, last);

    while (lanes() < 100)
        controller().addLane (-1);
    EXPECT_FALSE (press (juce::KeyPress ('=', {}, '=')));
    EXPECT_FALSE (press (juce::KeyPress ('=', ctrl, '+')));
    EXPECT_EQ (lanes(), 100);
}
