#include "gui/SaveDialogs.h"

#include "gui/AlertWindows.h"

namespace Gui
{

PresetSaveDialogs makeNativeSaveDialogs (std::unique_ptr<juce::FileChooser>& chooserHolder, juce::Component* associated)
{
    PresetSaveDialogs dialogs;
    dialogs.chooseFile = [&chooserHolder] (const juce::String& title, const juce::File& startFolder, const juce::String& pattern,
                                           auto answer)
    {
        // The overwrite question is ours, asked about the file really written (the extension may
        // still change), so the chooser asks nothing.
        chooserHolder = std::make_unique<juce::FileChooser> (title, startFolder, pattern, true);
        chooserHolder->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                                    [answer = std::move (answer)] (const juce::FileChooser& chooser)
                                    {
                                        const auto result = chooser.getResult();
                                        answer (result == juce::File() ? std::nullopt : std::optional<juce::File> (result));
                                    });
    };
    dialogs.confirmOverwrite = [associated] (const juce::File& existingFile, auto answer)
    {
        const auto options = juce::MessageBoxOptions()
                                 .withIconType (juce::MessageBoxIconType::WarningIcon)
                                 .withTitle ("Replace Preset")
                                 .withMessage ("\"" + existingFile.getFileName() + "\" already exists. Replace it?")
                                 .withButton ("Replace")
                                 .withButton ("Cancel")
                                 .withAssociatedComponent (associated);
        AlertWindows::showAsync (options, [answer = std::move (answer)] (int button) { answer (button == 1); });
    };
    dialogs.tellFailure = [associated] (const juce::String& message)
    {
        const auto options = juce::MessageBoxOptions()
                                 .withIconType (juce::MessageBoxIconType::WarningIcon)
                                 .withTitle ("Not Saved")
                                 .withMessage (message)
                                 .withButton ("OK")
                                 .withAssociatedComponent (associated);
        AlertWindows::showAsync (options, {});
    };
    return dialogs;
}

} // namespace Gui
