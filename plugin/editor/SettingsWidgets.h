#pragma once

#include "plugin/editor/ModulationTargets.h"

#include <array>

namespace juce { class Component; }
namespace ui_core
{
class InlineComboBox;
class InlineToggleButton;
class MixerDisplay;
class MixerIndicatorPillbox;
class ModSourceChip;
class MultiLayerLogoButton;
class Rotary3DKnob;
} // namespace ui_core
namespace ui_panels
{
class HorizontalStrip;
class HysteresisControlsPanel;
class MixerControlsPanel;
class ModulatorSlotPanel;
class SurgeControlsPanel;
} // namespace ui_panels
class LaneMixerPanel;

// Plain pointers to the settings strip's widgets and popups, shared by the small classes that
// work them. Every pointer may be null: each user skips what is missing.
struct SettingsWidgets
{
    juce::Component* editor = nullptr;
    ui_core::MultiLayerLogoButton* logo = nullptr;
    ui_panels::HorizontalStrip* strip = nullptr;
    ui_core::InlineComboBox* oversampling = nullptr;
    ui_core::InlineToggleButton* dcToggle = nullptr;
    std::array<ui_core::ModSourceChip*, 2> chips {};
    ui_core::InlineToggleButton* hysteresisToggle = nullptr;
    ui_core::InlineComboBox* clipMode = nullptr;
    ui_core::MixerDisplay* mixerDisplay = nullptr;
    ui_core::MixerIndicatorPillbox* pill = nullptr;

    ui_panels::HysteresisControlsPanel* hysteresisPanel = nullptr;
    ui_panels::SurgeControlsPanel* surgePanel = nullptr;
    ui_panels::MixerControlsPanel* mixerPanel = nullptr;
    std::array<ui_panels::ModulatorSlotPanel*, 2> slotPanels {};

    LaneMixerPanel* laneMixer = nullptr;
    std::array<ui_core::Rotary3DKnob*, modulation_targets::count> targetKnobs {};
};
