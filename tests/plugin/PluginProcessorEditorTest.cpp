/*
 * Exercises the plugin's editor at three levels: the plain layout arithmetic, what the editor
 * paints, and how it attaches to its processor and lets go again. The layout tests pass bare sizes
 * to editor_layout and need no component. The fixture tests open a real editor on the fixture's
 * processor and compare its children, pixels and button states with that layout and the theme
 * palette. Some changes travel through the message loop, so tests that wait for them run it with
 * pump. Each editor is a local of its test body and so is destroyed before the fixture's
 * processor.
 */
#include "plugin/PluginAudioProcessor.h"
#include "plugin/editor/EditorLayout.h"
#include "plugin/editor/PluginProcessorEditor.h"
#include "gui/PresetPanel.h"
#include "support/ComponentRendering.h"
#include "support/RepaintCounter.h"
#include "ui_core/theme/ThemePalette.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using Rect = juce::Rectangle<int>;

// Runs the message loop for a fixed time so that queued asynchronous work, such as change
// messages, is delivered. A test body occupies the message thread, so nothing queued would run
// without this.
void pump (int milliseconds = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// createEditor hands ownership to the caller, so the result goes straight into a unique_ptr. An
// editor of another type comes back as null, which the first fixture test asserts on. Unlike
// createEditorIfNeeded, this route does not register the editor as the processor's active one.
std::unique_ptr<PluginProcessorEditor> openEditor (PluginAudioProcessor& processor)
{
    auto* editor = dynamic_cast<PluginProcessorEditor*> (processor.createEditor());
    return std::unique_ptr<PluginProcessorEditor> (editor);
}

// A null child becomes a rectangle of -1s, which equals no region of the layout because widths and
// heights there are not negative. The comparison then fails with a readable message instead of
// dereferencing null.
Rect boundsOf (const juce::Component* c) { return c != nullptr ? c->getBounds() : Rect { -1, -1, -1, -1 }; }

bool anyNegative (const Rect& r) { return r.getX() < 0 || r.getY() < 0 || r.getWidth() < 0 || r.getHeight() < 0; }

// Plays blocks on another thread for as long as it lives, as a host's audio thread does.
class AudioThread
{
public:
    explicit AudioThread (PluginAudioProcessor& p) : processor (p)
    {
        // Preparation has to come before the thread starts, because the first processBlock can
        // follow immediately.
        processor.prepareToPlay (44100.0, 256);
        // Started in the constructor's body, when the members the lambda uses, the stop flag among
        // them, are already initialised.
        worker = std::thread ([this] {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            int position = 0;
            while (! stopRequested.load())
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample (c, i, 0.5f * std::sin (0.05f * (float) (position + i)));
                // Carries the sine's phase across blocks: the second block starts at sample 256,
                // right after sample 255 of the first. The buffer is refilled on each pass because
                // processBlock works in place.
                position += 256;
                processor.processBlock (buffer, midi);
                std::this_thread::yield();
            }
        });
    }
    ~AudioThread()
    {
        // The flag has to be set before the join, or the loop would not end and the join would
        // wait forever. The join itself is required too: destroying a std::thread that is still
        // joinable terminates the program.
        stopRequested = true;
        worker.join();
    }

private:
    PluginAudioProcessor& processor;
    std::atomic<bool> stopRequested { false };
    std::thread worker;
};
} // namespace

//==============================================================================
// Layout

TEST (EditorLayout, RegionsAtTheSizesThatMatter)
{
    struct Case
    {
        int width, height;
        Rect topBar, panel, logo, strip, status;
    };
    // At 530 x 615 the top bar takes 32 rows and the bottom 58, leaving 615 - 32 - 58 = 525 for
    // the panel. The strip gets 530 - 58 = 472 columns beside the logo. The status line also gives
    // up the 58 columns of the pill and 4 pixels at each end: 472 - 58 - 8 = 406. At 300 x 60 only
    // 28 rows remain under the top bar; the strip uses them all, so the status line has height 0.
    const Case cases[] = {
        { 530, 615, { 0, 0, 530, 32 }, { 0, 32, 530, 525 }, { 0, 557, 58, 58 }, { 58, 557, 472, 40 }, { 62, 597, 406, 14 } },
        { 510, 500, { 0, 0, 510, 32 }, { 0, 32, 510, 410 }, { 0, 442, 58, 58 }, { 58, 442, 452, 40 }, { 62, 482, 386, 14 } },
        { 1600, 2000, { 0, 0, 1600, 32 }, { 0, 32, 1600, 1910 }, { 0, 1942, 58, 58 }, { 58, 1942, 1542, 40 }, { 62, 1982, 1476, 14 } },
        // Forced below the limits: the middle gives way first, then the status row.
        { 300, 60, { 0, 0, 300, 32 }, { 0, 32, 300, 0 }, { 0, 32, 58, 28 }, { 58, 32, 242, 28 }, { 62, 60, 176, 0 } },
        { 40, 10, { 0, 0, 40, 10 }, { 0, 10, 40, 0 }, { 0, 10, 40, 0 }, { 40, 10, 0, 0 }, { 44, 10, 0, 0 } },
        { 0, 0, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 4, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        // The pill width of 30 influences only the pill, whose exact position has its own test
        // below; here it is checked for sign alone.
        const auto r = editor_layout::compute (c.width, c.height, 30);
        EXPECT_EQ (r.topBar, c.topBar);
        EXPECT_EQ (r.transferFunctionPanel, c.panel);
        EXPECT_EQ (r.logo, c.logo);
        EXPECT_EQ (r.settingsStrip, c.strip);
        EXPECT_EQ (r.statusLine, c.status);
        // Sizes never go negative; below 58 px of width the pill may start left of the window.
        for (const auto& region : { r.topBar, r.transferFunctionPanel, r.logo, r.settingsStrip, r.statusLine, r.pill })
            EXPECT_TRUE (region.getWidth() >= 0 && region.getHeight() >= 0) << region.toString();
        if (c.width >= 300)
            EXPECT_FALSE (anyNegative (r.pill)) << r.pill.toString();
    }
}

TEST (EditorLayout, PillIsCentredInItsColumnWithTruncatingDivision)
{
    struct Case
    {
        int pillWidth, expectedX;
    };
    // Column 472..530; inner width 46 starting at 478. A wider pill moves left by half the excess,
    // rounded toward zero (-15 / 2 is -7).
    const Case cases[] = { { 46, 478 }, { 30, 486 }, { 31, 485 }, { 0, 501 }, { 60, 471 }, { 61, 471 }, { 62, 470 } };
    // A width of 31 leaves (46 - 31) / 2 = 7, so the pill starts at 478 + 7 = 485. A width of 62
    // gives (46 - 62) / 2 = -8 and a start at 470, two pixels left of the column itself. The pill
    // is not shrunk to fit.
    for (const auto& c : cases)
    {
        const auto pill = editor_layout::compute (530, 615, c.pillWidth).pill;
        EXPECT_EQ (pill.getX(), c.expectedX) << c.pillWidth;
        EXPECT_EQ (pill.getY(), 598);
        EXPECT_EQ (pill.getBottom(), 610);
        EXPECT_EQ (pill.getWidth(), c.pillWidth);
    }
    // At this height the strip has used up the last rows, so nothing is left below it for the
    // pill.
    EXPECT_EQ (editor_layout::compute (300, 60, 30).pill.getHeight(), 0);
}

//==============================================================================
// The editor the processor creates

class PluginProcessorEditorTest : public ::testing::Test
{
protected:
    // Built afresh for each test, so undo history and settings do not leak from one test into the
    // next.
    PluginAudioProcessor processor;
};

TEST_F (PluginProcessorEditorTest, CreatesItsOwnEditorResizableByTheHostOnly)
{
    auto editor = openEditor (processor);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 530);
    EXPECT_EQ (editor->getHeight(), 615);
    EXPECT_TRUE (editor->isResizable());
    // A corner grip could be held in the editor's own member or added as a plain child, so both
    // places are checked. The editor still reports itself resizable, which leaves the resizing to
    // the host.
    EXPECT_FALSE (editor->resizableCorner != nullptr);
    for (auto* child : editor->getChildren())
        EXPECT_EQ (dynamic_cast<juce::ResizableCornerComponent*> (child), nullptr);

    auto* limits = editor->getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 510);
    EXPECT_EQ (limits->getMinimumHeight(), 500);
    EXPECT_EQ (limits->getMaximumWidth(), 1600);
    EXPECT_EQ (limits->getMaximumHeight(), 2000);
    EXPECT_TRUE (editor->getWantsKeyboardFocus());
    EXPECT_EQ (editor->getTimerInterval(), PluginProcessorEditor::timerIntervalMs);
}

TEST_F (PluginProcessorEditorTest, ChildrenFollowTheLayoutAtEverySize)
{
    auto editor = openEditor (processor);
    // The preferred width is taken from the live pill rather than written as a number, and then
    // fed to the same layout function the children are compared with.
    const int pillWidth = editor->getIndicatorPill()->getPreferredWidth();
    ASSERT_GT (pillWidth, 0);

    for (auto [w, h] : { std::pair { 530, 615 }, { 510, 500 }, { 1600, 2000 }, { 300, 60 } })
    {
        SCOPED_TRACE (juce::String (w) + " x " + juce::String (h));
        // setSize does not go through the constrainer, which is how 300 x 60 can be applied
        // although the minimum is 510 x 500.
        editor->setSize (w, h);
        const auto r = editor_layout::compute (w, h, pillWidth);
        EXPECT_EQ (boundsOf (editor->getTopPanel()), r.topBar);
        EXPECT_EQ (boundsOf (editor->getTransferFunctionPanel()), r.transferFunctionPanel);
        EXPECT_EQ (boundsOf (editor->getLogoButton()), r.logo);
        EXPECT_EQ (boundsOf (editor->getSettingsPanel()), r.settingsStrip);
        EXPECT_EQ (boundsOf (editor->getStatusLine()), r.statusLine);
        EXPECT_EQ (boundsOf (editor->getIndicatorPill()), r.pill);
        for (auto* child : editor->getChildren())
            EXPECT_FALSE (anyNegative (child->getBounds())) << child->getName();
    }
    editor->setSize (510, 500);
    EXPECT_EQ (editor->getTransferFunctionPanel()->getBounds().getWidth(), 510);
    EXPECT_EQ (editor->getTransferFunctionPanel()->getBounds().getHeight(), 410);
}

TEST_F (PluginProcessorEditorTest, TopBarHoldsMenuPresetStripUndoAndRedoWithTheButtonsAt24)
{
    auto editor = openEditor (processor);
    for (int width : { 530, 510 })
    {
        editor->setSize (width, 615);
        // The casts give the three buttons one common pointer type, which the braced list needs in
        // order to deduce its element type.
        for (auto* button : { (juce::Component*) editor->getMenuButton(), (juce::Component*) editor->getUndoButton(),
                              (juce::Component*) editor->getRedoButton() })
        {
            ASSERT_NE (button, nullptr);
            EXPECT_EQ (button->getWidth(), 24);
        }
        auto* presets = (juce::Component*) editor->getPresetPanel();
        ASSERT_NE (presets, nullptr);
        EXPECT_LT (editor->getMenuButton()->getRight(), presets->getX());
        EXPECT_LT (presets->getRight(), editor->getUndoButton()->getX());
        // The + 1 turns the comparison into "at most": redo may start exactly where undo ends. The
        // two checks above demand at least one free pixel on either side of the preset strip.
        EXPECT_LT (editor->getUndoButton()->getRight(), editor->getRedoButton()->getX() + 1);
    }

    // The strip wears the top bar's look: window background, narrow save column, small gap.
    const auto& style = editor->getPresetPanel()->getPanelStyle();
    EXPECT_EQ (style.backgroundColour, ui_core::theme::palette()[0]);
    EXPECT_EQ (style.borderColour, ui_core::theme::palette()[18]);
    EXPECT_EQ (style.saveColumnWidth, 28);
    EXPECT_EQ (style.gap, 4);
}

//==============================================================================
// Painting

// The editor's own painting, without its children.
juce::Image paintOwnLayers (PluginProcessorEditor& editor)
{
    // Cleared to transparent, so a pixel the editor leaves unpainted cannot pass for an opaque
    // palette colour.
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    juce::Graphics g (image);
    // The same order JUCE uses when it paints a component, with the children left out between the
    // two calls. Whatever paintOverChildren draws therefore blends over the result of paint.
    editor.paint (g);
    editor.paintOverChildren (g);
    return image;
}

TEST_F (PluginProcessorEditorTest, BackgroundBottomBandAndDragHighlightUseTheirPaletteEntries)
{
    auto editor = openEditor (processor);
    const auto& palette = ui_core::theme::palette();
    // An alpha of 38 out of 255 is about 15 percent, so the colour underneath still shows and the
    // expected pixel has to be computed as a blend.
    const auto tint = palette[45].withAlpha ((juce::uint8) 38);

    struct Probe
    {
        // The palette entry and the top bar flag are separate because the two areas can overlap.
        // At 300 x 60 the band starts at row 60 - 58 = 2 while the top bar reaches down to row 31,
        // so (10, 2) has the band's entry and still takes the tint.
        int x, y, entry;
        bool inTopBar;
    };
    struct Case
    {
        int width, height;
        std::vector<Probe> probes;
    };
    // The probes sit on both sides of each edge: row 31 is the last of the top bar and 32 the
    // first below it, and 556 is the last row above the band, which starts at 615 - 58 = 557.
    const Case cases[] = {
        { 530, 615, { { 0, 0, 0, true }, { 529, 31, 0, true }, { 265, 32, 0, false }, { 529, 556, 0, false },
                      { 0, 557, 1, false }, { 529, 614, 1, false }, { 300, 600, 1, false } } },
        { 1600, 2000, { { 800, 10, 0, true }, { 800, 1941, 0, false }, { 800, 1942, 1, false }, { 1599, 1999, 1, false } } },
        // Forced below the limits: the band covers all but the top 2 pixels.
        { 300, 60, { { 10, 1, 0, true }, { 10, 2, 1, true }, { 299, 59, 1, false } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        editor->setSize (c.width, c.height);
        // The editor is shared by the cases, so the highlight left by the previous one has to be
        // cleared before the plain picture is taken. In the first case there is none to clear.
        editor->fileDragExit ({});
        const auto plain = paintOwnLayers (*editor);
        editor->fileDragEnter ({ "/tmp/a.plvpreset" }, 10, 10);
        EXPECT_TRUE (editor->isFileDragHighlighted());
        const auto highlighted = paintOwnLayers (*editor);
        for (const auto& p : c.probes)
        {
            const auto base = palette[(size_t) p.entry];
            EXPECT_TRUE (halvo_test::coloursClose (plain.getPixelAt (p.x, p.y), base))
                << p.x << "," << p.y << " " << plain.getPixelAt (p.x, p.y).toDisplayString (true);
            const auto expected = p.inTopBar ? base.overlaidWith (tint) : base;
            EXPECT_TRUE (halvo_test::coloursClose (highlighted.getPixelAt (p.x, p.y), expected))
                << p.x << "," << p.y << " " << highlighted.getPixelAt (p.x, p.y).toDisplayString (true);
        }
    }
}

TEST_F (PluginProcessorEditorTest, DragHighlightTintsTheTopBarOfTheWholePictureOnly)
{
    auto editor = openEditor (processor);
    // Renders the children as well, unlike paintOwnLayers, so the tint has to lie over the
    // controls in the top bar and not just over the background.
    const auto before = halvo_test::renderComponent (*editor);
    editor->fileDragEnter ({ "/tmp/a.plvpreset" }, 10, 10);
    const auto highlighted = halvo_test::renderComponent (*editor);
    const auto tint = ui_core::theme::palette()[45].withAlpha ((juce::uint8) 38);
    for (auto [x, y] : { std::pair { 1, 1 }, { 265, 16 }, { 528, 30 } })
        EXPECT_TRUE (halvo_test::coloursClose (highlighted.getPixelAt (x, y), before.getPixelAt (x, y).overlaidWith (tint)))
            << x << "," << y;
    // Outside the top bar the pixels have to match exactly, with no colour tolerance. Row 33 lies
    // just under the bar, and (300, 612) lies in the bottom band.
    for (auto [x, y] : { std::pair { 2, 100 }, { 300, 612 }, { 265, 33 }, { 265, 300 } })
        EXPECT_EQ (highlighted.getPixelAt (x, y), before.getPixelAt (x, y)) << x << "," << y;

    editor->fileDragExit ({ "/tmp/a.plvpreset" });
    EXPECT_FALSE (editor->isFileDragHighlighted());
    EXPECT_FALSE (halvo_test::imagesDiffer (halvo_test::renderComponent (*editor), before));
}

TEST (EditorLayout, BottomBandIsWhatIsLeftOfFiftyEightPixels)
{
    // The band is min(58, height) rows measured from the bottom edge: at height 60 it starts at 2,
    // at height 20 it starts at 0 and fills everything. It is not pushed down by the top bar,
    // whereas the layout's logo and strip start at 32 for 300 x 60.
    EXPECT_EQ (editor_layout::bottomBand (530, 615), Rect (0, 557, 530, 58));
    EXPECT_EQ (editor_layout::bottomBand (300, 60), Rect (0, 2, 300, 58));
    EXPECT_EQ (editor_layout::bottomBand (300, 20), Rect (0, 0, 300, 20));
    EXPECT_EQ (editor_layout::bottomBand (0, 0), Rect (0, 0, 0, 0));
}

//==============================================================================
// Wiring and lifetime

TEST_F (PluginProcessorEditorTest, UndoButtonsFollowTheSharedUndoManager)
{
    auto editor = openEditor (processor);
    EXPECT_FALSE (editor->getUndoButton()->isEnabled());
    EXPECT_EQ (editor->getUndoButton()->getTooltip(), "Undo");

    processor.setGainLinkEnabledWithUndo (true);
    // Gives the notification of the new undo step time to arrive before the button is inspected.
    pump();
    EXPECT_TRUE (editor->getUndoButton()->isEnabled());
    EXPECT_EQ (editor->getUndoButton()->getTooltip(), "Undo: Link Gain");
    EXPECT_TRUE (editor->getIndicatorPill() != nullptr);

    // Calls the handler directly, since triggerClick would only post a message. No pump follows,
    // so the handler has to bring both buttons up to date before it returns.
    editor->getUndoButton()->onClick();
    EXPECT_FALSE (editor->getUndoButton()->isEnabled());
    EXPECT_EQ (editor->getUndoButton()->getTooltip(), "Undo");
    EXPECT_TRUE (editor->getRedoButton()->isEnabled());
    EXPECT_EQ (editor->getRedoButton()->getTooltip(), "Redo: Link Gain");
    EXPECT_FALSE (processor.settings.gainLink.get());

    // A fresh editor shows an existing history at once.
    editor.reset();
    // Again without a pump: the redo state has to be picked up while the editor is being created,
    // not from a later notification.
    editor = openEditor (processor);
    EXPECT_TRUE (editor->getRedoButton()->isEnabled());
}

TEST_F (PluginProcessorEditorTest, OpeningClearsTheLaneSelectionOnceAndOnlyWhenSet)
{
    std::vector<int> selections;
    auto token = processor.controller->laneSelectionChanged.subscribe (
        [&] (const tfe::events::LaneSelectionChanged& e) { selections.push_back (e.laneIndex); });

    processor.controller->setSelectedLane (0);
    // Drops the event caused by selecting lane 0, so that only what opening the editor publishes
    // is counted.
    selections.clear();
    auto editor = openEditor (processor);
    EXPECT_EQ (selections, std::vector<int> { -1 });
    EXPECT_EQ (processor.controller->getSelectedLane(), -1);

    editor.reset();
    // The selection is already -1 by now, so the second opening must publish nothing, and the list
    // still holds the single entry from the first.
    editor = openEditor (processor);
    EXPECT_EQ (selections, std::vector<int> { -1 });
}

TEST_F (PluginProcessorEditorTest, TwentyOpenCloseCyclesWithAudioRunningLeaveNoCallbackIntoADeadEditor)
{
    // Declared first in the test body, so it outlives each editor of the loop, and its thread is
    // joined before the fixture destroys the processor.
    AudioThread audio (processor);
    // The count before any editor opens serves as the baseline. Each cycle must raise it by
    // exactly one and bring it back, so a leaked subscription shows up in the very cycle that
    // caused it.
    const auto undoSubscribers = processor.controller->undoStateChanged.subscriberCount();

    for (int cycle = 0; cycle < 20; ++cycle)
    {
        SCOPED_TRACE (cycle);
        {
            // Goes through createEditorIfNeeded, as a host does, so the editor becomes the active
            // one. Only then does the null check on getActiveEditor after the close say anything.
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            EXPECT_TRUE (static_cast<bool> (processor.onPresetLoaded));
            EXPECT_TRUE (static_cast<bool> (processor.onMixerModeChanged));
            EXPECT_EQ (processor.controller->undoStateChanged.subscriberCount(), undoSubscribers + 1);

            // Leave notifications queued for after the close: change messages, a render.
            processor.setGainLinkEnabledWithUndo (cycle % 2 == 0);
            processor.setMixerModeWithUndo (cycle % 2 == 0 ? dsp_core::LaneMixer::MixerMode::Scan
                                                           : dsp_core::LaneMixer::MixerMode::Blend);
            // Cycles 0, 3, 6 and so on up to 18 give the messages a chance to arrive while the
            // editor is open; the other 13 close it without running the loop first.
            if (cycle % 3 == 0)
                pump (20);
        }
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
        EXPECT_FALSE (static_cast<bool> (processor.onPresetLoaded));
        EXPECT_FALSE (static_cast<bool> (processor.onMixerModeChanged));
        EXPECT_EQ (processor.controller->undoStateChanged.subscriberCount(), undoSubscribers);

        // Everything that used to reach the editor now reaches nothing of it.
        processor.undoCoordinator->getUndoManager().undo();
        processor.controller->notifyUndoStateChanged();
        processor.changeBroadcaster.sendChangeMessage();
        if (auto* dispatcher = processor.transferFunction->getVisualizerDispatcher())
            dispatcher->refreshNow();
        processor.initializePreset();
        // Delivers what was queued before and after the close. Nothing is asserted here: a
        // callback still bound to the destroyed editor would show up as a crash or under a memory
        // checker.
        pump (10);
    }
}

TEST_F (PluginProcessorEditorTest, IdleTimerTicksRepaintNothing)
{
    auto editor = openEditor (processor);
    halvo_test::RepaintCounter repaints (*editor);
    // The callbacks are called directly and the message loop is not run, so the count depends on
    // these 110 ticks and not on timing.
    for (int i = 0; i < 100; ++i)
        editor->timerCallback();
    for (int i = 0; i < 10; ++i)
        editor->getStatusLine()->timerCallback();
    EXPECT_EQ (repaints.count(), 0);
}
