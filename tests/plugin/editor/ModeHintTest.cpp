// The mode buttons' hints, read in the status line with the pointer resting on the button.

#include "plugin/editor/EditorLayout.h"
#include "plugin/editor/EditorTestSupport.h"
#include "support/ComponentRendering.h"
#include "support/HeadlessWindow.h"
#include "transfer_function_editor/TransferFunctionPanel.h"
#include "ui_core/IconButton.h"
#include "ui_core/ShortenedLine.h"
#include "ui_core/TooltipDisplayPanel.h"

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace mode_hint_test_cases {

using namespace editor_test;
using editor_test::pump; // a batched neighbour may bring another pump() into the global namespace
using transfer_function_editor::EditingTool;

struct ModeHintTest : EditorFixture
{
};

// At the smallest, the default and the largest editor size, each mode button's hint shows in the
// status line as written, whole: no ellipsis, inside the line's text area, in letters no smaller
// than still read at a glance.
TEST_F (ModeHintTest, EveryModeHintReadsInFullAtEverySize)
{
    struct Hint { EditingTool tool; const char* text; };
    const Hint hints[] {
        { EditingTool::Paint, "Draw Mode - Draw transfer function with precise line segments" },
        { EditingTool::Spline, "Spline Mode - Edit transfer function using control points and curves" },
        { EditingTool::Equation, "Equation Mode - Define transfer function using mathematical expressions" },
        { EditingTool::Preset, "Preset Mode - Load a curve preset into this lane" },
        { EditingTool::Harmonic, "Harmonic Mode - Choose a harmonic exciter." },
    };
    const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

    open();
    controller().setSelectedLane (0); // the mode buttons are a selected lane's
    for (const auto size : { juce::Point<int> (editor_layout::minimumWidth, editor_layout::minimumHeight),
                             juce::Point<int> (editor_layout::initialWidth, editor_layout::initialHeight),
                             juce::Point<int> (editor_layout::maximumWidth, editor_layout::maximumHeight) })
    {
        SCOPED_TRACE (size.toString());
        editor->setSize (size.x, size.y);
        halvo_test::HeadlessWindow window (*editor);
        auto& curves = *editor->getTransferFunctionPanel();
        for (int i = 0; i < 40 && curves.isAnimating(); ++i)
            curves.stepAnimation();
        auto& line = *editor->getStatusLine();
        ASSERT_TRUE (editor->getLocalBounds().contains (editor->getLocalArea (&line, line.getLocalBounds())));
        ASSERT_TRUE (line.getLocalBounds().contains (line.getTextArea()));

        for (const auto& hint : hints)
        {
            SCOPED_TRACE (hint.text);
            auto& button = *curves.getModeButton (hint.tool);
            ASSERT_TRUE (button.isShowing());
            const auto at = editor->getLocalArea (&button, button.getLocalBounds()).getCentre().toFloat();
            window.glide (at.translated (-20.0f, 10.0f), at);
            pump (5);

            // The strip's own look-up of the tooltip under the pointer, at the spot the pointer
            // rests (the headless window has no pointer on the display for it to ask).
            const auto screenSpot = editor->localPointToGlobal (at.roundToInt());
            editor->getStatusLineSources().mouseScreenPosition = [screenSpot] { return screenSpot; };
            line.tooltipProvider = [this, screenSpot]
            {
                const auto answer = editor->getStatusLineSources().text();
                return answer.isNotEmpty() ? answer : ui_core::findTooltipAt (editor.get(), screenSpot);
            };
            line.timerCallback();

            ASSERT_EQ (line.getCurrentText(), juce::String (hint.text));
            EXPECT_EQ (line.getShownText(), line.getCurrentText()) << "nothing cut";
            EXPECT_FALSE (line.getShownText().contains (ellipsis));
            const auto& font = line.getShownFont();
            EXPECT_LE (ui_core::lineWidth (font, line.getShownText()), (float) line.getTextArea().getWidth());
            EXPECT_GE (font.getHeight(), 13.0f);
            EXPECT_GE (font.getHorizontalScale(), 0.85f);

            // What is drawn stays inside the line, left and right.
            const auto ink = halvo_test::inkedBounds (halvo_test::renderComponent (line));
            ASSERT_FALSE (ink.isEmpty());
            EXPECT_GE (ink.getX(), line.getTextArea().getX());
            EXPECT_LE (ink.getRight(), line.getTextArea().getRight());
        }
    }
}

} // namespace mode_hint_test_cases
