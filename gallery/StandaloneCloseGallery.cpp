#include "gallery/GalleryTheme.h"
#include "gallery/LentScreen.h"
#include "gallery/RefusingDisk.h"

#include "gui/AlertLook.h"
#include "gui/AlertWindows.h"
#include "plugin/PluginAudioProcessor.h"
#include "plugin/StandaloneClose.h"
#include "plugin/StandaloneSettings.h"
#include "plugin/editor/PluginProcessorEditor.h"
#include "service/AppDataPaths.h"

#include <cstdlib>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace standalone_close_gallery_cases {

namespace
{
// The Standalone's window as a full disk leaves it: the editor, and over it the one "Not Saved"
// window shown (the close's dialog, or the notice of a change's refused save), in the app's look,
// with the cause a real refused write gives.
class ClosingWindow final : public juce::Component
{
public:
    ClosingWindow (PluginProcessorEditor& e, const juce::MessageBoxOptions& options) : editor (e)
    {
        addAndMakeVisible (editor);
        dialog = Gui::AlertWindows::make (options);
        dialog->setLookAndFeel (&look);
        dialog->removeFromDesktop();   // drawn here, over the editor, not as a window of its own
        dialog->setTopLeftPosition (0, 0);
        frame.setSize (dialog->getWidth(), dialog->getHeight());
        frame.addAndMakeVisible (*dialog);   // cut at its edges, as its window cuts it
        addAndMakeVisible (frame);
    }

    ~ClosingWindow() override
    {
        frame.removeChildComponent (dialog.get());
        removeChildComponent (&editor);
    }

    /** The dialog is a window of its own, as wide as its text needs: beside a window narrower
        than it, the picture widens to show it whole, as the screen does. */
    int widthToShow (int editorWidth) const { return juce::jmax (editorWidth, dialog->getWidth() + 24); }

    void setEditorSize (juce::Point<int> size) { editorSize = size; }

    void resized() override
    {
        editor.setBounds (juce::Rectangle<int> (editorSize.x, editorSize.y).withCentre (getLocalBounds().getCentre()));
        frame.setCentrePosition (getLocalBounds().getCentre());
    }

private:
    PluginProcessorEditor& editor;
    Gui::AlertLook look;
    std::unique_ptr<juce::AlertWindow> dialog;
    juce::Component frame;
    juce::Point<int> editorSize { 530, 615 };
};


void renderCloseOnAFullDisk (gallery::Sink& sink)
{
    // An alert always opens a window of its own as it is made; the gallery draws without windows,
    // so the page is drawn only when no display is there to open one on.
    if (std::getenv ("DISPLAY") != nullptr)
        return;

    const gallery::LentScreen screen;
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
        for (const auto& [page, options] : { std::pair { juce::String ("close-not-saved-"), StandaloneClose::closeDialogOptions (problem, nullptr) },
                                             std::pair { juce::String ("notice-not-saved-"), StandaloneClose::noticeOptions (problem, nullptr) } })
        {
            ClosingWindow window (*editor, options);

            for (const auto size : { juce::Point<int> (510, 500), juce::Point<int> (1600, 2000) })
            {
                window.setEditorSize (size);
                sink.render (page + juce::String (size.x) + "x" + juce::String (size.y), window,
                             window.widthToShow (size.x), size.y);
            }
        }
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    root.deleteRecursively();
}

gallery::Registration standaloneClose { "standalone-close", renderCloseOnAFullDisk };
} // namespace

} // namespace standalone_close_gallery_cases
