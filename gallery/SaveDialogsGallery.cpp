#include "gallery/GalleryRegistry.h"
#include "gallery/GalleryTheme.h"
#include "gallery/LentScreen.h"

#include "gui/AlertLook.h"
#include "gui/AlertWindows.h"
#include "gui/SaveDialogs.h"
#include "plugin/PluginAudioProcessor.h"
#include "plugin/editor/PluginProcessorEditor.h"
#include "service/AppDataPaths.h"

#include <cstdlib>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace save_dialogs_gallery_cases {

namespace
{
constexpr juce::Point<int> editorSizes[] = { { 510, 500 }, { 530, 615 }, { 1600, 2000 } };

// The editor's window at a size, and over it, placed as the app places it over that window, a
// dialog of a preset save: the notice of a refused save, or JUCE's own save box.
class WindowWithDialog final : public juce::Component
{
public:
    explicit WindowWithDialog (PluginProcessorEditor& e) : editor (e) { addAndMakeVisible (editor); }

    ~WindowWithDialog() override
    {
        if (notice != nullptr)
            removeChildComponent (notice.get());
        removeChildComponent (&editor);
    }

    void showNotice (const juce::String& message)
    {
        notice = Gui::AlertWindows::make (Gui::refusedSaveNoticeOptions (message, nullptr));
        notice->setLookAndFeel (&look);
        notice->removeFromDesktop();   // drawn here, over the editor, not as a window of its own
        addAndMakeVisible (*notice);
    }

    void showSaveBox (const juce::File& folder)
    {
        browser = std::make_unique<juce::FileBrowserComponent> (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                                                                folder, &filter, nullptr);
        // With a parent, the box is a child of it rather than a window of its own.
        box = std::make_unique<juce::FileChooserDialogBox> ("Save preset", juce::String(), *browser, false,
                                                            browser->findColour (juce::AlertWindow::backgroundColourId), this);
        // The folder is read on a thread of the browser's: its presets are listed once it is done.
        for (int i = 0; i < 20; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    void resized() override
    {
        editor.setBounds (getLocalBounds());
        if (notice != nullptr)
            Gui::AlertLook::fitInto (*notice, getLocalBounds());
        if (box != nullptr)
            box->setBounds (Gui::saveBoxBoundsOver (getLocalBounds()));
    }

private:
    PluginProcessorEditor& editor;
    Gui::AlertLook look;
    std::unique_ptr<juce::AlertWindow> notice;
    juce::WildcardFileFilter filter { "*.plvpreset", "*", "presets" };
    std::unique_ptr<juce::FileBrowserComponent> browser;
    std::unique_ptr<juce::FileChooserDialogBox> box;
};


void renderSaveDialogs (gallery::Sink& sink)
{
    // An alert always opens a window of its own as it is made; the gallery draws without windows,
    // so the page is drawn only when no display is there to open one on.
    if (std::getenv ("DISPLAY") != nullptr)
        return;

    const gallery::LentScreen screen;
    gallery::applyVariant (sink.variant());
    const auto root = juce::File::createTempFile ("halvo-gallery-save");
    root.createDirectory();
    {
        Service::AppDataPaths::ScopedRoots roots { root.getChildFile ("user"), root.getChildFile ("common") };
        const auto presets = root.getChildFile ("user").getChildFile ("Presets");
        presets.createDirectory();
        for (const auto* name : { "Warm Tape", "Glass Fold", "Bright Edge", "Broken Speaker" })
            presets.getChildFile (juce::String (name) + ".plvpreset").replaceWithText ("preset");

        const juce::String folder = "/home/someone/.local/share/Halvo Instruments/Pellucite Vivuzedude/Presets/User/"
                                    "AVeryLongFolderNameWithoutAnyBlankInIt";
        const auto refused = "Couldn't save \"" + folder + "/Lead.plvpreset\": the folder " + folder + " is read-only";
        // The longest a refused save says: a folder as deep as the system lets a path be, named twice.
        juce::String deepest;
        while (deepest.length() < 4000)
            deepest << "/AVeryLongFolderNameWithoutAnyBlankInIt";
        const auto longest = "Couldn't save \"" + deepest + "/Lead.plvpreset\": the folder " + deepest + " is read-only";

        PluginAudioProcessor processor;
        std::unique_ptr<PluginProcessorEditor> editor (dynamic_cast<PluginProcessorEditor*> (processor.createEditor()));
        for (const auto size : editorSizes)
        {
            const auto suffix = juce::String (size.x) + "x" + juce::String (size.y);
            {
                WindowWithDialog window (*editor);
                window.showNotice (refused);
                sink.render ("refused-save-notice-" + suffix, window, size.x, size.y);
            }
            {
                WindowWithDialog window (*editor);
                window.showNotice (longest);
                sink.render ("refused-save-notice-longest-" + suffix, window, size.x, size.y);
            }
            {
                WindowWithDialog window (*editor);
                window.showSaveBox (presets);
                sink.render ("save-box-" + suffix, window, size.x, size.y);
            }
        }
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    root.deleteRecursively();
}

gallery::Registration saveDialogs { "save-dialogs", renderSaveDialogs };
} // namespace

} // namespace save_dialogs_gallery_cases
