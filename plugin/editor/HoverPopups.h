#pragma once

#include "plugin/editor/EditorPointer.h"
#include "plugin/editor/SettingsWidgets.h"

#include <functional>

class PluginAudioProcessor;

/**
    The popups that open without a click: the hysteresis panel while the pointer rests on the
    Hysteresis toggle, the surge panel on the Clip selector in Surge mode (both polled by the
    editor's tick), and the mixer controls panel, which follows the mixer display's own highlight.
    Each stays open while the pointer is over it or one of its knobs or rings is pressed.
*/
class HoverPopups
{
public:
    HoverPopups (PluginAudioProcessor& processor, SettingsWidgets& widgets, std::function<void()> relayout);

    void updateHysteresisPopup (const EditorPointerState& pointer);
    void updateSurgePopup (const EditorPointerState& pointer);

    // The mixer display's predicates and highlight callbacks, and the pill's hover.
    void wireMixerPopup (EditorPointerSource pointerSource);
    void unwireMixerPopup();
    void openMixerPopupFromPill();

private:
    // Shows or hides `popup` and lays the editor out when its visibility changes.
    void showPopup (juce::Component* popup, bool show);

    PluginAudioProcessor& processor;
    SettingsWidgets& widgets;
    std::function<void()> relayout;
};

/**
    Holding the logo plays the hidden ski game: a tick that finds the logo held and the game idle
    starts it (again, when a game ended by itself), one that finds it released stops it. The game
    is reached through three functions so that the holder needs nothing of the overlay.
*/
class LogoHold
{
public:
    struct Game
    {
        std::function<bool()> isRunning;
        std::function<void()> start;
        std::function<void()> stop;
    };

    explicit LogoHold (SettingsWidgets& widgets) : widgets (widgets) {}

    void update();
    void stop();

    Game game;
    // Runs when a game starts (the logo menu closes).
    std::function<void()> onGameStarted;

private:
    SettingsWidgets& widgets;
};
