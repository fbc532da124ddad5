#pragma once

#include "gui/SaveDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class PluginAudioProcessor;
namespace transfer_function_editor { class PresetTool; }

/**
    Saves the selected lane's curve as a curve preset (".tfunc") from the Preset tool's save
    button: asks for the file, asks before replacing an existing one, writes the lane's table with
    the stored artist name and makes the file the lane's preset source. The dialogs are a seam,
    so tests answer them. Message thread only.
*/
class CurvePresetSaver
{
public:
    static constexpr const char* dialogTitle = "Save Curve Preset";

    /** The native dialogs are placed over dialogOwner. */
    CurvePresetSaver (PluginAudioProcessor& processor, juce::Component* dialogOwner);
    ~CurvePresetSaver();

    /** Native dialogs by default. */
    Gui::PresetSaveDialogs dialogs;
    /** The Preset tool while it is the active tool, else null; it shows the saved name. */
    std::function<transfer_function_editor::PresetTool*()> activePresetTool;

    /** Nothing without a selected lane with a curve; otherwise starts the dialogs. */
    void saveSelectedLaneCurve();

    /** Writes the lane's curve to the file, replacing it; on success the lane's preset source
        and the Preset tool's name and author follow. False when nothing was written. */
    bool saveLaneCurveToFile (int laneIndex, const juce::File& file);

private:
    void saveChosenFile (int laneIndex, const juce::File& chosen);

    PluginAudioProcessor& processor;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CurvePresetSaver)
    JUCE_DECLARE_NON_COPYABLE (CurvePresetSaver)
};
