#pragma once

#include "gui/SaveDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class PluginAudioProcessor;
namespace transfer_function_editor { class PresetTool; }

/**
    Saves the selected lane's curve as a curve preset (".tfunc") from the Preset tool's save
    button: asks for the file, asks before replacing an existing one, writes the lane's table with
    the stored artist name and makes the file the lane's preset source. The dialogs are a seam,
    so tests answer them. Message thread only.

    The folder may lie on a share that does not answer: every look at it and the write are made
    off the message thread (FileLookups, UserFolderWork), the box opens in the home folder when
    the user's folder does not answer in good time, and what a click waits for is said
    (onWaiting: "The folder Transfer Functions does not answer"); a write lands, or is told to
    have failed, whenever the share answers.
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
    /** Told what a save waits for while it waits. */
    std::function<void (const juce::String&)> onWaiting;

    /** Nothing without a selected lane with a curve; otherwise starts the dialogs. */
    void saveSelectedLaneCurve();

    /** Writes the lane's curve as it is now to the file, replacing it, off the message thread;
        once it landed the lane's preset source (unless the curve changed since) and the Preset
        tool's name and author follow. `done` is told on the message thread whether the file was
        written, while this lives (at once when the write ended within UserFolderWork's patience). */
    void saveLaneCurveToFile (int laneIndex, const juce::File& file, std::function<void (bool written)> done = {});

private:
    /** What a write off the message thread found. */
    struct CurveWritten
    {
        bool written = false;
        juce::String problem;   // empty when written, or when there was nothing to write
        juce::String artist;
    };

    static CurveWritten writeCurve (const juce::File& file, const std::vector<double>& table);
    void curveWritten (int laneIndex, const juce::File& file, const std::vector<double>& table, const CurveWritten& written);
    void openSaveBox (int laneIndex, const juce::File& startFolder);
    void saveChosenFile (int laneIndex, const juce::File& chosen);
    void saveChosenFileLookedAt (int laneIndex, const juce::File& target, bool exists);
    /** Says the folder does not answer once the work `answered` waits for has taken long enough. */
    void tellWaitingLater (const juce::File& folder, std::shared_ptr<bool> answered);
    void tellWaiting (const juce::String& message);

    PluginAudioProcessor& processor;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::uint64 saves = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CurvePresetSaver)
    JUCE_DECLARE_NON_COPYABLE (CurvePresetSaver)
};
