#include "gallery/EditorGalleryRoot.h"
#include "gallery/GalleryTheme.h"

#include "plugin/PluginAudioProcessor.h"
#include "plugin/editor/PluginProcessorEditor.h"
#include "transfer_function_editor/PanelResizeHandle.h"
#include "transfer_function_editor/ToolCoordinator.h"
#include "transfer_function_editor/TransferFunctionPanel.h"
#include "transfer_function_editor/tools/EquationTool.h"
#include "ui_core/IconButton.h"
#include "ui_core/TooltipDisplayPanel.h"
#include "ui_core/visualizer/WaveformVisualizer.h"

#include <filesystem>


// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace editor_gallery_cases {

namespace
{
// A curve that runs along the visualizer's top and bottom edges, so the glow reaches past both.
std::vector<juce::Point<double>> edgeHuggingCurve()
{
    std::vector<juce::Point<double>> points;
    for (int i = 0; i < 256; ++i)
    {
        const double x = -1.0 + 2.0 * i / 255.0;
        points.emplace_back (x, std::clamp (3.0 * x, -1.0, 1.0));
    }
    return points;
}

// The status line as it reads with the mouse resting over the visualizer (at 30 % across, 25 %
// down), without moving the real mouse.
void hoverReadout (juce::Component& c)
{
    auto& editor = static_cast<PluginProcessorEditor&> (c);
    editor.fileDragExit ({});
    auto* visualizer = editor.getTransferFunctionPanel()->getVisualizer();
    const auto at = visualizer->localPointToGlobal (juce::Point<int> (visualizer->getWidth() * 3 / 10, visualizer->getHeight() / 4));
    editor.getStatusLineSources().mouseScreenPosition = [at] { return at; };
    editor.getStatusLine()->timerCallback();
}

// The status line with the mouse resting over a mode button: its hint. The page's editor is on
// no screen, so the strip is handed the button's tooltip as the mouse would find it.
std::function<void (juce::Component&)> hoverModeButton (transfer_function_editor::EditingTool tool)
{
    return [tool] (juce::Component& c)
    {
        auto& editor = static_cast<PluginProcessorEditor&> (c);
        editor.fileDragExit ({});
        juce::Component::SafePointer<ui_core::IconButton> button (editor.getTransferFunctionPanel()->getModeButton (tool));
        auto* line = editor.getStatusLine();
        line->tooltipProvider = [button] { return button != nullptr ? button->getTooltip() : juce::String(); };
        line->timerCallback();
    };
}

// An equation lane whose expression was refused: the card over the curve display says why.
void refusedExpression (PluginAudioProcessor& processor, juce::Component& c)
{
    auto& editor = static_cast<PluginProcessorEditor&> (c);
    editor.fileDragExit ({});
    processor.controller->setSelectedLane (0);
    auto* coordinator = editor.getTransferFunctionPanel()->getToolCoordinator();
    coordinator->requestTool (transfer_function_editor::EditingTool::Equation);
    editor.getTransferFunctionPanel()->snapToDefaultLayout();
    if (auto* tool = dynamic_cast<transfer_function_editor::EquationTool*> (coordinator->getActiveTool()))
    {
        tool->getExpressionEditor().setText ("sin(3*x", false);
        tool->applyExpression();
    }
}

// The glow at its strongest or switched off, with the curve touching both edges; the visualizer
// paints a few times first so its glow has settled.
std::function<void (juce::Component&)> glow (bool on)
{
    return [on] (juce::Component& c) {
        auto& editor = static_cast<PluginProcessorEditor&> (c);
        auto* visualizer = editor.getTransferFunctionPanel()->getVisualizer();
        auto style = visualizer->getStyle();
        style.glowEnabled = on ? 1 : 0;
        style.glowIntensity = 1.0f;
        visualizer->setStyle (style);
        editor.getTransferFunctionPanel()->setMixCurve (edgeHuggingCurve());
        for (int i = 0; i < 8; ++i)
        {
            // Each frame waits for the glow's next settle step, as the window would.
            for (int wait = 0; wait < 40 && visualizer->getSettleCount() > 0 && ! visualizer->isLayerRenderPending(); ++wait)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            visualizer->createComponentSnapshot (visualizer->getLocalBounds());
        }
        editor.getGlowAbove()->glowChanged();
        editor.getGlowBelow()->glowChanged();
    };
}

// Two presets that cannot be loaded, the first with a 200-character name, dropped on the editor
// at once: the status line says why with the name shortened in its middle, and how many more.
void longLoadFailure (juce::Component& c, PluginAudioProcessor& processor)
{
    auto& editor = static_cast<PluginProcessorEditor&> (c);
    editor.fileDragExit ({});
    const auto folder = processor.pluginPresets->userDirectory;
    folder.createDirectory();
    const juce::String words ("Long name of a preset saved by someone who puts everything about it in its name ");
    const auto name = ("AA " + juce::String::repeatedString (words, 3)).substring (0, 197).trimEnd() + " v2";
    juce::StringArray dropped;
    for (const auto& file : { folder.getChildFile (name + ".plvpreset"), folder.getChildFile ("AB Damaged.plvpreset") })
    {
        file.replaceWithText ("not a preset");
        dropped.add (file.getFullPathName());
    }
    editor.filesDropped (dropped, editor.getWidth() / 2, editor.getHeight() / 2);
    editor.getStatusLine()->timerCallback();
}

// A drag of the panel's resize handle far past its lower end.
void pullHandleDown (transfer_function_editor::TransferFunctionPanel& panel)
{
    panel.snapToDefaultLayout();
    for (auto* child : panel.getChildren())
        if (auto* handle = dynamic_cast<transfer_function_editor::PanelResizeHandle*> (child))
        {
            handle->onDragStart();
            handle->onDrag (5000);
        }
}

// The whole editor over a fresh processor whose user folders live in a temporary root, so the
// page never reads or writes the user's presets or settings. The variant's hues go into the
// theme file the editor reads when it opens.
void renderEditor (gallery::Sink& sink)
{
    gallery::withEditorRoot (sink, "halvo-gallery-editor", [&sink]
    {
        PluginAudioProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        sink.render ("editor-510x500", *editor, 510, 500);
        sink.render ("editor-530x615", *editor, 530, 615);
        sink.render ("editor-1600x500", *editor, 1600, 500);
        sink.render ("editor-510x2000", *editor, 510, 2000);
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
        sink.render ("editor-hover-readout", *editor, 530, 615, hoverReadout);
        for (const auto size : { juce::Point<int> (510, 500), juce::Point<int> (530, 615), juce::Point<int> (1600, 2000) })
            sink.render ("editor-" + juce::String (size.x) + "x" + juce::String (size.y) + "-long-load-failure", *editor,
                         size.x, size.y, [&processor] (juce::Component& c) { longLoadFailure (c, processor); });
        sink.render ("editor-glow-on", *editor, 530, 615, glow (true));
        sink.render ("editor-glow-off", *editor, 530, 615, glow (false));
        // The resize handle pulled down as far as it goes, on a selected lane: the mixer grows,
        // the tool area keeps its height, at the smallest and the largest size.
        for (const auto size : { juce::Point<int> (510, 500), juce::Point<int> (1600, 2000) })
            sink.render ("editor-" + juce::String (size.x) + "x" + juce::String (size.y) + "-handle-pulled-down", *editor,
                         size.x, size.y, [&processor] (juce::Component& c) {
                             auto& e = static_cast<PluginProcessorEditor&> (c);
                             processor.controller->setSelectedLane (0);
                             if (auto* coordinator = e.getTransferFunctionPanel()->getToolCoordinator())
                                 coordinator->requestTool (transfer_function_editor::EditingTool::Harmonic);
                             pullHandleDown (*e.getTransferFunctionPanel());
                         });
        // Last: these pages leave the strip looking where they put the mouse. The longest mode hints,
        // drawn a little narrower where the line is short of room.
        using transfer_function_editor::EditingTool;
        for (const auto& [mode, tool] : { std::pair { "draw", EditingTool::Paint }, std::pair { "spline", EditingTool::Spline },
                                          std::pair { "equation", EditingTool::Equation } })
            for (const auto size : { juce::Point<int> (510, 500), juce::Point<int> (530, 615), juce::Point<int> (1600, 2000) })
                sink.render ("editor-" + juce::String (size.x) + "x" + juce::String (size.y) + "-" + mode + "-mode-hint", *editor,
                             size.x, size.y, hoverModeButton (tool));
        for (const auto size : { juce::Point<int> (510, 500), juce::Point<int> (530, 615), juce::Point<int> (1600, 2000) })
            sink.render ("editor-" + juce::String (size.x) + "x" + juce::String (size.y) + "-equation-error-card", *editor,
                         size.x, size.y, [&processor] (juce::Component& c) { refusedExpression (processor, c); });
    });

    // The gain link on, the input gain moved since: the mixer popup's OUT knob shows the level
    // that plays and marks Output Gain's own value on its arc; OUT on the strip shows what plays.
    gallery::withEditorRoot (sink, "halvo-gallery-editor-link", [&sink]
    {
        PluginAudioProcessor processor;
        processor.setGainLinkEnabled (true);
        for (const auto& [id, decibels] : { std::pair { "inputGain", 9.0f }, std::pair { "outputGain", -3.0f } })
        {
            auto* parameter = processor.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (decibels));
        }
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        for (const auto size : { juce::Point<int> (510, 500), juce::Point<int> (1600, 2000) })
            sink.render ("editor-" + juce::String (size.x) + "x" + juce::String (size.y) + "-gain-link-offset", *editor, size.x, size.y,
                         [] (juce::Component& c) {
                             auto& e = static_cast<PluginProcessorEditor&> (c);
                             juce::MessageManager::getInstance()->runDispatchLoopUntil (50); // the controls follow the values
                             e.getSettingsStrip()->getWidgets().mixerPanel->setVisible (true);
                             e.resized();
                             e.getSettingsStrip()->placePopups();
                         });
        // The pointer resting on the popup's OUT knob, then on the strip's mixer display: the
        // status line leads with the level that plays, at the smallest, default and largest size.
        for (const auto& [what, onKnob] : { std::pair { "out-knob", true }, std::pair { "mixer-display", false } })
            for (const auto size : { juce::Point<int> (510, 500), juce::Point<int> (530, 615), juce::Point<int> (1600, 2000) })
                sink.render ("editor-" + juce::String (size.x) + "x" + juce::String (size.y) + "-gain-link-" + what + "-hover", *editor,
                             size.x, size.y, [onKnob = onKnob] (juce::Component& c) {
                                 auto& e = static_cast<PluginProcessorEditor&> (c);
                                 juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
                                 auto& widgets = e.getSettingsStrip()->getWidgets();
                                 widgets.mixerPanel->setVisible (true);
                                 e.resized();
                                 e.getSettingsStrip()->placePopups();
                                 juce::Component::SafePointer<juce::Component> hovered (onKnob ? (juce::Component*) &widgets.mixerPanel->getOutputKnob()
                                                                                                : (juce::Component*) widgets.mixerDisplay);
                                 auto* line = e.getStatusLine();
                                 line->tooltipProvider = [hovered] {
                                     auto* client = dynamic_cast<juce::TooltipClient*> (hovered.getComponent());
                                     return client != nullptr ? client->getTooltip() : juce::String();
                                 };
                                 line->timerCallback();
                             });
    });

    // A state naming a preset file that is gone: the strip marks the name and the status line
    // says so, at the smallest, default and largest size.
    gallery::withEditorRoot (sink, "halvo-gallery-editor-missing", [&sink]
    {
        PluginAudioProcessor processor;
        const auto gone = processor.pluginPresets->userDirectory.getChildFile ("Gone Fold.plvpreset");
        {
            PluginAudioProcessor source;
            source.setPresetInForce (gone.getFullPathName());
            juce::MemoryBlock state;
            source.getStateInformation (state);
            processor.setStateInformation (state.getData(), (int) state.getSize());
        }
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        auto& e = static_cast<PluginProcessorEditor&> (*editor);
        // Holds however long the pictures take (told at the editor's opening, or once the path answers).
        e.getLoadNotice().now = [start = juce::Time::getMillisecondCounter()] { return start; };
        for (int i = 0; i < 100 && processor.pluginPresets->currentFileUnanswered; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        for (const auto size : { juce::Point<int> (510, 500), juce::Point<int> (530, 615), juce::Point<int> (1600, 2000) })
            sink.render ("editor-" + juce::String (size.x) + "x" + juce::String (size.y) + "-preset-in-force-missing", *editor, size.x,
                         size.y, [] (juce::Component& c) { static_cast<PluginProcessorEditor&> (c).getStatusLine()->timerCallback(); });
    });
}

// A preset with a forty-letter name too large to be one, passed with two damaged ones by a press
// of the strip's arrow: the status line keeps the reason and how many more, shortening the name,
// at the smallest, default and largest size.
void renderLongNameFailure (gallery::Sink& sink)
{
    gallery::withEditorRoot (sink, "halvo-gallery-editor-long-name", [&sink]
    {
        PluginAudioProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        auto& e = static_cast<PluginProcessorEditor&> (*editor);
        // Holds however long the pictures take.
        e.getLoadNotice().now = [start = juce::Time::getMillisecondCounter()] { return start; };

        const auto folder = processor.pluginPresets->userDirectory;
        folder.createDirectory();
        const juce::String name ("T Fortieth preset that nobody keeps here");
        const auto big = folder.getChildFile (name + ".plvpreset");
        big.replaceWithText ("not a preset");
        std::filesystem::resize_file (big.getFullPathName().toStdString(), (std::uintmax_t) 200 * 1024 * 1024);
        for (const auto& damaged : { name + " 2", name + " 3" })
            folder.getChildFile (damaged + ".plvpreset").replaceWithText ("not a preset");
        e.getPresetNavigator().stepPreset (1);

        for (const auto size : { juce::Point<int> (510, 500), juce::Point<int> (530, 615), juce::Point<int> (1600, 2000) })
            sink.render ("editor-" + juce::String (size.x) + "x" + juce::String (size.y) + "-long-name-failure-count", *editor, size.x,
                         size.y, [] (juce::Component& c) { static_cast<PluginProcessorEditor&> (c).getStatusLine()->timerCallback(); });
    });
}

// A curve preset saved from the Preset tool while its folder does not answer: the status line
// says which folder waits, at the smallest, default and largest size.
void renderFolderNotAnswering (gallery::Sink& sink)
{
    gallery::withEditorRoot (sink, "halvo-gallery-editor-folder-waits", [&sink]
    {
        PluginAudioProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        auto& e = static_cast<PluginProcessorEditor&> (*editor);
        // Holds however long the pictures take.
        e.getLoadNotice().now = [start = juce::Time::getMillisecondCounter()] { return start; };
        e.getLoadNotice().say ("The folder Transfer Functions does not answer");

        for (const auto size : { juce::Point<int> (510, 500), juce::Point<int> (530, 615), juce::Point<int> (1600, 2000) })
            sink.render ("editor-" + juce::String (size.x) + "x" + juce::String (size.y) + "-folder-does-not-answer", *editor, size.x,
                         size.y, [] (juce::Component& c) { static_cast<PluginProcessorEditor&> (c).getStatusLine()->timerCallback(); });
    });
}

static gallery::Registration reg { "editor", renderEditor };
static gallery::Registration longName { "editor-long-name", renderLongNameFailure };
static gallery::Registration folderWaits { "editor-folder-waits", renderFolderNotAnswering };
} // namespace

} // namespace editor_gallery_cases
