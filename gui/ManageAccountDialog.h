#pragma once

#include "gui/DialogCard.h"
#include "gui/DialogOverlay.h"
#include "ui_core/CachedTextLine.h"
#include "ui_core/TextButton.h"
#include "ui_core/TextEditor.h"

#include <functional>
#include <memory>

namespace Gui
{

/**
    The account dialog: the artist name written into saved presets, and whether (and as whom) the
    plug-in is signed in to the community, with a button that signs in or out. The dialog only
    reports what the user did; its owner stores, signs in or out and closes.
*/
class ManageAccountDialog : public juce::Component
{
public:
    static constexpr int defaultWidth = 400;
    static constexpr int defaultHeight = 200;

    inline static const juce::String title { "Artist Settings" };
    inline static const juce::String label { "Artist Name" };

    ManageAccountDialog();
    ~ManageAccountDialog() override;

    std::function<void()> onSignIn;
    std::function<void()> onSignOut;
    std::function<void (const juce::String&)> onSaveArtistName;
    std::function<void()> onClose;

    void setAccountState (bool signedIn, const juce::String& handle);
    void saveArtistName();

    /** What could not be saved and why, shown in words below the account line (the dialog grows
        to show all of it); empty hides it. */
    void setProblem (const juce::String& text);
    const juce::String& getProblem() const noexcept { return problem; }

    bool isSignedIn() const noexcept { return signedIn; }
    /** "Halvo Account: @handle"; signed in while the handle is not known yet (its profile is
        still on its way), "Halvo Account: Signed in". */
    juce::String accountLine() const;

    ui_core::TextEditor nameEditor { "manageAcctNameEditor" };
    std::unique_ptr<ui_core::TextButton> saveButton;
    std::unique_ptr<ui_core::TextButton> closeButton;
    std::unique_ptr<ui_core::TextButton> authButton;

    juce::Rectangle<int> getLabelArea() const noexcept { return labelArea; }
    juce::Rectangle<int> getAccountArea() const noexcept { return accountArea; }
    juce::Rectangle<int> getProblemArea() const noexcept { return problemArea; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void focusGained (FocusChangeType cause) override;

private:
    void layOutTexts();

    int problemHeight (int width) const;
    static juce::Colour problemColour();

    bool signedIn = false;
    juce::String handle;
    juce::String problem;

    DialogCard card;
    juce::Font labelFont;
    juce::Rectangle<int> labelArea, accountArea, problemArea;
    ui_core::CachedTextLine labelLine, accountTextLine;
    juce::TextLayout problemLayout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ManageAccountDialog)
};

/** Hosts the account dialog over the editor; a press beside it closes it. */
class ManageAccountOverlay final : public DialogOverlay<ManageAccountDialog>
{
public:
    ManageAccountOverlay() : DialogOverlay (ManageAccountDialog::defaultWidth, ManageAccountDialog::defaultHeight) {}

private:
    void clickedBeside() override { runFromCopy (dialog.onClose); }
};

} // namespace Gui
