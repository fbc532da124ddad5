// The editor with each of its preset browsers open: the plug-in preset browser over the upper
// part of the window, and the lane browser in the curve panel's editing area.

#include "gallery/EditorGalleryRoot.h"
#include "gallery/GalleryTheme.h"
#include "gallery/RefusingDisk.h"

#include "plugin/PluginAudioProcessor.h"
#include "plugin/editor/EditorPresetServices.h"
#include "plugin/editor/PluginProcessorEditor.h"
#include "plugin/editor/PresetBrowserOverlays.h"
#include "plugin/editor/PresetNavigator.h"
#include "gui/PresetBrowserPanel.h"
#include "service/PresetManager.h"
#include "service/library/PresetBrowserController.h"
#include "transfer_function_editor/TransferFunctionPanel.h"

#include <filesystem>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace editor_browsers_gallery_cases {

namespace
{
void writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes.getData(), bytes.getSize());
}

void settleLayout (PluginProcessorEditor& editor)
{
    if (auto* curves = editor.getTransferFunctionPanel())
    {
        curves->refreshEditingModeUi();
        for (int i = 0; i < 20 && curves->isAnimating(); ++i)
            curves->stepAnimation();
    }

    editor.resized();
}

void renderEditorBrowsers (gallery::Sink& sink)
{
    gallery::withEditorRoot (sink, "halvo-gallery-browsers", [&sink]
    {
        PluginAudioProcessor processor;
        juce::MemoryBlock plugin, curve;
        processor.savePluginPreset (plugin);
        processor.serializeTransferFunctionPreset (curve);

        for (const auto* name : { "Amber Drive", "Bass/Deep Fold", "Glass Edge", "Tape Crush" })
            writeBytes (processor.pluginPresets->userDirectory.getChildFile (juce::String (name) + ".plvpreset"), plugin);
        for (const auto* name : { "Soft Knee", "Hard Clip", "Wavefold" })
            writeBytes (processor.transferFunctionPresets->userDirectory.getChildFile (juce::String (name) + ".tfunc"), curve);

        std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditorIfNeeded());
        auto& editor = static_cast<PluginProcessorEditor&> (*created);
        auto& services = *editor.getPresetServices();

        editor.setSize (800, 700);
        services.getTopLevelController().open();
        services.getTopLevelController().setSelectedIndex (1);
        sink.render ("editor-plugin-browser-800x700", editor, 800, 700, [] (juce::Component& c) {
            settleLayout (static_cast<PluginProcessorEditor&> (c));
        });

        auto& top = services.getTopLevelController();
        top.isOpen = false;
        top.onCloseRequested();

        processor.controller->setSelectedLane (0);
        processor.controller->setEditingToolForUser ((int) transfer_function_editor::EditingTool::Preset, "Preset");
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        services.getLaneController().open();
        sink.render ("editor-lane-browser-800x700", editor, 800, 700, [] (juce::Component& c) {
            settleLayout (static_cast<PluginProcessorEditor&> (c));
        });

        auto& lane = services.getLaneController();
        lane.isOpen = false;
        lane.onCloseRequested();

        // A damaged preset between two good ones: the arrow passes it and the status line says
        // why, with the browser closed and open, at the smallest and the largest size.
        writeBytes (processor.pluginPresets->userDirectory.getChildFile ("Ash Tone.plvpreset"), juce::MemoryBlock ("not a preset", 12));
        editor.getLoadNotice().now = [] { return juce::uint32 (0); }; // holds however long the pictures take
        const auto amber = processor.pluginPresets->userDirectory.getChildFile ("Amber Drive.plvpreset");
        const auto stepPastDamaged = [&processor, &editor, amber] (juce::Component&)
        {
            processor.pluginPresets->loadPreset (amber);
            editor.getPresetNavigator().stepPreset (1);
            settleLayout (editor);
            editor.getStatusLine()->timerCallback();
        };
        for (const auto size : { juce::Point<int> (510, 500), juce::Point<int> (1600, 2000) })
            sink.render ("editor-load-failed-" + juce::String (size.x) + "x" + juce::String (size.y), editor, size.x, size.y, stepPastDamaged);

        top.open();
        for (const auto size : { juce::Point<int> (510, 500), juce::Point<int> (1600, 2000) })
            sink.render ("editor-plugin-browser-load-failed-" + juce::String (size.x) + "x" + juce::String (size.y), editor, size.x, size.y,
                         stepPastDamaged);

        // A run of damaged presets with long names, passed in one press: the longest message the
        // status line meets, at the default size and at both ends of the range, the browser closed
        // and open.
        processor.pluginPresets->userDirectory.getChildFile ("Ash Tone.plvpreset").deleteFile();
        for (int i = 1; i <= 8; ++i)
            writeBytes (processor.pluginPresets->userDirectory.getChildFile ("Ash Damaged deep-nesting-1e5 " + juce::String (i) + ".plvpreset"),
                        juce::MemoryBlock ("not a preset", 12));
        for (const bool browserOpen : { false, true })
        {
            if (browserOpen)
            {
                top.open();
            }
            else
            {
                top.isOpen = false;
                top.onCloseRequested();
            }
            for (const auto size : { juce::Point<int> (530, 615), juce::Point<int> (510, 500), juce::Point<int> (1600, 2000) })
                sink.render (juce::String (browserOpen ? "editor-plugin-browser" : "editor") + "-long-load-failure-"
                                 + juce::String (size.x) + "x" + juce::String (size.y),
                             editor, size.x, size.y, stepPastDamaged);
        }

        // Changes the disk refused, told where they were made: a folder that could not be added
        // (the status row, with the longest reason: a read-only folder named in full), and the
        // metadata edit whose save did not reach the disk (the pane, which keeps the fields).
        const auto kits = processor.pluginPresets->userDirectory.getParentDirectory().getParentDirectory().getChildFile ("Shared Kits");
        kits.createDirectory();
        editor.getBrowserOverlays()->systemActions.chooseFolder = [kits] (const juce::String&, auto answer) { answer (kits); };
        const auto sizeName = [] (juce::Point<int> size) { return juce::String (size.x) + "x" + juce::String (size.y); };
        for (const auto size : { juce::Point<int> (510, 500), juce::Point<int> (1600, 2000) })
            sink.render ("editor-plugin-browser-folder-not-added-" + sizeName (size), editor, size.x, size.y, [] (juce::Component& c) {
                auto& e = static_cast<PluginProcessorEditor&> (c);
                settleLayout (e);
                gallery::RefusingDisk<EACCES> readOnly;
                e.getBrowserOverlays()->getTopLevelBrowserPanel()->menuActions.addFolder (0);
            });

        for (const auto size : { juce::Point<int> (510, 500), juce::Point<int> (1600, 2000) })
            sink.render ("editor-plugin-browser-edit-not-saved-" + sizeName (size), editor, size.x, size.y, [&top] (juce::Component& c) {
                auto& e = static_cast<PluginProcessorEditor&> (c);
                settleLayout (e);
                auto* panel = e.getBrowserOverlays()->getTopLevelBrowserPanel();
                top.setSelectedIndex (0);
                panel->openMetadataEdit (0, false);
                panel->getEditPane().getNameEdit().setText ("Amber Drive II");
                gallery::RefusingDisk<ENOSPC> full;
                panel->getEditPane().save();
            });

        if (auto* panel = editor.getBrowserOverlays()->getTopLevelBrowserPanel(); panel != nullptr && panel->isEditMode())
            panel->getEditPane().getCancelButton().onClick();

        // A preset too large to be one and a damaged one, both with short names, passed in one
        // press: the status line keeps the first name whole, the reason and the count, at the
        // smallest, the default and the largest size. In the open browser their rows offer no
        // publish or edit icon, and a press where the publish icon sits says why.
        for (int i = 1; i <= 8; ++i)
            processor.pluginPresets->userDirectory.getChildFile ("Ash Damaged deep-nesting-1e5 " + juce::String (i) + ".plvpreset").deleteFile();
        processor.pluginPresets->userDirectory.getChildFile ("Bass/Deep Fold.plvpreset").deleteFile(); // both lie between Amber and Glass
        const auto big = processor.pluginPresets->userDirectory.getChildFile ("B Big.plvpreset");
        writeBytes (big, plugin);
        std::filesystem::resize_file (big.getFullPathName().toStdString(), (std::uintmax_t) 200 * 1024 * 1024);
        writeBytes (processor.pluginPresets->userDirectory.getChildFile ("Broken Curve.plvpreset"), juce::MemoryBlock ("not a preset", 12));
        top.isOpen = false;
        top.onCloseRequested();
        for (const auto size : { juce::Point<int> (510, 500), juce::Point<int> (530, 615), juce::Point<int> (1600, 2000) })
            sink.render ("editor-short-name-load-failure-" + sizeName (size), editor, size.x, size.y, stepPastDamaged);
        top.open();
        for (const auto size : { juce::Point<int> (510, 500), juce::Point<int> (530, 615), juce::Point<int> (1600, 2000) })
            sink.render ("editor-plugin-browser-unreadable-rows-" + sizeName (size), editor, size.x, size.y, [&top, big] (juce::Component& c) {
                auto& e = static_cast<PluginProcessorEditor&> (c);
                settleLayout (e);
                auto* panel = e.getBrowserOverlays()->getTopLevelBrowserPanel();
                const int row = top.indexOfFile (big);
                top.setSelectedIndex (row);
                panel->openMetadataEdit (row, true);
            });
        big.deleteFile();
    });
}

static gallery::Registration reg { "editor-browsers", renderEditorBrowsers };
} // namespace

} // namespace editor_browsers_gallery_cases
