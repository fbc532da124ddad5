/*
 * Draws small widgets in fixed states, one named picture per state. A static registration hands
 * each page function to the gallery, which calls it with a sink. The page derives its colours from
 * the sink's variant, builds a new widget for each state, styles and fills it, and passes it to
 * the sink, usually inside a backdrop. Hover, press, drag, text editing and timer ticks are
 * applied in a callback given to the sink, by calling the widget's handlers directly, so no real
 * mouse or elapsed time is involved. Widgets live on the stack or in a local pointer, so they and
 * their callbacks are only valid during the render call.
 */
#include "gallery/GalleryRegistry.h"

#include "tests/plugin/BareProcessor.h"

#include "ui_components/LfoDivFlavorCombo.h"
#include "ui_core/ErrorOverlayPanel.h"
#include "ui_core/InlineComboBox.h"
#include "ui_core/MixerDisplay.h"
#include "ui_core/MixerIndicatorPillbox.h"
#include "ui_core/NumberBox.h"
#include "ui_core/TooltipDisplayPanel.h"

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace widgets2_gallery_cases {

// Combo boxes, number box, error overlay, tooltip strip and mixer read-outs in their states. The
// theme's builders are not used here: each page fills its records from the variant's hue, so the
// pictures show the widgets' own drawing.
namespace
{

struct GalleryColours
{
    // coloursFor fills these by position. All five have the same type, so the compiler won't
    // notice if the order here and there stops matching.
    juce::Colour background, accent, text, dimText, outline;
};

// Only the background and accent follow the variant's hue; the two text greys and the outline are
// the same in every variant.
GalleryColours coloursFor (const gallery::Variant& variant)
{
    return { juce::Colour::fromHSV (variant.primaryHue, 0.25f, 0.13f, 1.0f),
             juce::Colour::fromHSV (variant.primaryHue, 0.75f, 0.95f, 1.0f),
             juce::Colour (0xFFEDEDED), juce::Colour (0xFF8A8A8A), juce::Colour (0xFFD3D3D3) };
}

// Paints a plate behind a widget so transparent widgets are seen as they are on a panel.
class Backdrop final : public juce::Component
{
public:
    // Keeps a reference and doesn't own the widget, so the widget must outlive the backdrop.
    Backdrop (juce::Component& contentToShow, juce::Colour colour) : content (contentToShow), fill (colour)
    {
        addAndMakeVisible (content);
    }

    void paint (juce::Graphics& g) override { g.fillAll (fill); }
    // The widget fills the whole plate, so the size asked of the sink is the widget's own size and
    // the plate shows only where the widget is transparent.
    void resized() override { content.setBounds (getLocalBounds()); }

    juce::Component& content;
    juce::Colour fill;
};

// Renders the widget on a plate and lets prepare put it into a state first. The backdrop is local
// and is destroyed before the caller's widget, which detaches the widget from it.
void renderOnBackdrop (gallery::Sink& sink, const juce::String& name, juce::Component& widget, int width, int height,
                       juce::Colour background, const std::function<void (juce::Component&)>& prepare = {})
{
    Backdrop backdrop (widget, background);
    // The sink passes the component it renders, here the backdrop, so that argument is ignored and
    // prepare gets the widget. This is why callers can cast to their widget's type. The captures
    // are references and must not be used after this function returns.
    sink.render (name, backdrop, width, height, [&widget, &prepare] (juce::Component&)
    {
        // Calling an empty std::function would throw, and pages without an interaction pass none.
        if (prepare)
            prepare (widget);
    });
}

// Builds a single-click event at a position local to the component, which is both its target and
// its originator. The press position and time equal the event's own, so by itself the event
// reports no drag distance.
juce::MouseEvent galleryMouseEvent (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 1, false);
}

// Calls the handler directly at the widget's centre and leaves the real pointer alone. Going
// through Component& lets one lambda serve every widget type.
const auto hover = [] (juce::Component& c) { c.mouseEnter (galleryMouseEvent (c, c.getLocalBounds().getCentre().toFloat())); };

ui_core::InlineComboBoxStyle comboStyle (const GalleryColours& colours)
{
    ui_core::InlineComboBoxStyle style;
    style.labelFont = juce::Font (10.0f, juce::Font::bold);
    style.valueFont = juce::Font (13.0f);
    style.labelColour = colours.dimText;
    style.valueColour = colours.text;
    style.hoverFillColour = colours.accent;
    style.hoverFillAlpha = 0.08f;
    style.hoverBorderColour = colours.outline;
    return style;
}

void comboPages (gallery::Sink& sink)
{
    const auto colours = coloursFor (sink.variant());
    const auto style = comboStyle (colours);

    // A new combo for each picture keeps the hovered, disabled and cleared states apart. It is
    // returned by pointer because JUCE components can be neither copied nor moved.
    const auto makeScale = [&style]
    {
        auto combo = std::make_unique<ui_core::InlineComboBox> ("Scale");
        combo->setStyle (style);
        combo->addItem ("Linear", 1, "Lin");
        combo->addItem ("Logarithmic", 2, "Log");
        combo->setSelectedId (2);
        return combo;
    };

    auto normal = makeScale();
    renderOnBackdrop (sink, "inline-normal", *normal, 100, 40, colours.background);
    auto hovered = makeScale();
    renderOnBackdrop (sink, "inline-hover", *hovered, 100, 40, colours.background, hover);
    auto disabled = makeScale();
    disabled->setEnabled (false);
    renderOnBackdrop (sink, "inline-disabled", *disabled, 100, 40, colours.background);
    auto nothingChosen = makeScale();
    // Neither item has the id -1, so this replaces the selection of item 2 that makeScale made.
    nothingChosen->setSelectedId (-1);
    renderOnBackdrop (sink, "inline-nothing-chosen", *nothingChosen, 100, 40, colours.background);

    ui_core::CompactComboBox compact ("Mode");
    compact.setStyle (style);
    compact.addItem ("Morph", 1);
    compact.addItem ("Sum", 2);
    compact.setSelectedId (1);
    renderOnBackdrop (sink, "compact-normal", compact, 80, 28, colours.background);
    ui_core::CompactComboBox compactHover ("Mode");
    compactHover.setStyle (style);
    // Far too long for the 80 pixel width, to force the shortened text.
    compactHover.addItem ("A very long mode name", 1);
    compactHover.setSelectedId (1);
    renderOnBackdrop (sink, "compact-hover-ellipsis", compactHover, 80, 28, colours.background, hover);

    struct LfoState { const char* name; int division; int flavor; bool enabled; bool hovered; };
    // The names follow the numbers: quarter, bar and 2bar go with divisions 3, 5 and 6, triplet
    // and dotted with flavors 2 and 3. Change both together or the picture is mislabelled.
    const LfoState lfoStates[] = { { "lfo-quarter-triplet", 3, 2, true, false }, { "lfo-bar-dotted-hover", 5, 3, true, true },
                                   { "lfo-2bar-triplet-disabled", 6, 2, false, false } };
    for (const auto& state : lfoStates)
    {
        ui_components::LfoDivFlavorCombo lfo ("Rate");
        lfo.setStyle (style);
        lfo.division = state.division;
        lfo.flavor = state.flavor;
        lfo.setEnabled (state.enabled);
        // The lambda and nullptr share no common type, so the conditional needs the explicit
        // std::function. Its other branch becomes an empty function, which renderOnBackdrop skips.
        renderOnBackdrop (sink, state.name, lfo, 90, 40, colours.background,
                          state.hovered ? std::function<void (juce::Component&)> (hover) : nullptr);
    }
}

// Objects in one source file are initialized from top to bottom, so these pages register in the
// order they appear here.
const gallery::Registration comboRegistration { "widgets2-combos", comboPages };

// Something to dim: a striped panel standing in for the editor under the overlay.
class StripedPanel final : public juce::Component
{
public:
    explicit StripedPanel (GalleryColours c) : colours (c) {}

    void paint (juce::Graphics& g) override
    {
        g.fillAll (colours.background);
        g.setColour (colours.accent);
        // An 8 pixel stripe every 24 pixels: a 480 pixel panel gets 20, the last starting at x =
        // 456.
        for (int x = 0; x < getWidth(); x += 24)
            g.fillRect (x, 0, 8, getHeight());
    }

    GalleryColours colours;
};

void overlayPages (gallery::Sink& sink)
{
    const auto colours = coloursFor (sink.variant());
    struct State { const char* name; int width; int height; const char* title; juce::String message; };
    // Covers an ordinary message, a wrapping one of six repeats (294 characters), a panel only 150
    // pixels wide, and empty title and message.
    const State states[] = {
        { "overlay-invalid-expression", 480, 260, "Invalid Expression", "Unknown function 'sinn' at position 3." },
        { "overlay-long-message", 480, 260, "Invalid Expression",
          juce::String::repeatedString ("Unexpected token near the end of the expression. ", 6) },
        { "overlay-narrow-panel-overhangs", 150, 200, "Invalid Expression", "Division by zero." },
        { "overlay-empty", 320, 160, "", "" },
    };
    for (const auto& state : states)
    {
        StripedPanel editor (colours);
        editor.setSize (state.width, state.height);
        // Declared after the editor so that it is destroyed first, while the panel it was shown
        // over still exists.
        ui_core::ErrorOverlayPanel overlay;
        overlay.setTitle (state.title);
        overlay.setMessage (state.message);
        overlay.showOver (editor);
        // The editor is what gets rendered, with the overlay on top. StripedPanel doesn't lay out
        // children, so the callback fits the overlay to the size the sink gave the panel.
        sink.render (state.name, editor, state.width, state.height,
                     [&overlay] (juce::Component& top) { overlay.setBounds (top.getLocalBounds()); });
    }
}

const gallery::Registration overlayRegistration { "widgets2-overlay", overlayPages };

void tooltipPages (gallery::Sink& sink)
{
    const auto colours = coloursFor (sink.variant());
    const juce::String shortTip = "Drag to draw the curve; hold Shift for straight lines";
    const juce::String longTip = "Spline: drag an anchor to move it, double-click the curve to add one, "
                                 "right-click an anchor for its menu";

    struct State { const char* name; juce::String text; int ticks; bool rounded; float opacity; };
    // The number after the text is how many timer ticks run before the picture: 30 for the long
    // tip, one for the others. The last two entries differ only in opacity.
    const State states[] = {
        { "tooltip-empty", {}, 1, false, 1.0f },
        { "tooltip-fits-centred", shortTip, 1, false, 1.0f },
        { "tooltip-long-shortened", longTip, 30, false, 1.0f },
        { "tooltip-long-count-kept", "Couldn't load Damaged deep-nesting-1e5: the file is damaged (and 7 more that couldn't be loaded)",
          1, false, 1.0f },
        { "tooltip-rounded-border", shortTip, 1, true, 1.0f },
        { "tooltip-half-opacity", shortTip, 1, true, 0.5f },
    };
    for (const auto& state : states)
    {
        ui_core::TooltipDisplayPanel panel;
        ui_core::TooltipPanelStyle style;
        style.font = juce::Font (12.0f);
        style.textColour = colours.dimText;
        style.backgroundColour = colours.background.darker (0.4f);
        style.backgroundOpacity = state.opacity;
        // The other states keep the style's default corner and border.
        if (state.rounded)
        {
            style.cornerRadius = 6.0f;
            style.borderWidth = 1.0f;
            style.borderColour = colours.accent;
        }
        panel.setStyle (style);
        // The provider holds its own copy of the text, so it doesn't depend on the loop's entry.
        panel.tooltipProvider = [text = state.text] { return text; };
        // The plate uses the accent here, not the page background, so that the half-opacity strip
        // visibly lets another colour through.
        renderOnBackdrop (sink, state.name, panel, 360, 22, colours.accent.withAlpha (0.35f),
                          [ticks = state.ticks] (juce::Component& c)
                          {
                              // Driving the timer callback by hand makes the picture depend on the
                              // number of ticks and not on how long the render took.
                              for (int tick = 0; tick < ticks; ++tick)
                                  static_cast<ui_core::TooltipDisplayPanel&> (c).timerCallback();
                          });
    }
}

const gallery::Registration tooltipRegistration { "widgets2-tooltip", tooltipPages };

void mixerPages (gallery::Sink& sink)
{
    const auto colours = coloursFor (sink.variant());

    ui_core::MixerDisplayStyle display;
    display.valueFont = juce::Font (13.0f);
    display.labelFont = juce::Font (9.0f, juce::Font::bold);
    display.unitFont = juce::Font (9.0f);
    display.labelColour = colours.dimText;
    display.valueColour = colours.text;
    display.unitColour = colours.dimText;
    display.backgroundColour = colours.background.brighter (0.15f);
    display.backgroundHoverColour = colours.background.brighter (0.3f);
    display.backgroundPressedColour = colours.accent.darker (0.6f);
    display.borderColour = colours.accent;
    display.borderAlpha = 0.8f;

    struct DisplayState { const char* name; float input; float output; float mix; bool hovered; bool pressed; bool highlighted; };
    // Several values sit on rounding edges. To one decimal, -0.04 rounds to a zero that could keep
    // its minus sign, while -0.05 lies on the halfway point. To whole numbers, 50.5 and 51.5 give
    // 50 and 52 when halves go to even, but 51 and 52 when they go up.
    const DisplayState displayStates[] = {
        { "display-rest", -0.04f, 3.0f, 100.0f, false, false, false },
        { "display-hover", -12.35f, -0.05f, 50.5f, true, false, false },
        { "display-highlighted", 24.0f, -36.0f, 51.5f, false, false, true },
        { "display-pressed", 0.0f, 0.0f, 0.0f, false, true, false },
    };
    for (const auto& state : displayStates)
    {
        // Declared before the mixer, which is built on its parameters, so it is destroyed after
        // it. A new one per state also starts each picture from the default parameter values.
        integration_test::BareProcessor processor; // the processor's own parameter layout
        // std::pair deduces const char* for the ids despite their different lengths, so all three
        // entries have one type, as the list requires.
        for (const auto& [id, value] : { std::pair { "inputGain", state.input }, std::pair { "outputGain", state.output },
                                         std::pair { "dry_wet_mix", state.mix } })
        {
            auto* parameter = processor.parameters.getParameter (id);
            // The host call expects a value from 0 to 1, so plain values such as -12.35 must first
            // be mapped through the parameter's own range.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
        ui_core::MixerDisplay mixer (processor.parameters);
        mixer.setStyle (display);
        mixer.refreshValues();
        renderOnBackdrop (sink, state.name, mixer, 152, 40, colours.background, [state] (juce::Component& c)
        {
            auto& m = static_cast<ui_core::MixerDisplay&> (c);
            // Half-way down the 40 pixel height and just left of the middle of the 152 pixel
            // width. Hover and press share this point.
            const auto at = galleryMouseEvent (m, { 70.0f, 20.0f });
            if (state.hovered)
                m.mouseEnter (at);
            if (state.pressed)
                m.mouseDown (at);
            // Runs for every state, so the flag is also set explicitly to false.
            m.setHighlighted (state.highlighted);
        });
    }

    ui_core::MixerIndicatorPillboxStyle pillStyle;
    pillStyle.font = juce::Font (10.0f, juce::Font::bold);
    pillStyle.textColour = colours.dimText;
    pillStyle.activeTextColour = colours.background;
    pillStyle.borderColour = colours.dimText;
    pillStyle.activeBorderColour = colours.accent;
    pillStyle.activeFillColour = colours.accent;
    pillStyle.dividerColour = colours.dimText;

    struct PillState { const char* name; bool normalize; bool link; };
    // All four combinations of the two flags, so the pictures show each half alone and both side
    // by side.
    for (const auto& state : { PillState { "pill-both-off", false, false }, PillState { "pill-normalize-on", true, false },
                               PillState { "pill-link-on", false, true }, PillState { "pill-both-on", true, true } })
    {
        ui_core::MixerIndicatorPillbox pill;
        pill.setStyle (pillStyle);
        pill.setAutoNormalizeActive (state.normalize);
        pill.setGainLinkActive (state.link);
        // The width comes from the pill itself and is asked for after the style is set, since the
        // style carries the font.
        renderOnBackdrop (sink, state.name, pill, pill.getPreferredWidth(), 14, colours.background);
    }
}

const gallery::Registration mixerRegistration { "widgets2-mixer", mixerPages };

void numberBoxPages (gallery::Sink& sink)
{
    const auto colours = coloursFor (sink.variant());
    ui_core::NumberBoxStyle style;
    style.labelFont = juce::Font (10.0f, juce::Font::bold);
    style.valueFont = juce::Font (13.0f);
    style.labelColour = colours.dimText;
    style.valueColour = colours.text;
    style.fillColour = colours.background.brighter (0.1f);
    style.fillAlpha = 1.0f;
    style.hoverFillColour = colours.accent;
    style.hoverFillAlpha = 0.12f;
    style.dragFillColour = colours.accent;
    style.dragFillAlpha = 0.25f;
    style.hoverBorderColour = colours.accent;
    style.suffix = "";

    enum class Interaction { none, hover, drag, edit };
    struct State { const char* name; const char* label; double minimum; double maximum; double interval; double value;
                   const char* suffix; Interaction interaction; bool enabled; };
    // The fraction entry needs four decimals: 0.0042 is 42 steps of 0.0001 in a range of 0 to 1.
    // The last entry repeats the first with the box disabled.
    const State states[] = {
        { "number-harmonic-rest", "Harmonic", 1.0, 200.0, 1.0, 3.0, "", Interaction::none, true },
        { "number-harmonic-hover", "Harmonic", 1.0, 200.0, 1.0, 3.0, "", Interaction::hover, true },
        { "number-strength-dragging", "Strength", 0.0, 100.0, 1.0, 40.0, "%", Interaction::drag, true },
        { "number-harmonic-editing", "Harmonic", 1.0, 200.0, 1.0, 17.0, "", Interaction::edit, true },
        { "number-fraction-small", "Depth", 0.0, 1.0, 0.0001, 0.0042, " s", Interaction::none, true },
        { "number-disabled", "Harmonic", 1.0, 200.0, 1.0, 3.0, "", Interaction::none, false },
    };
    for (const auto& state : states)
    {
        ui_core::NumberBox box (state.label);
        box.setStyle (style);
        // The range goes in before the value, so the value meets its own limits and interval and
        // not those the box started with.
        box.setRange (state.minimum, state.maximum, state.interval);
        box.setValue (state.value, juce::dontSendNotification);
        box.displaySuffix = state.suffix;
        box.setEnabled (state.enabled);
        renderOnBackdrop (sink, state.name, box, 80, 40, colours.background, [state] (juce::Component& c)
        {
            auto& b = static_cast<ui_core::NumberBox&> (c);
            // Fixes x at the middle of the 80 pixel width, so the interactions differ only in
            // height.
            const auto at = [&b] (float y) { return galleryMouseEvent (b, { 40.0f, y }); };
            switch (state.interaction)
            {
                case Interaction::hover: b.mouseEnter (at (20.0f)); break;
                // The press has to come first to give the drag a starting point. Moving from y =
                // 20 to y = 4 is 16 pixels upwards, and no mouseUp follows, so the box is still
                // being dragged when it is painted.
                case Interaction::drag: b.mouseDown (at (20.0f)); b.mouseDrag (at (4.0f)); break;
                case Interaction::edit: b.startTextEditing(); break;
                // Listed although it does nothing: without a default case, compilers can warn when
                // a new Interaction is left out of the switch.
                case Interaction::none: break;
            }
        });
    }
}

const gallery::Registration numberBoxRegistration { "widgets2-number", numberBoxPages };

} // namespace

} // namespace widgets2_gallery_cases
