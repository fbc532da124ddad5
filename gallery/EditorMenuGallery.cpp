#include "gallery/GalleryTheme.h"
#include "gallery/RefusingDisk.h"

#include "plugin/PluginAudioProcessor.h"
#include "plugin/editor/PluginProcessorEditor.h"
#include "plugin/editor/SettingsStrip.h"
#include "ui_panels/MixerControlsPanel.h"
#include "service/AppDataPaths.h"

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace editor_menu_gallery_cases {

namespace
{
// Answers every request at once with one reply, so an update check finishes without a network.
class FixedReplyTransport : public Service::HttpTransport
{
public:
    explicit FixedReplyTransport (Service::HttpResponse r) : response (std::move (r)) {}
    Service::HttpResponse send (const Service::HttpRequest&) override { return response; }

private:
    Service::HttpResponse response;
};

void pumpUntil (const std::function<bool()>& done)
{
    for (int i = 0; i < 400 && ! done(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

void renderLogoMenu (gallery::Sink& sink, PluginProcessorEditor& editor)
{
    editor.showLogoMenu();
    sink.render ("logo-menu", editor, 530, 615);
    sink.render ("logo-menu-hover", editor, 530, 615, [] (juce::Component& c) {
        auto& e = static_cast<PluginProcessorEditor&> (c);
        if (auto* item = e.getLogoMenu()->findItem ("logoMenuTheme"))
            item->setState (juce::Button::buttonOver);
    });
    editor.closeLogoMenu();
}

// The previewed colours on the editor itself, the card hidden: the LFO slot open with its depth
// rings, and the mixer popup open over the strip.
void renderPreviewedStrip (gallery::Sink& sink, PluginProcessorEditor& editor, const juce::String& name)
{
    auto* card = editor.getThemeCustomisation()->getPanel();
    auto& strip = *editor.getSettingsStrip();
    auto* mixer = strip.getWidgets().mixerPanel;
    card->setVisible (false);
    strip.getSlots().setActiveSlot (1, true);
    mixer->setVisible (true);
    editor.resized();
    sink.render (name, editor, 530, 615);
    mixer->setVisible (false);
    strip.getSlots().setActiveSlot (1, false);
    card->setVisible (true);
}

void renderColourPanel (gallery::Sink& sink, PluginProcessorEditor& editor)
{
    // The preview restyles the editor behind the card.
    for (auto [name, hue, saturation] : { std::tuple { "colour-panel-hue-055", 0.55, 1.0 },
                                          std::tuple { "colour-panel-hue-080-saturated", 0.80, 1.8 } })
    {
        editor.showThemeOverlay();
        auto* panel = editor.getThemeCustomisation()->getPanel();
        panel->getSlider (ui_core::ThemeOverlayPanel::primaryHueRow).setValue (hue, juce::sendNotificationSync);
        panel->getSlider (ui_core::ThemeOverlayPanel::primarySaturationRow).setValue (saturation, juce::sendNotificationSync);
        sink.render (name, editor, 530, 615);
        renderPreviewedStrip (sink, editor, juce::String (name) + "-strip");
        panel->getCancelButton().onClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
}

// OK on a disk that refuses the colours: the card stays with them and says why, at the editor's
// smallest and largest size, with the longest reason (a read-only folder named in full, under a
// home folder with a long name).
void renderColourPanelNotSaved (gallery::Sink& sink, PluginProcessorEditor& editor, const juce::File& root)
{
    const Service::AppDataPaths::ScopedRoots longHome { root.getChildFile ("home").getChildFile ("someone-whose-home-folder-has-a-long-name")
                                                            .getChildFile (".config"),
                                                        root.getChildFile ("common") };
    for (const auto size : { juce::Point<int> (510, 500), juce::Point<int> (1600, 2000) })
    {
        sink.render ("colour-panel-not-saved-" + juce::String (size.x) + "x" + juce::String (size.y), editor, size.x, size.y,
                     [] (juce::Component& c) {
                         auto& e = static_cast<PluginProcessorEditor&> (c);
                         e.showThemeOverlay();
                         auto* panel = e.getThemeCustomisation()->getPanel();
                         panel->getSlider (ui_core::ThemeOverlayPanel::primaryHueRow).setValue (0.55, juce::sendNotificationSync);
                         gallery::RefusingDisk<EACCES> readOnly;
                         panel->getOkButton().onClick();
                     });
    }

    if (auto* panel = editor.getThemeCustomisation()->getPanel())
        panel->getCancelButton().onClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    editor.setSize (530, 615);
}

void renderUpdateOutcomes (gallery::Sink& sink, PluginProcessorEditor& editor)
{
    struct Case { const char* name; int status; const char* body; };
    const Case cases[] = {
        { "update-no-connection", 0, "" },
        { "update-error-status", 503, R"({"version": "9.0"})" },
        { "update-unparsable", 200, "<html>maintenance</html>" },
        { "update-available", 200, R"({"version": "1.10.0", "downloadWindows": "https://example.invalid/setup.exe",
                                      "changes": ["New lane mixer", "Faster curve editing"]})" },
        { "update-up-to-date", 200, R"({"version": "1.1.0"})" },
    };
    for (const auto& c : cases)
    {
        UpdateChecker::Options options;
        options.makeTransport = [c] { return std::make_unique<FixedReplyTransport> (Service::HttpResponse { c.status, c.body, {} }); };
        options.openInBrowser = [] (const juce::String&) {};
        editor.setUpdateCheckOptions (options);
        editor.checkForUpdates();
        pumpUntil ([&] { return ! editor.getUpdateChecker()->isCheckRunning()
                                && editor.getUpdateChecker()->getOverlay()->dialog.getMessage() != "Checking for updates..."; });
        sink.render (c.name, editor, 530, 615);
    }
}

// The editor over a fresh processor and settings folder, with its menu, its colour panel at two
// hues and each outcome of an update check over it.
void renderEditorMenus (gallery::Sink& sink)
{
    gallery::applyVariant (sink.variant());
    const auto root = juce::File::createTempFile ("halvo-gallery-menus");
    root.createDirectory();
    {
        Service::AppDataPaths::ScopedRoots roots { root.getChildFile ("user"), root.getChildFile ("common") };
        if (auto theme = Service::AppDataPaths::openPropertiesFile (editor_theme::settingsName))
        {
            theme->setValue ("primaryHue", sink.variant().primaryHue);
            theme->setValue ("secondaryHue", sink.variant().secondaryHue);
            theme->saveIfNeeded();
        }

        PluginAudioProcessor processor;
        std::unique_ptr<PluginProcessorEditor> editor (dynamic_cast<PluginProcessorEditor*> (processor.createEditor()));
        editor->setSize (530, 615);
        renderLogoMenu (sink, *editor);
        renderColourPanel (sink, *editor);
        renderColourPanelNotSaved (sink, *editor, root);
        renderUpdateOutcomes (sink, *editor);
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    root.deleteRecursively();
    gallery::applyVariant (sink.variant());
}

gallery::Registration editorMenus { "editor-menus", renderEditorMenus };
} // namespace

} // namespace editor_menu_gallery_cases
