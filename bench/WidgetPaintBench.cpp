// Cost of painting each custom-painted control of the widget kit once, at the largest size the
// editor gives it, into an off-screen image. Each must stay well under 0.5 ms, since a panel paints
// dozens of them in one 16 ms frame.

#include "ui_core/EmbeddedDrawings.h"
#include "ui_core/IconButton.h"
#include "ui_core/InlineToggleButton.h"
#include "ui_core/ModSourceChip.h"
#include "ui_core/MultiLayerLogoButton.h"
#include "ui_core/TextButton.h"
#include "ui_core/theme/ThemePalette.h"
#include "ui_core/theme/Typography.h"

#include "JuceGui.h"

#include <benchmark/benchmark.h>

namespace
{

// Sizes the component once, before timing, so layout done on resize is not counted and the loop
// holds only painting. The component gets no parent or window; everything that affects its look
// must be set by the caller beforehand, because nothing changes between passes. The width and
// height passed in also fix the image size.
void paintRepeatedly (benchmark::State& state, juce::Component& component, int width, int height)
{
    component.setBounds (0, 0, width, height);
    // With no image type given, JUCE uses the platform's native one, so these times need not
    // compare with those of benches that draw into a SoftwareImageType. The image is cleared only
    // here: later passes paint over the earlier ones.
    juce::Image image (juce::Image::ARGB, width, height, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        // The true makes JUCE ignore the component's own alpha, so no transparency layer is added
        // to the cost.
        component.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}

void BM_InlineToggleWithLevelBar (benchmark::State& state)
{
    // Must come before the first component or font is made, since JUCE needs its GUI side running
    // for both.
    halvo_bench::ensureJuceGui();
    ui_core::InlineToggleButton toggle ("glow");
    toggle.setButtonText ("GLOW");
    ui_core::InlineToggleStyle style;
    style.showLevelBar = true;
    style.font = ui_core::fonts::inter (1, 11.0f);
    toggle.setStyle (style);
    // Sets the state without calling listeners, so only the painted look changes.
    toggle.setToggleState (true, juce::dontSendNotification);
    toggle.setLevel (0.6f);
    paintRepeatedly (state, toggle, 160, 48);
}
BENCHMARK (BM_InlineToggleWithLevelBar)->Unit (benchmark::kMicrosecond);

void BM_IconButtonOn (benchmark::State& state)
{
    halvo_bench::ensureJuceGui();
    ui_core::IconButton button ("brush");
    ui_core::IconButtonStyle style;
    style.iconSize = 25;
    style.borderOnColour = juce::Colours::orange;
    button.setStyle (style);
    button.setIconSvg (ui_core::embeddedSvg ("paint-roller.svg").toRawUTF8());
    button.setToggleState (true, juce::dontSendNotification);
    paintRepeatedly (state, button, 40, 40);
}
BENCHMARK (BM_IconButtonOn)->Unit (benchmark::kMicrosecond);

void BM_TextButtonWithEllipsis (benchmark::State& state)
{
    halvo_bench::ensureJuceGui();
    ui_core::TextButton button ("preset");
    ui_core::TextButtonStyle style;
    style.font = ui_core::theme::makeFont (ui_core::theme::textStyles::buttonText).font;
    style.backgroundColour = juce::Colours::darkgrey;
    style.backgroundAlpha = 0.4f;
    style.borderColour = juce::Colours::grey;
    button.setStyle (style);
    // 53 characters in 240 px leave about 4.5 px each, too little at the button font, so the
    // shortening is part of each paint. A shorter text or a wider button would measure a plain
    // label.
    button.setText ("A factory preset name that does not fit in the button");
    paintRepeatedly (state, button, 240, 32);
}
BENCHMARK (BM_TextButtonWithEllipsis)->Unit (benchmark::kMicrosecond);

void BM_LogoHovered (benchmark::State& state)
{
    halvo_bench::ensureJuceGui();
    ui_core::MultiLayerLogoButton logo ("logo");
    const auto layers = ui_core::logoLayerFileNames();
    for (int k = 0; k < layers.size(); ++k)
        logo.setLayerSvg (k, ui_core::embeddedSvg (layers[k]).toRawUTF8());
    ui_core::MultiLayerLogoStyle style;
    style.layerColours.fill (juce::Colours::lightgrey);
    style.layerHoverColours.fill (juce::Colours::white);
    style.hoverBackgroundAlpha = 0.2f;
    style.hoverBackgroundColour = juce::Colours::white;
    logo.setStyle (style);
    // No mouse takes part here, so the hover state is forced; otherwise the hover colours and the
    // 0.2 background would stay out of the measurement.
    logo.setState (juce::Button::buttonOver);
    paintRepeatedly (state, logo, 36, 36);
}
BENCHMARK (BM_LogoHovered)->Unit (benchmark::kMicrosecond);

void BM_ModSourceChip (benchmark::State& state)
{
    halvo_bench::ensureJuceGui();
    // The two runs differ only in this flag, so the time for 1 minus the time for 0 is the meter's
    // cost.
    const bool meter = state.range (0) != 0;
    ui_core::ModSourceChip chip ("lfo 1");
    ui_core::ModSourceChipStyle style;
    style.showMeter = meter;
    style.titleFont = ui_core::fonts::inter (1, 11.0f);
    style.valueFont = ui_core::fonts::inter (2, 13.0f);
    chip.setInactiveStyle (style);
    chip.setValueText ("1/16 Triplet");
    chip.setSelected (true);
    chip.setOn (true);
    chip.setLevel (0.7f);
    paintRepeatedly (state, chip, 120, 48);
}
BENCHMARK (BM_ModSourceChip)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

} // namespace
