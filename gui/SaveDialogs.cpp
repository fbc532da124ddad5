/*
 * Builds the windows a preset save passes through: the file chooser, the overwrite question and
 * the failure notice. makeNativeSaveDialogs returns them as three callbacks, each of which opens
 * its window and returns at once; the file or the yes/no comes later through the answer passed in.
 * The callbacks hold a reference to the caller's chooserHolder, so that holder has to outlive
 * them.
 */
#include "gui/SaveDialogs.h"

#include "gui/AlertWindows.h"

namespace Gui
{

juce::MessageBoxOptions refusedSaveNoticeOptions (const juce::String& message, juce::Component* associated)
{
    return juce::MessageBoxOptions()
        .withIconType (juce::MessageBoxIconType::WarningIcon)
        .withTitle ("Not Saved")
        .withMessage (message)
        .withButton ("OK")
        .withAssociatedComponent (associated);
}

juce::Rectangle<int> saveBoxBoundsOver (juce::Rectangle<int> window)
{
    constexpr int preferredWidth = 600;
    constexpr int preferredHeight = 500;
    // A window of 480 x 320 gets a box of 480 x 320, one of 1200 x 800 gets 600 x 500 in its
    // middle.
    auto box = juce::Rectangle<int> (juce::jmin (preferredWidth, window.getWidth()), juce::jmin (preferredHeight, window.getHeight()))
                   .withCentre (window.getCentre());

    // The lookup may return null, and then the centred box stays as it is. Otherwise a box over a
    // window partly off the screen is moved inside the area free of task bars.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window))
        box = box.constrainedWithin (display->userArea);
    return box;
}

PresetSaveDialogs makeNativeSaveDialogs (std::unique_ptr<juce::FileChooser>& chooserHolder, juce::Component* associated)
{
    PresetSaveDialogs dialogs;
    dialogs.chooseFile = [&chooserHolder, owner = juce::Component::SafePointer<juce::Component> (associated)] (
                             const juce::String& title, const juce::File& startFolder, const juce::String& pattern, auto answer)
    {
        // The overwrite question is ours, asked about the file really written (the extension may
        // still change), so the chooser asks nothing.
        chooserHolder = std::make_unique<juce::FileChooser> (title, startFolder, pattern, true);
        chooserHolder->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                                    [answer = std::move (answer)] (const juce::FileChooser& chooser)
                                    {
                                        const auto result = chooser.getResult();
                                        // A cancelled chooser returns an empty File, which is
                                        // passed on as nullopt so that callers don't take it for a
                                        // path.
                                        answer (result == juce::File() ? std::nullopt : std::optional<juce::File> (result));
                                    });

        // JUCE's own box (no desktop chooser installed) opens 600 x 500 over whatever window is
        // active: over a smaller editor its buttons were cut off. It is made to fit the window
        // of the component it belongs to, centred on it.
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
            box != nullptr && owner != nullptr && owner->isShowing())
            box->setBounds (saveBoxBoundsOver (owner->getTopLevelComponent()->getScreenBounds()));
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
        // Only result 1, the first button, answers true. Every other result, 0 included, leaves
        // the existing file alone.
        AlertWindows::showAsync (options, [answer = std::move (answer)] (int button) { answer (button == 1); });
    };
    dialogs.tellFailure = [associated] (const juce::String& message)
    {
        // The notice has a single button and nothing depends on it, so no callback is passed.
        AlertWindows::showAsync (refusedSaveNoticeOptions (message, associated), {});
    };
    return dialogs;
}

} // namespace Gui
