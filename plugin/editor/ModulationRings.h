#pragma once

#include "dsp_core/WorkPacer.h"
#include "plugin/editor/EditorTickPacer.h"
#include "plugin/editor/ParameterDragListener.h"
#include "plugin/editor/SettingsWidgets.h"
#include "ui_core/FrameHold.h"
#include "ui_panels/RealtimeSafeParameterAttachment.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

class PluginAudioProcessor;

/**
    The depth rings of the six modulatable knobs and what the modulators show every tick: the
    rings edit the open slot's depths (each drag one step "Adjust Slot N <target> Mod Depth") and
    are shown only while that slot can modulate; the chips show their modulator's level, the knobs
    their modulated value, the Hysteresis toggle the modulated coercivity.
*/
class ModulationRings
{
public:
    // The slot's modulator output of the last audio block; the processor's by default.
    using ModulatorOutput = std::function<double (int slot)>;

    ModulationRings (PluginAudioProcessor& processor, SettingsWidgets& widgets);
    ~ModulationRings();

    // Binds every existing ring to slot 0 or 1's depth parameters; keeps their visibility.
    void bindToSlot (int slot);
    int getBoundSlot() const noexcept { return boundSlot; }

    // Chip accents, slot panel accents, ring visibility and the lane mixer's depth display for
    // `activeSlot` (-1 none), which can modulate or not.
    void updateAvailability (int activeSlot, bool available);

    // One tick of the indicators; repaints only what changed. While the display's frames show
    // them (showFrame), the tick leaves them alone.
    void updateIndicators();
    // The display shows a new frame (the moving curve), the next one due within `frameLengthMs`:
    // the indicators follow now, so that what they repaint is drawn in the frame's paint rather
    // than in paints of their own between frames.
    void showFrame (double frameLengthMs);
    // The knob of target `index` shows base + range x (depth1 m1 + depth2 m2), clamped; no override
    // while |mod| <= 1e-6.
    void updateModulatedKnob (ui_core::Rotary3DKnob* knob, int index, double m1, double m2);

    // Gives the six rings the theme's ring look, in target order; an equal look changes nothing.
    void refreshTheme();

    // Takes the ring listeners off their rings and deletes them with the ring attachments.
    void detach();

    ModulatorOutput modulatorOutput;

    // The chips' meters follow the modulators at the display's frame (30 a second), not at every
    // tick: a move held back is shown by the first tick of the next frame. Tests drive the clock
    // of that pace and of the hold after a frame.
    void setFrameClock (dsp_core::WorkPacer::Clock clock)
    {
        chipFrames.setClock (clock);
        frameHold.setClock (std::move (clock));
    }

private:
    using SliderAttachment = ui_panels::RealtimeSafeSliderAttachment;

    // A target's parameter and its two depths, as the parameter tree holds them.
    struct TargetValues
    {
        const std::atomic<float>* base = nullptr;
        std::array<const std::atomic<float>*, 2> depths {};

        bool complete() const noexcept { return base != nullptr && depths[0] != nullptr && depths[1] != nullptr; }
    };

    void showIndicators (bool atFrame);

    PluginAudioProcessor& processor;
    // Found once: each tick reads them, and finding a parameter by its name builds strings.
    std::array<TargetValues, modulation_targets::count> targetValues;
    SettingsWidgets& widgets;
    int boundSlot = -1;
    // A display frame less the jitter of the editor's 16 ms tick, so that every second tick shows
    // the level (with a frame of exactly 33.3 ms only every third tick would).
    static constexpr double chipFrameMs = 1000.0 / 30.0 - 4.0;
    dsp_core::WorkPacer chipFrames { { chipFrameMs, 1.0, chipFrameMs } };
    ui_core::FrameHold frameHold;
    std::array<std::unique_ptr<SliderAttachment>, modulation_targets::count> attachments;
    std::array<std::unique_ptr<ParameterDragListener>, modulation_targets::count> listeners;

    JUCE_DECLARE_NON_COPYABLE (ModulationRings)
};
