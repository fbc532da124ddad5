// Cost of painting each core control once at the largest size the editor gives it; each must stay
// well under 0.5 ms so that a full panel repaint fits in a frame.

#include "ui_core/DepthThumb.h"
#include "ui_core/Rotary3DKnob.h"
#include "ui_core/TextEditor.h"
#include "ui_core/TextLabel.h"
#include "ui_core/VerticalSlider.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace
{

// Per benchmark, so the framework shuts down before the statics it relies on are destroyed.
struct GuiScope
{
    GuiScope() { keepHeap(); }
    juce::ScopedJuceInitialiser_GUI gui;

    static void keepHeap();
};

void GuiScope::keepHeap()
{
    // The renderer allocates and frees its edge tables on every fill. On a small, fresh heap glibc
    // hands the top of the heap back to the system after each paint, and on a loaded virtual
    // machine that shows up as milliseconds of page-table work unrelated to painting; a plug-in's
    // long-lived heap does not do this every frame.
    static const bool applied = [] {
        mallopt (M_TRIM_THRESHOLD, 64 * 1024 * 1024);
        mallopt (M_TOP_PAD, 16 * 1024 * 1024);
        return true;
    }();
    juce::ignoreUnused (applied);
}

void paintRepeatedly (benchmark::State& state, juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    for (auto _ : state)
    {
        image.clear (image.getBounds());
        juce::Graphics g (image);
        component.paintEntireComponent (g, false);
        benchmark::ClobberMemory();
    }
}

// The largest knob the editor shows.
void setUpKnob (ui_core::Rotary3DKnob& knob, double value)
{
    ui_core::Rotary3DKnobStyle style;
    style.bodyColour = juce::Colour (0xFF3A3633);
    style.accentColour = juce::Colour (0xFFE8574A);
    knob.setStyle (style);
    knob.setRange (0.0, 1.0);
    knob.setValue (value);
    knob.setBounds (0, 0, 128, 128);
}

void BM_PaintKnob (benchmark::State& state)
{
    const GuiScope gui;
    ui_core::Rotary3DKnob knob;
    setUpKnob (knob, 0.6);
    knob.setHighlighted (true);
    paintRepeatedly (state, knob);
}
BENCHMARK (BM_PaintKnob)->Unit (benchmark::kMicrosecond);

void BM_PaintKnobWithRing (benchmark::State& state)
{
    const GuiScope gui;
    ui_core::Rotary3DKnob knob;
    setUpKnob (knob, 0.4);
    knob.setDepthRingVisible (true);
    knob.getDepthRing()->setValue (0.35, juce::dontSendNotification);
    paintRepeatedly (state, knob);
}
BENCHMARK (BM_PaintKnobWithRing)->Unit (benchmark::kMicrosecond);

void BM_PaintVerticalSlider (benchmark::State& state)
{
    const GuiScope gui;
    ui_core::VerticalSliderStyle style;
    style.caption = "L3";
    style.valueLineThickness = 2.0f;
    style.backgroundColour = juce::Colour (0xFF202020);
    style.cornerRadius = 4.0f;
    ui_core::VerticalSlider slider (style);
    slider.setRange (0.0, 1.0);
    slider.setValue (0.7);
    slider.setBounds (0, 0, 32, 320);
    paintRepeatedly (state, slider);
}
BENCHMARK (BM_PaintVerticalSlider)->Unit (benchmark::kMicrosecond);

void BM_PaintDepthThumb (benchmark::State& state)
{
    const GuiScope gui;
    ui_core::DepthThumb thumb;
    thumb.style.lineColour = juce::Colour (0xFF707070);
    thumb.style.depthColour = juce::Colour (0xFFE8A04A);
    thumb.baseValue = 0.3;
    thumb.setDepth (0.5);
    thumb.setActive (true);
    thumb.setBounds (0, 0, 16, 320);
    thumb.trackBounds = { 0.0f, 4.0f, 16.0f, 312.0f };
    paintRepeatedly (state, thumb);
}
BENCHMARK (BM_PaintDepthThumb)->Unit (benchmark::kMicrosecond);

void BM_PaintTextLabel (benchmark::State& state)
{
    const GuiScope gui;
    ui_core::TextLabel label ("Modulation Depth Amount");
    ui_core::TextLabelStyle style;
    style.font = juce::Font (18.0f);
    style.backgroundColour = juce::Colour (0xFF202020);
    label.setStyle (style);
    label.setBounds (0, 0, 320, 32);
    paintRepeatedly (state, label);
}
BENCHMARK (BM_PaintTextLabel)->Unit (benchmark::kMicrosecond);

void BM_PaintTextEditor (benchmark::State& state)
{
    const GuiScope gui;
    // The widest field is the single-line expression field across the curve panel.
    ui_core::TextEditor editor ("field");
    editor.setBounds (0, 0, 560, 32);
    editor.setText ("sin(x * 3) * 0.8 + tanh(2 * x) * 0.2 - 0.1 * x ^ 3 + (abs(x) < 0.5 ? x : sign(x) * 0.5)");
    paintRepeatedly (state, editor);
}
BENCHMARK (BM_PaintTextEditor)->Unit (benchmark::kMicrosecond);

} // namespace
