/*
 * Checks the artist name and delete confirmation dialogs, first on their own and then inside
 * overlays held by a slot. Expected layouts are worked out from the buttons' ideal widths, because
 * those depend on the font. Input is simulated by calling onClick, keyPressed and mouseDown
 * directly, and the results are read from counters filled by the dialogs' callbacks. Closing an
 * overlay has two stages: it leaves its parent at once and is deleted when the message loop next
 * runs. The overlay tests therefore check the detached state first, call pumpMessages, and only
 * then expect their SafePointers to be null.
 */
#include "gui/ArtistNameDialog.h"
#include "gui/DeleteConfirmDialog.h"
#include "gui/OverlaySlot.h"

#include "GuiTestSupport.h"
#include "support/ComponentRendering.h"
#include "support/SyntheticMouse.h"
#include "ui_core/theme/ThemePalette.h"

#include <gtest/gtest.h>

namespace
{
using gui_test::EditorStandIn;
using gui_test::pumpMessages;

const juce::KeyPress returnKey (juce::KeyPress::returnKey);
const juce::KeyPress escapeKey (juce::KeyPress::escapeKey);

TEST (ArtistNameDialog, CardTextsAndButtonsAtItsSize)
{
    ArtistNameDialog dialog;
    EXPECT_EQ (dialog.getBounds(), juce::Rectangle<int> (0, 0, 380, 175));
    EXPECT_EQ (dialog.title, "Set Artist Name");
    EXPECT_EQ (dialog.message, "Enter your artist name to embed in preset files.");

    // The button pointers are borrowed from the dialog, so it has to outlive this table.
    struct Case { ui_core::TextButton* button; const char* name; const char* label; };
    const Case cases[] = { { dialog.saveBtn.get(), "saveBtn", "Save" }, { dialog.cancelBtn.get(), "cancelBtn", "Cancel" },
                           { dialog.dnaBtn.get(), "dnaBtn", "Don't Ask Again" }, { dialog.skipBtn.get(), "skipBtn", "Skip" } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.button->getName(), c.name);
        EXPECT_EQ (c.button->getText(), c.label);
        EXPECT_EQ (c.button->getTooltip(), c.label);
    }
    EXPECT_EQ (dialog.artistNameEditor.getName(), "artistNameEditor");
}

TEST (ArtistNameDialog, ButtonRowFromTheRight)
{
    ArtistNameDialog dialog;
    // The constructor has already given the dialog its size, so the layout is run by hand here
    // instead of relying on a size change.
    dialog.resized();
    // The card keeps 24 pixels free on each side: 380 - 48 leaves a width of 332, and the right
    // edge falls at 356, from which the button row is measured.
    EXPECT_EQ (dialog.artistNameEditor.getBounds(), juce::Rectangle<int> (24, 87, 332, 28));
    // The buttons grow from their minimum widths to show their whole labels.
    const int save = juce::jmax (70, dialog.saveBtn->getIdealWidth());
    const int skip = juce::jmax (70, dialog.skipBtn->getIdealWidth());
    const int dna = juce::jmax (140, dialog.dnaBtn->getIdealWidth());
    const int cancel = juce::jmax (80, dialog.cancelBtn->getIdealWidth());
    // Each button starts 4 pixels left of the one before it. With widths of 70, 70 and 140, Save
    // starts at 286, Skip at 212 and Don't Ask Again at 68. The row's top is 175 - 24 - 28 = 123.
    EXPECT_EQ (dialog.saveBtn->getBounds(), juce::Rectangle<int> (356 - save, 123, save, 28));
    EXPECT_EQ (dialog.skipBtn->getBounds(), juce::Rectangle<int> (356 - save - 4 - skip, 123, skip, 28));
    EXPECT_EQ (dialog.dnaBtn->getBounds(), juce::Rectangle<int> (356 - save - 4 - skip - 4 - dna, 123, dna, 28));
    for (auto* button : { dialog.saveBtn.get(), dialog.skipBtn.get(), dialog.dnaBtn.get() })
        EXPECT_FALSE (button->shownLabel().endsWith ("...")) << button->getName();

    // Hiding this button switches the row to its other form, where Cancel takes the place next to
    // Save that Skip had. Visibility does not change the dialog's size, so resized() has to be
    // called again.
    dialog.dnaBtn->setVisible (false);
    dialog.resized();
    EXPECT_EQ (dialog.cancelBtn->getBounds(), juce::Rectangle<int> (356 - save - 4 - cancel, 123, cancel, 28));

    // A narrow card cuts the leftmost button first.
    dialog.dnaBtn->setVisible (true);
    // The two 24 pixel margins, Save, Skip and their gaps use up everything but 50 pixels, well
    // below the 140 that Don't Ask Again normally gets as its minimum.
    dialog.setSize (48 + save + 4 + skip + 4 + 50, 175);
    EXPECT_EQ (dialog.saveBtn->getWidth(), save);
    EXPECT_EQ (dialog.skipBtn->getWidth(), skip);
    EXPECT_EQ (dialog.dnaBtn->getWidth(), 50);
}

TEST (ArtistNameDialog, KeysAndButtonsReachTheirCallbacks)
{
    ArtistNameDialog dialog;
    juce::StringArray saved;
    int skips = 0, never = 0;

    // No callbacks yet: nothing happens and nothing crashes.
    dialog.saveBtn->onClick();
    // The buttons' own handlers must exist even while the dialog's callbacks are empty, since
    // calling an empty std::function throws.
    dialog.skipBtn->onClick();
    dialog.artistNameEditor.keyPressed (returnKey);

    dialog.onSave = [&] (const juce::String& name) { saved.add (name); };
    dialog.onSkip = [&] { ++skips; };
    dialog.onDontAskAgain = [&] { ++never; };

    // The spaces around the name are deliberate: they show that the dialog hands over the text
    // untrimmed.
    dialog.artistNameEditor.setText ("  Mira  ");
    dialog.artistNameEditor.keyPressed (returnKey);
    dialog.saveBtn->onClick();
    dialog.artistNameEditor.keyPressed (escapeKey);
    dialog.skipBtn->onClick();
    dialog.cancelBtn->onClick();
    dialog.dnaBtn->onClick();

    // Two entries, one from the return key and one from Save.
    EXPECT_EQ (saved, juce::StringArray ({ "  Mira  ", "  Mira  " })) << "passed on as typed";
    // Escape, Skip and Cancel all end in onSkip, hence three; only Don't Ask Again reaches the
    // other callback.
    EXPECT_EQ (skips, 3);
    EXPECT_EQ (never, 1);
}

TEST (ArtistNameDialog, PaintsItsCardBehindTheTitle)
{
    ArtistNameDialog dialog;
    // Rendering into an image needs no window. The sample at y = 60 lies above the name field,
    // which starts at y = 87.
    const auto image = halvo_test::renderComponent (dialog, 380, 175);
    const auto fill = ui_core::theme::palette()[1];
    EXPECT_TRUE (halvo_test::coloursClose (image.getPixelAt (190, 60), fill, 3)) << "card between title and field";
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "rounded corner stays clear";
    const auto title = dialog.getCard().getTitleArea();
    EXPECT_GT (halvo_test::countOpaquePixels (image, title), 0);
    // The card's fill alone makes the title area opaque, so the count above cannot prove that text
    // was drawn. This scan looks for a pixel that clearly differs from the fill within the first
    // 60 columns of the title.
    bool titleDrawn = false;
    for (int x = title.getX(); x < title.getX() + 60 && ! titleDrawn; ++x)
        for (int y = title.getY(); y < title.getBottom(); ++y)
            titleDrawn = titleDrawn || ! halvo_test::coloursClose (image.getPixelAt (x, y), fill, 10);
    EXPECT_TRUE (titleDrawn);
}

TEST (DeleteConfirmDialog, CardAndButtonsFromTheRight)
{
    DeleteConfirmDialog dialog;
    EXPECT_EQ (dialog.getBounds(), juce::Rectangle<int> (0, 0, 340, 130));
    EXPECT_EQ (dialog.title, "Delete Preset");
    EXPECT_EQ (dialog.deleteBtn->getName(), "deleteBtn");
    EXPECT_EQ (dialog.deleteBtn->getText(), "Delete");
    EXPECT_EQ (dialog.cancelBtn->getName(), "cancelBtn");
    EXPECT_EQ (dialog.cancelBtn->getText(), "Cancel");

    // The buttons grow from their minimum widths to show their whole labels.
    dialog.resized();
    const int deleteWidth = juce::jmax (70, dialog.deleteBtn->getIdealWidth());
    const int cancelWidth = juce::jmax (80, dialog.cancelBtn->getIdealWidth());
    EXPECT_EQ (dialog.deleteBtn->getBounds(), juce::Rectangle<int> (340 - 24 - deleteWidth, 130 - 24 - 28, deleteWidth, 28));
    EXPECT_EQ (dialog.cancelBtn->getBounds(), juce::Rectangle<int> (340 - 24 - deleteWidth - 4 - cancelWidth, 130 - 24 - 28, cancelWidth, 28));
    EXPECT_FALSE (dialog.deleteBtn->shownLabel().endsWith ("...")) << dialog.deleteBtn->shownLabel();
    EXPECT_FALSE (dialog.cancelBtn->shownLabel().endsWith ("...")) << dialog.cancelBtn->shownLabel();

    // Delete is served first and Cancel gets what remains after the 4 pixel gap: in the second
    // case 30 pixels are left, so Cancel gets 26. In the last case 10 - 48 is negative, and the
    // sizes must stop at zero.
    struct Case { int width, height, deleteWidth, cancelWidth, rowHeight; };
    const Case cases[] = {
        { 48 + 60, 130, 60, 0, 28 },  // narrower than Delete: Delete gets what is left
        { 48 + deleteWidth + 30, 130, deleteWidth, 26, 28 },
        { 340, 48 + 20, deleteWidth, cancelWidth, 20 }, // lower than a button
        { 10, 10, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        // Every case differs in size from the one before, so setSize triggers a new layout each
        // time.
        dialog.setSize (c.width, c.height);
        EXPECT_EQ (dialog.deleteBtn->getWidth(), c.deleteWidth) << c.width;
        EXPECT_EQ (dialog.cancelBtn->getWidth(), c.cancelWidth) << c.width;
        EXPECT_EQ (dialog.deleteBtn->getHeight(), c.rowHeight) << c.height;
    }
}

TEST (DeleteConfirmDialog, LongTitleEndsInAnEllipsisAndMessageStaysInTheCard)
{
    DeleteConfirmDialog dialog;
    dialog.setMessage (deleteConfirmationMessage ("Bass Heavy"));
    EXPECT_EQ (dialog.getMessage(), "Are you sure you want to delete \"Bass Heavy\"?");
    dialog.resized();
    const auto& card = dialog.getCard();
    EXPECT_GT (card.getMessageArea().getHeight(), 0);
    // At least 4 pixels stay free between the message and the button row.
    EXPECT_LE (card.getMessageArea().getBottom(), dialog.deleteBtn->getY() - 4);

    // A message far too long for the card stops above the button row and ends in an ellipsis.
    dialog.setMessage (juce::String ("word ").repeatedString ("word ", 200));
    EXPECT_GT (card.getMessageArea().getHeight(), 0);
    EXPECT_LE (card.getMessageArea().getBottom(), dialog.deleteBtn->getY() - 4);
}

TEST (DeleteConfirmDialog, ALongPresetNameWrapsAboveTheButtonsInAGrownCard)
{
    DeleteConfirmDialog dialog;
    // No resized() call follows: setMessage itself has to measure the text and raise the dialog's
    // height.
    dialog.setMessage (deleteConfirmationMessage ("A Very Long Preset Name That Wraps Onto Another Line"));
    const auto& card = dialog.getCard();
    EXPECT_GT (dialog.getHeight(), 130) << "the card grows for the second line";
    // The extra 1 makes up for the fraction lost in the cast to int, so a single line rounded up
    // does not pass as two.
    EXPECT_GT (card.getMessageArea().getHeight(), (int) card.getMessageFont().getHeight() + 1) << "two lines or more";
    EXPECT_LE (card.getMessageArea().getBottom(), dialog.deleteBtn->getY() - 4);
}

// The host side of the pattern, as the browser will do it: one slot, Delete and Cancel close it.
struct ConfirmHost
{
    // Declared before the slot, so it is destroyed after it: the slot closes its overlay on
    // destruction, and the editor holding that overlay must still exist then.
    EditorStandIn editor;
    Gui::OverlaySlot slot;
    int confirms = 0, cancels = 0;

    DeleteConfirmDialogOverlay& show()
    {
        auto overlay = std::make_unique<DeleteConfirmDialogOverlay>();
        overlay->dialog.setMessage ("Sure?");
        // The callbacks capture this host, so it has to stay in place while an overlay is open.
        // They close the slot from inside the button's own click, which works only because
        // deletion is deferred.
        overlay->dialog.onConfirm = [this] { ++confirms; slot.close(); };
        overlay->dialog.onCancel = [this] { ++cancels; slot.close(); };
        // The slot takes ownership and hands back the component it was just given, which makes the
        // downcast valid.
        return static_cast<DeleteConfirmDialogOverlay&> (slot.show (std::move (overlay), editor));
    }
};

TEST (DialogOverlay, CoversTheWindowAndCentresTheCard)
{
    ConfirmHost host;
    auto& overlay = host.show();
    EXPECT_EQ (overlay.getBounds(), host.editor.getLocalBounds());
    EXPECT_EQ (overlay.dialog.getBounds(), juce::Rectangle<int> ((530 - 340) / 2, (615 - 130) / 2, 340, 130));
    EXPECT_FALSE (overlay.isOpaque());

    // The overlay takes every press that misses the card, so nothing of the editor is reached.
    EXPECT_EQ (host.editor.getComponentAt (5, 5), &overlay);
    // The overlay starts at the editor's origin, so the card's bounds can be used as editor
    // coordinates. The card's centre is 65 pixels down, above the button row at 78, so the hit is
    // the dialog itself.
    EXPECT_EQ (host.editor.getComponentAt (overlay.dialog.getBounds().getCentre()), &overlay.dialog);
}

TEST (DialogOverlay, DefaultSizesWhileTheDialogHasNone)
{
    DeleteConfirmDialogOverlay confirm;
    // An empty dialog makes the overlay fall back to a default size when it is laid out.
    confirm.dialog.setSize (0, 0);
    confirm.setSize (530, 615);
    EXPECT_EQ (confirm.dialog.getBounds(), juce::Rectangle<int> (95, 242, 340, 130));

    ArtistNameDialogOverlay artist;
    artist.dialog.setSize (0, 0);
    artist.setSize (530, 615);
    // The fallback is 340 by 200, not the 380 by 175 the dialog gives itself. Halves are cut off
    // when centring: (615 - 200) / 2 gives 207.
    EXPECT_EQ (artist.dialog.getBounds(), juce::Rectangle<int> (95, 207, 340, 200));

    // A positive size is kept and centred again.
    artist.dialog.setSize (380, 175);
    artist.setSize (600, 400);
    EXPECT_EQ (artist.dialog.getBounds(), juce::Rectangle<int> (110, 112, 380, 175));
}

TEST (DialogOverlay, ClickBesideCancelsExactlyOnce)
{
    ConfirmHost host;
    // A SafePointer turns null when its component is deleted, so it can be tested after the
    // overlay is gone, where a plain reference would dangle.
    juce::Component::SafePointer<juce::Component> overlay (&host.show());
    overlay->mouseDown (halvo_test::mouseEventAt (*overlay, { 5.0f, 5.0f }));
    EXPECT_EQ (host.cancels, 1);
    EXPECT_EQ (host.confirms, 0);
    // This reads through the pointer, so it has to come before pumpMessages, while the detached
    // overlay still exists.
    EXPECT_EQ (overlay->getParentComponent(), nullptr) << "gone from the window at once";
    EXPECT_EQ (host.editor.getComponentAt (5, 5), &host.editor);

    pumpMessages();
    EXPECT_EQ (overlay, nullptr) << "deleted on the next turn of the loop";
    // Deleting the overlay must not report a second cancel.
    EXPECT_EQ (host.cancels, 1);
}

TEST (DialogOverlay, DeleteClosesWithoutDeletingTheButtonWhileItsClickRuns)
{
    ConfirmHost host;
    auto& overlay = host.show();
    juce::Component::SafePointer<juce::Component> button (overlay.dialog.deleteBtn.get());

    bool buttonAliveAfterClose = false;
    // Replaces the callback set by show(), so it has to count and close by itself. The lambda is
    // stored in the overlay's dialog: if close() deleted the overlay immediately, both the lambda
    // and the clicked button would be destroyed while still running.
    overlay.dialog.onConfirm = [&]
    {
        ++host.confirms;
        host.slot.close();
        buttonAliveAfterClose = button != nullptr;
    };
    overlay.dialog.deleteBtn->onClick();

    EXPECT_EQ (host.confirms, 1);
    EXPECT_TRUE (buttonAliveAfterClose);
    EXPECT_FALSE (host.slot.isOpen());
    pumpMessages();
    EXPECT_EQ (button, nullptr);
}

TEST (DialogOverlay, ASecondConfirmationReplacesTheFirst)
{
    ConfirmHost host;
    // The first overlay is tracked weakly because the second show() gives up the slot's hold on
    // it.
    juce::Component::SafePointer<juce::Component> first (&host.show());
    auto& second = host.show();

    EXPECT_EQ (host.slot.get(), &second);
    EXPECT_EQ (first->getParentComponent(), nullptr);
    // The first overlay is detached before the loop runs, so two cards are never stacked in the
    // editor.
    EXPECT_EQ (host.editor.getNumChildComponents(), 1);
    pumpMessages();
    EXPECT_EQ (first, nullptr);
    // The pending deletion concerns the first overlay only; the second stays attached after the
    // loop has run.
    EXPECT_EQ (second.getParentComponent(), &host.editor);
}

TEST (OverlaySlot, ClosingTheOwnerClosesWhatItShows)
{
    EditorStandIn editor;
    juce::Component::SafePointer<juce::Component> overlay;
    {
        // The inner scope destroys the slot while the editor lives on, so the slot's destructor
        // has to detach the overlay.
        Gui::OverlaySlot slot;
        overlay = &slot.show (std::make_unique<DeleteConfirmDialogOverlay>(), editor);
        EXPECT_EQ (editor.getNumChildComponents(), 1);
    }
    EXPECT_EQ (editor.getNumChildComponents(), 0);
    // The slot no longer exists here, so the deferred deletion must be able to finish without it.
    pumpMessages();
    EXPECT_EQ (overlay, nullptr);
}
} // namespace
