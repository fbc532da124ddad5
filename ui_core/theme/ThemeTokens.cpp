/*
 * Builds the small tables of numbers and scale colours and hands each one out through its own
 * cache. An accessor names its builder as a template argument of `cached`, which holds the static
 * cache for that builder and returns its table. Colours come from `shade`, in runs through
 * `shades` or one word at a time for the editor table, while numbers are literals. Readers address
 * entries by position, so the order inside each list matters.
 */
#include "ui_core/theme/ThemeTokens.h"

#include "ui_core/theme/ColourScales.h"
#include "ui_core/theme/RevisionCache.h"

namespace ui_core::theme
{
namespace
{
template <std::size_t Count>
std::array<juce::Colour, Count> shades (const std::array<ScaleStep, Count>& steps)
{
    std::array<juce::Colour, Count> colours;
    for (std::size_t i = 0; i < Count; ++i)
        colours[i] = shade (steps[i]);
    return colours;
}

// One cache per builder, so two tables of the same type never share one.
template <auto build>
const auto& cached()
{
    using Table = decltype (build());
    // The table type is deduced from the builder, so an accessor has to return a reference to
    // exactly that type; a merely convertible one would bind to a temporary.
    static RevisionCache<Table> cache (build);
    return cache.get();
}

Opacities buildOpacities()
{
    // Four rows of six, then eight, fill the 32 entries. A shorter list would still compile and
    // leave zeros at the end, and an inserted value would shift each position after it.
    return { 0.4f, 0.6f, 0.8f, 0.4f, 0.6f, 0.8f,  //
             0.4f, 0.6f, 0.6f, 0.4f, 0.6f, 0.6f,  //
             0.1f, 0.2f, 0.3f, 0.1f, 0.2f, 0.25f, //
             0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,  //
             1.0f, 0.8f, 0.6f, 0.4f, 0.15f, 0.1f, 0.05f, 0.0f };
}

ButtonVariantTokens buildButtonVariants()
{
    // In the order the block's accessors read: margins 16 and 8, height 32, minimum width 72.
    constexpr std::array<int, 4> standardInts { 16, 8, 32, 72 };
    constexpr std::array<float, 7> accentFloats { 0.1f, 0.2f, 0.3f, 0.1f, 0.2f, 0.25f, 8.0f };
    constexpr std::array<float, 7> neutralFloats { 0.4f, 0.6f, 0.6f, 0.4f, 0.6f, 0.6f, 8.0f };

    ButtonVariantTokens tokens;
    // The count is spelled out because it cannot be deduced from a bare braced list.
    tokens.block0 = { shades<6> ({ P (6), P (7), P (5), N (0), N (0), N (0) }), accentFloats, standardInts };
    tokens.block1 = { shades<6> ({ S (6), S (7), S (5), N (0), N (0), N (0) }), accentFloats, standardInts };
    tokens.block2 = { shades<6> ({ N (1), N (1), N (1), N (8), N (8), P (9) }),
                      { 0.4f, 0.6f, 0.6f, 0.4f, 0.6f, 0.6f, 6.0f },
                      standardInts };
    tokens.block3 = { shades<6> ({ N (4), N (4), N (4), N (8), N (8), N (1) }), neutralFloats, standardInts };
    tokens.block4 = { shades<6> ({ P (6), P (6), P (6), N (0), N (0), N (0) }),
                      { 0.2f, 0.3f, 0.4f, 0.6f, 0.8f, 2.0f },
                      standardInts };
    tokens.block5 = { shades<6> ({ N (4), N (4), N (4), N (8), N (8), N (1) }),
                      { 0.0f, 0.0f, 0.3f, 0.1f, 0.2f, 0.25f, 8.0f },
                      { 0, 0, 32, 72 } };
    return tokens;
}

ToolbarTokens buildToolbarTokens()
{
    return { shades<6> ({ P (6), N (8), P (7), N (4), N (1), P (6) }), { 14, 24, 26, 6 }, 8.0f };
}

SurfaceColours buildSurfaceColours()
{
    return shades<7> ({ N (0), N (9), N (6), N (3), P (5), P (8), N (0) });
}

VisualizerTokens buildVisualizerTokens()
{
    VisualizerTokens tokens;
    // `floats[0]` is position 15 of the table, right after these fifteen colours.
    tokens.colours = shades<15> ({ N (1), P (7), P (4), P (8), N (2), P (6), P (10), S (7), S (10), N (4), P (7), N (4),
                                   N (4), N (4), N (4) });
    tokens.floats = { 0.05f, 0.1f, 0.15f, 0.0f, 0.8f, 0.1f, 2.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 6.0f };
    tokens.integer28 = 16;
    tokens.colours29 = shades<2> ({ N (0), P (7) });
    tokens.float31 = 3.75f;
    tokens.integer32 = 4;
    tokens.float33 = 1.5f;
    return tokens;
}

EditorTokens buildEditorTokens()
{
    // Words not set below stay zero, which reads as transparent black, 0.0f or 0.
    EditorTokens tokens;
    const auto colour = [&tokens] (std::size_t index, ScaleStep step) { tokens.words[index] = shade (step).getARGB(); };
    // Keeps the float's bit pattern: 6.0f is stored as 0x40C00000, and `floatAt` turns it back.
    // Reading that word with `intAt` would give 1086324736, so reader and builder must agree on
    // the type at each index.
    const auto number = [&tokens] (std::size_t index, float value) { tokens.words[index] = std::bit_cast<std::uint32_t> (value); };

    number (7, 6.0f);
    colour (12, N (2));
    colour (13, N (3));
    colour (14, N (1));
    colour (16, N (2));
    colour (17, N (3));
    number (19, 0.6f);
    number (20, 0.6f);
    number (21, 0.8f);
    number (22, 6.0f);
    number (25, 1.0f);
    colour (30, N (3));
    colour (31, N (3));
    number (33, 0.8f);
    number (34, 6.0f);
    // The one integer word, stored as it is for `intAt`.
    tokens.words[37] = 4;
    number (38, 1.0f);
    return tokens;
}

ControlTokens buildControlTokens()
{
    return { shades<3> ({ N (8), N (3), N (3) }), { 0.6f, 0.8f, 4.0f }, { 16, 6 }, 1.0f };
}

Radii buildRadii() { return { 0.0f, 2.0f, 4.0f, 6.0f, 8.0f, 8.0f, 10.0f, 12.0f }; }
Spacing buildSpacing() { return { 6, 16, 8, 0, 2, 3, 4, 8, 12 }; }
StrokeWidths buildStrokeWidths() { return { 4.0f, 1.0f, 1.5f, 2.0f, 2.5f }; }
} // namespace

const Opacities& opacities() { return cached<buildOpacities>(); }
const ButtonVariantTokens& buttonVariants() { return cached<buildButtonVariants>(); }
const ToolbarTokens& toolbarTokens() { return cached<buildToolbarTokens>(); }
const SurfaceColours& surfaceColours() { return cached<buildSurfaceColours>(); }
const VisualizerTokens& visualizerTokens() { return cached<buildVisualizerTokens>(); }
const EditorTokens& editorTokens() { return cached<buildEditorTokens>(); }
const ControlTokens& controlTokens() { return cached<buildControlTokens>(); }
const Radii& radii() { return cached<buildRadii>(); }
const Spacing& spacing() { return cached<buildSpacing>(); }
const StrokeWidths& strokeWidths() { return cached<buildStrokeWidths>(); }

} // namespace ui_core::theme
