// Gallery pages of the core controls: knob (with and without its depth ring, typed entry open),
// vertical slider, depth thumb, text label and text editor, in their states.

#include "gallery/GalleryRegistry.h"
#include "gallery/GalleryTheme.h"

#include "ui_core/DepthThumb.h"
#include "ui_core/Rotary3DKnob.h"
#include "ui_core/TextEditor.h"
#include "ui_core/TextLabel.h"
#include "ui_core/VerticalSlider.h"
#include "ui_core/theme/ThemePalette.h"
#include "ui_core/theme/Typography.h"

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace controls_gallery_cases {

namespace
{

// Sample looks picked from the theme's palette (after the variant's hues are applied); the theme's
// style builders replace these in the editor.
struct SampleColours
{
    // Building this object changes the shared theme as a side effect, and the palette has to be
    // read after that. The colours are copied, so a set already built keeps its values when
    // another variant is applied later.
    explicit SampleColours (const gallery::Variant& variant)
    {
        gallery::applyVariant (variant);
        const auto& p = ui_core::theme::palette();
        background = p[1];   // N1
        body = p[2];         // N3
        track = p[3];        // N4
        outline = p[11];     // N5
        outlineHover = p[31]; // N6
        accent = p[45];      // P6
        accentHover = p[46]; // P7
        secondary = p[49];   // S6
        text = p[30];        // N9
    }

    juce::Colour background, body, track, outline, outlineHover, accent, accentHover, secondary, text;
};

// A control on the panel background with some room around it.
template <typename Control>
struct Framed : juce::Component
{
    // Arguments after the first two go to the control's own constructor: EditorFrame (background,
    // 6, "field") builds its text editor from "field".
    template <typename... Args>
    Framed (juce::Colour backgroundColour, int paddingPixels, Args&&... args)
        : control (std::forward<Args> (args)...), background (backgroundColour), padding (paddingPixels)
    {
        addAndMakeVisible (control);
    }

    void paint (juce::Graphics& g) override { g.fillAll (background); }
    // The padding comes off every side, so a page has to be rendered larger than its control: a 56
    // pixel knob with padding 8 needs 56 + 16 = 72.
    void resized() override { control.setBounds (getLocalBounds().reduced (padding)); }

    Control control;
    juce::Colour background;
    int padding;
};

// Builds a single, undragged click at a point in the component's own coordinates, with the press
// position and time equal to the event's.
juce::MouseEvent eventAt (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, p, now, 1, false };
}

// Calls the handler directly, so no real pointer is needed. JUCE itself is not told, so the
// picture shows what the control records in mouseEnter and not what isMouseOver would report.
void hover (juce::Component& c)
{
    c.mouseEnter (eventAt (c, c.getLocalBounds().getCentre().toFloat()));
}

// Sends neither an enter before nor a release after, so the control is still pressed when the
// picture is taken. A state that should also look hovered has to call hover first, as the pressed
// knob does.
void press (juce::Component& c)
{
    c.mouseDown (eventAt (c, c.getLocalBounds().getCentre().toFloat(), juce::ModifierKeys::leftButtonModifier));
}

ui_core::Rotary3DKnobStyle knobStyle (const SampleColours& colours)
{
    ui_core::Rotary3DKnobStyle style;
    style.bodyColour = colours.body;
    style.accentColour = colours.accent;
    style.trackColour = colours.track;
    return style;
}

ui_core::ModDepthRingStyle ringStyle (const SampleColours& colours)
{
    ui_core::ModDepthRingStyle style;
    style.depthColour = colours.secondary;
    style.thumbColour = colours.secondary;
    return style;
}

// Hover and drag share one fill colour; the outline is what tells them apart.
ui_core::VerticalSliderStyle sliderStyle (const SampleColours& colours)
{
    ui_core::VerticalSliderStyle style;
    style.fillColour = colours.accent;
    style.fillHoverColour = colours.accentHover;
    style.fillDragColour = colours.accentHover;
    style.outlineColour = colours.outline;
    style.outlineHoverColour = colours.outlineHover;
    style.outlineDragColour = colours.text;
    style.backgroundColour = colours.body;
    style.cornerRadius = 4.0f;
    return style;
}

using KnobFrame = Framed<ui_core::Rotary3DKnob>;

void renderKnobs (gallery::Sink& sink)
{
    const SampleColours colours (sink.variant());
    // Returns the frame through a pointer because a JUCE component can be neither copied nor
    // moved. The range is set before the value so that the value is placed on the 0 to 1 scale.
    const auto makeKnob = [&] (double value) {
        auto frame = std::make_unique<KnobFrame> (colours.background, 8);
        frame->control.setStyle (knobStyle (colours));
        frame->control.setRange (0.0, 1.0);
        frame->control.setValue (value, juce::dontSendNotification);
        return frame;
    };

    // The size is that of the knob alone; the padding is added when rendering. An empty prepare
    // means the knob is drawn as built.
    struct KnobState
    {
        const char* name;
        int size;
        double value;
        std::function<void (ui_core::Rotary3DKnob&)> prepare;
    };
    // The display value case sets 0.8 against a real value of 0.35, so the two can be told apart
    // in the picture.
    const KnobState states[] = {
        { "knob-normal", 56, 0.35, {} },
        { "knob-minimum", 56, 0.0, {} },
        { "knob-maximum", 56, 1.0, {} },
        { "knob-hover", 56, 0.35, [] (auto& k) { hover (k); } },
        { "knob-pressed", 56, 0.35, [] (auto& k) { hover (k); press (k); } },
        { "knob-highlighted", 56, 0.35, [] (auto& k) { k.setHighlighted (true); } },
        { "knob-disabled", 56, 0.35, [] (auto& k) { k.setEnabled (false); } },
        { "knob-display-value", 56, 0.35, [] (auto& k) { k.setDisplayValue (0.8); } },
        { "knob-large", 120, 0.6, {} },
        { "knob-entry-open", 56, 0.35, [] (auto& k) { k.getTextEntry().tryStart(); } },
    };
    for (const auto& state : states)
    {
        auto frame = makeKnob (state.value);
        // The cast relies on the callback receiving the very component passed to render. Prepare
        // is tested first because calling an empty std::function throws.
        sink.render (state.name, *frame, state.size + 16, state.size + 16, [&state] (juce::Component& c) {
            if (state.prepare)
                state.prepare (static_cast<KnobFrame&> (c).control);
        });
        // Runs after every state, although just the last one opens the typed entry, and has to
        // happen while the frame still exists.
        frame->control.getTextEntry().finish (false);
    }

    struct RingState
    {
        const char* name;
        int size;
        double value, depth;
        bool hovered;
    };
    // Value plus depth stays inside the range in each case: 0.4 + 0.35 = 0.75, 0.7 - 0.5 = 0.2 and
    // 0.5 + 0.25 = 0.75.
    const RingState ringStates[] = {
        { "knob-ring", 64, 0.4, 0.35, false },
        { "knob-ring-negative", 64, 0.7, -0.5, false },
        { "knob-ring-hover", 64, 0.4, 0.35, true },
        { "knob-ring-large", 128, 0.5, 0.25, false },
    };
    for (const auto& state : ringStates)
    {
        auto frame = makeKnob (state.value);
        sink.render (state.name, *frame, state.size + 16, state.size + 16, [&, state] (juce::Component& c) {
            auto& knob = static_cast<KnobFrame&> (c).control;
            knob.setDepthRingStyle (ringStyle (colours));
            // The ring is fetched below through a pointer that is used without a check, so it is
            // made visible first; keep this order.
            knob.setDepthRingVisible (true);
            knob.getDepthRing()->setValue (state.depth, juce::dontSendNotification);
            if (state.hovered)
                hover (knob);
        });
    }
}

using SliderFrame = Framed<ui_core::VerticalSlider>;
using ThumbFrame = Framed<ui_core::DepthThumb>;

void renderSliders (gallery::Sink& sink)
{
    const SampleColours colours (sink.variant());

    struct SliderState
    {
        const char* name;
        int width, height;
        std::function<void (ui_core::VerticalSlider&)> prepare;
    };
    // The dragged state is a press without any movement, and the effective amount of 0.8 is set
    // against a slider value of 0.45.
    const SliderState states[] = {
        { "slider-normal", 20, 100, {} },
        { "slider-hover", 20, 100, [] (auto& s) { hover (s); } },
        { "slider-dragged", 20, 100, [] (auto& s) { press (s); } },
        { "slider-disabled", 20, 100, [] (auto& s) { s.setEnabled (false); } },
        { "slider-effective-amount", 20, 100, [] (auto& s) { s.setEffectiveAmount (0.8); } },
        { "slider-caption-value-line", 28, 160, [] (auto& s) {
              // Starts from the style already on the slider, so the colours given at construction
              // are kept and just the caption and the line are added.
              auto style = s.getStyle();
              style.caption = "L1";
              style.valueLineThickness = 2.0f;
              s.setStyle (style);
          } },
    };
    for (const auto& state : states)
    {
        SliderFrame frame (colours.background, 8, sliderStyle (colours));
        frame.control.setRange (0.0, 1.0);
        frame.control.setValue (0.45, juce::dontSendNotification);
        sink.render (state.name, frame, state.width + 16, state.height + 16, [&state] (juce::Component& c) {
            if (state.prepare)
                state.prepare (static_cast<SliderFrame&> (c).control);
        });
    }

    struct ThumbState
    {
        const char* name;
        double base, depth;
        bool active, shown;
    };
    // The inactive case repeats the numbers of the first one, so those two pictures differ by the
    // active flag alone. The last case has zero depth and is the one that sets shown.
    const ThumbState thumbStates[] = {
        { "depth-thumb-active", 0.25, 0.5, true, false },
        { "depth-thumb-negative", 0.7, -0.4, true, false },
        { "depth-thumb-inactive", 0.25, 0.5, false, false },
        { "depth-thumb-shown-zero", 0.5, 0.0, true, true },
    };
    for (const auto& state : thumbStates)
    {
        ThumbFrame frame (colours.background, 8);
        auto& thumb = frame.control;
        thumb.style.lineColour = colours.outline;
        thumb.style.depthColour = colours.secondary;
        thumb.baseValue = state.base;
        thumb.setDepth (state.depth);
        thumb.shown = state.shown;
        thumb.setActive (state.active);
        sink.render (state.name, frame, 30, 116, [] (juce::Component& c) {
            auto& t = static_cast<ThumbFrame&> (c).control;
            // Depends on the laid out size, so it is done in the callback. The 30 by 116 page less
            // 8 pixels a side gives a thumb of 14 by 100, and taking 4 off the top and bottom
            // leaves a track 92 high.
            t.trackBounds = t.getLocalBounds().toFloat().reduced (0.0f, 4.0f);
        });
    }
}

using LabelFrame = Framed<ui_core::TextLabel>;
using EditorFrame = Framed<ui_core::TextEditor>;

void renderText (gallery::Sink& sink)
{
    const SampleColours colours (sink.variant());

    struct LabelState
    {
        const char* name;
        std::function<void (ui_core::TextLabelStyle&)> adjust;
        bool disabled;
    };
    // Each adjust function changes the common style before it reaches the label, so a case lists
    // just what differs from the normal look.
    const LabelState states[] = {
        { "label-normal", {}, false },
        { "label-disabled", {}, true },
        { "label-upper-left", [] (auto& s) { s.upperCase = true; s.justification = juce::Justification::centredLeft; s.marginX = 6; }, false },
        { "label-background", [&] (auto& s) { s.backgroundColour = colours.body; s.textColour = colours.accent; }, false },
    };
    for (const auto& state : states)
    {
        LabelFrame frame (colours.background, 4, "Drive Amount");
        ui_core::TextLabelStyle style;
        style.font = ui_core::fonts::inter (1, 13.0f);
        style.textColour = colours.text;
        if (state.adjust)
            state.adjust (style);
        frame.control.setStyle (style);
        frame.control.setEnabled (! state.disabled);
        // The preferred height is asked for after the style is set, since the style brings the
        // font. Of the 16 pixels added, the frame's padding of 4 takes 8, so the label ends up 8
        // higher than it asked for and 152 wide.
        sink.render (state.name, frame, 160, 8 + frame.control.getPreferredHeight() + 8);
    }

    struct EditorState
    {
        const char* name;
        bool multiLine, readOnly;
        int height;
        const char* text;
    };
    // Six lines at font size 13 come to at least 78 pixels, more than the 70 given, so the
    // multi-line case shows text that does not fit.
    const EditorState editors[] = {
        { "editor-single-line", false, false, 28, "sin(x * 3) * 0.8" },
        { "editor-read-only", false, true, 28, "tanh(2x)" },
        { "editor-multi-line", true, false, 70,
          "one line\ntwo lines\nthree lines\nfour lines\nfive lines\nsix lines" },
    };
    for (const auto& state : editors)
    {
        EditorFrame frame (colours.background, 6, "field");
        ui_core::TextEditorStyle style;
        style.font = ui_core::fonts::spaceMono (13.0f);
        style.backgroundColour = colours.body;
        style.outlineColour = colours.outline;
        style.textColour = colours.text;
        style.multiLine = state.multiLine;
        style.readOnly = state.readOnly;
        style.focusedOutlineColour = colours.accent;
        // Carries the multi-line setting, so it goes in before the text with its line breaks.
        frame.control.setStyle (style);
        frame.control.setText (state.text);
        sink.render (state.name, frame, 220, state.height + 12);
    }
}

// The three functions share one page name, so their picture names have to stay distinct, which the
// prefixes see to. Each builds its own SampleColours and so applies the variant itself, without
// relying on another having run first.
gallery::Registration knobs { "controls", renderKnobs };
gallery::Registration sliders { "controls", renderSliders };
gallery::Registration text { "controls", renderText };

} // namespace

} // namespace controls_gallery_cases
