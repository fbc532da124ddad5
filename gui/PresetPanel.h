#pragma once

#include "gui/OverlaySlot.h"
#include "gui/PresetMenu.h"
#include "gui/SaveDialogs.h"
#include "service/PresetManager.h"
#include "ui_core/IconButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace Service { class PresetManager; }

class ArtistNameDialogOverlay;

namespace Gui
{

struct PresetPanelStyle
{
    juce::Colour backgroundColour { 0xFF000000 };
    float backgroundAlpha = 1.0f;
    juce::Colour borderColour { 0xFFFFFFFF };
    float borderAlpha = 0.0f;
    float borderWidth = 1.0f;
    float cornerRadius = 6.0f;
    float shadowAlpha = 0.06f;
    int shadowOffsetY = 1;
    int shadowRadius = 3;
    int saveColumnWidth = 40;
    int gap = 6;

    bool operator== (const PresetPanelStyle&) const = default;
};

/**
    The preset strip of the editor's top bar: previous and next arrows, the preset menu and the
    save button on a card with rounded top corners. It steps and saves through the plug-in preset
    manager; the editor installs the callbacks that tie it to the browser and the processor.

    Saving asks once for the artist name (unless one is stored or the user chose never to be
    asked); every way out of that prompt continues to the file chooser. The chosen name gets the
    manager's extension, an existing file is only replaced after the user agreed, and the result is
    reported honestly: onPresetSaved with the file actually written (below the user folder when
    the chosen one lay in the factory folder), onPresetSaveFailed when nothing could be written,
    and the user is told why (saveDialogs.tellFailure), as about an artist name or flag from the
    prompt that the disk refused: those are written off the message thread, and a refusal is told
    once the save has ended, or when it comes if that is later (never once the panel has gone).
*/
class PresetPanel : public juce::Component
{
public:
    static constexpr int arrowColumnWidth = 25;
    static constexpr int arrowWidth = 25;
    static constexpr int arrowHeight = 10;
    static constexpr int arrowGap = 5;
    /** The strip saves plug-in presets, the presets this title names (curve presets are saved
        from the Preset tool under a title of their own). */
    static constexpr const char* saveDialogTitle = "Save preset";

    explicit PresetPanel (Service::PresetManager& manager);
    ~PresetPanel() override;

    /** Asked first by the arrows; true means handled, and the panel does not step by itself. */
    std::function<bool()> onNextPreset;
    std::function<bool()> onPreviousPreset;
    /** A click on the preset menu, or Escape in its search field. */
    std::function<void()> onPresetMenuClicked;
    /** After a successful save, with the file written. */
    std::function<void (const juce::File&)> onPresetSaved;
    /** After a save that wrote nothing, with the file that could not be written. */
    std::function<void (const juce::File&)> onPresetSaveFailed;
    /** Told what a save waits for while it waits ("The folder Presets does not answer"). */
    std::function<void (const juce::String&)> onWaiting;

    /** Native dialogs by default. */
    PresetSaveDialogs saveDialogs;

    void setPanelStyle (const PresetPanelStyle& newStyle);
    const PresetPanelStyle& getPanelStyle() const noexcept { return style; }

    /** Brings the menu's tooltip artist and description up to date with the manager (or, with no
        preset loaded, the stored artist name); the tooltip is rebuilt only when one changed. */
    void updatePresetInfo();
    juce::String knownArtistName();

    void setSearchMode (bool on) { presetMenu.setSearchMode (on); }
    void setOnSearchTextChanged (std::function<void (const juce::String&)> callback);
    void setSearchEditorCallbacks (std::function<void()> onUp, std::function<void()> onDown);

    /** What the save button runs. */
    void saveClicked();

    PresetMenu& getPresetMenu() noexcept { return presetMenu; }
    ui_core::IconButton& getSaveButton() noexcept { return *saveButton; }
    ui_core::IconButton& getPreviousButton() noexcept { return *previousButton; }
    ui_core::IconButton& getNextButton() noexcept { return *nextButton; }
    /** The artist prompt while it is open, else none. */
    ArtistNameDialogOverlay* getArtistPrompt() const noexcept;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void step (const std::function<bool()>& handler, bool forward);
    void handleSave();
    void openSaveBox (const juce::File& startFolder);
    void saveChosenFile (const juce::File& chosen);
    void saveChosenFileLookedAt (const juce::File& target, const juce::File& destination, bool exists);
    void writePreset (const juce::File& target);
    void presetWritten (const juce::File& destination, const Service::PresetManager::SaveOutcome& saved);
    /** Says the folder does not answer once the work `answered` waits for has taken long enough. */
    void tellWaitingLater (const juce::File& folder, std::shared_ptr<bool> answered);
    void tellWaiting (const juce::String& message);
    /** Tells the problem, with what the artist prompt could not save, through saveDialogs. */
    void tellFailure (const juce::String& problem);
    /** Hands what the settings writer says about a value the prompt set to the panel, while it lives. */
    static std::function<void (const juce::String&)> settingsToldTo (PresetPanel* panel);
    /** A value the prompt set was written, or refused (told at the end of a save under way, else now). */
    void settingsWritten (const juce::String& problem);
    void showArtistNamePrompt (std::function<void()> continuation);
    void dismissDialog();
    void applyButtonStyles();
    void rebuildOutline();

    Service::PresetManager& presetManager;
    juce::String unsavedSettingsProblem;
    int savesUnderWay = 0;   // from a click on Save until that save has ended (tellFailure)
    std::unique_ptr<ui_core::IconButton> saveButton;
    std::unique_ptr<ui_core::IconButton> previousButton;
    std::unique_ptr<ui_core::IconButton> nextButton;
    PresetMenu presetMenu;
    OverlaySlot artistDialogOverlay;
    PresetPanelStyle style;

    juce::Path outline;
    juce::Image shadowImage;
    std::unique_ptr<juce::FileChooser> activeChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetPanel)
};

} // namespace Gui
