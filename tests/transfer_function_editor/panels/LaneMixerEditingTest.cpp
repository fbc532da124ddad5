/*
 * Drives a lane mixer panel with simulated input and checks three places against each other: the
 * mixer's values, the controller's undo history, and what the sliders, thumbs, labels and status
 * text show. The tests build a fresh PanelRig, act through mouse gestures, component callbacks or
 * direct writes to the mixer, and then read the results back. A write through the controller
 * reaches the panel by itself, while a write straight into the mixer needs refresh() before the
 * rows show it. Later tests cover inline renaming, whose editor is deleted through the message
 * loop, and the cost of a poll over 100 lanes.
 */
#include "LaneMixerPanelTestSupport.h"

#include "support/AllocationCounter.h"
#include "support/RepaintCounter.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

namespace
{

using namespace lane_mixer_test;

// Drags a slider from its middle by `pixelsUp` and releases it.
void dragSlider (juce::Slider& slider, int pixelsUp)
{
    const juce::Point<float> start { slider.getWidth() / 2.0f, slider.getHeight() / 2.0f };
    halvo_test::MouseGesture gesture (slider, start);
    // Component y coordinates grow downward, so the offset is negated: a press at y = 40 with
    // pixelsUp = 20 ends at y = 20 and raises the value.
    gesture.dragTo (start.translated (0.0f, (float) -pixelsUp));
    gesture.release();
}

// Plays a drag by calling the thumb's callbacks directly, with no mouse involved. Two depth
// changes lie between start and end, so for 0.4 the panel hears 0.2 and then 0.4. A panel that
// recorded an undo step per change instead of per gesture would fail the step count.
void dragThumb (ui_core::DepthThumb& thumb, double depth)
{
    thumb.onDragStart();
    thumb.onDepthChange (depth * 0.5);
    thumb.onDepthChange (depth);
    thumb.onDragEnd();
}

//==============================================================================
TEST (LaneMixerEditing, EachFinishedGestureIsOneNamedStep)
{
    struct Case
    {
        const char* name;
        std::function<void (PanelRig&)> gesture;
        const char* undoName;
    };
    // The lane at index i carries the odd harmonic 2i + 1 in its default name, so index 1 reads
    // "H3". Amount steps name the lane, whereas depth steps name the modulation slot or no target
    // at all.
    const Case cases[] = {
        { "slider drag", [] (PanelRig& r) { dragSlider (*r.panel->getSlider (1), 20); }, "Adjust Lane H3 Amount" },
        { "thumb drag", [] (PanelRig& r) { dragThumb (*r.panel->getDepthThumb (1), 0.4); }, "Adjust Lane Depth" },
        { "thumb drag, slot 1", [] (PanelRig& r) {
              r.panel->setModulationDepthMode (true);
              dragThumb (*r.panel->getDepthThumb (1), 0.4);
          }, "Adjust Slot 1 Lane Mod Depth" },
        { "thumb drag, slot 2", [] (PanelRig& r) {
              r.panel->setModulationDepthMode (true);
              // Slots are counted from 0 here and from 1 in the undo text, so slot 1 gives "Adjust
              // Slot 2". The case before it sets no slot and relies on slot 0 being the initial
              // one.
              r.panel->setModulationSlot (1);
              dragThumb (*r.panel->getDepthThumb (1), 0.4);
          }, "Adjust Slot 2 Lane Mod Depth" },
        { "typed amount", [] (PanelRig& r) {
              r.panel->getSlider (1)->onDoubleClick();
              auto& card = r.panel->getValueEditCard();
              // The false argument suppresses the text-change notification, so the commit has to
              // come from the Return key press that follows.
              card.getBaseEditor().setText ("0.9", false);
              card.getBaseEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
          }, "Adjust Lane H3 Amount" },
        { "typed depth", [] (PanelRig& r) {
              r.panel->getDepthThumb (1)->onDoubleClick();
              auto& card = r.panel->getValueEditCard();
              card.getDepthEditor().setText ("-0.5", false);
              card.getDepthEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
          }, "Adjust Lane Depth" },
        { "typed depth, slot 2", [] (PanelRig& r) {
              r.panel->setModulationDepthMode (true);
              r.panel->setModulationSlot (1);
              // This callback carries the finished value and leaves the edit card out, unlike
              // onDoubleClick in the case above, which opens the card for typing.
              r.panel->getDepthThumb (1)->onDoubleClickDepth (0.25);
          }, "Adjust Slot 2 Lane Mod Depth" },
        { "solo", [] (PanelRig& r) { r.panel->getStrip().labelRightPressed (1); }, "Solo Lane" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new rig per case starts with an empty history, so the count of 1 below belongs to this
        // gesture alone.
        PanelRig rig (4);
        c.gesture (rig);
        EXPECT_EQ (rig.controller->getUndoDescription(), c.undoName);
        EXPECT_EQ (rig.undoSteps(), 1);
    }
}

TEST (LaneMixerEditing, GesturesWriteTheModel)
{
    PanelRig rig (4);
    auto& lane = rig.mixer.lanes[1];

    dragSlider (*rig.panel->getSlider (1), 20);
    // Lanes start at 0.5. How far 20 pixels move the value depends on the slider's height, so the
    // test checks the direction and no exact amount.
    EXPECT_GT (lane.amplitude.load(), 0.5);
    // No refresh() comes before this: the thumb's base has to follow the amplitude as part of the
    // drag itself.
    EXPECT_DOUBLE_EQ (rig.panel->getDepthThumb (1)->baseValue, lane.amplitude.load());

    dragThumb (*rig.panel->getDepthThumb (1), -0.6);
    EXPECT_DOUBLE_EQ (lane.blendDepth.load(), -0.6);

    rig.panel->setModulationDepthMode (true);
    rig.panel->setModulationSlot (1);
    dragThumb (*rig.panel->getDepthThumb (1), 0.3);
    // In modulation-depth mode the same thumb writes the chosen slot's depth. The blend depth must
    // still hold the -0.6 from the earlier drag, which shows that the two targets stay apart.
    EXPECT_DOUBLE_EQ (lane.modulationDepth[1].load(), 0.3);
    EXPECT_DOUBLE_EQ (lane.blendDepth.load(), -0.6);

    rig.panel->getDepthThumb (2)->onDoubleClickDepth (-0.25);
    EXPECT_DOUBLE_EQ (rig.mixer.lanes[2].modulationDepth[1].load(), -0.25);
    EXPECT_DOUBLE_EQ (rig.panel->getDepthThumb (2)->depth, -0.25);
}

TEST (LaneMixerEditing, DragEndingWhereItBeganRecordsNothing)
{
    PanelRig rig (4);
    auto& slider = *rig.panel->getSlider (0);
    halvo_test::MouseGesture gesture (slider, { 10.0f, 30.0f });
    // The way up and back changes the value in between, so an empty history at the end requires
    // comparing the released value with the pressed one. Noting merely that something moved would
    // record a step.
    gesture.dragTo ({ 10.0f, 10.0f });
    gesture.dragTo ({ 10.0f, 30.0f });
    gesture.release();
    EXPECT_FALSE (rig.controller->canUndo());
}

TEST (LaneMixerEditing, ThePollNeverOverwritesTheDraggedSlider)
{
    PanelRig rig (4);
    auto& dragged = *rig.panel->getSlider (2);
    halvo_test::MouseGesture gesture (dragged, { 10.0f, 40.0f });
    gesture.dragTo ({ 10.0f, 30.0f });
    const double dragValue = dragged.getValue();

    rig.mixer.setLaneAmplitude (2, 0.05); // automation during the drag
    // Lane 3 is the control: its slider must take 0.05 from the same refresh(), which proves that
    // the poll ran and passed over just the slider being dragged.
    rig.mixer.setLaneAmplitude (3, 0.05);
    rig.panel->refresh();

    EXPECT_DOUBLE_EQ (dragged.getValue(), dragValue);
    EXPECT_DOUBLE_EQ (rig.panel->getSlider (3)->getValue(), 0.05);
    EXPECT_TRUE (rig.panel->getStatusText().startsWith ("Lane H5 Amount: "));
    gesture.release();
    EXPECT_EQ (rig.controller->getUndoDescription(), "Adjust Lane H5 Amount");
}

// Equation lanes a draw left silent for their cost are said by name in the status text.
TEST (LaneMixerEditing, StatusTextNamesEquationLanesLeftSilent)
{
    PanelRig rig (5);
    EXPECT_TRUE (rig.panel->getStatusText().isEmpty());

    // The list holds lane ids, not indices, and the text turns them into lane names. Nothing is
    // refreshed between the write and the read, so the status text has to be worked out when it is
    // asked for.
    rig.mixer.equationLanesNotDrawn = { rig.mixer.lanes[1].laneId };
    EXPECT_EQ (rig.panel->getStatusText(), "Lane H3 plays silence: its equation takes too long to evaluate");

    rig.mixer.equationLanesNotDrawn = { rig.mixer.lanes[1].laneId, rig.mixer.lanes[3].laneId };
    EXPECT_EQ (rig.panel->getStatusText(), "Lane H3 and Lane H7 play silence: their equations take too long to evaluate");

    rig.mixer.equationLanesNotDrawn.clear();
    EXPECT_TRUE (rig.panel->getStatusText().isEmpty());
}

TEST (LaneMixerEditing, StatusTextsNameTheDraggedLane)
{
    PanelRig rig (5);
    auto& thumb = *rig.panel->getDepthThumb (3);
    thumb.onDragStart();
    thumb.onDepthChange (0.256);
    // onDepthChange informs the panel and setDepth sets the thumb's own value, so both get the
    // same number. The text rounds to whole percent: 0.256 becomes 26%.
    thumb.setDepth (0.256);
    EXPECT_EQ (rig.panel->getStatusText(), "Lane H7 Morph Depth: 26%");
    thumb.onDragEnd();
    EXPECT_TRUE (rig.panel->getStatusText().isEmpty());

    rig.panel->setModulationDepthMode (true);
    thumb.onDragStart();
    thumb.onDepthChange (-0.5);
    thumb.setDepth (-0.5);
    EXPECT_EQ (rig.panel->getStatusText(), "Lane H7 Modulation Depth: -50%");
    thumb.onDragEnd();

    rig.mixer.setLaneAmplitude (0, 0.5);
    rig.panel->refresh();
    auto& slider = *rig.panel->getSlider (0);
    // The press without any movement must already bring up the status text, here with the
    // unchanged 0.5 as 50%.
    halvo_test::MouseGesture gesture (slider, { 10.0f, 30.0f });
    EXPECT_EQ (rig.panel->getStatusText(), "Lane H1 Amount: 50%");
    gesture.release();
}

//==============================================================================
TEST (LaneMixerEditing, SoloSetsAmplitudesAndResetsMorphInOneStep)
{
    PanelRig rig (5);
    auto& knob = rig.panel->getMorphKnob();
    knob.setValue (0.7, juce::sendNotificationSync);
    std::vector<double> knobChanges;
    // The init capture copies the handler already installed before the assignment replaces it.
    // Calling that copy first keeps the existing reaction to the knob working. The wrapper goes in
    // after the knob was set to 0.7, so the list holds just the changes that the solo causes.
    knob.onValueChange = [&, previous = knob.onValueChange] {
        previous();
        knobChanges.push_back (knob.getValue());
    };

    rig.panel->getStrip().labelRightPressed (4);

    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ (rig.mixer.lanes[(size_t) i].amplitude.load(), i == 4 ? 1.0 : 0.0);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.0);
    EXPECT_EQ (knobChanges, std::vector<double> { 0.0 }); // the knob's listeners followed
    EXPECT_DOUBLE_EQ (rig.panel->getSlider (0)->getValue(), 0.0);

    // One undo must bring back both the knob's 0.7 and the amplitudes of 0.5. The history is empty
    // afterwards, which also shows that setting the knob at the start recorded no step of its own.
    rig.controller->undo();
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.7);
    EXPECT_DOUBLE_EQ (rig.mixer.lanes[0].amplitude.load(), 0.5);
    EXPECT_FALSE (rig.controller->canUndo());

    rig.controller->redo();
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.0);
    EXPECT_DOUBLE_EQ (rig.mixer.lanes[4].amplitude.load(), 1.0);
}

TEST (LaneMixerEditing, IgnoredSoloChangesNothing)
{
    PanelRig rig (5);
    auto& knob = rig.panel->getMorphKnob();
    knob.setValue (0.7, juce::sendNotificationSync);
    int morphRequests = 0;
    rig.panel->onMorphValueChanged = [&] (double) { ++morphRequests; };

    // With five lanes the valid indices are 0 to 4, so these are one below the range, the first
    // one past it and one far beyond. The callback is called directly to hand the panel an index
    // that no label has.
    for (const int lane : { -1, 5, 40 })
        rig.panel->getStrip().onSoloLane (lane);

    EXPECT_DOUBLE_EQ (knob.getValue(), 0.7);
    EXPECT_FALSE (rig.controller->canUndo());
    EXPECT_EQ (morphRequests, 0);
    EXPECT_DOUBLE_EQ (rig.mixer.lanes[0].amplitude.load(), 0.5);
}

TEST (LaneMixerEditing, SoloInScanModeAsksForTheLanesMorph)
{
    struct Case
    {
        int lanes, lane;
        double morph;
    };
    // The expected morph is lane / (lanes - 1): 4 / 4 = 1.0 and 1 / 4 = 0.25. A single lane would
    // divide by zero, so it has to give 0.0.
    for (const auto& c : { Case { 5, 4, 1.0 }, Case { 5, 1, 0.25 }, Case { 1, 0, 0.0 } })
    {
        SCOPED_TRACE (std::to_string (c.lane) + " of " + std::to_string (c.lanes));
        PanelRig rig (c.lanes);
        // Mode 1 is Scan. There a solo sends one morph request to the owner and leaves the
        // amplitudes and the undo history alone, in contrast to the solo in the test above.
        rig.panel->setMixerModeDisplay (1);
        std::vector<double> requests;
        rig.panel->onMorphValueChanged = [&] (double morph) { requests.push_back (morph); };

        rig.panel->getStrip().labelRightPressed (c.lane);

        EXPECT_EQ (requests, std::vector<double> { c.morph });
        EXPECT_FALSE (rig.controller->canUndo());
        EXPECT_DOUBLE_EQ (rig.mixer.lanes[0].amplitude.load(), 0.5);
    }
}

//==============================================================================
TEST (LaneMixerEditing, LaneCountChangesRebuildTheRows)
{
    PanelRig rig (4);
    rig.controller->setSelectedLane (1);
    rig.panel->getAddLaneButton().onClick();
    EXPECT_EQ (rig.panel->getNumLanes(), 5);
    EXPECT_EQ (rig.panel->getStrip().getNumLabels(), 5);
    ASSERT_NE (rig.panel->getSlider (4), nullptr);
    // The new row must have its effective amount as soon as it is built, with no refresh() in
    // between.
    EXPECT_TRUE (rig.panel->getSlider (4)->getEffectiveAmount().has_value());

    rig.controller->undo(); // "Duplicate Lane"
    EXPECT_EQ (rig.panel->getNumLanes(), 4);
    EXPECT_EQ (rig.panel->getStrip().getNumLabels(), 4);
    EXPECT_EQ (rig.panel->getSlider (4), nullptr);

    // -1 means that no lane is selected. The remove button then falls back to the last lane and
    // takes the count from 4 to 3.
    rig.controller->setSelectedLane (-1);
    rig.panel->getRemoveLaneButton().onClick(); // the last lane without a selection
    EXPECT_EQ (rig.mixer.numLanes, 3);
    EXPECT_EQ (rig.panel->getNumLanes(), 3);

    // Changed behind the controller's back, the next poll catches up.
    rig.mixer.addLane();
    rig.panel->refresh();
    EXPECT_EQ (rig.panel->getNumLanes(), 4);
    EXPECT_EQ (rig.panel->getDepthThumb (3)->getParentComponent(), &rig.panel->getStrip());
}

TEST (LaneMixerEditing, MorphMenuClearsDestinationsAsOneStep)
{
    PanelRig rig (3);
    rig.mixer.lanes[0].blendDepth = 0.5;
    rig.mixer.lanes[2].blendDepth = -0.5;
    rig.panel->refresh();

    const auto menu = rig.panel->buildMorphKnobMenu();
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().text);
    EXPECT_EQ (texts, juce::StringArray ({ "Clear All Morph Destinations", "Clear All Morph Gestures (all lanes)" }));

    // JUCE reports 0 when a popup menu is closed without a choice, so this result must leave the
    // history empty.
    rig.panel->handleMorphMenuResult (0); // dismissed
    EXPECT_FALSE (rig.controller->canUndo());
    rig.panel->handleMorphMenuResult (1);
    EXPECT_DOUBLE_EQ (rig.mixer.lanes[0].blendDepth.load(), 0.0);
    EXPECT_DOUBLE_EQ (rig.panel->getDepthThumb (2)->depth, 0.0);
    EXPECT_EQ (rig.controller->getUndoDescription(), "Clear All Morph Destinations");
}

//==============================================================================
TEST (LaneMixerEditing, ValueCardOpensOverTheWindowForTheLane)
{
    PanelRig rig (4);
    rig.mixer.lanes[2].blendDepth = -0.25;
    rig.panel->refresh();
    rig.panel->getSlider (2)->onDoubleClick();

    auto& card = rig.panel->getValueEditCard();
    EXPECT_EQ (card.getParentComponent(), &rig.window);
    EXPECT_TRUE (card.isVisible());
    EXPECT_EQ (card.getLane(), 2);
    EXPECT_EQ (card.getBaseEditor().getText(), "0.500");
    EXPECT_EQ (card.getDepthEditor().getText(), "-0.250");

    // The card is a child of the window and the slider sits deeper in the panel, so the slider's
    // bounds are converted to window coordinates before comparing. The card is centred over the
    // slider and ends 6 pixels above it.
    const auto slider = rig.window.getLocalArea (rig.panel->getSlider (2), rig.panel->getSlider (2)->getLocalBounds());
    EXPECT_EQ (card.getCardBounds().getCentreX(), slider.getCentreX());
    EXPECT_EQ (card.getCardBounds().getBottom(), slider.getY() - 6);

    // The panel's layout closes it; in Scan mode the depth cannot be typed.
    rig.panel->resized();
    EXPECT_FALSE (card.isVisible());
    rig.panel->setMixerModeDisplay (1);
    rig.panel->getSlider (2)->onDoubleClick();
    EXPECT_FALSE (card.getDepthEditor().isEnabled());
}

//==============================================================================
TEST (LaneMixerEditing, RenameStoresTheTrimmedNameAndEndsSafelyFromItsOwnCallbacks)
{
    struct Case
    {
        const char* name;
        const char* typed;
        std::function<void (juce::TextEditor&)> end;
        const char* storedName;
        const char* labelText;
    };
    // The editor's own callbacks, as it runs them for Return, focus loss and Escape.
    const auto returnKey = [] (juce::TextEditor& e) { e.onReturnKey(); };
    // Leading and trailing spaces are dropped before storing, so a name of spaces becomes empty
    // and the label falls back to "H3". The last case types 36 characters, 26 letters and 10
    // digits, of which the first 32 stay: the letters and 0 to 5.
    const Case cases[] = {
        { "Return trims", "  Lead  ", returnKey, "Lead", "Lead" },
        { "focus loss commits", "Pad", [] (juce::TextEditor& e) { e.onFocusLost(); }, "Pad", "Pad" },
        { "Escape keeps the old name", "Other", [] (juce::TextEditor& e) { e.onEscapeKey(); }, "Old", "Old" },
        { "empty name: the harmonic names the lane again", "   ", returnKey, "", "H3" },
        { "at most 32 characters", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", returnKey, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PanelRig rig (3);
        rig.controller->setLaneCustomName (1, "Old");
        auto& strip = rig.panel->getStrip();
        strip.labelDoubleClicked (1);

        auto* editor = strip.getRenameEditor();
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getText(), "Old");
        EXPECT_FALSE (strip.getLabel (1)->isVisible());
        EXPECT_EQ (editor->getBounds(), strip.getLabel (1)->getBounds());

        // Selecting everything first makes the inserted text replace "Old" instead of joining it.
        editor->selectAll();
        editor->insertTextAtCaret (c.typed); // typed input, limited like the user's
        juce::Component::SafePointer<juce::TextEditor> alive (editor);
        // The callback being run belongs to the editor, so deleting the editor within it would
        // destroy the function while it executes. The SafePointer shows both halves: it is still
        // set right after the call and null once the message loop has run.
        c.end (*editor);

        // Ended from inside its own callback, the editor is hidden at once and deleted later.
        EXPECT_EQ (strip.getRenameEditor(), nullptr);
        ASSERT_NE (alive, nullptr);
        EXPECT_FALSE (alive->isVisible());
        EXPECT_TRUE (strip.getLabel (1)->isVisible());
        EXPECT_EQ (rig.mixer.lanes[1].customName, c.storedName);
        EXPECT_EQ (strip.getLabel (1)->getButtonText(), c.labelText);

        dsp_core_test::pumpMessages (20);
        EXPECT_EQ (alive, nullptr);
    }
}

TEST (LaneMixerEditing, RenameThroughTheKeyboardCommitsOnceTheEditorsMessageArrives)
{
    PanelRig rig (3);
    auto& strip = rig.panel->getStrip();
    strip.labelDoubleClicked (2);
    auto* editor = strip.getRenameEditor();
    ASSERT_NE (editor, nullptr);
    editor->setText (" Keys ", false);
    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

    // TextEditor answers the Return key by posting a message to itself, so the rename is still
    // open when keyPressed returns. The wait is limited to 1000 ms so that a lost message fails
    // the test instead of hanging it.
    EXPECT_TRUE (dsp_core_test::pumpUntil ([&] { return strip.getRenameEditor() == nullptr; }, 1000));
    dsp_core_test::pumpMessages (10);
    EXPECT_EQ (rig.mixer.lanes[2].customName, "Keys");
    EXPECT_EQ (strip.getLabel (2)->getButtonText(), "Keys");
}

TEST (LaneMixerEditing, ASecondRenameEndsTheFirstWithoutCommitting)
{
    PanelRig rig (3);
    auto& strip = rig.panel->getStrip();
    strip.labelDoubleClicked (0);
    strip.getRenameEditor()->setText ("Abandoned", false);
    // Opening a rename on lane 2 closes the one on lane 0 and drops its text, so lane 0 keeps its
    // empty custom name and its label comes back.
    strip.labelDoubleClicked (2);
    EXPECT_EQ (strip.getRenamingLane(), 2);
    EXPECT_TRUE (strip.getLabel (0)->isVisible());
    EXPECT_TRUE (rig.mixer.lanes[0].customName.isEmpty());
    strip.endInlineRename (false);
    dsp_core_test::pumpMessages (20);
}

// The labels rebuild on a theme change and when lanes come or go: an open rename stays open with
// what was typed, follows its lane, and ends unstored only when its lane is gone.
TEST (LaneMixerEditing, ARenameSurvivesTheLabelsRebuildingAndFollowsItsLane)
{
    PanelRig rig (4);
    auto& strip = rig.panel->getStrip();
    strip.labelDoubleClicked (2);
    juce::Component::SafePointer<juce::TextEditor> editor (strip.getRenameEditor());
    ASSERT_NE (editor, nullptr);
    editor->setText ("Keep", false);

    rig.panel->refreshTheme();
    // Comparing the pointers proves that the very same editor survived, not a new one filled with
    // the old text. It is an ASSERT because the following lines dereference the editor.
    ASSERT_EQ (strip.getRenameEditor(), editor.getComponent()) << "a theme change keeps the rename";
    EXPECT_EQ (editor->getText(), "Keep");
    EXPECT_EQ (strip.getRenamingLane(), 2);
    EXPECT_EQ (editor->getParentComponent(), &strip);
    EXPECT_TRUE (editor->isVisible());

    rig.controller->removeLane (0); // the renamed lane moves to index 1
    ASSERT_EQ (strip.getRenameEditor(), editor.getComponent()) << "removing another lane keeps the rename";
    EXPECT_EQ (strip.getRenamingLane(), 1);
    EXPECT_FALSE (strip.getLabel (1)->isVisible());
    EXPECT_EQ (editor->getBounds(), strip.getLabel (1)->getBounds());
    editor->onReturnKey();
    EXPECT_EQ (rig.mixer.lanes[1].customName, "Keep") << "stored on the lane it was opened on";
    dsp_core_test::pumpMessages (20);

    strip.labelDoubleClicked (1);
    ASSERT_NE (strip.getRenameEditor(), nullptr);
    strip.getRenameEditor()->setText ("Gone", false);
    rig.controller->removeLane (1);
    EXPECT_EQ (strip.getRenameEditor(), nullptr) << "its lane went, so the rename ends";
    // Two lanes are left, and index 1 now belongs to the lane that stood after the removed one. A
    // late commit by index would put "Gone" on that neighbour, so the remaining lanes are searched
    // for it.
    for (int i = 0; i < rig.mixer.numLanes; ++i)
        EXPECT_NE (rig.mixer.lanes[(size_t) i].customName, "Gone");
    dsp_core_test::pumpMessages (20);
}

//==============================================================================
// The poll at the size it has to carry: 100 lanes, nothing changed.
TEST (LaneMixerEditing, IdlePollOfAHundredLanesAllocatesNotifiesAndRepaintsNothing)
{
    PanelRig rig (100, PanelRig::panelWidthForStrip (600));
    auto& panel = *rig.panel;
    panel.getMorphKnob().setValue (0.5, juce::sendNotificationSync);
    rig.mixer.modulationValues[0] = 0.25;
    for (int i = 0; i < 100; ++i)
    {
        // The depths differ from lane to lane, so the poll has real weights to work out. Lane 1,
        // for example, has 0.5 - 0.2 * 0.5 + 0.2 * 0.25 = 0.45 as its effective amount.
        rig.mixer.lanes[(size_t) i].blendDepth = (i % 7) * 0.1 - 0.3;
        rig.mixer.lanes[(size_t) i].modulationDepth[0] = (i % 3) * 0.2;
    }
    panel.getViewport().setViewPosition (1200, 0);
    panel.refresh(); // brings everything in line once

    int modelEvents = 0;
    const auto count = [&] (const auto&) { ++modelEvents; };
    auto t1 = rig.controller->laneAmplitudeChanged.subscribe (count);
    auto t2 = rig.controller->laneBlendDepthChanged.subscribe (count);
    auto t3 = rig.controller->laneModulationDepthChanged.subscribe (count);
    auto t4 = rig.controller->harmonicsChanged.subscribe (count);
    const auto version = rig.mixer.version.load();

    halvo_test::RepaintCounter stripRepaints (panel.getStrip());
    halvo_test::RepaintCounter panelRepaints (panel); // after the strip's, whose install repaints
    std::size_t allocations = 0;
    {
        // The counter lives in a scope of its own around the three polls, and its result is copied
        // out, so allocations made by the checks below do not count.
        test_support::AllocationCounter counter;
        for (int tick = 0; tick < 3; ++tick)
            panel.refresh();
        allocations = counter.allocations();
    }

    if (test_support::AllocationCounter::isSupported())
        EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (panelRepaints.count(), 0);
    EXPECT_EQ (stripRepaints.count(), 0);
    EXPECT_EQ (modelEvents, 0);
    EXPECT_EQ (rig.mixer.version.load(), version);
    EXPECT_EQ (panel.getViewport().getViewPositionX(), 1200);
}

TEST (LaneMixerEditing, APollAfterAChangeRepaintsOnlyTheColumnsItTouched)
{
    PanelRig rig (100, PanelRig::panelWidthForStrip (600));
    auto& panel = *rig.panel;
    panel.getMorphKnob().setValue (0.5, juce::sendNotificationSync);
    panel.refresh();

    // The counters are held by pointer, so a growing vector moves the pointers and leaves the
    // counters where they were created.
    std::vector<std::unique_ptr<halvo_test::RepaintCounter>> sliderCounters, thumbCounters, labelCounters;
    for (int i = 0; i < 100; ++i)
    {
        sliderCounters.push_back (std::make_unique<halvo_test::RepaintCounter> (*panel.getSlider (i)));
        thumbCounters.push_back (std::make_unique<halvo_test::RepaintCounter> (*panel.getDepthThumb (i)));
        labelCounters.push_back (std::make_unique<halvo_test::RepaintCounter> (*panel.getStrip().getLabel (i)));
    }

    rig.mixer.setLaneAmplitude (7, 0.9);     // slider, thumb base and effective amount of lane 7
    rig.mixer.setLaneBlendDepth (42, 0.5);   // thumb and effective amount of lane 42
    panel.refresh();

    for (int i = 0; i < 100; ++i)
    {
        SCOPED_TRACE ("lane " + std::to_string (i));
        const bool touched = i == 7 || i == 42;
        // A fader out of view is brought up to date when the view reaches it, not repainted now.
        const bool inView = panel.getSlider (i)->getBounds().intersects (panel.getViewport().getViewArea());
        EXPECT_EQ (sliderCounters[(size_t) i]->count() > 0, touched && inView);
        // Unlike the faders, thumbs repaint even out of view, so lane 42 must count here although
        // its slider stays at zero.
        EXPECT_EQ (thumbCounters[(size_t) i]->count() > 0, touched);
        EXPECT_EQ (labelCounters[(size_t) i]->count(), 0);
    }
    EXPECT_EQ (panel.getSlider (7)->getTooltip(), "Lane H15 Amount: 90%");
    // Confirms that lane 42 really is outside the view. Otherwise the loop above would never have
    // tested a changed fader that must not repaint.
    EXPECT_FALSE (panel.getSlider (42)->getBounds().intersects (panel.getViewport().getViewArea()));
}

} // namespace
