/*
 * Lays out and paints three knobs under captions, with up to two buttons above them that are
 * handed in from outside. The layout is worked out from the bottom edge up: metrics() measures the
 * panel and the buttons, knobSizeFor() turns that into one knob size, and resized() stacks knobs,
 * captions and buttons from it. createLinkBracket() reads the finished bounds instead of the
 * metrics, so it matches the layout only after resized() has run. The style record feeds both
 * layout and painting, while knob and caption looks come straight from the theme.
 */
#include "ui_panels/MixerControlsPanel.h"

#include "ui_core/PaintHelpers.h"
#include "ui_core/theme/ControlStyleBuilders.h"

namespace ui_panels
{

namespace
{
// The braced lists below fill this in member order, so { -24.0, 24.0, 0.01 } reads as minimum,
// maximum and step.
struct KnobSpec
{
    double minimum, maximum, interval;
    const char* tooltip;
};

void setUpKnob (ui_core::Rotary3DKnob& knob, const KnobSpec& spec)
{
    knob.setStyle (ui_core::theme::makeRotaryKnobStyle());
    knob.setRange (spec.minimum, spec.maximum, spec.interval);
    knob.getTextEntry().style = ui_core::theme::makeSliderTextEntryStyle();
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setTooltip (spec.tooltip);
}
} // namespace

MixerControlsPanel::MixerControlsPanel()
{
    setUpKnob (inputKnob, { -24.0, 24.0, 0.01,
                            "Input gain applied before the transfer function.\nUse to drive the distortion harder or softer." });
    setUpKnob (outputKnob, { -24.0, 24.0, 0.01,
                             "Output gain applied after the transfer function.\nUse to compensate for volume changes from distortion." });
    setUpKnob (mixKnob, { 0.0, 100.0, 1.0,
                          "Dry/wet mix balance.\n0% = fully dry (original signal)\n100% = fully wet (processed signal)" });
    for (auto* knob : { &inputKnob, &outputKnob, &mixKnob })
        addAndMakeVisible (knob);

    for (auto* label : { &inputLabel, &outputLabel, &mixLabel })
    {
        label->setStyle (ui_core::theme::makeCaptionLabelStyle());
        addAndMakeVisible (label);
    }
    // Comes last because the resize it sets off reads the captions' preferred height, and by then
    // they have their style.
    setSize (282, 100);
}

MixerControlsPanel::~MixerControlsPanel() = default;

void MixerControlsPanel::applyThemeLooks()
{
    for (auto* knob : { &inputKnob, &outputKnob, &mixKnob })
        knob->setStyle (ui_core::theme::makeRotaryKnobStyle());
    for (auto* label : { &inputLabel, &outputLabel, &mixLabel })
        label->setStyle (ui_core::theme::makeCaptionLabelStyle());
}

void MixerControlsPanel::setStyle (const ControlPanelStyle& newStyle)
{
    // The knobs and captions compare their own looks, which follow the theme even when the
    // panel's record does not change.
    applyThemeLooks();
    if (newStyle == style)
        return;
    style = newStyle;
    repaint();
}

// slot refers to linkButton or normalizeButton, so one body serves both. The raw pointer is read
// again by later layouts, so a button must stay alive until it is swapped out; nullptr empties the
// slot. The old button is only detached, not deleted.
void MixerControlsPanel::setSuppliedButton (juce::Component*& slot, juce::Component* button)
{
    if (slot == button)
        return;
    if (slot != nullptr)
        removeChildComponent (slot);
    slot = button;
    if (button != nullptr)
    {
        addAndMakeVisible (button);
        // Layout reads the button's own size and sets only its position, so a button needs its
        // size before it is handed over.
        resized();
    }
}

void MixerControlsPanel::setLinkButton (juce::Component* button)
{
    setSuppliedButton (linkButton, button);
}

void MixerControlsPanel::setNormalizeButton (juce::Component* button)
{
    setSuppliedButton (normalizeButton, button);
}

void MixerControlsPanel::setLinked (bool isLinked)
{
    if (linked == isLinked)
        return;
    linked = isLinked;
    repaint();
}

MixerControlsPanel::Metrics MixerControlsPanel::metrics() const
{
    Metrics m;
    m.innerW = juce::jmax (0, getWidth() - 2 * style.contentInset);
    m.innerH = juce::jmax (0, getHeight() - 2 * style.contentInset);
    m.labelH = inputLabel.getPreferredHeight();
    m.linkH = linkButton != nullptr ? linkButton->getHeight() : 0;
    m.normH = normalizeButton != nullptr ? normalizeButton->getHeight() : 0;
    m.stackGap = m.linkH > 0 && m.normH > 0 ? 2 : 0;
    return m;
}

// Takes the smaller of the height left under the buttons and a third of the width. With an inner
// area of 262 x 120, labelH 14, both buttons 16 high, stackGap 2, and labelGap and columnGap 4,
// byHeight is 120 - 7 - 4 - 2 - 16 - 16 - 14 = 61 and byWidth 254 / 3 = 84, giving 61. At inner
// height 100 byHeight is 41, the minimum of 52 wins, and the stack reaches above the top inset.
int MixerControlsPanel::knobSizeFor (const Metrics& m) const
{
    const auto byHeight = m.innerH - (m.linkH > 0 ? m.labelH / 2 : 0) - style.labelGap - m.stackGap - m.linkH - m.normH
                          - m.labelH;
    const auto byWidth = (m.innerW - 2 * style.columnGap) / 3;
    return juce::jmax (juce::jmin (byHeight, byWidth), minimumKnobSize);
}

int MixerControlsPanel::getKnobSize() const
{
    return knobSizeFor (metrics());
}

void MixerControlsPanel::resized()
{
    const auto m = metrics();
    const auto knobSize = knobSizeFor (m);
    const auto knobY = style.contentInset + m.innerH - knobSize;
    const auto labelY = knobY - style.labelGap - m.labelH;
    const auto linkY = labelY - (m.linkH > 0 ? m.labelH / 2 : 0) - m.linkH;

    // The 8 is two fixed gaps of 4 px: width 282 with inset 10 gives colW 254 / 3 = 84 and columns
    // at 10, 98 and 186.
    const auto colW = (juce::jmax (0, getWidth() - 2 * style.contentInset) - 8) / 3;
    ui_core::Rotary3DKnob* knobs[] = { &inputKnob, &outputKnob, &mixKnob };
    ui_core::TextLabel* labels[] = { &inputLabel, &outputLabel, &mixLabel };
    for (int i = 0; i < 3; ++i)
    {
        const auto columnX = style.contentInset + i * (colW + 4);
        labels[i]->setBounds (columnX, labelY, colW, m.labelH);
        knobs[i]->setBounds (columnX + colW / 2 - knobSize / 2, knobY, knobSize, knobSize);
    }

    const auto centreX = (inputKnob.getRight() + outputKnob.getX()) / 2;
    if (linkButton != nullptr)
        linkButton->setTopLeftPosition (centreX - linkButton->getWidth() / 2, linkY);
    if (normalizeButton != nullptr)
        normalizeButton->setTopLeftPosition (centreX - normalizeButton->getWidth() / 2, linkY - m.stackGap - m.normH);
}

juce::String MixerControlsPanel::getActiveTooltip()
{
    for (auto* knob : { &inputKnob, &outputKnob })
    {
        const auto tip = knob->getActiveTooltip();
        if (tip.isNotEmpty())
            return tip;
    }
    return mixKnob.getActiveTooltip();
}

juce::Path MixerControlsPanel::createLinkBracket() const
{
    juce::Path bracket;
    if (linkButton == nullptr)
        return bracket;

    const auto link = linkButton->getBounds().toFloat();
    const auto cy = link.getY() + link.getHeight() / 2.0f;
    const auto caption = inputLabel.getBounds().toFloat();
    // Each arm stops 2 px short of the caption, whichever side of the link button it is on. With
    // cy 20, caption top 40 and bend radius 6, endY is 38, dir is 1, the curve ends at y 26 and a
    // straight line covers the rest.
    const auto endY = caption.getY() > cy ? caption.getY() - 2.0f : caption.getBottom() + 2.0f;
    const auto dir = endY > cy ? 1.0f : -1.0f;
    const auto r = style.linkBendRadius;

    const auto cxIn = inputKnob.getBounds().toFloat().getCentreX();
    bracket.startNewSubPath (link.getX() - style.linkGap, cy);
    bracket.lineTo (cxIn + r, cy);
    bracket.quadraticTo (cxIn, cy, cxIn, cy + dir * r);
    bracket.lineTo (cxIn, endY);

    const auto cxOut = outputKnob.getBounds().toFloat().getCentreX();
    bracket.startNewSubPath (link.getRight() + style.linkGap, cy);
    bracket.lineTo (cxOut - r, cy);
    bracket.quadraticTo (cxOut, cy, cxOut, cy + dir * r);
    bracket.lineTo (cxOut, endY);
    return bracket;
}

void MixerControlsPanel::paint (juce::Graphics& g)
{
    paintControlPanelBody (g, style, (float) getWidth(), (float) getHeight());

    if (linkButton == nullptr)
        return;
    g.setColour (linked ? ui_core::withStyleAlpha (style.linkOnColour, style.linkOnAlpha)
                        : ui_core::withStyleAlpha (style.linkOffColour, style.linkOffAlpha));
    g.strokePath (createLinkBracket(), ui_core::roundStroke (style.linkLineWidth));
}

} // namespace ui_panels
