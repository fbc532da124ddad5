#include "gallery/GalleryTheme.h"
#include "gallery/RefusingDisk.h"

#include "gui/AlertWindows.h"
#include "plugin/PluginAudioProcessor.h"
#include "plugin/StandaloneClose.h"
#include "plugin/StandaloneSettings.h"
#include "plugin/editor/PluginProcessorEditor.h"
#include "service/AppDataPaths.h"

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace standalone_close_gallery_cases {

namespace
{
// The Standalone's window as the close leaves it on a full disk: the editor, and over it the one
// dialog the close shows, with the cause a real refused write gives.
class ClosingWindow final : public juce::Component
{
public:
    ClosingWindow (PluginProcessorEditor& e, const juce::String& problem) : editor (e)
    {
        addAndMakeVisible (editor);
        dialog = Gui::AlertWindows::make (StandaloneClose::closeDialogOptions (problem, nullptr));
        addAndMakeVisible (*dialog);
    }

    ~ClosingWindow() override { removeChildComponent (&editor); }

    void resized() override
    {
        editor.setBounds (getLocalBounds());
        dialog->setCentrePosition (getLocalBounds().getCentre());
    }

private:
    PluginProcessorEditor& editor;
    std::unique_ptr<juce::AlertWindow> dialog;
};

void renderCloseOnAFullDisk (gallery::Sink& sink)
{
    gallery::applyVariant (sink.variant());
    const auto root = juce::File::createTempFile ("halvo-gallery-close");
    root.createDirectory();
    {
        Service::AppDataPaths::ScopedRoots roots { root.getChildFile ("user"), root.getChildFile ("common") };
        juce::String problem;
        {
            StandaloneSettings settings (root.getChildFile ("Pellucite Vivuzedude.settings"));
            settings.getProperties().setValue ("windowX", 10);
            gallery::RefusingDisk<ENOSPC> full;
            problem = settings.saveNow();
        }

        PluginAudioProcessor processor;
        std::unique_ptr<PluginProcessorEditor> editor (dynamic_cast<PluginProcessorEditor*> (processor.createEditor()));
        {
            ClosingWindow window (*editor, problem);

            for (const auto size : { juce::Point<int> (510, 500), juce::Point<int> (1600, 2000) })
                sink.render ("close-not-saved-" + juce::String (size.x) + "x" + juce::String (size.y), window, size.x, size.y);
        }
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    root.deleteRecursively();
}

gallery::Registration standaloneClose { "standalone-close", renderCloseOnAFullDisk };
} // namespace

} // namespace standalone_close_gallery_cases
