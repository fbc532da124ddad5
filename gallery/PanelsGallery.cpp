/*
 * Renders the strips, the editor panel, the control panels and the modulator slot in fixed states.
 * Each page function first puts the variant's hues into the theme, then builds its components as
 * locals, sets their values and passes them to renderFramed, which wraps them in a Frame for the
 * sink. The components last only for the function or one loop pass, so the sink has to finish its
 * picture before render returns. The registrations at the end add the page functions to the
 * gallery's list during static initialisation.
 */
#include "gallery/GalleryTheme.h"

#include "plugin/editor/EditorWidgets.h"
#include "ui_core/EmbeddedDrawings.h"
#include "ui_core/theme/ControlStyleBuilders.h"
#include "ui_panels/EditorPanel.h"
#include "ui_panels/HorizontalStrip.h"
#include "ui_panels/MixerControlsPanel.h"
#include "ui_panels/ModulatorSlotPanel.h"
#include "ui_panels/SingleKnobPanels.h"

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace panels_gallery_cases {

namespace
{
using Align = ui_panels::HorizontalStrip::Align;

// The window background behind one panel, with a margin so shadows show.
class Frame : public juce::Component
{
public:
    // Keeps a reference and takes no ownership, so the content must outlive the frame.
    explicit Frame (juce::Component& content, int margin = 12) : child (content), inset (margin)
    {
        addAndMakeVisible (child);
    }
    void paint (juce::Graphics& g) override { g.fillAll (ui_core::theme::palette()[0]); }
    void resized() override { child.setBounds (getLocalBounds().reduced (inset)); }

private:
    juce::Component& child;
    int inset;
};

// Width and height are the content's own size. The 24 added to each is twice Frame's default
// margin of 12, so a 506 x 32 strip gives a 530 x 56 picture and still gets exactly 506 x 32 after
// resized() takes the margin off. If that default changes, the 24 must change with it. The prepare
// callback receives the Frame, not the content.
void renderFramed (gallery::Sink& sink, const juce::String& name, juce::Component& content, int width, int height,
                   const std::function<void (juce::Component&)>& prepare = {})
{
    Frame frame (content);
    sink.render (name, frame, width + 24, height + 24, prepare);
}

void renderStrips (gallery::Sink& sink)
{
    // The theme is shared by the whole run and still holds the hues of whatever page ran before.
    // This has to come before the styles and widgets are made, since only what is read from the
    // theme afterwards follows the variant.
    gallery::applyVariant (sink.variant());

    ui_panels::HorizontalStrip topBar;
    topBar.setStyle (editor_widgets::makeTopBarStripStyle());
    // Takes the button over, gives it its size and hands ownership back, so the call can sit
    // inside addItem.
    auto sized = [] (std::unique_ptr<ui_core::IconButton> b) { b->setSize (24, 24); return b; };
    topBar.addItem (sized (editor_widgets::makeMenuButton()), false, true, Align::Left);
    // A bare component paints nothing, so the middle of the bar stays empty between the menu
    // button and the undo and redo buttons.
    topBar.addItem (std::make_unique<juce::Component>(), true, true, Align::Centre);
    topBar.addItem (sized (editor_widgets::makeUndoButton()), false, true, Align::Right);
    topBar.addItem (sized (editor_widgets::makeRedoButton()), false, false, Align::Right);
    renderFramed (sink, "top-bar", topBar, 506, 32);

    ui_panels::HorizontalStrip settings;
    settings.setStyle (editor_widgets::makeSettingsStripStyle());
    auto logo = editor_widgets::makeLogoButton();
    // As high as the 58 the strip is rendered at below.
    logo->setSize (58, 58);
    settings.addItem (std::move (logo), false, true, Align::Left);
    auto os = editor_widgets::makeOversamplingCombo();
    os->setSelectedId (3);
    settings.addItem (std::move (os), false, true, Align::Left);
    auto clip = editor_widgets::makeClipModeCombo();
    clip->setSelectedId (4);
    settings.addItem (std::move (clip), false, false, Align::Left);
    auto dc = editor_widgets::makeDcBlockToggle();
    // The state is set for the picture alone; dontSendNotification keeps listeners from running.
    dc->setToggleState (true, juce::dontSendNotification);
    settings.addItem (std::move (dc), false, false, Align::Left);
    auto hysteresis = editor_widgets::makeHysteresisToggle();
    hysteresis->setToggleState (true, juce::dontSendNotification);
    hysteresis->setLevel (0.6f);
    settings.addItem (std::move (hysteresis), false, false, Align::Left);
    auto env = editor_widgets::makeEnvelopeChip();
    env->setOn (true);
    env->setLevel (0.5f);
    settings.addItem (std::move (env), false, true, Align::Right);
    auto lfo = editor_widgets::makeLfoChip();
    lfo->setActive (true);
    lfo->setOn (true);
    lfo->setLevel (0.8f);
    settings.addItem (std::move (lfo), false, false, Align::Right);
    renderFramed (sink, "settings-strip", settings, 506, 58);

    // Separators and the collapse rule, on a plain bordered strip.
    ui_panels::HorizontalStripStyle plain;
    plain.backgroundColour = ui_core::theme::palette()[2];
    plain.borderAlpha = 0.3f;
    plain.separatorAlpha = 0.6f;
    // The four blocks are 60 + 60 + 40 + 60 = 220 wide together. They fit in the 420 strip, which
    // shows the separators, but not in the 200 one, even before any spacing, so that picture shows
    // the collapse. Changing a block's width means checking that the sum still lies between the
    // two strip widths.
    for (const auto& [name, width] : { std::pair { "strip-separators", 420 }, { "strip-collapsed", 200 } })
    {
        ui_panels::HorizontalStrip strip;
        strip.setStyle (plain);
        // Each call makes a new button, because the strip takes ownership of every item it is
        // given.
        auto block = [] (int w) {
            auto b = std::make_unique<juce::TextButton> ("block");
            b->setSize (w, 20);
            return b;
        };
        strip.addItem (block (60), false, true, Align::Left);
        strip.addItem (block (60), false, true, Align::Centre);
        strip.addItem (block (40), false, false, Align::Centre);
        strip.addItem (block (60), false, true, Align::Right);
        renderFramed (sink, name, strip, width, 40);
    }
}

void renderEditorPanel (gallery::Sink& sink)
{
    gallery::applyVariant (sink.variant());
    ui_panels::EditorPanel panel;
    auto style = ui_panels::EditorPanelStyle(); // the plain record shows the frame; the theme's draws none
    panel.setStyle (style);
    // Owns the header and tool buttons, while the panel is given plain pointers to them. The
    // vector must therefore last until the picture is rendered. Its growth does no harm to
    // pointers already collected, since it moves the unique_ptrs and not the buttons they point
    // to.
    std::vector<std::unique_ptr<juce::TextButton>> buttons;
    std::vector<juce::Component*> header, tools;
    for (int i = 0; i < 5; ++i)
        header.push_back (buttons.emplace_back (std::make_unique<juce::TextButton> (juce::String (i + 1))).get());
    for (int i = 0; i < 3; ++i)
        tools.push_back (buttons.emplace_back (std::make_unique<juce::TextButton> ("t")).get());
    juce::TextButton toolComponent ("tool component"), content ("content");
    panel.setHeaderItems (header);
    panel.setToolbarItems (tools);
    panel.setToolbarComponent (&toolComponent);
    panel.setContentComponent (&content);
    renderFramed (sink, "editor-panel", panel, 300, 140);
}

void renderControlPanels (gallery::Sink& sink)
{
    gallery::applyVariant (sink.variant());
    const auto panelStyle = editor_widgets::makeControlPanelStyle();

    // Unlinked, linked, and linked with the input moved since: OUT shows the level that plays
    // and marks Output Gain's own value on its arc.
    for (const int state : { 0, 1, 2 })
    {
        // States 1 and 2 are both linked; they differ only in the output knob below.
        const bool linked = state > 0;
        ui_panels::MixerControlsPanel mixer;
        // The mixer receives the link and normalise buttons by pointer, so both stay local to this
        // loop pass and alive through renderFramed.
        ui_core::IconButton link ("link");
        link.setStyle (ui_core::theme::makePanelIconButtonStyle());
        link.setIconSvg (ui_core::embeddedSvg ("magnet.svg").toRawUTF8());
        link.setSize (20, 20);
        auto norm = editor_widgets::makeAutoNormalizeButton();
        norm->setSize (44, 18);
        norm->setToggleState (linked, juce::dontSendNotification);
        mixer.setStyle (panelStyle);
        mixer.setLinkButton (&link);
        mixer.setNormalizeButton (norm.get());
        mixer.setLinked (linked);
        mixer.getInputKnob().setValue (-6.0);
        // States 0 and 1 show 3.5 with no mark. State 2 shows -2.5 and has 3.5 marked as the
        // second value, so the two positions can be told apart on the arc.
        mixer.getOutputKnob().setValue (state == 2 ? -2.5 : 3.5);
        if (state == 2)
            mixer.getOutputKnob().setSecondValueMark (3.5);
        mixer.getMixKnob().setValue (75.0);
        renderFramed (sink, state == 0 ? "mixer-unlinked" : state == 1 ? "mixer-linked" : "mixer-linked-offset", mixer, 282, 170);
    }

    // The knob value is 0.35 in both passes, so the two pictures differ only by the active state.
    for (const bool active : { true, false })
    {
        ui_panels::HysteresisControlsPanel hysteresis;
        hysteresis.setStyle (panelStyle);
        hysteresis.setActive (active);
        hysteresis.getKnob().setValue (0.35);
        renderFramed (sink, active ? "hysteresis-on" : "hysteresis-off", hysteresis, 96, 90);
    }

    ui_panels::SurgeControlsPanel surge;
    surge.setStyle (panelStyle);
    surge.getKnob().setValue (1.2);
    renderFramed (sink, "surge", surge, 96, 90);
}

void renderSlotPanels (gallery::Sink& sink)
{
    gallery::applyVariant (sink.variant());
    const auto panelStyle = editor_widgets::makeControlPanelStyle();

    // One row per picture. The choices are zero-based, and choiceA is used for the envelope's
    // input or the LFO's shape depending on the lfo flag.
    struct State
    {
        const char* name;
        bool lfo, accented;
        int choiceA, choiceB; // envelope: input; LFO: shape and units
    };
    const State states[] = {
        { "slot-envelope", false, false, 1, 0 },
        { "slot-envelope-off", false, false, 0, 0 },
        { "slot-envelope-accented", false, true, 2, 0 },
        { "slot-lfo-hz", true, false, 1, 0 },
        { "slot-lfo-bpm-accented", true, true, 5, 1 },
        { "slot-lfo-off", true, false, 0, 0 },
    };
    // Both sub-panels are filled on every pass, whichever one the state shows; the lfo flag
    // decides which is shown and whose width is used.
    for (const auto& state : states)
    {
        ui_panels::ModulatorSlotPanel slot;
        slot.setStyle (panelStyle);
        slot.setShowsLfo (state.lfo);
        slot.setAccented (state.accented);
        slot.setVisible (true);
        auto& env = slot.getEnvelopePanel();
        env.setInputChoice (state.choiceA);
        // Combo ids are the choice plus one, because a JUCE ComboBox uses id 0 for nothing
        // selected. In "slot-lfo-bpm-accented", choiceA 5 selects shape id 6 and choiceB 1 selects
        // units id 2. The choice and the combo are set separately, so a new state must keep the
        // two in step.
        env.inputCombo.setSelectedId (state.choiceA + 1);
        env.gainBox.setValue (-6.0);
        auto& lfo = slot.getLfoPanel();
        lfo.setShapeChoice (state.choiceA);
        lfo.setUnitsChoice (state.choiceB);
        lfo.shapeCombo.setSelectedId (state.choiceA + 1);
        lfo.unitsCombo.setSelectedId (state.choiceB + 1);
        lfo.divisionCombo.flavor = 2;
        lfo.phaseBox.setValue (90.0);
        // Asked for after the choices are set, from the sub-panel this state shows; the height is
        // the same constant for both kinds.
        const auto width = state.lfo ? lfo.getPreferredWidth() : env.getPreferredWidth();
        renderFramed (sink, state.name, slot, width, ui_panels::ModulatorSlotPanel::height);
    }
}

// The four pages share one group, so their pictures land in one folder and the filter "panels"
// runs them all. Picture names must be unique across the four functions, because a later picture
// replaces an earlier one of the same name.
gallery::Registration strips { "panels", renderStrips };
gallery::Registration editorPanel { "panels", renderEditorPanel };
gallery::Registration controlPanels { "panels", renderControlPanels };
gallery::Registration slotPanels { "panels", renderSlotPanels };

} // namespace

} // namespace panels_gallery_cases
