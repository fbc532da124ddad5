#pragma once

#include "dsp_core/LaneNames.h"
#include "transfer_function_editor/EditingToolBase.h"
#include "ui_core/IconButton.h"
#include "ui_core/TextButton.h"
#include "ui_core/TextEditor.h"

#include <functional>
#include <memory>

namespace transfer_function_editor
{

// The preset name a lane's stored preset path gives, as its label reads it.
using dsp_core::lane_names::presetNameFromPath;

// The strip of a preset lane: the preset's name (a button that opens the browser), arrows that
// step to the previous or next preset, a save button, and a search field that replaces the name
// while the editor's lane browser is open. Every action is a callback of the editor; all of them
// are dropped on deactivation, so an inactive tool reacts to nothing.
class PresetTool : public EditingToolBase
{
public:
    explicit PresetTool (Controllers::CurveEditorController& controllerToUse);
    ~PresetTool() override;

    std::function<void()> onPrevious;
    std::function<void()> onNext;
    std::function<void()> onBrowse;
    std::function<void()> onSave;

    void resized() override;
    void activate (const Snapshot& before) override;
    void deactivate() override;
    void refreshTheme() override;

    void setSearchMode (bool on);
    bool isSearchMode() const noexcept { return searchMode; }
    void setOnSearchTextChanged (std::function<void (const juce::String&)> callback);
    void setSearchArrowKeyCallbacks (std::function<void()> onUp, std::function<void()> onDown);
    void setSearchEscapeCallback (std::function<void()> onEscape);

    void setPresetName (const juce::String& name);
    void setPresetAuthor (const juce::String& author);
    void updatePresetButtonTooltip();
    const juce::String& getPresetName() const noexcept { return presetName; }

    ui_core::IconButton& getPreviousButton() noexcept { return *previousButton; }
    ui_core::IconButton& getNextButton() noexcept { return *nextButton; }
    ui_core::TextButton& getPresetNameButton() noexcept { return presetNameButton; }
    ui_core::IconButton& getSaveButton() noexcept { return saveButton; }
    ui_core::TextEditor& getSearchEditor() noexcept { return searchEditor; }

private:
    void applyStyles();
    void setButtonsEnabled (bool enabled);

    std::unique_ptr<ui_core::IconButton> previousButton;
    std::unique_ptr<ui_core::IconButton> nextButton;
    ui_core::TextButton presetNameButton { "presetName" };
    ui_core::TextEditor searchEditor { "lanePresetSearch" };
    bool searchMode = false;
    std::function<void (const juce::String&)> onSearchTextChanged;
    ui_core::IconButton saveButton { "saveCurve" };
    juce::String presetName;
    juce::String presetAuthor;
};

} // namespace transfer_function_editor
