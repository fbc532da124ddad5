#include "gallery/EditorGalleryRoot.h"
#include "gallery/GalleryTheme.h"

#include "plugin/PluginAudioProcessor.h"
#include "plugin/editor/PluginProcessorEditor.h"
#include "transfer_function_editor/ToolCoordinator.h"

namespace
{
// The whole editor over a fresh processor whose user folders live in a temporary root, so the
// page never reads or writes the user's presets or settings. The variant's hues go into the
// theme file the editor reads when it opens.
void renderEditor (gallery::Sink& sink)
{
    gallery::withEditorRoot (sink, "halvo-gallery-editor", [&sink]
    {
        PluginAudioProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        sink.render ("editor-530x615", *editor, 530, 615);
        sink.render ("editor-1600x2000", *editor, 1600, 2000);
        sink.render ("editor-forced-300x60", *editor, 300, 60);
        sink.render ("editor-drag-highlight", *editor, 530, 615, [] (juce::Component& c) {
            static_cast<PluginProcessorEditor&> (c).fileDragEnter ({ "/tmp/x.plvpreset" }, 10, 10);
        });
        sink.render ("editor-undo-enabled", *editor, 530, 615, [&processor] (juce::Component& c) {
            auto& e = static_cast<PluginProcessorEditor&> (c);
            e.fileDragExit ({});
            processor.setGainLinkEnabledWithUndo (true);
            e.updateUndoRedoButtons();
        });
        sink.render ("editor-redo-enabled", *editor, 530, 615, [] (juce::Component& c) {
            static_cast<PluginProcessorEditor&> (c).getUndoButton()->onClick();
        });
        // The Preset tool on a selected lane, as a reopened editor restores it.
        sink.render ("editor-preset-tool", *editor, 530, 615, [&processor] (juce::Component& c) {
            auto& e = static_cast<PluginProcessorEditor&> (c);
            processor.controller->setSelectedLane (0);
            if (auto* coordinator = e.getTransferFunctionPanel()->getToolCoordinator())
                coordinator->requestTool (transfer_function_editor::EditingTool::Preset);
            e.getTransferFunctionPanel()->snapToDefaultLayout();
        });
    });
}

static gallery::Registration reg { "editor", renderEditor };
} // namespace
