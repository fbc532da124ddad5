#pragma once

#include "ui_core/ThemeOverlayPanel.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

// The "theme-settings" file: the six colour settings of the editor, kept between sessions.
namespace editor_theme
{

inline constexpr const char* settingsName = "theme-settings";

/** The file in the user's settings folder; nothing is created on disk until a save. */
juce::File themeSettingsFile();

/** Begins a read of the file on a thread of its own unless one is under way (an instance's
    start, an editor's open): what it finds is known once it ends. */
void readThemeSettingsEarly();

/** The values known now (Service::KnownSettings: the file as last read, the values saved this
    session over it; never a look at the disk) as stored (not clamped), with the defaults for
    missing keys. An older file has one "saturationScale" for both saturation scales; it stays the
    default of both. `whenRead` runs on the message thread once the file's read under way ends,
    once for each `teller` (Service::SettingsFolderCache::known). */
ui_core::ThemeOverlayValues readThemeSettings (std::function<void()> whenRead = {}, const void* teller = nullptr);

/** Keeps the six values (readThemeSettings answers with them at once) and writes them on the
    settings writer's thread, never waiting for the disk (the file is read there too); the file is untouched when all six are as stored. The older
    "saturationScale" is left as it is. `told` is called on the message thread once they are on
    disk (empty; also when nothing needed writing) or refused (what could not be saved and why: "Couldn't save the colors: the disk is
    full"; the old file then stays whole). */
void saveThemeSettings (const ui_core::ThemeOverlayValues& values, std::function<void (const juce::String& problem)> told);

/** Clamps and stores the values in the process-wide theme, moving its revision by one. */
void applyToTheme (const ui_core::ThemeOverlayValues& values);

/** The six values the theme holds now. */
ui_core::ThemeOverlayValues currentThemeValues();

} // namespace editor_theme

/**
    The colour panel's flow over the editor: each change previews on the whole editor, OK keeps
    the values and writes them, Cancel (or a press beside the card, or Escape) goes back to the values held
    when the panel opened. The write runs off the message thread; the panel closes once it has
    landed (after its own button handler has returned). When the disk refuses the values, the panel
    stays open with them and says why on the card, so that OK tries again. Cancel while the write
    is held up writes the values it goes back to after it.
    Message thread only.
*/
class ThemeCustomisation
{
public:
    /** `restyleEditor` restyles every widget of the editor from the current theme. */
    ThemeCustomisation (juce::Component& editor, std::function<void()> restyleEditor);
    ~ThemeCustomisation();

    /** Opens the panel over the whole editor at the theme's current values (a panel shown before
        is replaced, and the values to go back to are taken anew). */
    void show();
    void close();

    ui_core::ThemeOverlayPanel* getPanel() const noexcept { return panel.get(); }
    const ui_core::ThemeOverlayValues& getSavedValues() const noexcept { return savedValues; }

    /** Restyles the open panel from the current theme and keeps it covering the editor. */
    void restylePanel();
    void coverEditor();

private:
    // Escape while the panel (which takes the keys while shown) or one of its controls has them.
    struct EscapeCancels final : juce::KeyListener
    {
        explicit EscapeCancels (ThemeCustomisation& o) : owner (o) {}
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override;
        ThemeCustomisation& owner;
    };

    juce::Component& editor;
    std::function<void()> restyleEditor;
    std::unique_ptr<ui_core::ThemeOverlayPanel> panel;
    ui_core::ThemeOverlayValues savedValues;
    EscapeCancels escapeCancels { *this };
    bool writeUnderWay = false; // OK's write has not landed or failed yet
    int applies = 0;            // counts OK's writes: only the newest one's answer closes or tells

    JUCE_DECLARE_WEAK_REFERENCEABLE (ThemeCustomisation)
    JUCE_DECLARE_NON_COPYABLE (ThemeCustomisation)
};
