// The mode buttons' hints, read in the status line with the pointer resting on the button.

#include "plugin/editor/EditorLayout.h"
#include "plugin/editor/EditorTestSupport.h"
#include "support/HeadlessWindow.h"
#include "transfer_function_editor/TransferFunctionPanel.h"
#include "ui_core/IconButton.h"
#include "ui_core/TooltipDisplayPanel.h"

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace mode_hint_test_cases {

using namespace editor_test;
using editor_test::pump; // a batched neighbour may bring another pump() into the global namespace

struct ModeHintTest : EditorFixture
{
};

// At the smallest and the default editor size the Equation mode's hint reads in full.
TEST_F (ModeHintTest, TheEquationHintReadsInFullAtTheDefaultAndSmallestSize)
{
    open();
    controller().setSelectedLane (0); // the mode buttons are a selected lane's
    for (const auto size : { juce::Point<int> (editor_layout::initialWidth, editor_layout::initialHeight),
                             juce::Point<int> (editor_layout::minimumWidth, editor_layout::minimumHeight) })
    {
        SCOPED_TRACE (size.toString());
        editor->setSize (size.x, size.y);
        halvo_test::HeadlessWindow window (*editor);
        auto& curves = *editor->getTransferFunctionPanel();
        for (int i = 0; i < 40 && curves.isAnimating(); ++i)
            curves.stepAnimation();
        auto& button = *editor->getTransferFunctionPanel()->getModeButton (transfer_function_editor::EditingTool::Equation);
        ASSERT_TRUE (button.isShowing());
        const auto at = editor->getLocalArea (&button, button.getLocalBounds()).getCentre().toFloat();
        window.glide (at.translated (-20.0f, 10.0f), at);
        pump (5);

        // The strip's own look-up of the tooltip under the pointer, at the spot the pointer rests
        // (the headless window has no pointer on the display for it to ask).
        auto& line = *editor->getStatusLine();
        const auto screenSpot = editor->localPointToGlobal (at.roundToInt());
        editor->getStatusLineSources().mouseScreenPosition = [screenSpot] { return screenSpot; };
        line.tooltipProvider = [this, screenSpot]
        {
            const auto answer = editor->getStatusLineSources().text();
            return answer.isNotEmpty() ? answer : ui_core::findTooltipAt (editor.get(), screenSpot);
        };
        line.timerCallback();
        ASSERT_TRUE (line.getCurrentText().startsWith ("Equation Mode")) << line.getCurrentText();
        EXPECT_EQ (line.getShownText(), line.getCurrentText()) << "nothing cut";
    }
}

} // namespace mode_hint_test_cases
