/*
 * Checks how the editor divides keys between its owner and juce::TextEditor, and how a style
 * reaches colours, indents and scroll bars. A plain Up, Down, Return or Escape goes to the owner's
 * callback when one is set, otherwise to the framework. The owner's callbacks run inside
 * keyPressed, while the framework posts its Return and Escape callbacks, so tests of those pump
 * the message loop before reading their counters. Deleting the editor from a callback and skipping
 * needless repaints are covered as well.
 */
#include "ui_core/TextEditor.h"

#include "support/RepaintCounter.h"

#include <gtest/gtest.h>

#include <memory>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace text_editor_test {

namespace
{
using ui_core::TextEditor;
using ui_core::TextEditorStyle;

const juce::KeyPress upKey (juce::KeyPress::upKey);
const juce::KeyPress downKey (juce::KeyPress::downKey);
const juce::KeyPress returnKey (juce::KeyPress::returnKey);
const juce::KeyPress escapeKey (juce::KeyPress::escapeKey);

// Dispatches for five milliseconds, which lets the messages behind onReturnKey and onEscapeKey
// arrive.
void pumpMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

// Multi-line mode matters for the key tests: in a single-line JUCE editor, Up goes to the start of
// the line because there is no line above.
std::unique_ptr<TextEditor> multiLineEditor (const juce::String& text)
{
    auto editor = std::make_unique<TextEditor> ("field");
    TextEditorStyle style;
    style.multiLine = true;
    editor->setStyle (style);
    editor->setBounds (0, 0, 200, 80);
    editor->setText (text);
    return editor;
}

TEST (TextEditor, UpAndDownGoToTheOwnerInsteadOfTheCaret)
{
    auto editor = multiLineEditor ("one\ntwo\nthree");
    int ups = 0, downs = 0;
    editor->onUpPressed = [&] { ++ups; };
    editor->onDownPressed = [&] { ++downs; };
    // Index 5 lies inside "two" (indices 4 to 6), so a caret move to another line would change it.
    editor->setCaretPosition (5);

    EXPECT_TRUE (editor->keyPressed (upKey));
    EXPECT_TRUE (editor->keyPressed (downKey));
    EXPECT_TRUE (editor->keyPressed (downKey));
    EXPECT_EQ (ups, 1);
    EXPECT_EQ (downs, 2);
    EXPECT_EQ (editor->getCaretPosition(), 5) << "the caret stays";

    // Shift+Up selects text as usual.
    editor->keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (ups, 1);
    EXPECT_FALSE (editor->getHighlightedText().isEmpty());
}

TEST (TextEditor, WithoutCallbacksKeysBehaveAsTheFrameworkEditor)
{
    auto editor = multiLineEditor ("one\ntwo");
    editor->setCaretPosition (5);
    editor->keyPressed (upKey);
    // Index 4 is the first character of "two", so a smaller value is on the first line.
    EXPECT_LT (editor->getCaretPosition(), 4) << "caret moved up a line";

    int frameworkEscapes = 0;
    editor->onEscapeKey = [&] { ++frameworkEscapes; };
    editor->keyPressed (escapeKey);
    pumpMessages();
    EXPECT_EQ (frameworkEscapes, 1);

    int escapes = 0;
    editor->onEscapePressed = [&] { ++escapes; };
    editor->keyPressed (escapeKey);
    // Pumping again gives a wrongly posted framework message time to arrive and raise the other
    // counter.
    pumpMessages();
    EXPECT_EQ (escapes, 1);
    EXPECT_EQ (frameworkEscapes, 1) << "handled here, not passed on";
}

TEST (TextEditor, ModifiedOrUnclaimedReturnGoesToTheFramework)
{
    auto editor = multiLineEditor ("ab");
    int returns = 0, frameworkReturns = 0;
    editor->onReturnKey = [&] { ++frameworkReturns; };

    editor->keyPressed (returnKey);
    pumpMessages();
    EXPECT_EQ (frameworkReturns, 1) << "no callback set: the framework's Return";

    editor->onReturnPressed = [&] { ++returns; };
    editor->keyPressed (returnKey);
    // JUCE compares a key press together with its modifiers, so these two do not match the plain
    // Return. They raise neither callback, which is why both counts stay at one.
    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0));
    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::altModifier, 0));
    pumpMessages();
    EXPECT_EQ (returns, 1) << "only the plain key is claimed";
    EXPECT_EQ (frameworkReturns, 1);
}

TEST (TextEditor, OwnerMayDeleteTheEditorFromItsOwnCallbacks)
{
    // Each callback carries state on the heap and reads it after the editor is gone: the running
    // callable must survive the editor that stored it.
    for (const auto& key : { returnKey, escapeKey, upKey, downKey })
    {
        auto editor = std::make_unique<TextEditor> ("field");
        juce::String seen;
        const juce::String payload = juce::String::repeatedString ("x", 64);
        // The payload is captured by value and so lives in the stored callable, while editor and
        // seen are references to locals that outlive it.
        auto callback = [&editor, &seen, payload] {
            editor.reset();
            seen = payload;
        };
        editor->onReturnPressed = callback;
        editor->onEscapePressed = callback;
        editor->onUpPressed = callback;
        editor->onDownPressed = callback;

        editor->keyPressed (key);
        // No messages were pumped, so a null pointer here also shows that the callback ran inside
        // keyPressed.
        EXPECT_EQ (editor, nullptr);
        EXPECT_EQ (seen, payload);
    }

    auto editor = std::make_unique<TextEditor> ("field");
    int focusLosses = 0;
    const juce::String payload = juce::String::repeatedString ("y", 64);
    juce::String seen;
    editor->onEditorFocusLost = [&editor, &seen, &focusLosses, payload] {
        ++focusLosses;
        editor.reset();
        seen = payload;
    };
    // Called directly, so the test needs no window and no real keyboard focus.
    editor->focusLost (juce::Component::focusChangedDirectly);
    EXPECT_EQ (focusLosses, 1) << "synchronously";
    EXPECT_EQ (seen, payload);
    pumpMessages(); // the framework's posted focus-loss message finds the editor gone
}

TEST (TextEditor, StyleSetsColoursIndentsAndModes)
{
    TextEditor editor ("field");
    // Colours are written alpha first: 0xCC is 204, and 204 / 255 = 0.8. No style has been set
    // yet, so these are the values the constructor applies.
    EXPECT_EQ (editor.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xCC555555));
    EXPECT_EQ (editor.findColour (juce::TextEditor::highlightColourId), juce::Colour (0x4CADD8E6));
    EXPECT_EQ (editor.findColour (juce::TextEditor::outlineColourId), juce::Colour (0xB2808080));
    EXPECT_EQ (editor.findColour (juce::TextEditor::focusedOutlineColourId), juce::Colour (0xCCADD8E6));
    EXPECT_EQ (editor.findColour (juce::TextEditor::shadowColourId), juce::Colour (0x80000000));
    EXPECT_EQ (editor.findColour (juce::CaretComponent::caretColourId), juce::Colours::white);
    EXPECT_EQ (editor.getLeftIndent(), 8);
    EXPECT_EQ (editor.getTopIndent(), 4);
    EXPECT_EQ (editor.getJustificationType().getFlags(), juce::Justification::centredLeft);
    EXPECT_FALSE (editor.isMultiLine());
    EXPECT_FALSE (editor.isReadOnly());

    TextEditorStyle style;
    style.backgroundAlpha = 1.5f; // clamped
    style.outlineAlpha = -1.0f;
    style.readOnly = true;
    style.justification = juce::Justification::centred;
    style.indentX = 2;
    style.indentY = 1;
    editor.setStyle (style);
    // An alpha of 1.5 ends as FF and -1.0 as 00, while the red, green and blue parts keep their
    // defaults.
    EXPECT_EQ (editor.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xFF555555));
    EXPECT_EQ (editor.findColour (juce::TextEditor::outlineColourId), juce::Colour (0x00808080));
    EXPECT_TRUE (editor.isReadOnly());
    EXPECT_EQ (editor.getJustificationType().getFlags(), juce::Justification::centred);
    EXPECT_EQ (editor.getLeftIndent(), 2);
    EXPECT_EQ (editor.getTopIndent(), 1);
}

TEST (TextEditor, NewScrollBarThumbColourReachesTheScrollBars)
{
    auto editor = multiLineEditor ("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12");
    auto style = editor->getStyle();
    style.scrollBarThumbColour = juce::Colour (0xFF12AB34);
    editor->setStyle (style);

    int bars = 0;
    // JUCE keeps the bars inside a viewport, below the editor's direct children, so the search has
    // to recurse. The named std::function type lets the lambda call itself.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& parent) {
        for (auto* child : parent.getChildren())
        {
            if (auto* bar = dynamic_cast<juce::ScrollBar*> (child))
            {
                ++bars;
                // By default findColour does not ask the parents, so setting the colour on the
                // editor alone would not satisfy this check.
                EXPECT_EQ (bar->findColour (juce::ScrollBar::thumbColourId), juce::Colour (0xFF12AB34));
            }
            visit (*child);
        }
    };
    visit (*editor);
    // Without this, finding no bar at all would pass.
    EXPECT_GT (bars, 0);
    EXPECT_EQ (editor->findColour (juce::ScrollBar::thumbColourId), juce::Colour (0xFF12AB34));
}

TEST (TextEditor, IdenticalStyleChangesNothingAndRepaintsNothing)
{
    TextEditor editor ("field");
    editor.setBounds (0, 0, 100, 24);
    halvo_test::RepaintCounter probe (editor);

    // A default style equals the one the editor starts with, so even the first setStyle call can
    // be a no-op.
    editor.setStyle (TextEditorStyle {});
    EXPECT_EQ (probe.count(), 0);

    TextEditorStyle changed;
    changed.textColour = juce::Colours::red;
    editor.setStyle (changed);
    EXPECT_GT (probe.count(), 0);
}

} // namespace

} // namespace text_editor_test
