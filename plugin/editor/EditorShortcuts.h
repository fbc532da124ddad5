#pragma once

#include <juce_gui_basics/juce_gui_basics.h>


class PluginAudioProcessor;
namespace transfer_function_editor::Controllers { class CurveEditorController; }

/**
    The editor's keyboard shortcuts: undo and redo, grid snap, a new preset, and removing and
    duplicating lanes. A key that no shortcut takes is reported as not consumed, so the host and
    the focused component still get it. Rows are tried in a fixed order and a row whose condition
    fails lets the key go on to the next ones. Message thread only.
*/
class EditorShortcuts
{
public:
    static constexpr int maximumLanes = 100;

    using Controller = transfer_function_editor::Controllers::CurveEditorController;

    /** Without the processor's curve controller the rows that need it never consume a key. */
    explicit EditorShortcuts (PluginAudioProcessor& processor);

    /** True when the key was consumed. */
    bool handle (const juce::KeyPress& key);

private:
    bool undo (const juce::KeyPress& key);
    bool redo (const juce::KeyPress& key);
    bool toggleGridSnap (const juce::KeyPress& key);
    bool newPreset (const juce::KeyPress& key);
    bool removeLane (const juce::KeyPress& key);
    bool duplicateLane (const juce::KeyPress& key);
    int laneCount() const;

    PluginAudioProcessor& processor;
    Controller* const controller;
};
