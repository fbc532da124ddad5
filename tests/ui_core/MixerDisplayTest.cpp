/*
 * Checks a small display that shows an input gain, an output gain and a mix percentage, and that
 * can be highlighted. Values travel from a parameter tree, or from a direct parameterChanged call
 * on any thread, into stored numbers; refreshValues or the message loop later turns them into
 * texts and repaints if a text differs. The highlight tests drive the mouse handlers,
 * updateHighlight and the poll by hand and count the start and end hooks. The last tests render
 * the display to an image and look for style colours at chosen pixels.
 */
#include "ui_core/MixerDisplay.h"
#include "ui_core/WidgetPainting.h"
#include "ui_core/WidgetTestSupport.h"

#include "plugin/BareProcessor.h"
#include "support/AllocationCounter.h"
#include "support/ComponentRendering.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using ui_core::MixerDisplay;

// Owns a processor with the gain and mix parameters the display reads. The reference tree binds to
// a member of owner, so owner has to stay declared first: members are initialised in declaration
// order.
struct LevelTree
{
    explicit LevelTree (bool withMix = true) : owner (layout (withMix)) {}

    // Static because the constructor calls it while initialising owner, before the object is
    // complete. The defaults, -3, 4 and 75, are the start values the tests expect as texts.
    static juce::AudioProcessorValueTreeState::ParameterLayout layout (bool withMix)
    {
        juce::AudioProcessorValueTreeState::ParameterLayout parameters;
        const juce::NormalisableRange<float> gain (-36.0f, 36.0f);
        parameters.add (std::make_unique<juce::AudioParameterFloat> ("inputGain", "Input Gain", gain, -3.0f));
        parameters.add (std::make_unique<juce::AudioParameterFloat> ("outputGain", "Output Gain", gain, 4.0f));
        if (withMix)
            parameters.add (std::make_unique<juce::AudioParameterFloat> ("dry_wet_mix", "Mix",
                                                                         juce::NormalisableRange<float> (0.0f, 100.0f), 75.0f));
        return parameters;
    }

    // Takes a plain value such as decibels, while the parameter wants 0 to 1: an output gain of
    // 1.5 in the range -36 to 36 becomes 37.5 / 72, about 0.52. The id must be one that layout
    // added, because the looked-up pointer is used without a check; "dry_wet_mix" therefore needs
    // withMix. Listeners are called on the calling thread.
    void set (const char* id, float value)
    {
        auto* parameter = tree.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    integration_test::BareProcessor owner;
    juce::AudioProcessorValueTreeState& tree = owner.parameters;
};

using Texts = std::array<juce::String, 3>;

TEST (MixerDisplay, FormatsGainsWithOneDecimalAndMixHalvesToEven)
{
    // A value that rounds to zero loses its minus sign, as -0.04 and -0.0 show. The floats nearest
    // to 0.05 and -0.05 lie slightly further from zero than the decimals, so both round outwards
    // to 0.1 and -0.1.
    struct GainCase { float gain; const char* text; };
    for (const auto& c : { GainCase { -0.04f, "0.0" }, GainCase { -0.05f, "-0.1" }, GainCase { 12.0f, "12.0" },
                           GainCase { 3.0f, "3.0" }, GainCase { 0.05f, "0.1" }, GainCase { -36.0f, "-36.0" },
                           GainCase { -0.0f, "0.0" }, GainCase { 5.96f, "6.0" } })
        EXPECT_EQ (ui_core::formatGainText (c.gain), c.text) << c.gain;

    // 50.5 and 51.5 are exact in binary, so they are real ties: the first goes down to 50 and the
    // second up to 52. Rounding halves upwards would give 51 for the first.
    struct MixCase { float mix; const char* text; };
    for (const auto& c : { MixCase { 50.5f, "50" }, MixCase { 51.5f, "52" }, MixCase { 100.0f, "100" },
                           MixCase { 0.4f, "0" }, MixCase { 99.6f, "100" } })
        EXPECT_EQ (ui_core::formatMixText (c.mix), c.text) << c.mix;
}

TEST (MixerDisplay, StartsFromTheTreeAndFallsBackWithoutTheMixParameter)
{
    LevelTree full;
    MixerDisplay display (full.tree);
    EXPECT_EQ (display.getWidth(), 152);
    EXPECT_EQ (display.getHeight(), 40);
    EXPECT_EQ (display.getValueTexts(), (Texts { "-3.0", "4.0", "75" }));

    // Without a mix parameter the display must not depend on finding one; it shows 100 in the
    // third place, while the gains still come from the tree.
    LevelTree withoutMix (false);
    MixerDisplay fallback (withoutMix.tree);
    EXPECT_EQ (fallback.getValueTexts(), (Texts { "-3.0", "4.0", "100" }));
}

TEST (MixerDisplay, TreeChangesReachTheTextsOnTheNextRefreshAndStopAtDestruction)
{
    LevelTree levels;
    auto display = std::make_unique<MixerDisplay> (levels.tree);
    auto& repaints = widget_test::RepaintCounter::attach (*display);

    // Two parameters change before one refresh, and that refresh must cover both with a single
    // repaint. The input gain is left alone and keeps its start text.
    levels.set ("outputGain", -0.04f);
    levels.set ("dry_wet_mix", 50.5f);
    EXPECT_EQ (repaints.count(), 0); // the listener itself never repaints
    display->refreshValues();
    EXPECT_EQ (display->getValueTexts(), (Texts { "-3.0", "0.0", "50" }));
    EXPECT_EQ (repaints.count(), 1);

    // Nothing changed since: no repaint; a change that keeps the texts: none either.
    display->refreshValues();
    // -3.01 is a new number but still formats as "-3.0", so the comparison that decides on a
    // repaint has to be made on the texts and not on the raw values.
    levels.set ("inputGain", -3.01f);
    display->refreshValues();
    EXPECT_EQ (repaints.count(), 1);

    // The tree outlives the display here, so the set that follows notifies whoever is still
    // registered. There is no expectation after it: a listener left in the tree would be called on
    // a destroyed object.
    display.reset();
    levels.set ("inputGain", 6.0f); // no listener left behind
}

// Plays an audio thread that sends values while this thread paints. It demands that
// parameterChanged allocates nothing and requests no repaint, and that the last values sent are
// the ones shown after a refresh.
TEST (MixerDisplay, ListenerOnAnotherThreadOnlyStoresWhileTheDisplayPaints)
{
    LevelTree levels;
    MixerDisplay display (levels.tree);
    display.setBounds (0, 0, 152, 40);
    auto& repaints = widget_test::RepaintCounter::attach (display);

    std::atomic<bool> done { false };
    std::size_t audioThreadAllocations = 0;
    std::thread audioThread ([&]
    {
        // Built before the counter starts, since creating a juce::String from text allocates.
        // Passing literals inside the loop would count the test's own allocations.
        const juce::String input ("inputGain"), output ("outputGain"), mixId ("dry_wet_mix");
        test_support::AllocationCounter counter;
        // The bound is inclusive on purpose for the final state: the last i is 20000, so step is 0
        // and the output gain ends at 0.0, which is the middle text expected below. Input and mix
        // get their final values after the loop.
        for (int i = 0; i <= 20000; ++i)
        {
            const auto step = (float) (i % 100);
            display.parameterChanged (input, -step / 10.0f);
            display.parameterChanged (output, step / 10.0f);
            display.parameterChanged (mixId, step);
        }
        display.parameterChanged (input, 12.0f);
        display.parameterChanged (mixId, 51.5f);
        audioThreadAllocations = counter.allocations();
        // Set last, after the allocation count is stored. The count itself is a plain variable,
        // and reading it is fine only after the join.
        done = true;
    });

    int paints = 0;
    // Paints for as long as the other thread writes, and at least five times even when that thread
    // finishes before the first paint.
    while (! done || paints < 5)
    {
        juce::ignoreUnused (halvo_test::renderComponent (display));
        ++paints;
    }
    audioThread.join();

    // Where the counter is not supported its number means nothing, so the allocation check is left
    // out there and the remaining checks still run.
    if (test_support::AllocationCounter::isSupported())
        EXPECT_EQ (audioThreadAllocations, 0u);
    // The test has not pumped the message loop itself up to here, so the thousands of stored
    // changes must not have asked for a repaint. The explicit refresh that follows then makes
    // exactly one.
    EXPECT_EQ (repaints.count(), 0);

    display.refreshValues();
    EXPECT_EQ (repaints.count(), 1);
    EXPECT_EQ (display.getValueTexts(), (Texts { "12.0", "0.0", "52" }));
}

// The display has no timer of its own: a value set anywhere reaches its texts through the message
// loop, and a value that stands still costs nothing.
TEST (MixerDisplay, ValuesFromAnyThreadReachTheTextsWithoutARefreshCall)
{
    LevelTree levels;
    MixerDisplay display (levels.tree);
    auto& repaints = widget_test::RepaintCounter::attach (display);
    // Runs the message loop in slices of 5 ms until the condition holds, for at most 400 slices,
    // about two seconds. The condition is asked once more at the end, so the result is right even
    // if the last slice made it true.
    const auto pumpUntil = [] (auto condition)
    {
        for (int i = 0; i < 400 && ! condition(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        return condition();
    };

    levels.set ("outputGain", 1.5f);
    EXPECT_TRUE (pumpUntil ([&] { return display.getValueTexts()[1] == "1.5"; }));

    // The thread is joined before the loop is pumped, so the call is over by then and its value
    // can reach the text only through something it left for the message loop to do.
    std::thread ([&] { display.parameterChanged ("dry_wet_mix", 20.0f); }).join();
    EXPECT_TRUE (pumpUntil ([&] { return display.getValueTexts()[2] == "20"; }));

    // The count so far is taken as the base because the number of repaints for the two changes is
    // not fixed here. What matters is that 100 ms of message loop without a change adds none.
    const int repaintsSoFar = repaints.count();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (repaints.count(), repaintsSoFar);
}

// A display whose hooks and hover predicates are wired to counters and switches in the same
// object. The lambdas capture this, so a fixture must stay where it was built. The display comes
// after levels because it is built from that tree, and it is destroyed first for the same reason.
struct HighlightFixture
{
    HighlightFixture()
    {
        // Far from wherever the pointer is, so a poll never finds it inside.
        display.setBounds (-30000, -30000, 152, 40);
        display.onHighlightStart = [this] { ++starts; };
        display.onHighlightEnd = [this] { ++ends; };
        display.isPopupHovered = [this] { ++asked[0]; return overPopup; };
        display.isIndicatorHovered = [this] { ++asked[1]; return overIndicator; };
        display.isPopupControlHovered = [this] { ++asked[2]; return overKnob; };
    }

    LevelTree levels;
    MixerDisplay display { levels.tree };
    int starts = 0, ends = 0;
    // How often each predicate was called: index 0 is the popup, 1 the indicator, 2 the popup
    // control.
    std::array<int, 3> asked {};
    bool overPopup = false, overIndicator = false, overKnob = false;
};

TEST (MixerDisplay, HighlightFollowsThePointerAndTheLinkedControls)
{
    HighlightFixture f;
    f.display.updateHighlight (true);
    EXPECT_TRUE (f.display.isHighlighted());
    EXPECT_EQ (f.starts, 1);

    // Every predicate is asked each time, even when the first already answers yes.
    f.overPopup = true;
    f.display.updateHighlight (false);
    // One call from the update with the pointer inside and one from the update with it outside.
    // Stopping at the first yes would leave the later counts lower.
    EXPECT_EQ (f.asked, (std::array<int, 3> { 2, 2, 2 }));
    EXPECT_EQ (f.starts, 1);

    // Each linked control has to hold the highlight by itself. The switches change between two
    // updates, so the hold passes from one control to the next without a gap and neither hook
    // fires again.
    for (auto* link : { &f.overPopup, &f.overIndicator, &f.overKnob })
    {
        f.overPopup = f.overIndicator = f.overKnob = false;
        *link = true;
        f.display.updateHighlight (false);
        EXPECT_TRUE (f.display.isHighlighted());
    }
    EXPECT_EQ (f.starts, 1);
    EXPECT_EQ (f.ends, 0);

    // The loop left the last switch on; turning it off removes the final reason to stay
    // highlighted. The second update proves that the end hook fires on the change and not on every
    // update that finds nothing.
    f.overKnob = false;
    f.display.updateHighlight (false);
    f.display.updateHighlight (false);
    EXPECT_FALSE (f.display.isHighlighted());
    EXPECT_EQ (f.ends, 1);
}

TEST (MixerDisplay, LeavingEndsTheHighlightAtTheNextPollNotAtMouseExit)
{
    HighlightFixture f;
    f.display.mouseEnter (widget_test::mouseEvent (f.display, { 10.0f, 10.0f }));
    EXPECT_TRUE (f.display.isHighlightPollRunning());
    f.display.updateHighlight (true); // the pointer is inside
    ASSERT_TRUE (f.display.isHighlighted());

    // x = 200 lies outside the 152 px width. The exit alone must change nothing, which leaves time
    // for the pointer to reach a linked control before the next poll decides.
    f.display.mouseExit (widget_test::mouseEvent (f.display, { 200.0f, 10.0f }));
    EXPECT_TRUE (f.display.isHighlighted());
    EXPECT_EQ (f.ends, 0);

    // Called directly so the test need not wait for the timer. The poll finds the pointer outside
    // because of the fixture's far-off bounds, and no linked control is hovered.
    f.display.timerCallback();
    EXPECT_FALSE (f.display.isHighlighted());
    f.display.timerCallback();
    EXPECT_EQ (f.ends, 1);
    EXPECT_TRUE (f.display.isHighlightPollRunning()); // keeps polling for linked controls

    f.overIndicator = true;
    f.display.timerCallback();
    EXPECT_TRUE (f.display.isHighlighted());
    EXPECT_EQ (f.starts, 2);
}

// The hooks report highlights the display starts or ends itself. One imposed through
// forceHighlight or removed through setHighlighted stays silent, and a mouse enter during a forced
// highlight finds it already on and so has nothing to report.
TEST (MixerDisplay, ForcedHighlightCallsNoHookAndEnteringThenCallsNoneEither)
{
    HighlightFixture f;
    f.overIndicator = true; // the owner forces it when the pointer enters the pill
    f.display.forceHighlight();
    EXPECT_TRUE (f.display.isHighlighted());
    EXPECT_TRUE (f.display.isHighlightPollRunning());
    f.display.mouseEnter (widget_test::mouseEvent (f.display, { 10.0f, 10.0f }));
    EXPECT_EQ (f.starts, 0);

    f.display.setHighlighted (false);
    EXPECT_FALSE (f.display.isHighlighted());
    EXPECT_EQ (f.ends, 0);
}

TEST (MixerDisplay, PlateColourAndOutlineFollowTheState)
{
    ui_core::MixerDisplayStyle style;
    style.backgroundColour = juce::Colour (0xFF202020);
    style.backgroundHoverColour = juce::Colour (0xFF404040);
    style.backgroundPressedColour = juce::Colour (0xFF606060);
    style.borderColour = juce::Colour (0xFFFF0000);
    style.borderAlpha = 1.0f;
    style.borderThickness = 2.0f;

    // In these rows a press decides the plate colour even while hovered, whereas the outline
    // depends on hover or highlight and a press alone does not bring it.
    struct Case { bool hovered; bool pressed; bool highlighted; juce::Colour plate; bool outline; };
    const Case cases[] = {
        { false, false, false, style.backgroundColour, false },
        { true, false, false, style.backgroundHoverColour, true },
        { false, false, true, style.backgroundHoverColour, true },
        { false, true, false, style.backgroundPressedColour, false },
        { true, true, false, style.backgroundPressedColour, true },
    };
    for (const auto& c : cases)
    {
        LevelTree levels;
        MixerDisplay display (levels.tree);
        display.setStyle (style);
        display.setBounds (-30000, -30000, 152, 40);
        const auto at = widget_test::mouseEvent (display, { 76.0f, 2.0f });
        if (c.hovered)
            display.mouseEnter (at);
        if (c.pressed)
            display.mouseDown (at);
        // Comes after the mouse events so that the highlight is what the row says. The hovered row
        // with highlighted false thus checks that hovering alone gives the hover colour and the
        // outline.
        display.setHighlighted (c.highlighted);

        const auto image = halvo_test::renderComponent (display, 152, 40);
        EXPECT_TRUE (halvo_test::coloursClose (image.getPixelAt (76, 20), c.plate, 2)) << c.hovered << c.pressed;
        EXPECT_EQ (halvo_test::coloursClose (image.getPixelAt (76, 0), style.borderColour, 40), c.outline)
            << c.hovered << c.pressed << c.highlighted;
        // Square top corners, rounded bottom corners.
        EXPECT_GT (image.getPixelAt (0, 0).getAlpha(), 200);
        EXPECT_LT (image.getPixelAt (0, 39).getAlpha(), 200);
    }
}

TEST (MixerDisplay, GainValuesAreRightAlignedInAFixedSlotSoTheUnitStaysPut)
{
    ui_core::MixerDisplayStyle style;
    style.valueColour = juce::Colour (0xFF00FF00);
    style.unitColour = juce::Colour (0xFF0000FF);
    style.labelColour = juce::Colour (0xFFFF0000);
    // With no plate behind the text, the coloured pixels found below come from the glyphs and can
    // be told apart by colour.
    style.backgroundAlpha = 0.0f;

    // Returns the bounds of one colour's pixels in the input gain's column. The gain is set before
    // the display is built, so it is picked up as a start value and no refresh is needed. The cut
    // at 50 px is just under a third of the 152 px width, which keeps the other columns out.
    const auto inkOf = [&] (float inputGain, juce::Colour colour)
    {
        LevelTree levels;
        levels.set ("inputGain", inputGain);
        MixerDisplay display (levels.tree);
        display.setStyle (style);
        const auto image = halvo_test::renderComponent (display, 152, 40);
        const auto firstColumn = image.getClippedImage ({ 0, 0, 50, 40 });
        return widget_test::boundsOfPixelsNear (firstColumn, colour, 100, 80);
    };

    const auto shortValue = inkOf (3.0f, style.valueColour);
    const auto longValue = inkOf (-24.5f, style.valueColour);
    ASSERT_FALSE (shortValue.isEmpty());
    EXPECT_GT (longValue.getWidth(), shortValue.getWidth() + 5);
    // "3.0" and "-24.5" must end at the same place, give or take a pixel of antialiasing, while
    // the longer one grows to the left. The unit's bounds have to match exactly.
    EXPECT_NEAR (shortValue.getRight(), longValue.getRight(), 1);
    EXPECT_EQ (inkOf (3.0f, style.unitColour), inkOf (-24.5f, style.unitColour));

    // Captions sit above the values.
    EXPECT_LT (inkOf (3.0f, style.labelColour).getBottom(), shortValue.getY() + 1);
}

TEST (MixerDisplay, AnEqualStyleCostsNoRepaint)
{
    LevelTree levels;
    MixerDisplay display (levels.tree);
    auto& repaints = widget_test::RepaintCounter::attach (display);
    // Starts from the display's own style, so the first set is equal in every field and must be
    // dropped; changing a single colour is then enough for one repaint.
    auto style = display.getStyle();
    display.setStyle (style);
    EXPECT_EQ (repaints.count(), 0);
    style.unitColour = juce::Colours::orange;
    display.setStyle (style);
    EXPECT_EQ (repaints.count(), 1);
}

} // namespace
