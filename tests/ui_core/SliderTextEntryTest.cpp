/*
 * Opens the text entry that ui_core::Rotary3DKnob and ui_core::VerticalSlider each offer, by
 * double-click or tryStart, fills its editor and closes it through finish or the editor's own
 * callbacks. finish (true) must parse, snap and clamp the text into the owner's value, while
 * finish (false) leaves that value alone. An editor closed while its owner lives stays alive until
 * the message loop runs, so the lifetime tests call pumpMessages and watch it through a
 * SafePointer, which becomes null on deletion.
 */
#include "ui_core/Rotary3DKnob.h"
#include "ui_core/VerticalSlider.h"

#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <string>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace slider_text_entry_test_cases {

namespace
{
using ui_core::SliderTextEntry;

// Delivers what has been posted: the editor's key and focus callbacks as well as the deletion of a
// closed editor. Without it those effects stay pending.
void pumpMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

struct OpenCase
{
    double interval, value;
    const char* text;
    int maximumLength;
};

TEST (SliderTextEntry, OpensWithTheValueInTheOwnersStepFormat)
{
    // A whole-number step shows no decimals and allows 6 characters; a step of 0 or 0.01 shows two
    // decimals and allows 8. So 0.257 opens as 0.26, and 1.5 as 1.50.
    const OpenCase cases[] = {
        { 1.0, 3.0, "3", 6 },
        { 0.0, 0.257, "0.26", 8 },
        { 1.0, -3.0, "-3", 6 },
        { 0.01, 1.5, "1.50", 8 },
        { 2.0, 4.0, "4", 6 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        ui_core::Rotary3DKnob knob;
        knob.setRange (-10.0, 10.0, c.interval);
        knob.setValue (c.value);
        knob.setBounds (0, 0, 40, 40);

        halvo_test::doubleClick (knob, { 20, 20 });
        auto* editor = knob.getTextEntry().getEditor();
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getText(), c.text);
        EXPECT_EQ (editor->getHighlightedText(), c.text) << "all of it selected";
        EXPECT_EQ (editor->getParentComponent(), &knob);
        EXPECT_TRUE (editor->isVisible());

        // Emptied first, so that the nine digits meet nothing but the length limit and the
        // remaining length is that limit.
        editor->setText ({});
        editor->insertTextAtCaret ("123456789");
        EXPECT_EQ (editor->getText().length(), c.maximumLength);
        knob.getTextEntry().finish (false);
    }
}

TEST (SliderTextEntry, OnlyDigitsSignAndPointCanBeTyped)
{
    ui_core::Rotary3DKnob knob;
    knob.setRange (0.0, 1.0);
    knob.setBounds (0, 0, 40, 40);
    ASSERT_TRUE (knob.getTextEntry().tryStart());
    auto* editor = knob.getTextEntry().getEditor();

    editor->setText ({});
    // insertTextAtCaret goes through the editor's input filter, as typing does. The filter judges
    // single characters, not the number they form, so 15-2. stays although it is no valid number.
    editor->insertTextAtCaret ("1e5x,-2.");
    EXPECT_EQ (editor->getText(), "15-2.") << "no exponent, no letters, no comma";
    knob.getTextEntry().finish (false);
}

struct CommitCase
{
    const char* text;
    double minimum, maximum, interval;
    double committed;
};

TEST (SliderTextEntry, CommitSnapsToTheStepAndClampsIntoTheRange)
{
    // Snapping counts in steps: -7.49 / 0.5 = -14.98 goes to -15, thus -7.5, and 7.25 / 0.5 = 14.5
    // goes to 15. A step of 0 keeps 0.257 unrounded. The letters reach the parser because setText,
    // unlike insertTextAtCaret, skips the input filter.
    const CommitCase cases[] = {
        { "-7.49", -10.0, 10.0, 0.5, -7.5 },
        { "7.25", -10.0, 10.0, 0.5, 7.5 }, // halves away from zero
        { "abc", 0.0, 10.0, 1.0, 0.0 },
        { "x", 2.0, 10.0, 0.0, 2.0 },      // not a number: 0, clamped
        { "25", 0.0, 10.0, 0.0, 10.0 },
        { "0.257", 0.0, 1.0, 0.0, 0.257 },
        { "3.7", 0.0, 10.0, 1.0, 4.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        ui_core::Rotary3DKnob knob;
        knob.setRange (c.minimum, c.maximum, c.interval);
        // Starts away from the expected result, so that a commit that does nothing fails: 5 for a
        // minimum of 0 (limited to 1 on the range 0 to 1), otherwise one above the minimum.
        knob.setValue (c.minimum == 0.0 ? 5.0 : c.minimum + 1.0);
        knob.setBounds (0, 0, 40, 40);
        ASSERT_TRUE (knob.getTextEntry().tryStart());
        // The text goes in as typed text would, but a pre-filled value is replaced first.
        knob.getTextEntry().getEditor()->setText (c.text, false);

        knob.getTextEntry().finish (true);
        EXPECT_DOUBLE_EQ (knob.getValue(), c.committed);
        EXPECT_FALSE (knob.getTextEntry().isActive());
    }
}

struct BoundsCase
{
    int width, height;
    juce::Rectangle<int> editor;
};

TEST (SliderTextEntry, EditorOverhangsSmallOwnersSymmetrically)
{
    // The editor is at least 50 px wide and 24 px high, centred on its owner and placed in the
    // owner's coordinates: width 20 gives x = (20 - 50) / 2 = -15, and height 10 gives y = (10 -
    // 24) / 2 = -7.
    const BoundsCase cases[] = {
        { 40, 40, { -5, 0, 50, 40 } },
        { 20, 100, { -15, 0, 50, 100 } },
        { 100, 10, { 0, -7, 100, 24 } },
        { 80, 80, { 0, 0, 80, 80 } },
    };

    for (const auto& c : cases)
    {
        ui_core::VerticalSlider slider;
        slider.setBounds (0, 0, c.width, c.height);
        ASSERT_TRUE (slider.getTextEntry().tryStart());
        EXPECT_EQ (slider.getTextEntry().getEditor()->getBounds(), c.editor);
        slider.getTextEntry().finish (false);
    }

    ui_core::VerticalSlider slider;
    slider.setBounds (0, 0, 20, 100);
    slider.getTextEntry().tryStart();
    // The open editor must follow its owner: (30 - 50) / 2 = -10, with the height now 60.
    slider.setBounds (0, 0, 30, 60);
    EXPECT_EQ (slider.getTextEntry().getEditor()->getBounds(), juce::Rectangle<int> (-10, 0, 50, 60)) << "re-centred on resize";
    slider.getTextEntry().finish (false);
}

TEST (SliderTextEntry, SecondStartIsRefusedAndSecondFinishDoesNothing)
{
    ui_core::Rotary3DKnob knob;
    knob.setRange (0.0, 10.0, 1.0);
    knob.setBounds (0, 0, 40, 40);
    int changes = 0;
    knob.onValueChange = [&] { ++changes; };

    EXPECT_TRUE (knob.getTextEntry().tryStart());
    // The refused start must leave the entry open and usable, since the text set next is the one
    // to be committed.
    EXPECT_FALSE (knob.getTextEntry().tryStart());
    knob.getTextEntry().getEditor()->setText ("7");

    knob.getTextEntry().finish (true);
    knob.getTextEntry().finish (true);
    EXPECT_EQ (changes, 1);
    EXPECT_DOUBLE_EQ (knob.getValue(), 7.0);
}

// The editor's own callbacks close the entry: Return and focus loss commit, Escape cancels. Each runs
// through the message loop, as the framework posts them.
struct KeyCase
{
    const char* what;
    int action; // 0 Return, 1 Escape, 2 focus lost, 3 Return then focus lost
    double expected;
    int changes;
};

TEST (SliderTextEntry, EditorCallbacksCommitOrCancelExactlyOnce)
{
    const KeyCase cases[] = {
        { "Return commits", 0, 6.0, 1 },
        { "Escape cancels", 1, 2.0, 0 },
        { "leaving the field commits", 2, 6.0, 1 },
        { "a focus loss after Return commits nothing more", 3, 6.0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ui_core::Rotary3DKnob knob;
        knob.setRange (0.0, 10.0, 1.0);
        knob.setValue (2.0, juce::dontSendNotification);
        knob.setBounds (0, 0, 40, 40);
        int changes = 0;
        knob.onValueChange = [&] { ++changes; };

        ASSERT_TRUE (knob.getTextEntry().tryStart());
        // The entry lets go of its editor on closing, so a weak pointer is kept here to see when
        // it is deleted.
        juce::Component::SafePointer<juce::TextEditor> editor (knob.getTextEntry().getEditor());
        editor->setText ("6");

        if (c.action == 0 || c.action == 3)
            editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        if (c.action == 1)
            editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        // For action 3 both events are queued before the loop runs. Return is delivered first and
        // closes the entry, so the focus loss must find nothing left to commit.
        if (c.action == 2 || c.action == 3)
            editor->focusLost (juce::Component::focusChangedDirectly);
        pumpMessages();

        EXPECT_DOUBLE_EQ (knob.getValue(), c.expected);
        EXPECT_EQ (changes, c.changes);
        EXPECT_FALSE (knob.getTextEntry().isActive());
        EXPECT_EQ (editor.getComponent(), nullptr) << "deleted once the loop ran";
    }
}

TEST (SliderTextEntry, ClosingFromTheEditorsOwnCallbackKeepsTheEditorAliveUntilTheLoopRuns)
{
    ui_core::Rotary3DKnob knob;
    knob.setRange (0.0, 10.0, 1.0);
    knob.setBounds (0, 0, 40, 40);
    ASSERT_TRUE (knob.getTextEntry().tryStart());
    juce::Component::SafePointer<juce::TextEditor> editor (knob.getTextEntry().getEditor());
    editor->setText ("4");

    // As the framework does on Return: the editor's stored callback closes the entry while it runs.
    editor->onReturnKey();

    // Closing takes effect at once: the value is committed, the editor hidden and detached from
    // the knob. The deletion alone waits for the loop, since the running callback is stored in the
    // editor itself.
    ASSERT_NE (editor.getComponent(), nullptr) << "the running callback's editor must outlive it";
    EXPECT_FALSE (editor->isVisible());
    EXPECT_EQ (editor->getParentComponent(), nullptr);
    EXPECT_EQ (knob.getTextEntry().getEditor(), nullptr);
    EXPECT_DOUBLE_EQ (knob.getValue(), 4.0);

    pumpMessages();
    EXPECT_EQ (editor.getComponent(), nullptr);
}

TEST (SliderTextEntry, ALateCallbackOfAClosedEditorLeavesTheNextOpeningAlone)
{
    ui_core::Rotary3DKnob knob;
    knob.setRange (0.0, 10.0, 1.0);
    knob.setValue (1.0);
    knob.setBounds (0, 0, 40, 40);

    ASSERT_TRUE (knob.getTextEntry().tryStart());
    auto* first = knob.getTextEntry().getEditor();
    // Copied, because the first editor is closed before the callback is run; `first` must not be
    // used after the finish below.
    const auto lateFocusLoss = first->onFocusLost;
    knob.getTextEntry().finish (false);

    ASSERT_TRUE (knob.getTextEntry().tryStart());
    knob.getTextEntry().getEditor()->setText ("9");
    lateFocusLoss();
    EXPECT_TRUE (knob.getTextEntry().isActive()) << "the first editor's focus loss must not close the second";
    EXPECT_DOUBLE_EQ (knob.getValue(), 1.0);

    knob.getTextEntry().finish (true);
    EXPECT_DOUBLE_EQ (knob.getValue(), 9.0);
    pumpMessages();
}

TEST (SliderTextEntry, OwnerDestroyedWhileAClosedEditorAwaitsDeletion)
{
    std::function<void()> lateReturn;
    juce::Component::SafePointer<juce::TextEditor> retired;
    {
        ui_core::Rotary3DKnob knob;
        knob.setBounds (0, 0, 40, 40);
        ASSERT_TRUE (knob.getTextEntry().tryStart());
        retired = knob.getTextEntry().getEditor();
        // A copy again: the original is stored in the editor, which is gone once the knob is.
        lateReturn = knob.getTextEntry().getEditor()->onReturnKey;
        knob.getTextEntry().getEditor()->onReturnKey();
        ASSERT_NE (retired.getComponent(), nullptr) << "closed, awaiting deletion";
        EXPECT_FALSE (knob.getTextEntry().isActive());
    }
    EXPECT_EQ (retired.getComponent(), nullptr) << "the closed editor goes with its entry";
    pumpMessages();  // the pending deletion finds the entry gone
    ASSERT_TRUE (lateReturn != nullptr);
    lateReturn();    // and a callback outliving the entry does nothing (no access to the gone knob)
    EXPECT_EQ (retired.getComponent(), nullptr);
}

TEST (SliderTextEntry, BackdropIsDrawnOnlyWhileOpen)
{
    ui_core::VerticalSlider slider;
    auto style = slider.getStyle();
    // A default juce::Colour is fully transparent, so the closed slider leaves its pixels empty
    // and the backdrop can be measured alone.
    style.outlineColour = style.fillColour = {};
    style.outlineHoverColour = style.fillHoverColour = {};
    slider.setStyle (style);
    slider.setBounds (0, 0, 60, 60);

    const auto closed = slider.createComponentSnapshot (slider.getLocalBounds());
    EXPECT_EQ (closed.getPixelAt (1, 1).getAlpha(), 0);

    slider.getTextEntry().tryStart();
    const auto open = slider.createComponentSnapshot (slider.getLocalBounds());
    // At 60 x 60 the editor covers the whole slider, so this pixel lies beneath it. 0xB2 is 178 of
    // 255, about 70 % opaque.
    EXPECT_EQ (open.getPixelAt (3, 30).getAlpha(), 0xB2) << "the backdrop shows through the transparent editor";
    slider.getTextEntry().finish (false);
}

} // namespace

// A committed typed value is an edit like a drag of its owner: slider listeners hear one drag
// around the change (a parameter attachment makes it one host gesture). No change, no drag.
TEST (SliderTextEntry, ACommittedValueReachesTheOwnerInsideOneDrag)
{
    struct Case { const char* typed; bool commit; bool expectDrag; };
    // The second case commits the value the knob already has, and the third cancels a different
    // one; neither may produce a drag.
    for (const auto& c : { Case { "7", true, true }, Case { "2", true, false }, Case { "7", false, false } })
    {
        SCOPED_TRACE (std::string (c.typed) + (c.commit ? " committed" : " cancelled"));
        ui_core::Rotary3DKnob knob;
        knob.setRange (0.0, 10.0, 1.0);
        knob.setValue (2.0, juce::dontSendNotification);
        knob.setBounds (0, 0, 40, 40);

        // Records the callbacks in order, each with the value at that moment, so a drag start sent
        // after the change would show as "start 7".
        struct Heard final : juce::Slider::Listener
        {
            void sliderValueChanged (juce::Slider* s) override { events.add ("value " + juce::String ((int) s->getValue())); }
            void sliderDragStarted (juce::Slider* s) override { events.add ("start " + juce::String ((int) s->getValue())); }
            void sliderDragEnded (juce::Slider* s) override { events.add ("end " + juce::String ((int) s->getValue())); }
            juce::StringArray events;
        } heard;
        knob.addListener (&heard);

        ASSERT_TRUE (knob.getTextEntry().tryStart());
        knob.getTextEntry().getEditor()->setText (c.typed);
        knob.getTextEntry().finish (c.commit);
        pumpMessages();
        // `heard` is declared after the knob and so destroyed before it; the knob must not be left
        // with a pointer to it.
        knob.removeListener (&heard);

        const juce::StringArray expected = c.expectDrag ? juce::StringArray { "start 2", "value 7", "end 7" } : juce::StringArray {};
        EXPECT_EQ (heard.events, expected) << heard.events.joinIntoString (", ");
    }
}

} // namespace slider_text_entry_test_cases
