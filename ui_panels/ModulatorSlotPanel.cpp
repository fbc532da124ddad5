/*
 * Shows one modulator's controls as a row, with two interchangeable rows sharing one strip. The
 * base view does the measuring, placing and painting; each derived view supplies its controls
 * through slots() and its looks through applyStyles(). refreshStyles() builds a normal and an
 * accented look from the theme, and applyStyles() hands out the one that the accent flag selects,
 * so it must run once before the accent is switched. The choice setters only record a choice and
 * enable or disable controls; they do not change what the combos display. The strip forwards
 * styling to both views, shown or hidden, and takes its width from the shown one.
 */
#include "ui_panels/ModulatorSlotPanel.h"

#include "ui_core/theme/PanelStyleBuilders.h"
#include "ui_core/theme/ThemePalette.h"
#include "ui_panels/ModulatorValueFormats.h"

#include <cmath>

namespace ui_panels
{

namespace
{
// Goes through CharPointer_UTF8 because juce::String's plain char pointer constructor expects
// ASCII.
const juce::String degreeSign (juce::CharPointer_UTF8 ("\xc2\xb0"));

// The theme's combo look with a tighter padding; the accent variant shows values in the
// secondary accent.
ui_core::InlineComboBoxStyle comboLook (bool accent)
{
    auto style = ui_core::theme::makeInlineComboBoxStyle();
    style.paddingX = 2;
    if (accent)
        style.valueColour = ui_core::theme::palette()[49];
    return style;
}

// The suffix is part of the look, and only the gain box uses one. The other boxes get their unit
// from the format function passed to setUpBox(), so giving them a suffix as well would state the
// unit twice.
ui_core::NumberBoxStyle boxLook (bool accent, const juce::String& suffix = {})
{
    auto style = ui_core::theme::makeNumberBoxStyle();
    style.suffix = suffix;
    if (accent)
    {
        // The two fields the theme fills with its primary accent.
        style.valueColour = ui_core::theme::palette()[49];
        style.editBorderColour = ui_core::theme::palette()[49];
    }
    return style;
}

void setUpBox (juce::Component& parent, ui_core::NumberBox& box, const char* caption, double minimum, double maximum, double interval,
               double initial, std::function<juce::String (double)> format, const char* tooltip)
{
    box.setName (caption); // the caption doubles as the component name
    box.setRange (minimum, maximum, interval);
    // Set silently, so putting in the starting value does not count as a change.
    box.setValue (initial, juce::dontSendNotification);
    box.valueToText = std::move (format);
    box.setTooltip (tooltip);
    parent.addAndMakeVisible (box);
}

void setUpCombo (juce::Component& parent, ui_core::InlineComboBox& combo,
                 std::initializer_list<std::pair<const char*, const char*>> items, const char* tooltip)
{
    combo.setName (combo.getLabel());
    // Ids count from 1 in list order, while the choice setters count from 0: "Sidechain" is added
    // with id 3 but is input choice 2. Reordering a list therefore changes what both numbers mean.
    int id = 1;
    for (const auto& [text, shortText] : items)
        combo.addItem (text, id++, shortText);
    combo.setTooltip (tooltip);
    parent.addAndMakeVisible (combo);
}
} // namespace

//==============================================================================
ModulatorSourceView::~ModulatorSourceView() = default;

int ModulatorSourceView::widthOf (const Slot& slot) const
{
    // Measured from the control's current look on every call; nothing is cached.
    if (auto* box = dynamic_cast<const ui_core::NumberBox*> (slot.control))
    {
        const auto& s = box->getStyle();
        return captionedControlWidth (slot.caption, slot.widestValue, s.labelFont, s.valueFont, s.paddingX);
    }
    // Whatever is not a NumberBox is taken for an InlineComboBox without a check, so a control of
    // another kind in slots() would need its own branch here.
    const auto& s = static_cast<const ui_core::InlineComboBox*> (slot.control)->getStyle();
    return captionedControlWidth (slot.caption, slot.widestValue, s.labelFont, s.valueFont, s.paddingX);
}

int ModulatorSourceView::getPreferredWidth() const
{
    auto width = 4;
    for (const auto& slot : slots())
        width += widthOf (slot);
    return width;
}

void ModulatorSourceView::setPanelStyle (const ControlPanelStyle& newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    repaint();
}

// Needs no new layout: the accented looks differ from the normal ones only in colours, and widths
// depend on fonts and padding.
void ModulatorSourceView::setAccented (bool shouldBeAccented)
{
    if (accented == shouldBeAccented)
        return;
    accented = shouldBeAccented;
    applyStyles();
}

void ModulatorSourceView::resized()
{
    // Leaves 2 px above and below and caps the controls at 40 px: a 44 px view gives 40, a 30 px
    // view 26, and anything under 4 px gives 0 instead of a negative height.
    const auto h = juce::jmin (juce::jmax (getHeight() - 4, 0), 40);
    auto x = 2;
    for (const auto& slot : slots())
    {
        // Controls get their measured width whatever the view's own width is, so in a view
        // narrower than getPreferredWidth() the last ones run past the right edge.
        const auto w = widthOf (slot);
        slot.control->setBounds (x, 2, w, h);
        x += w;
    }
}

void ModulatorSourceView::paint (juce::Graphics& g)
{
    paintControlPanelBody (g, style, (float) getWidth(), (float) getHeight());
}

juce::String ModulatorSourceView::draggedTooltip (std::initializer_list<const ui_core::NumberBox*> boxes)
{
    for (const auto* box : boxes)
        if (box->isDragging())
            return const_cast<ui_core::NumberBox*> (box)->getTooltip(); // JUCE declares it non-const
    return {};
}

//==============================================================================
ModSourcePanel::ModSourcePanel()
{
    // Called from here and not from the base constructor, where refreshStyles() and applyStyles()
    // are still pure virtual.
    refreshStyles();

    setUpCombo (*this, inputCombo, { { "Off", "" }, { "Main", "" }, { "Sidechain", "SC" } },
                "Detector input bus. Off disables the envelope follower; Main listens to the plugin's audio input "
                "(post-input-gain); Sidechain listens to the host's sidechain bus.");
    setUpBox (*this, hpfBox, "HPF", 0.0, 500.0, 1.0, 0.0, formats::highPass,
              "Sidechain HPF cutoff. 0 disables the filter; values around 80-150 Hz remove the kick/bass band so it "
              "doesn't dominate the modulation.");
    setUpBox (*this, gainBox, "Gain", -36.0, 36.0, 1.0, 0.0, {},
              "Modulation source gain in dB. 0 dB = unity; positive boosts, negative attenuates.");
    setUpBox (*this, riseBox, "Rise", 0.0, 10000.0, 1.0, 5.0, formats::time,
              "Envelope rise time. Sets how quickly the envelope climbs to peak input level. 0 ms = instant.");
    setUpBox (*this, fallBox, "Fall", 0.0, 10000.0, 1.0, 150.0, formats::time,
              "Envelope fall time. Sets how quickly the envelope decays after peaks. 0 ms = instant.");
}

ModSourcePanel::~ModSourcePanel() = default;

std::vector<ModulatorSourceView::Slot> ModSourcePanel::slots() const
{
    // slots() is const so that width queries can use it, but resized() moves the controls through
    // the same list and needs them non-const.
    auto* self = const_cast<ModSourcePanel*> (this);
    // The input combo is measured by "Main" because its longest item, "Sidechain", has the short
    // text "SC".
    return { { &self->inputCombo, "Input", "Main" },
             { &self->hpfBox, "HPF", "500 Hz" },
             { &self->gainBox, "Gain", "-36 dB" },
             { &self->riseBox, "Rise", "10000 ms" },
             { &self->fallBox, "Fall", "10000 ms" } };
}

void ModSourcePanel::applyStyles()
{
    inputCombo.setStyle (accented ? comboAccentStyle : comboStyle);
    gainBox.setStyle (accented ? gainAccentStyle : gainStyle);
    riseBox.setStyle (accented ? timeAccentStyle : timeStyle);
    fallBox.setStyle (accented ? timeAccentStyle : timeStyle);
    hpfBox.setStyle (accented ? hpfAccentStyle : hpfStyle);
}

void ModSourcePanel::refreshStyles()
{
    comboStyle = comboLook (false);
    comboAccentStyle = comboLook (true);
    gainStyle = boxLook (false, " dB");
    gainAccentStyle = boxLook (true, " dB");
    timeStyle = hpfStyle = boxLook (false);
    timeAccentStyle = hpfAccentStyle = boxLook (true);
    applyStyles();
}

// inputChoice starts at -1, which matches no real choice, so the first call always gets through
// and sets the enablement, even for 0. The input combo is left out of the loop; otherwise choosing
// Off would leave no way back.
void ModSourcePanel::setInputChoice (int choice)
{
    if (choice == inputChoice)
        return;
    inputChoice = choice;
    const bool listening = choice != 0;
    for (auto* box : { &gainBox, &riseBox, &fallBox, &hpfBox })
        box->setEnabled (listening);
}

juce::String ModSourcePanel::getActiveTooltip() const
{
    return draggedTooltip ({ &gainBox, &riseBox, &fallBox, &hpfBox });
}

//==============================================================================
LfoSourcePanel::LfoSourcePanel()
{
    divisionCombo.division = 3;
    divisionCombo.flavor = 1;
    refreshStyles();

    setUpCombo (*this, shapeCombo,
                { { "Off", "" }, { "Sin", "" }, { "Tri", "" }, { "Saw", "" }, { "Sq", "" }, { "Random", "Rnd" } },
                "Waveform shape. Off disables the LFO. Random uses 1-D Perlin noise smoothed over the cycle.");
    setUpBox (*this, rateBox, "Rate", 0.01, 20.0, 0.0, 1.0, formats::rate, "LFO rate in Hz (free-running).");
    setUpCombo (*this, unitsCombo, { { "Hz", "" }, { "BPM", "" } },
                "Hz: free-running at Rate. BPM: locks LFO phase to host transport using Division + Flavor.");
    // Set up by hand because setUpCombo() would also add a list of items, and none are added to
    // this combo here.
    divisionCombo.setName ("Div");
    divisionCombo.setTooltip ("Period of one LFO cycle in beats (BPM mode only). Use the Flavor submenu to switch "
                              "between Straight, Triplet, and Dotted.");
    addAndMakeVisible (divisionCombo);
    setUpBox (*this, phaseBox, "Phase", -180.0, 180.0, 1.0, 0.0, formats::phase,
              "Cycle start offset in degrees (BPM mode only). Shifts where the LFO begins relative to the beat.");
}

LfoSourcePanel::~LfoSourcePanel() = default;

std::vector<ModulatorSourceView::Slot> LfoSourcePanel::slots() const
{
    auto* self = const_cast<LfoSourcePanel*> (this);
    return { { &self->shapeCombo, "Shape", "Random" },
             { &self->rateBox, "Rate", "20.00 Hz" },
             { &self->unitsCombo, "Units", "BPM" },
             { &self->divisionCombo, "Div", "4 Bar." },
             { &self->phaseBox, "Phase", "-180" + degreeSign } };
}

void LfoSourcePanel::applyStyles()
{
    const auto& combo = accented ? comboAccentStyle : comboStyle;
    const auto& box = accented ? boxAccentStyle : boxStyle;
    shapeCombo.setStyle (combo);
    unitsCombo.setStyle (combo);
    divisionCombo.setStyle (combo);
    rateBox.setStyle (box);
    phaseBox.setStyle (box);
}

void LfoSourcePanel::refreshStyles()
{
    comboStyle = comboLook (false);
    comboAccentStyle = comboLook (true);
    boxStyle = boxLook (false);
    boxAccentStyle = boxLook (true);
    applyStyles();
}

void LfoSourcePanel::setShapeChoice (int choice)
{
    if (choice == shapeChoice)
        return;
    shapeChoice = choice;
    updateEnablement();
}

void LfoSourcePanel::setUnitsChoice (int choice)
{
    if (choice == unitsChoice)
        return;
    unitsChoice = choice;
    updateEnablement();
}

// Works from both choices together, so either setter can call it in any order. Shape 1 with units
// 1 turns Rate off and Division and Phase on; shape 0 turns everything off but the shape combo. A
// choice still at -1 counts as a running shape, or as units that are not synced.
void LfoSourcePanel::updateEnablement()
{
    const bool running = shapeChoice != 0;
    const bool synced = unitsChoice == 1;
    rateBox.setEnabled (running && ! synced);
    unitsCombo.setEnabled (running);
    divisionCombo.setEnabled (running && synced);
    phaseBox.setEnabled (running && synced);
}

juce::String LfoSourcePanel::getActiveTooltip() const
{
    return draggedTooltip ({ &rateBox, &phaseBox });
}

//==============================================================================
ModulatorSlotPanel::ModulatorSlotPanel()
{
    addAndMakeVisible (envelopePanel);
    addChildComponent (lfoPanel);
    // The strip starts hidden and nothing in this class shows it, so the owner has to call
    // setVisible(true).
    setVisible (false);
}

ModulatorSlotPanel::~ModulatorSlotPanel() = default;

void ModulatorSlotPanel::setShowsLfo (bool shouldShowLfo)
{
    // Also compares the envelope view's real visibility, since getEnvelopePanel() lets callers
    // change it. If that view was hidden from outside, setShowsLfo (false) carries on and shows it
    // again although lfoShown is already false.
    if (shouldShowLfo == lfoShown && envelopePanel.isVisible() != shouldShowLfo)
        return;
    lfoShown = shouldShowLfo;
    envelopePanel.setVisible (! lfoShown);
    lfoPanel.setVisible (lfoShown);
    // The two views differ in width, so the strip is placed again to keep its right edge. Before
    // the first setAnchor() there is nothing to place against.
    if (anchored)
        placeAtAnchor();
}

void ModulatorSlotPanel::setAnchor (int rightX, int y, int minimumX)
{
    anchorRight = rightX;
    anchorY = y;
    minX = minimumX;
    anchored = true;
    placeAtAnchor();
}

// With anchorRight 600 and a width of 240 the strip starts at x 360. If minX is 400 it starts
// there instead and keeps its full width, so its right edge moves out to 640.
void ModulatorSlotPanel::placeAtAnchor()
{
    const auto width = lfoShown ? lfoPanel.getPreferredWidth() : envelopePanel.getPreferredWidth();
    setBounds (juce::jmax (minX, anchorRight - width), anchorY, width, height);
}

// The hidden view is updated too, so it already has the right look when setShowsLfo() swaps it in.
void ModulatorSlotPanel::setAccented (bool shouldBeAccented)
{
    envelopePanel.setAccented (shouldBeAccented);
    lfoPanel.setAccented (shouldBeAccented);
}

// Does not place the strip again. If the new looks have other fonts or padding, the strip's width
// follows at the next setAnchor() or change of view.
void ModulatorSlotPanel::refreshStyles()
{
    envelopePanel.refreshStyles();
    lfoPanel.refreshStyles();
}

void ModulatorSlotPanel::setStyle (const ControlPanelStyle& newStyle)
{
    envelopePanel.setPanelStyle (newStyle);
    lfoPanel.setPanelStyle (newStyle);
}

juce::String ModulatorSlotPanel::getActiveTooltip() const
{
    const auto envelopeTip = envelopePanel.getActiveTooltip();
    return envelopeTip.isNotEmpty() ? envelopeTip : lfoPanel.getActiveTooltip();
}

void ModulatorSlotPanel::resized()
{
    // Both views fill the strip, because a swap between views of equal width does not trigger
    // another resized().
    envelopePanel.setBounds (getLocalBounds());
    lfoPanel.setBounds (getLocalBounds());
}

} // namespace ui_panels
