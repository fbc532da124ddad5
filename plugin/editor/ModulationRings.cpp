/*
 * Ties the knobs' depth rings to one slot's parameters and works out from the two modulator
 * outputs what the chips, knobs and toggle show. bindToSlot can run again to change slot: it drops
 * a ring's earlier attachment and listener before making new ones. updateIndicators and showFrame
 * both lead to showIndicators, but only the tick asks frameHold first. The widget pointers may be
 * null and are tested before use.
 */
#include "plugin/editor/ModulationRings.h"

#include "plugin/PluginAudioProcessor.h"
#include "transfer_function_editor/panels/LaneMixerPanel.h"
#include "ui_core/InlineToggleButton.h"
#include "ui_core/ModDepthRing.h"
#include "ui_core/ModSourceChip.h"
#include "ui_core/Rotary3DKnob.h"
#include "ui_core/theme/ControlStyleBuilders.h"
#include "ui_panels/ModulatorSlotPanel.h"

#include <cmath>

namespace
{
constexpr float levelStep = 0.0001f;

// Compares with the level on show, not the last one computed, so a slow drift adds up until it is
// drawn: from 0.5, 0.50005 is skipped and 0.5002 is shown.
bool levelChanged (float shown, float next)
{
    return std::abs (shown - next) >= levelStep;
}
} // namespace

ModulationRings::ModulationRings (PluginAudioProcessor& p, SettingsWidgets& w)
    : modulatorOutput ([&p] (int slot) { return p.getModulatorValue (slot); }), processor (p), widgets (w)
{
    using namespace modulation_targets;
    for (int i = 0; i < count; ++i)
    {
        auto& values = targetValues[(size_t) i];
        // An unknown parameter id gives null here, and complete() later keeps such a target from
        // being read.
        values.base = processor.parameters.getRawParameterValue (targets[(size_t) i].baseId);
        for (int slot = 0; slot < 2; ++slot)
            values.depths[(size_t) slot] = processor.parameters.getRawParameterValue (depthId (slot, i));
    }
}

ModulationRings::~ModulationRings()
{
    detach();
}

void ModulationRings::bindToSlot (int slot)
{
    // Any other slot leaves the present binding and boundSlot as they are.
    if (slot != 0 && slot != 1)
        return;

    for (int i = 0; i < modulation_targets::count; ++i)
    {
        auto* knob = widgets.targetKnobs[(size_t) i];
        if (knob == nullptr)
            continue;

        knob->ensureDepthRing();
        auto* ring = knob->getDepthRing();
        // The ring holds only a plain pointer to its listener, so it must let go before the reset
        // below deletes the listener.
        if (listeners[(size_t) i] != nullptr)
            ring->removeListener (listeners[(size_t) i].get());
        // The old attachment goes before the new one is made, so the ring is not tied to both
        // slots' parameters at once.
        attachments[(size_t) i].reset();
        listeners[(size_t) i].reset();

        const juce::String depthId = modulation_targets::depthId (slot, i);
        const auto name = "Adjust Slot " + juce::String (slot + 1) + " " + modulation_targets::targets[(size_t) i].label + " Mod Depth";
        if (processor.parameters.getParameter (depthId) != nullptr)
            attachments[(size_t) i] = std::make_unique<SliderAttachment> (processor.parameters, depthId, *ring);
        listeners[(size_t) i] = std::make_unique<ParameterDragListener> (processor, depthId, name);
        // Added after the attachment: it hears an edit's end first, so its undo step is recorded
        // inside the host gesture that the attachment then ends.
        ring->addListener (listeners[(size_t) i].get());
    }
    boundSlot = slot;
}

void ModulationRings::updateAvailability (int activeSlot, bool available)
{
    // With no active slot (-1) the rings are hidden even if the caller passes true.
    available = available && (activeSlot == 0 || activeSlot == 1);

    for (int s = 0; s < 2; ++s)
    {
        const bool accented = activeSlot == s && available;
        if (auto* chip = widgets.chips[(size_t) s])
            chip->setActive (accented);
        if (auto* panel = widgets.slotPanels[(size_t) s])
            panel->setAccented (accented);
    }

    for (auto* knob : widgets.targetKnobs)
    {
        if (knob == nullptr)
            continue;
        // A ring first made here edits no parameter until bindToSlot has run.
        if (available)
            knob->ensureDepthRing();
        knob->setDepthRingVisible (available);
    }

    if (auto* laneMixer = widgets.laneMixer)
    {
        laneMixer->setModulationDepthMode (available);
        // With no active slot the mixer keeps its last one; its depth mode is already off by then.
        if (activeSlot == 0 || activeSlot == 1)
            laneMixer->setModulationSlot (activeSlot);
    }
}

void ModulationRings::updateIndicators()
{
    if (frameHold.pollMayRun())
        showIndicators (false);
}

void ModulationRings::showFrame (double frameLengthMs)
{
    showIndicators (true);
    // The editor's tick shows the indicators while no frame does.
    frameHold.noteFrame (frameLengthMs, EditorTickPacer::activeIntervalMs);
}

void ModulationRings::showIndicators (bool atFrame)
{
    using namespace modulation_targets;
    // An empty function counts as 0, which leaves the knobs unmodulated.
    const double m1 = modulatorOutput ? modulatorOutput (0) : 0.0;
    const double m2 = modulatorOutput ? modulatorOutput (1) : 0.0;

    // A frame shows the chips whenever it comes: it is the display's frame the ticks follow.
    if (const auto now = chipFrames.now(); atFrame || chipFrames.mayRunAt (now))
    {
        // Frames are noted too, so the next tick's chip update is paced from the latest showing,
        // whichever way it came.
        chipFrames.noteStart (now);
        for (int s = 0; s < 2; ++s)
            if (auto* chip = widgets.chips[(size_t) s])
            {
                const auto level = (float) juce::jlimit (0.0, 1.0, s == 0 ? m1 : m2);
                if (levelChanged (chip->getLevel(), level))
                    chip->setLevel (level);
            }
    }

    const auto modulate = [this, m1, m2] (int index) { updateModulatedKnob (widgets.targetKnobs[(size_t) index], index, m1, m2); };
    modulate (morph);
    modulate (surge);
    modulate (coercivity);

    if (auto* toggle = widgets.hysteresisToggle)
    {
        const auto& width = targetValues[coercivity];
        if (width.complete())
        {
            // With base 0.3, first depth 0.5, m1 0.8 and m2 0 the toggle shows 0.7.
            const auto level = (float) juce::jlimit (0.0, 1.0, (double) width.base->load() + width.depths[0]->load() * m1
                                                                     + width.depths[1]->load() * m2);
            if (levelChanged (toggle->getLevel(), level))
                toggle->setLevel (level);
        }
    }

    modulate (inputGain);
    modulate (outputGain);
    modulate (mix);
}

void ModulationRings::updateModulatedKnob (ui_core::Rotary3DKnob* knob, int index, double m1, double m2)
{
    if (knob == nullptr || index < 0 || index >= modulation_targets::count)
        return;
    const auto& values = targetValues[(size_t) index];
    if (! values.complete())
        return;

    const auto& target = modulation_targets::targets[(size_t) index];
    const double mod = values.depths[0]->load() * m1 + values.depths[1]->load() * m2;
    // Depths that cancel out count as no modulation: 0.5 x 0.4 and -0.5 x 0.4 sum to 0.
    if (std::abs (mod) > 1e-6)
    {
        // OUT is modulated from the level that plays, which the gain link may offset.
        const double base = index == modulation_targets::outputGain ? (double) processor.playedOutputGain() : (double) values.base->load();
        // For a range of -10 to 10, base 2 and mod 0.25 give 20 x 0.25 + 2 = 7; mod 1 would give
        // 22 and is held at 10.
        const double value = juce::jlimit (target.minimum, target.maximum, (target.maximum - target.minimum) * mod + base);
        // A knob without an override holds an empty optional, which differs from any number, so
        // the first modulated value is set.
        if (knob->getDisplayValue() != value)
            knob->setDisplayValue (value);
    }
    else if (knob->getDisplayValue().has_value())
    {
        // Reached only while an override is in place, so an unmodulated knob is not touched on
        // each tick.
        knob->setDisplayValue (std::nullopt);
    }
}

void ModulationRings::refreshTheme()
{
    const auto style = ui_core::theme::makeModDepthRingStyle();
    for (auto* knob : widgets.targetKnobs)
        if (knob != nullptr)
            knob->setDepthRingStyle (style);
}

// Can run more than once, as the destructor calls it again: emptied entries are skipped. Knobs
// still pointed to must be alive, since their rings are reached through them.
void ModulationRings::detach()
{
    for (int i = 0; i < modulation_targets::count; ++i)
    {
        auto* knob = widgets.targetKnobs[(size_t) i];
        if (listeners[(size_t) i] != nullptr && knob != nullptr && knob->getDepthRing() != nullptr)
            knob->getDepthRing()->removeListener (listeners[(size_t) i].get());
        attachments[(size_t) i].reset();
        listeners[(size_t) i].reset();
    }
}

