#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Gui
{

/** Calls a dialog callback through a copy: the callback usually closes the dialog that holds it,
    which must not destroy the callable while it runs. An empty callback does nothing. */
template <typename Callback, typename... Args>
void runFromCopy (const Callback& callback, Args&&... args)
{
    if (auto copy = callback)
        copy (std::forward<Args> (args)...);
}

/** Centres `dialog` in `overlay`'s bounds at the dialog's own size, or at the default size while
    the dialog has no positive size yet. */
void centreDialogIn (juce::Component& dialog, const juce::Component& overlay, int defaultWidth, int defaultHeight);

/**
    The layer every dialog of the editor is shown in: it covers the window, paints nothing (the
    editor stays visible, undimmed, around the card), keeps the dialog centred and turns a press
    beside the dialog into the dialog's own cancel. Presses on the dialog reach the dialog. It takes
    the keyboard focus when shown (a dialog may pass it on to one of its fields), and no key goes
    past it to what lies beneath.

    The overlay holds its dialog by value; it never removes or deletes itself. Its owner (an
    OverlaySlot) shows and closes it.
*/
template <typename Dialog>
class DialogOverlay : public juce::Component
{
public:
    Dialog dialog;

    void mouseDown (const juce::MouseEvent&) override { clickedBeside(); }
    void resized() override { centreDialogIn (dialog, *this, defaultWidth, defaultHeight); }
    /** A dialog that grows to fit its texts stays centred. */
    void childBoundsChanged (juce::Component*) override { resized(); }

    // Keys stop here: nothing under the dialog (lists, search fields, the editor's shortcuts) may
    // act while it is open. Escape is the dialog's cancel; Tab still moves between its fields.
    bool keyPressed (const juce::KeyPress& key) override
    {
        if (key.isKeyCode (juce::KeyPress::escapeKey))
        {
            clickedBeside();
            return true;
        }
        return ! key.isKeyCode (juce::KeyPress::tabKey);
    }

protected:
    DialogOverlay (int defaultDialogWidth, int defaultDialogHeight)
        : defaultWidth (defaultDialogWidth), defaultHeight (defaultDialogHeight)
    {
        setInterceptsMouseClicks (true, true);
        setWantsKeyboardFocus (true);
        addAndMakeVisible (dialog);
    }

    /** Runs the dialog's cancel action. */
    virtual void clickedBeside() = 0;

private:
    const int defaultWidth;
    const int defaultHeight;
};

} // namespace Gui
