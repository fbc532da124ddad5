#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace Gui
{

/**
    The dialogs a save goes through, replaceable so that tests (and a host without native dialogs)
    can answer them. Each answers through its callback, possibly later.
*/
struct PresetSaveDialogs
{
    /** Asks where to save, under a title that names what is saved: the folder to start in and
        the file pattern ("*.plvpreset"); answers with the chosen file, or with nothing when the
        user cancelled. */
    std::function<void (const juce::String& title, const juce::File& startFolder, const juce::String& pattern,
                        std::function<void (std::optional<juce::File>)> answer)> chooseFile;

    /** Asks whether the existing file may be replaced; answers true to replace it. */
    std::function<void (const juce::File& existingFile, std::function<void (bool)> answer)> confirmOverwrite;

    /** Tells the user what could not be saved and why ("Couldn't save \"Lead.plvpreset\": the
        disk is full"). */
    std::function<void (const juce::String& message)> tellFailure;
};

/** The notice that tells why a save failed, over the associated component's window. */
juce::MessageBoxOptions refusedSaveNoticeOptions (const juce::String& message, juce::Component* associated);

/** Where JUCE's own save box goes over a window (screen coordinates): centred on it at its usual
    600 x 500, no wider and no higher than the window, and on the screen. */
juce::Rectangle<int> saveBoxBoundsOver (juce::Rectangle<int> window);

/**
    The native save dialog and an alert window asking before a file is replaced. The chooser lives
    in chooserHolder while it is shown, so it goes with its owner: an answer never reaches an
    owner that is gone; JUCE's own box (where no desktop chooser is installed) is placed over the
    associated component's window and made to fit it (saveBoxBoundsOver). The alert is placed over the associated component, wholly on the screen
    (AlertWindows).
*/
PresetSaveDialogs makeNativeSaveDialogs (std::unique_ptr<juce::FileChooser>& chooserHolder, juce::Component* associated);

} // namespace Gui
