// What the OUT knob and the strip's mixer display say with the gain link on, read in the status
// line with the pointer resting on them, and what a wheel notch does to OUT.

#include "dsp_core/RealtimeAsyncDelivery.h"
#include "plugin/editor/EditorLayout.h"
#include "plugin/editor/EditorTestSupport.h"
#include "plugin/editor/SettingsStrip.h"
#include "support/ComponentRendering.h"
#include "support/HeadlessWindow.h"
#include "transfer_function_editor/TransferFunctionPanel.h"
#include "ui_core/MixerDisplay.h"
#include "ui_core/MixerIndicatorPillbox.h"
#include "ui_core/Rotary3DKnob.h"
#include "ui_core/ShortenedLine.h"
#include "ui_core/TooltipDisplayPanel.h"
#include "ui_panels/MixerControlsPanel.h"

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace linked_output_texts_test_cases {

using namespace editor_test;
using editor_test::pump; // a batched neighbour may bring another pump() into the global namespace

struct LinkedOutputTextsTest : EditorFixture
{
    std::unique_ptr<halvo_test::HeadlessWindow> window;
    EditorPointerState pointer { { -100, -100 }, false, false };

    void TearDown() override
    {
        window.reset();
        EditorFixture::TearDown();
    }

    void setPlain (const juce::String& id, float value)
    {
        auto& p = *processor->parameters.getParameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
        dsp_core::deliverRealtimeAsyncRequestsNow();
    }
    float plain (const juce::String& id) { return processor->parameters.getRawParameterValue (id)->load(); }

    /** The link switched on at 0 dB in, then Input Gain and Output Gain set. */
    void link (float input, float output)
    {
        processor->setGainLinkEnabledWithUndo (true);
        setPlain ("inputGain", input);
        setPlain ("outputGain", output);
        if (editor != nullptr)
            editor->getSettingsStrip()->refresh();
        dsp_core::deliverRealtimeAsyncRequestsNow();
    }

    /** The editor at `size` in a headless window; the strip's popups read the pointer the test
        moves. */
    void openAt (juce::Point<int> size)
    {
        window.reset();
        if (editor == nullptr)
            open();
        editor->setSize (size.x, size.y);
        window = std::make_unique<halvo_test::HeadlessWindow> (*editor);
        editor->getSettingsStrip()->pointerSource = [this] { return pointer; };
        auto& curves = *editor->getTransferFunctionPanel();
        for (int i = 0; i < 40 && curves.isAnimating(); ++i)
            curves.stepAnimation();
    }

    juce::Point<float> centreOf (juce::Component& c) { return editor->getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat(); }

    /** The pointer glides onto `c` and rests there; the status line is polled as it is ten
        times a second. */
    ui_core::TooltipDisplayPanel& hover (juce::Component& c)
    {
        const auto at = centreOf (c);
        pointer.screenPosition = editor->localPointToGlobal (at.roundToInt());
        window->glide (at.translated (-14.0f, 9.0f), at);
        pump (5);

        // The strip's own look-up of the tooltip under the pointer, at the spot the pointer rests
        // (the headless window has no pointer on the display for it to ask).
        auto& line = *editor->getStatusLine();
        const auto screenSpot = pointer.screenPosition;
        editor->getStatusLineSources().mouseScreenPosition = [screenSpot] { return screenSpot; };
        line.tooltipProvider = [this, screenSpot]
        {
            const auto answer = editor->getStatusLineSources().text();
            return answer.isNotEmpty() ? answer : ui_core::findTooltipAt (editor.get(), screenSpot);
        };
        line.timerCallback();
        return line;
    }
};

// With the link on and the level that plays away from Output Gain's own value (as a state
// restored before the editor opened leaves them), the hover of the OUT knob in the mixer popup and
// of the strip's mixer display leads with the level that plays, then Output Gain's own value,
// whole, at the smallest, the default and the largest editor size; the knob's description follows
// where there is room. What is drawn stays inside the line.
TEST_F (LinkedOutputTextsTest, TheOutHoverLeadsWithTheLevelThatPlaysAtEverySize)
{
    const juce::String point ("Plays -6.0 dB (linked to the input gain); Output Gain 0.0 dB");
    link (6.0f, 0.0f);
    open();

    for (const auto size : { juce::Point<int> (editor_layout::minimumWidth, editor_layout::minimumHeight),
                             juce::Point<int> (editor_layout::initialWidth, editor_layout::initialHeight),
                             juce::Point<int> (editor_layout::maximumWidth, editor_layout::maximumHeight) })
    {
        SCOPED_TRACE (size.toString());
        openAt (size);

        // The strip's mixer display.
        auto* display = editor->getSettingsStrip()->getWidgets().mixerDisplay;
        ASSERT_NE (display, nullptr);
        auto* line = &hover (*display);
        EXPECT_TRUE (line->getCurrentText().startsWith (point)) << line->getCurrentText();
        EXPECT_TRUE (line->getShownText().startsWith (point)) << line->getShownText();
        EXPECT_LE (ui_core::lineWidth (line->getShownFont(), line->getShownText()), (float) line->getTextArea().getWidth());

        // The OUT knob in the mixer popup, which the pointer opens over the pillbox (its hand
        // cursor has no window to go to here: the pillbox is told the pointer came).
        pointer.screenPosition = editor->localPointToGlobal (centreOf (*editor->getIndicatorPill()).roundToInt());
        editor->getIndicatorPill()->onMouseEnter();
        auto* panel = editor->getSettingsStrip()->getWidgets().mixerPanel;
        ASSERT_TRUE (panel != nullptr && panel->isVisible());
        line = &hover (panel->getOutputKnob());
        ASSERT_TRUE (panel->isVisible());
        EXPECT_TRUE (line->getCurrentText().startsWith (point)) << line->getCurrentText();
        EXPECT_TRUE (line->getCurrentText().contains ("Output gain applied after the transfer function."));
        const auto shown = line->getShownText();
        EXPECT_TRUE (shown.startsWith (point)) << shown;
        EXPECT_LE (ui_core::lineWidth (line->getShownFont(), shown), (float) line->getTextArea().getWidth());
        EXPECT_GE (line->getShownFont().getHeight(), 13.0f);

        const auto ink = halvo_test::inkedBounds (halvo_test::renderComponent (*line));
        ASSERT_FALSE (ink.isEmpty());
        EXPECT_GE (ink.getX(), line->getTextArea().getX());
        EXPECT_LE (ink.getRight(), line->getTextArea().getRight());
    }
}

// The mixer display's and OUT's hovers, with the link on, read as sentences of their own in the
// one-line status strip: the level that plays, then the description, never run together.
TEST_F (LinkedOutputTextsTest, TheLevelThatPlaysAndTheDescriptionAreSentencesOfTheirOwn)
{
    link (6.0f, 0.0f);
    open();
    openAt ({ editor_layout::maximumWidth, editor_layout::maximumHeight });
    const juce::String point ("Plays -6.0 dB (linked to the input gain); Output Gain 0.0 dB. ");

    auto& display = *editor->getSettingsStrip()->getWidgets().mixerDisplay;
    EXPECT_EQ (hover (display).getShownText(), point + "Mixer controls.");

    pointer.screenPosition = editor->localPointToGlobal (centreOf (*editor->getIndicatorPill()).roundToInt());
    editor->getIndicatorPill()->onMouseEnter();
    auto& panel = *editor->getSettingsStrip()->getWidgets().mixerPanel;
    ASSERT_TRUE (panel.isVisible());
    const auto shown = hover (panel.getOutputKnob()).getShownText();
    EXPECT_TRUE (shown.startsWith (point + "Output gain applied after the transfer function.")) << shown;
}

// Where the link holds the level that plays at the end of its range, a wheel notch on OUT moves
// Output Gain by a notch's step, as it does anywhere else, not across the range.
TEST_F (LinkedOutputTextsTest, AWheelNotchOnOutMovesOutputGainByAStepAtTheClampToo)
{
    open();
    openAt ({ editor_layout::initialWidth, editor_layout::initialHeight });
    pointer.screenPosition = editor->localPointToGlobal (centreOf (*editor->getIndicatorPill()).roundToInt());
    editor->getIndicatorPill()->onMouseEnter();
    auto& panel = *editor->getSettingsStrip()->getWidgets().mixerPanel;
    ASSERT_TRUE (panel.isVisible());
    auto& knob = panel.getOutputKnob();
    const auto at = centreOf (knob);
    hover (knob);

    struct Case { const char* what; float input, output, notch, playedAfter; };
    const Case cases[] {
        // Free of the clamp: the level that plays and Output Gain move together.
        { "free", 6.0f, 0.0f, -1.0f, -8.1f },
        // Plays +36 dB held at the top: Output Gain +30 steps down, the level that plays stays.
        { "held at the top", -20.0f, 30.0f, -1.0f, 36.0f },
        // Plays -36 dB held at the bottom: Output Gain -30 steps up.
        { "held at the bottom", 20.0f, -30.0f, 1.0f, -36.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor->setGainLinkEnabledWithUndo (false);
        setPlain ("inputGain", 0.0f);
        link (c.input, c.output);

        const auto before = plain ("outputGain");
        window->wheel (at, c.notch * 50.0f / 256.0f); // one notch as X11 reports it
        dsp_core::deliverRealtimeAsyncRequestsNow();
        const auto moved = plain ("outputGain") - before;

        EXPECT_NEAR (std::abs (moved), 2.1f, 0.3f) << "Output Gain moved " << moved << " dB";
        EXPECT_EQ (moved > 0.0f, c.notch > 0.0f);
        EXPECT_NEAR (processor->playedOutputGain(), c.playedAfter, 0.3f);
        EXPECT_NEAR (knob.getValue(), processor->playedOutputGain(), 1e-3);
    }
}

} // namespace linked_output_texts_test_cases
