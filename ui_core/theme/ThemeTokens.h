#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <bit>
#include <cstdint>

// The theme's small token tables beside the palette. Each accessor returns a table that rebuilds on
// its first read after a settings change; colours follow the hues and saturations, numbers do not.
namespace ui_core::theme
{

using Opacities = std::array<float, 32>;

// One button variant: six colours, a run of alphas (the last of seven is the corner radius), and
// horizontal margin, vertical margin, height and minimum width.
template <std::size_t FloatCount>
struct ButtonVariantBlock
{
    std::array<juce::Colour, 6> colours;
    std::array<float, FloatCount> floats;
    std::array<int, 4> ints;

    int horizontalMargin() const { return ints[0]; }
    int verticalMargin() const { return ints[1]; }
    int height() const { return ints[2]; }
    int minimumWidth() const { return ints[3]; }
};

// Six variant blocks; block 4 carries one float fewer than the others.
struct ButtonVariantTokens
{
    ButtonVariantBlock<7> block0;
    ButtonVariantBlock<7> block1;
    ButtonVariantBlock<7> block2;
    ButtonVariantBlock<7> block3;
    ButtonVariantBlock<6> block4;
    ButtonVariantBlock<7> block5;
};

struct ToolbarTokens
{
    std::array<juce::Colour, 6> colours;
    std::array<int, 4> ints;
    float cornerRadius = 0.0f; // of every icon-button style
};

using SurfaceColours = std::array<juce::Colour, 7>;

// Read only by the visualizer style builder, by position: colours 0-14, floats 15-27, integer 28,
// colours 29-30, float 31, integer 32, float 33.
struct VisualizerTokens
{
    std::array<juce::Colour, 15> colours;
    std::array<float, 13> floats;
    int integer28 = 0;
    std::array<juce::Colour, 2> colours29;
    float float31 = 0.0f;
    int integer32 = 0;
    float float33 = 0.0f;
};

// A table of 4-byte words read by the plug-in editor's own style builders; each word is a colour
// (ARGB), a float or an integer, depending on its position.
struct EditorTokens
{
    std::array<std::uint32_t, 39> words {};

    juce::Colour colourAt (std::size_t index) const { return juce::Colour (words[index]); }
    float floatAt (std::size_t index) const { return std::bit_cast<float> (words[index]); }
    int intAt (std::size_t index) const { return std::bit_cast<int> (words[index]); }
};

struct ControlTokens
{
    std::array<juce::Colour, 3> colours;
    std::array<float, 3> floats;
    std::array<int, 2> ints;
    float outlineWidth = 0.0f;
};

using Radii = std::array<float, 8>;
using Spacing = std::array<int, 9>;
using StrokeWidths = std::array<float, 5>;

const Opacities& opacities();
const ButtonVariantTokens& buttonVariants();
const ToolbarTokens& toolbarTokens();
const SurfaceColours& surfaceColours();
const VisualizerTokens& visualizerTokens();
const EditorTokens& editorTokens();
const ControlTokens& controlTokens();
const Radii& radii();
const Spacing& spacing();
const StrokeWidths& strokeWidths();

} // namespace ui_core::theme
