#pragma once

#include "plugin/editor/PluginProcessorEditor.h"
#include "support/HeadlessWindow.h"
#include "transfer_function_editor/EditingTool.h"
#include "transfer_function_editor/TransferFunctionPanel.h"
#include "transfer_function_editor/panels/LaneMixerPanel.h"

#include <gtest/gtest.h>

#include <functional>

namespace editor_test
{

/** As a hand picks a tool for a lane in the editor's window: a click on the lane's label (unless
    its plate shows it selected already: a click there would deselect it), then one on the tool's
    button, each where it shows once the tool area has come to rest. The editor sits at the
    window's origin. */
inline void pickLaneTool (PluginProcessorEditor& editor, halvo_test::HeadlessWindow& window, int lane,
                          transfer_function_editor::EditingTool tool)
{
    auto& curves = *editor.getTransferFunctionPanel();
    const auto settle = [&]
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        for (int i = 0; i < 20 && curves.isAnimating(); ++i)
            curves.stepAnimation();
    };
    // Looked up once the area has come to rest: the strip makes its labels anew as the lanes settle.
    const auto press = [&] (const std::function<juce::Component*()>& find)
    {
        // On a loaded machine the area may take a while to come to rest and show the target.
        juce::Component* target = nullptr;
        for (int i = 0; i < 250 && (target == nullptr || ! target->isShowing()); ++i)
        {
            settle();
            target = find();
        }
        ASSERT_NE (target, nullptr);
        ASSERT_TRUE (target->isShowing()) << target->getName() << " is not shown";
        const auto at = editor.getLocalPoint (target, target->getLocalBounds().getCentre()).toFloat();
        window.glideAndClick (at.translated (-14.0f, 9.0f), at, 80);
    };
    const auto laneLabel = [&]() -> juce::Component* { return curves.getLaneMixerPanel()->getStrip().getLabel (lane); };

    settle();
    auto* label = curves.getLaneMixerPanel()->getStrip().getLabel (lane);
    ASSERT_NE (label, nullptr) << "no lane " << lane;
    if (! label->getToggleState())
        press (laneLabel);
    press ([&]() -> juce::Component* { return curves.getModeButton (tool); });
    settle();
}

} // namespace editor_test
