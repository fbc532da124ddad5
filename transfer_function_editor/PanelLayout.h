#pragma once

#include <juce_graphics/juce_graphics.h>

namespace transfer_function_editor::panel_layout
{

// The sizes the panel's layout reads, from its style and the theme's spacing.
struct Metrics
{
    int margin = 3;                  // P
    int visualizerHeaderHeight = 32; // B
    int laneMixerHeight = 120;       // N
    int compactLaneMixerHeight = 66; // Mmin
    int spacing = 4;                 // S, the theme's spacing index 6
};

constexpr int handleHeight = 6;
// The height the visualizer keeps below the tool area (handle included) before the tool area
// gives way.
constexpr int visualizerReserve = 146;

// Where the panel's children go for a panel of the given size. A hidden tool area has empty
// bounds; its height still counts when toolAreaTaken says so.
struct Placement
{
    juce::Rectangle<int> laneMixer;
    bool editorPanelVisible = false;
    juce::Rectangle<int> editorPanel;
    juce::Rectangle<int> handle;
    juce::Rectangle<int> visualizer;
};

int defaultToolAreaHeight (const Metrics& m) noexcept;

// The largest lane-mixer height that still leaves the visualizer its share.
int maximumMixerHeight (const Metrics& m, int panelHeight, int toolAreaHeight) noexcept;

// The tallest the lane mixer is laid out or dragged: within maximumMixerHeight, and short enough
// that the tool area keeps its full height above the visualizer's reserve, so a tall mixer never
// pushes the mode buttons and tool controls off. Never below the compact height: a panel too short
// for both lets the tool area give way as before.
int mixerHeightLimit (const Metrics& m, int panelHeight, int toolAreaHeight) noexcept;

Placement place (const Metrics& m, int width, int height, int mixerHeight, int toolAreaHeight) noexcept;

// One animation step: progress moves by one twelfth (the double just above it, so twelve steps
// always reach 1.0) and the heights follow a smoothstep.
constexpr double animationStep = 0.08333333333333334;
constexpr int animationSteps = 12;
constexpr int animationIntervalMs = 16;
double advanceProgress (double progress) noexcept;
int interpolate (int from, int to, double progress) noexcept;

// The height a resize-handle drag gives: below the minimum it snaps to the minimum, above the
// maximum it stops there.
int clampDragged (int target, int minimum, int maximum) noexcept;
int mixerDragMinimum (const Metrics& m, int minimumMixerHeight) noexcept;
int toolDragMinimum (const Metrics& m) noexcept;
int toolDragMaximum (const Metrics& m, int panelHeight) noexcept;

} // namespace transfer_function_editor::panel_layout
