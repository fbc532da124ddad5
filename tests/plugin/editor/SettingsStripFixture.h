#pragma once

#include "dsp_core/RealtimeAsyncDelivery.h"
#include "plugin/PluginAudioProcessor.h"
#include "plugin/editor/PluginProcessorEditor.h"
#include "plugin/editor/SettingsStrip.h"
#include "ui_core/InlineComboBox.h"
#include "ui_core/InlineToggleButton.h"
#include "ui_core/MixerDisplay.h"
#include "ui_core/ModDepthRing.h"
#include "ui_core/ModSourceChip.h"
#include "ui_core/Rotary3DKnob.h"

#include <gtest/gtest.h>

#include <array>

// A real processor with its editor, whose tick reads a pointer and modulator outputs the test
// sets. The editor is not on the desktop, so its coordinates are the pointer's screen coordinates.
class SettingsStripTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor.reset (dynamic_cast<PluginProcessorEditor*> (processor.createEditor()));
        ASSERT_NE (editor, nullptr);
        strip = editor->getSettingsStrip();
        ASSERT_NE (strip, nullptr);
        strip->pointerSource = [this] { return pointer; };
        strip->getRings().modulatorOutput = [this] (int slot) { return modulator[(size_t) slot]; };
        strip->getRings().setFrameClock ([this] { return nowMs; });
        history().clearUndoHistory();
    }

    juce::UndoManager& history() { return processor.undoCoordinator->getUndoManager(); }
    const SettingsWidgets& widgets() const { return strip->getWidgets(); }
    ModulatorSlots& slots() { return strip->getSlots(); }

    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor.parameters.getParameter (id); }
    void setPlain (const juce::String& id, float value)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
        dsp_core::deliverRealtimeAsyncRequestsNow(); // the editor's controls follow
    }
    float plain (const juce::String& id) { return processor.parameters.getRawParameterValue (id)->load(); }

    juce::Rectangle<int> inEditor (const juce::Component* c) const
    {
        return editor->getLocalArea (c->getParentComponent(), c->getBounds());
    }
    // The pointer over the middle of `c` (or at `position` in editor coordinates).
    void pointAt (const juce::Component* c, bool buttonDown = false)
    {
        pointer.screenPosition = inEditor (c).getCentre();
        pointer.anyButtonDown = buttonDown;
    }
    void pointAt (juce::Point<int> position, bool buttonDown = false)
    {
        pointer.screenPosition = position;
        pointer.anyButtonDown = buttonDown;
    }
    // A tick a display frame after the last one, or `elapsedMs` after it.
    void tick (double elapsedMs = 1000.0 / 30.0)
    {
        nowMs += elapsedMs;
        editor->timerCallback();
    }

    PluginAudioProcessor processor;
    std::unique_ptr<PluginProcessorEditor> editor;
    SettingsStrip* strip = nullptr;
    EditorPointerState pointer { { -100, -100 }, false, false };
    std::array<double, 2> modulator {};
    double nowMs = 1000.0;
};
