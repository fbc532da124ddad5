#pragma once

#include "gui/PresetPanel.h"
#include "plugin/PluginAudioProcessor.h"
#include "plugin/editor/PluginProcessorEditor.h"
#include "plugin/PresetLoadTestSupport.h"
#include "transfer_function_editor/ToolCoordinator.h"

#include <gtest/gtest.h>

namespace editor_test
{

inline void pump (int milliseconds = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Pumps in short slices until the predicate holds, a second at most; whether it holds.
template <typename Predicate>
bool pumpUntil (Predicate predicate)
{
    for (int i = 0; i < 200 && ! predicate(); ++i)
        pump (5);
    return predicate();
}

inline std::unique_ptr<PluginProcessorEditor> openEditor (PluginAudioProcessor& processor)
{
    return std::unique_ptr<PluginProcessorEditor> (dynamic_cast<PluginProcessorEditor*> (processor.createEditor()));
}

// The undo history, oldest step first.
inline juce::StringArray undoNames (PluginAudioProcessor& processor)
{
    auto newestFirst = processor.undoCoordinator->getUndoManager().getUndoDescriptions();
    juce::StringArray names;
    for (int i = newestFirst.size(); --i >= 0;)
        names.add (newestFirst[i]);
    return names;
}

// The largest difference of two curves of one length; infinite when the lengths differ.
inline double curveDistance (const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size())
        return std::numeric_limits<double>::infinity();
    double distance = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        distance = std::max (distance, std::abs (a[i] - b[i]));
    return distance;
}

inline juce::String presetLabel (PluginProcessorEditor& editor)
{
    return editor.getPresetPanel()->getPresetMenu().getPresetButton().getText();
}

/** A processor with its own preset folders, and an editor over it opened by each test. */
struct EditorFixture : ::testing::Test
{
    preset_load_test::IsolatedPlace place;
    std::unique_ptr<PluginAudioProcessor> processor = std::make_unique<PluginAudioProcessor>();
    std::unique_ptr<PluginProcessorEditor> editor;

    void open() { editor = openEditor (*processor); }
    void close() { editor.reset(); }

    void TearDown() override
    {
        editor.reset();
        pump (5); // posted calls that hold the editor weakly run against nothing
    }

    transfer_function_editor::ToolCoordinator& coordinator() { return *editor->getTransferFunctionPanel()->getToolCoordinator(); }
    transfer_function_editor::Controllers::CurveEditorController& controller() { return *processor->controller; }
    juce::UndoManager& undoManager() { return processor->undoCoordinator->getUndoManager(); }
};

} // namespace editor_test
