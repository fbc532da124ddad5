#pragma once

#include "service/PresetInForce.h"
#include "ui_core/TextButton.h"
#include "ui_core/TextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace Service { class PresetManager; }

/**
    The middle of the preset strip: a button with the current plug-in preset's name that asks the
    owner to open or close the browser, or, while the browser is open, a one-line search field in
    its place. Exactly one of the two is visible.

    The owner reaches the search state through Gui::PresetPanel; the label and tooltip follow the
    manager's current file whenever the owner asks (also while the search field is showing).
*/
class PresetMenu : public juce::Component
{
public:
    static constexpr const char* searchPlaceholder = "Search name, author, tag...";

    explicit PresetMenu (Service::PresetManager& manager);
    ~PresetMenu() override;

    /** A click on the button, and Escape in the search field. */
    std::function<void()> onClick;
    /** Every edit of the search field, with its whole text; never when the field is cleared by
        entering the search state. */
    std::function<void (const juce::String&)> onSearchTextChanged;

    /** The title a preset file is listed with, so the label names it as the browser does; the
        file name when unset or when it gives nothing. */
    Service::PresetInForce::TitleOf titleOf;

    /** Parts of the tooltip; written by the owning panel. */
    juce::String artist;
    juce::String description;

    /** Shows what plays (Service::PresetInForce::stripLabel) and rebuilds the tooltip. */
    void updatePresetLabel();
    /** The tooltip: the label, " by " artist when there is one, " : " description when there is one. */
    void updateTooltip();

    /** Switches between the label and the search field; the state it is in already does nothing. */
    void setSearchMode (bool on);
    /** Restyles the preset button and the search field (outline, placeholder) from the current theme. */
    void restyle();
    bool isInSearchMode() const noexcept { return searchMode; }
    void setSearchArrowCallbacks (std::function<void()> onUp, std::function<void()> onDown);

    ui_core::TextButton& getPresetButton() noexcept { return *presetButton; }
    ui_core::TextEditor& getSearchEditor() noexcept { return *searchEditor; }

    void resized() override;

private:
    Service::PresetManager& presetManager;
    std::unique_ptr<ui_core::TextButton> presetButton;
    std::unique_ptr<ui_core::TextEditor> searchEditor;
    bool searchMode = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetMenu)
};

/** The name a preset file is shown with: the file name up to its last dot (the whole name when
    it has none), "Init" for an empty path. */
juce::String presetLabelFor (const juce::File& presetFile);
