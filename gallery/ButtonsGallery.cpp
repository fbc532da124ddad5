/*
 * Draws the icon buttons, text buttons, logo and modulation source chips in their states. The
 * registered function first applies the sink's variant to the shared theme, because the style
 * builders read the theme's tables each time they are called and would otherwise pick up the
 * previous colours. Each render function then fills a backdrop with styled controls and hands it
 * to renderBackdrop. For the buttons it also passes a callback that forces hover or pressed just
 * before the picture is taken.
 */
#include "gallery/GalleryTheme.h"

#include "ui_core/EmbeddedDrawings.h"
#include "ui_core/IconButton.h"
#include "ui_core/ModSourceChip.h"
#include "ui_core/MultiLayerLogoButton.h"
#include "ui_core/TextButton.h"
#include "ui_core/theme/ColourScales.h"
#include "ui_core/theme/ThemeTokens.h"
#include "ui_core/theme/Typography.h"

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace buttons_gallery_cases {

namespace
{
using namespace ui_core::theme;

// Each name serves both as the button's name and as the key of its embedded drawing, so an entry
// has to match an embedded file exactly.
const char* const iconNames[] = { "paintbrush.svg", "spline.svg",      "function.svg",     "folder-open.svg",
                                  "sine-wave.svg",  "magnet.svg",      "mirror.svg",       "magic-wand.svg",
                                  "gauge.svg",      "paint-roller.svg", "spray-can.svg",   "smudge.svg",
                                  "texture.svg",    "stroke-thin.svg", "stroke-medium.svg", "stroke-thick.svg",
                                  "save.svg",       "plus.svg",        "minus.svg",        "chevron-up.svg",
                                  "chevron-down.svg" };

// Plain readings of the theme for the gallery; the real builders live with the other style builders.
ui_core::IconButtonStyle accentIconStyle()
{
    // The theme is read on each call, so a style built before the variant is applied would keep
    // the old colours. The on state has the same icon colour as the normal one and shows through
    // its border; hover and pressed share one background colour and differ in its alpha and in the
    // icon colour.
    const auto& block = buttonVariants().block1;
    ui_core::IconButtonStyle style;
    style.iconColour = palette()[49];
    style.iconHoverColour = palette()[50];
    style.iconDownColour = palette()[57];
    style.iconDisabledColour = palette()[58];
    style.iconOnColour = palette()[49];
    style.borderOnColour = palette()[25];
    style.backgroundHoverColour = block.colours[0];
    style.backgroundDownColour = block.colours[0];
    style.hoverAlpha = block.floats[1];
    style.downAlpha = block.floats[2];
    style.focusColour = palette()[19];
    style.cornerRadius = toolbarTokens().cornerRadius;
    style.iconSize = 18;
    return style;
}

// The background is the same surface colour in the normal, hover, pressed and on states. What sets
// them apart is the alpha, taken from six neighbouring opacities: 6 to 8 for off (normal, hover,
// down) and 9 to 11 for on in the same order.
ui_core::TextButtonStyle textStyle()
{
    const auto& block = buttonVariants().block3;
    ui_core::TextButtonStyle style;
    style.font = makeFont (textStyles::buttonText).font;
    style.textColour = palette()[7];
    style.textHoverColour = palette()[7];
    style.textDownColour = palette()[9];
    style.textDisabledColour = palette()[12];
    style.backgroundColour = surfaceColours()[0];
    style.backgroundHoverColour = surfaceColours()[0];
    style.backgroundDownColour = surfaceColours()[0];
    style.backgroundOnColour = surfaceColours()[0];
    style.borderColour = surfaceColours()[3];
    style.borderHoverColour = palette()[16];
    style.borderDownColour = palette()[18];
    style.borderOnColour = surfaceColours()[4];
    style.backgroundAlpha = opacities()[6];
    style.hoverAlpha = opacities()[7];
    style.downAlpha = opacities()[8];
    style.onAlpha = opacities()[9];
    style.onHoverAlpha = opacities()[10];
    style.onDownAlpha = opacities()[11];
    style.cornerRadius = block.floats[6];
    style.marginX = block.horizontalMargin();
    style.marginY = block.verticalMargin();
    return style;
}

// Position in both lists is the layer number given to setLayerSvg. On hover layers 2 and 4 keep
// their shade, 0 and 3 move from shade 8 to 9, and 1 and 5 take an accent colour. A new layer
// needs an entry at the same place in each list.
ui_core::MultiLayerLogoStyle logoStyle()
{
    ui_core::MultiLayerLogoStyle style;
    style.layerColours = { neutralShade (8), neutralShade (8), neutralShade (0), neutralShade (8), neutralShade (0), neutralShade (8) };
    style.layerHoverColours = { neutralShade (9), primaryShade (10), neutralShade (0), neutralShade (9), neutralShade (0), palette()[45] };
    return style;
}

// The value text and the meter fill use the same pair of colours, palette 12 when off and 45 when
// on, so chips with and without a meter light up alike.
ui_core::ModSourceChipStyle chipStyle (bool meter)
{
    ui_core::ModSourceChipStyle style;
    style.titleColour = palette()[11];
    style.valueColour = palette()[12];
    style.valueOnColour = palette()[45];
    style.hoverColour = controlTokens().colours[1];
    style.hoverAlpha = 0.6f;
    style.hoverBorderColour = controlTokens().colours[2];
    style.hoverBorderAlpha = 0.8f;
    style.titleFont = ui_core::fonts::inter (1, 11.0f).withExtraKerningFactor (0.1f);
    style.valueFont = ui_core::fonts::inter (2, 13.0f);
    style.showMeter = meter;
    style.meterFillColour = palette()[12];
    style.meterFillOnColour = palette()[45];
    style.meterBorderColour = {};
    style.meterBorderOnColour = {};
    return style;
}

// The toggle and enabled flags are set while the button is being built, whereas the framework
// state is forced later through inState.
struct ButtonState
{
    const char* name;
    juce::Button::ButtonState state;
    bool on, enabled;
};

// The order matters: the logo page takes entries 0 and 1 as its normal and hover states.
const ButtonState buttonStates[] = {
    { "normal", juce::Button::buttonNormal, false, true }, { "hover", juce::Button::buttonOver, false, true },
    { "pressed", juce::Button::buttonDown, false, true },  { "on", juce::Button::buttonNormal, true, true },
    { "disabled", juce::Button::buttonNormal, false, false },
};

// Puts every child button of the backdrop into a framework state (after layout, before the snapshot).
std::function<void (juce::Component&)> inState (juce::Button::ButtonState state)
{
    // The state is captured by value because the returned function outlives the parameter. JUCE
    // works out a button's state again from the real mouse when its visibility or enablement
    // changes, so forcing it has to come last. Children that are not buttons are skipped.
    return [state] (juce::Component& backdrop) {
        for (auto* child : backdrop.getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child))
                button->setState (state);
    };
}

void renderIcons (gallery::Sink& sink)
{
    for (const auto& s : buttonStates)
    {
        gallery::Backdrop backdrop (32, 32, 7);
        for (const auto* name : iconNames)
        {
            auto& button = backdrop.add (std::make_unique<ui_core::IconButton> (name));
            button.setStyle (accentIconStyle());
            // The raw pointer belongs to the string that embeddedSvg returns, which may be gone
            // after this statement, so the button has to use the text during the call.
            button.setIconSvg (ui_core::embeddedSvg (name).toRawUTF8());
            button.setToggleState (s.on, juce::dontSendNotification);
            button.setEnabled (s.enabled);
        }
        gallery::renderBackdrop (sink, juce::String ("icons-") + s.name, backdrop, inState (s.state));
    }
}

void renderTextButtons (gallery::Sink& sink)
{
    for (const auto& s : buttonStates)
    {
        gallery::Backdrop backdrop (120, 32, 2);
        // One label fits easily and the other is wider than the 120 pixel cell, which shows how
        // the button handles text that overflows.
        for (const auto* label : { "OK", "A preset name far too long to fit" })
        {
            auto& button = backdrop.add (std::make_unique<ui_core::TextButton> (label));
            button.setStyle (textStyle());
            button.setText (label);
            button.setToggleState (s.on, juce::dontSendNotification);
            button.setEnabled (s.enabled);
        }
        gallery::renderBackdrop (sink, juce::String ("text-") + s.name, backdrop, inState (s.state));
    }
}

void renderLogo (gallery::Sink& sink)
{
    // Two states are enough here, since logoStyle sets colours for normal and hover and for
    // nothing else.
    for (const auto& s : { buttonStates[0], buttonStates[1] })
    {
        gallery::Backdrop backdrop (36, 36, 1);
        auto& logo = backdrop.add (std::make_unique<ui_core::MultiLayerLogoButton> ("logo"));
        const auto layers = ui_core::logoLayerFileNames();
        // The loop follows the number of embedded layer files, and k pairs each drawing with the
        // colour at the same index in logoStyle.
        for (int k = 0; k < layers.size(); ++k)
            logo.setLayerSvg (k, ui_core::embeddedSvg (layers[k]).toRawUTF8());
        logo.setStyle (logoStyle());
        logo.rebuildLayers();
        gallery::renderBackdrop (sink, juce::String ("logo-") + s.name, backdrop, inState (s.state));

        gallery::Backdrop large (144, 144, 1);
        auto& big = large.add (std::make_unique<ui_core::MultiLayerLogoButton> ("logo"));
        for (int k = 0; k < layers.size(); ++k)
            big.setLayerSvg (k, ui_core::embeddedSvg (layers[k]).toRawUTF8());
        auto style = logoStyle();
        // Leaves 8 pixels of the 144 pixel cell free, while the small logo above keeps the style's
        // default size.
        style.logoSize = 136;
        big.setStyle (style);
        gallery::renderBackdrop (sink, juce::String ("logo-large-") + s.name, large, inState (s.state));
    }
}

void renderChips (gallery::Sink& sink)
{
    // A chip shows either a value text or a meter, so the meter cases have an empty value and the
    // others a level of zero.
    struct ChipCase
    {
        const char* title;
        const char* value;
        bool meter, on, selected;
        float level;
    };
    // The two "env" cases compare the meter off at 0.4 and on at 0.7. "random" is the selected
    // case, and the last title is far too long for a 72 pixel cell.
    const ChipCase cases[] = {
        { "lfo 1", "Off", false, false, false, 0.0f }, { "lfo 1", "1/4", false, true, false, 0.0f },
        { "env", "", true, false, false, 0.4f },       { "env", "", true, true, false, 0.7f },
        { "random", "Free", false, true, true, 0.0f }, { "a very long source name", "Sync", false, false, false, 0.0f },
    };
    gallery::Backdrop backdrop (72, 40, 3);
    for (const auto& c : cases)
    {
        auto& chip = backdrop.add (std::make_unique<ui_core::ModSourceChip> (c.title));
        chip.setInactiveStyle (chipStyle (c.meter));
        chip.setValueText (c.value);
        chip.setOn (c.on);
        chip.setSelected (c.selected);
        chip.setLevel (c.level);
    }
    // No state callback is passed, as on, selected and level are set on the chips themselves.
    gallery::renderBackdrop (sink, "chips", backdrop);
}

gallery::Registration buttonPages { "buttons", [] (gallery::Sink& sink) {
                                       gallery::applyVariant (sink.variant());
                                       renderIcons (sink);
                                       renderTextButtons (sink);
                                       renderLogo (sink);
                                       renderChips (sink);
                                   } };
} // namespace

} // namespace buttons_gallery_cases
