#pragma once

#include "gui/DialogCard.h"
#include "gui/DialogOverlay.h"
#include "ui_core/TextButton.h"
#include "ui_core/TextEditor.h"

#include <functional>
#include <memory>

/**
    The card that asks for the artist name embedded in saved presets: a title, a short message,
    the name field and the buttons Save, Cancel, Don't Ask Again and Skip (the owner chooses which
    of them show). The card only reports what the user did; its owner stores and closes.

    Return in the field and Save run onSave with the text as typed (no trimming); Escape in the
    field, Cancel and Skip run onSkip; Don't Ask Again runs onDontAskAgain. An empty callback makes
    its action do nothing.
*/
class ArtistNameDialog : public juce::Component
{
public:
    static constexpr int defaultWidth = 380;
    static constexpr int defaultHeight = 175;

    ArtistNameDialog();
    ~ArtistNameDialog() override;

    std::function<void (const juce::String&)> onSave;
    std::function<void()> onSkip;
    std::function<void()> onDontAskAgain;

    const juce::String title { "Set Artist Name" };
    const juce::String message { "Enter your artist name to embed in preset files." };

    ui_core::TextEditor artistNameEditor { "artistNameEditor" };
    std::unique_ptr<ui_core::TextButton> saveBtn;
    std::unique_ptr<ui_core::TextButton> cancelBtn;
    std::unique_ptr<ui_core::TextButton> dnaBtn;
    std::unique_ptr<ui_core::TextButton> skipBtn;

    const Gui::DialogCard& getCard() const noexcept { return card; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void focusGained (FocusChangeType cause) override;

private:
    void save();
    void skip();

    Gui::DialogCard card;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArtistNameDialog)
};

/** Hosts the artist prompt over the editor; a press beside the card acts as Skip. */
class ArtistNameDialogOverlay final : public Gui::DialogOverlay<ArtistNameDialog>
{
public:
    static constexpr int defaultDialogWidth = 340;
    static constexpr int defaultDialogHeight = 200;

    ArtistNameDialogOverlay() : DialogOverlay (defaultDialogWidth, defaultDialogHeight) {}

private:
    void clickedBeside() override;
};
