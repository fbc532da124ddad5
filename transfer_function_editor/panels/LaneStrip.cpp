// The lane strip of the lane mixer panel: labels, column layout, edge fades, the Scan highlight
// and the inline rename.

#include "transfer_function_editor/panels/LaneMixerPanel.h"

#include "service/DelayedCall.h"
#include "dsp_core/LaneNames.h"
#include "ui_core/CachedTextLine.h"

#include "ui_core/theme/ThemePalette.h"
#include "ui_core/theme/ThemeTokens.h"
#include "ui_core/theme/Typography.h"

#include <cmath>

namespace
{

constexpr int labelHeight = 16;
constexpr int minimumColumnExtra = 24; // a column is at least the thumb column plus this
constexpr int maximumFaderWidth = 40;    // wider columns centre a fader of this width
constexpr int fadeWidth = 20;
constexpr juce::uint32 fadeShadow = 0x4C000000;
constexpr int renameLimit = 32;

// Rounds to the nearest integer, halves to even, so columns split the width the same way on every
// layout.
int roundHalfEven (double value)
{
    return (int) std::nearbyint (value);
}

// A lane's label: what it is called, or its number while nothing names it.
juce::String labelText (const juce::String& name, int lane)
{
    return name.isNotEmpty() ? name : juce::String (lane);
}

// A lane's name under its column: upper-case Inter Medium, a rounded plate when it is the selected
// lane or lit by the Scan highlight.
class LaneLabelButton : public juce::TextButton
{
public:
    explicit LaneLabelButton (const juce::String& text)
        : font (ui_core::fonts::inter (1, 11.0f).withExtraKerningFactor (0.1f))
    {
        show (text);
    }

    void show (const juce::String& text)
    {
        setButtonText (text);
        setTooltip (text); // the whole name, where the column cuts it short
        upperCaseText = text.toUpperCase();
        repaint();
    }

    bool shows (const juce::String& text) const noexcept { return getButtonText() == text; }

    void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override
    {
        const auto bounds = getLocalBounds().toFloat();
        const float radius = ui_core::theme::radii()[3];
        const bool on = getToggleState();

        if (const auto fill = findColour (on ? buttonOnColourId : buttonColourId); fill.getAlpha() != 0)
        {
            g.setColour (fill);
            g.fillRoundedRectangle (bounds, radius);
        }
        if ((isHighlighted || isDown) && ! on)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 13));
            g.fillRoundedRectangle (bounds, radius);
        }

        g.setColour (findColour (on ? textColourOnId : textColourOffId));
        // Laid out again only when the text or the size changes: a hundred labels under the
        // faders that modulation repaints each frame.
        text.layOutFitted (upperCaseText, font, { 2, 2, juce::jmax (0, getWidth() - 4), juce::jmax (0, getHeight() - 4) },
                           juce::Justification::centred, 1.0f);
        text.draw (g);
    }

private:
    juce::Font font;
    ui_core::CachedTextLine text;
    juce::String upperCaseText;
};

void setPlainLabelColours (juce::TextButton& label)
{
    label.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    label.setColour (juce::TextButton::textColourOffId, ui_core::theme::palette()[11]);
}

} // namespace

//==============================================================================
class LaneMixerPanel::SliderContainer::LabelMouseListener : public juce::MouseListener
{
public:
    LabelMouseListener (SliderContainer& owner, int laneIndex) : strip (owner), lane (laneIndex) {}

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (e.mods.isRightButtonDown())
            strip.labelRightPressed (lane);
        else if (e.mods.isLeftButtonDown())
            strip.labelLeftPressed (lane, e.getNumberOfClicks());
    }

    void mouseDoubleClick (const juce::MouseEvent&) override { strip.labelDoubleClicked (lane); }

private:
    SliderContainer& strip;
    int lane;
};

//==============================================================================
LaneMixerPanel::SliderContainer::SliderContainer (const Sliders& sliderList, const Thumbs& thumbList,
                                                  CurveEditorController& controllerToUse)
    : sliders (&sliderList), depthThumbs (&thumbList), controller (&controllerToUse)
{
    rebuildLabels();
}

LaneMixerPanel::SliderContainer::~SliderContainer()
{
    if (renameEditor != nullptr)
        renameEditor->onFocusLost = nullptr; // nothing to commit into while the strip goes away
    for (size_t i = 0; i < labels.size(); ++i)
        labels[i]->removeMouseListener (labelListeners[i].get());
}

juce::TextButton* LaneMixerPanel::SliderContainer::getLabel (int lane) const
{
    return lane >= 0 && lane < (int) labels.size() ? labels[(size_t) lane].get() : nullptr;
}

juce::String LaneMixerPanel::SliderContainer::getLaneLabelText (int lane) const
{
    const auto& names = currentLabelTexts();
    return lane >= 0 && lane < names.size() ? names[lane] : juce::String (lane);
}

void LaneMixerPanel::SliderContainer::rebuildLabels()
{
    for (size_t i = 0; i < labels.size(); ++i)
    {
        labels[i]->removeMouseListener (labelListeners[i].get());
        removeChildComponent (labels[i].get());
    }
    labels.clear();
    labelListeners.clear();
    // An open rename stays a child (and keeps the keyboard focus and what was typed).
    for (int i = getNumChildComponents(); --i >= 0;)
        if (getChildComponent (i) != renameEditor.get())
            removeChildComponent (i);

    for (auto& slider : *sliders)
        addAndMakeVisible (*slider);

    const auto& palette = ui_core::theme::palette();
    for (int i = 0; i < (int) sliders->size(); ++i)
    {
        auto label = std::make_unique<LaneLabelButton> (getLaneLabelText (i));
        setPlainLabelColours (*label);
        label->setColour (juce::TextButton::buttonOnColourId, palette[49].withAlpha ((juce::uint8) 0x26));
        label->setColour (juce::TextButton::textColourOnId, palette[49]);
        label->setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
        label->setClickingTogglesState (false); // the toggle state shows the selection
        label->onClick = [this, i] { labelClicked (i); };

        auto listener = std::make_unique<LabelMouseListener> (*this, i);
        label->addMouseListener (listener.get(), false);
        addAndMakeVisible (*label);
        labels.push_back (std::move (label));
        labelListeners.push_back (std::move (listener));
    }

    for (auto& thumb : *depthThumbs)
        addAndMakeVisible (*thumb); // above sliders and labels

    followRenamedLane();

    laneSelectionToken = controller->laneSelectionChanged.subscribe (
        [this] (const tfe::events::LaneSelectionChanged& e) { updateLabelSelection (e.laneIndex); });
    laneRenamedToken = controller->laneRenamed.subscribe ([this] (const tfe::events::LaneRenamed&) { refreshLabelTexts(); });

    updateLabelSelection (controller->getSelectedLane());
}

LaneMixerPanel::SliderContainer::NameSource::NameSource (const dsp_core::LaneMixer::Lane& lane)
    : customName (lane.customName), contentName (lane.contentName), presetSourcePath (lane.presetSourcePath),
      contentType (lane.contentType), harmonicNumber (lane.harmonicNumber)
{
}

bool LaneMixerPanel::SliderContainer::NameSource::names (const dsp_core::LaneMixer::Lane& lane) const noexcept
{
    return contentType == lane.contentType && harmonicNumber == lane.harmonicNumber
        && customName == lane.customName && contentName == lane.contentName && presetSourcePath == lane.presetSourcePath;
}

const juce::StringArray& LaneMixerPanel::SliderContainer::currentLabelTexts() const
{
    // A lane's name hangs on its own name, its content and the names of the lanes before it (a
    // shared name is counted). The texts are built again only when any of that moved: the poll and
    // every frame of a moving mixer ask for them.
    const auto& mixer = controller->getLaneMixer();
    const int count = juce::jlimit (0, dsp_core::LaneMixer::maxLanes, mixer.numLanes);
    bool current = (int) nameSources.size() == count;
    for (int i = 0; current && i < count; ++i)
        current = nameSources[(size_t) i].names (mixer.lanes[(size_t) i]);
    if (current)
        return labelTexts;

    nameSources.clear();
    for (int i = 0; i < count; ++i)
        nameSources.emplace_back (mixer.lanes[(size_t) i]);
    labelTexts = dsp_core::lane_names::shown (mixer);
    for (int i = 0; i < labelTexts.size(); ++i)
        labelTexts.set (i, labelText (labelTexts[i], i));
    ++labelTextsVersion;
    return labelTexts;
}

std::uint64_t LaneMixerPanel::SliderContainer::getLabelTextsVersion() const
{
    currentLabelTexts();
    return labelTextsVersion;
}

void LaneMixerPanel::SliderContainer::refreshLabelTexts()
{
    // A load, an undo, a content change or a host restore moves names without a rename event,
    // often keeping the lane count (so no rebuild): each label is set only when it differs.
    const auto& texts = currentLabelTexts();
    for (int i = 0; i < (int) labels.size() && i < texts.size(); ++i)
    {
        auto& label = static_cast<LaneLabelButton&> (*labels[(size_t) i]); // every label is one (rebuildLabels)
        if (! label.shows (texts[i]))
            label.show (texts[i]);
    }
}

void LaneMixerPanel::SliderContainer::updateLabelSelection (int lane)
{
    for (int i = 0; i < (int) labels.size(); ++i)
        labels[(size_t) i]->setToggleState (i == lane, juce::dontSendNotification);
}

void LaneMixerPanel::SliderContainer::updateScanHighlight()
{
    const int n = (int) labels.size();
    std::vector<double> weights;
    if (scanHighlight && n > 0)
    {
        const int m = juce::jmax (n - 1, 0);
        const double x = m * scanPosition;
        const int k = juce::jlimit (0, m, (int) std::floor (x));
        const double f = x - k;
        weights.assign ((size_t) n, -1.0);
        weights[(size_t) k] = 1.0 - f;
        if (const int next = juce::jmin (m, k + 1); next != k)
            weights[(size_t) next] = f;
    }

    const auto lit = ui_core::theme::palette()[45];
    for (int i = 0; i < n; ++i)
    {
        auto& label = *labels[(size_t) i];
        const double weight = weights.empty() ? -1.0 : weights[(size_t) i];
        if (weight < 0.0)
        {
            setPlainLabelColours (label);
            continue;
        }
        const auto a = (float) weight;
        label.setColour (juce::TextButton::buttonColourId, lit.withAlpha (juce::jlimit (0.0f, 1.0f, 0.3f * a)));
        label.setColour (juce::TextButton::textColourOffId, lit.withAlpha (juce::jlimit (0.0f, 1.0f, 0.5f + 0.5f * a)));
    }
}

void LaneMixerPanel::SliderContainer::setDepthThumbsActive (bool active)
{
    for (auto& thumb : *depthThumbs)
    {
        thumb->setActive (active);
        if (thumb->shown != active)
        {
            thumb->shown = active;
            thumb->repaint();
        }
    }
}

void LaneMixerPanel::SliderContainer::refreshDepthThumbs (int laneToSkip, bool modulationMode, int slot)
{
    const auto& mixer = controller->getLaneMixer();
    const int count = juce::jmin (mixer.numLanes, (int) depthThumbs->size(), (int) sliders->size());
    for (int i = 0; i < count; ++i)
    {
        if (i == laneToSkip)
            continue;

        const auto& lane = mixer.lanes[(size_t) i];
        double depth = 0.0;
        if (! modulationMode)
            depth = lane.blendDepth.load (std::memory_order_relaxed);
        else if (slot == 0 || slot == 1)
            depth = lane.modulationDepth[(size_t) slot].load (std::memory_order_relaxed);

        auto& thumb = *(*depthThumbs)[(size_t) i];
        thumb.setDepth (depth); // clamps, repaints only on a change
        const double base = (*sliders)[(size_t) i]->getValue();
        if (thumb.baseValue != base)
        {
            thumb.baseValue = base;
            thumb.repaint();
        }
    }
}

//==============================================================================
int LaneMixerPanel::SliderContainer::thumbColumnWidth() const
{
    if (depthThumbs->empty())
        return 0;
    const auto& style = depthThumbs->front()->style;
    if (style.lineColour.isTransparent() && style.depthColour.isTransparent())
        return 0;
    return (int) std::ceil (juce::jmax (style.columnMargin, 1.5f) + juce::jmax (style.thumbSize, 6.0f));
}

void LaneMixerPanel::SliderContainer::resized()
{
    const int n = (int) sliders->size();
    if (n == 0)
    {
        if (getWidth() != 0)
            setSize (0, getHeight());
        return;
    }

    const int tw = thumbColumnWidth();
    const int half = tw / 2;
    const double column = juce::jmax ((double) (getWidth() - half) / n, (double) (tw + minimumColumnExtra));

    // Too narrow for every lane: widen, and the nested layout places the columns.
    if (const int wanted = roundHalfEven (n * column) + half; wanted != getWidth())
    {
        setSize (wanted, getHeight());
        return;
    }

    const int h = getHeight();
    const bool rowsVisible = (*sliders)[0]->isVisible();
    const int lh = rowsVisible ? labelHeight : h;
    const int sh = rowsVisible ? juce::jmax (0, h - labelHeight) : 0;
    const int t = depthThumbs->empty() ? 0 : (int) std::ceil (juce::jmax (depthThumbs->front()->style.thumbSize, 6.0f) * 0.5f);

    for (int i = 0; i < n; ++i)
    {
        const int x = roundHalfEven (i * column) + half;
        const int cw = roundHalfEven ((i + 1) * column) + half - x;

        // A wide column keeps its fader narrow, centred with its thumb beside it.
        const int faderWidth = juce::jmin (cw - tw, maximumFaderWidth);
        const int fx = x + (cw - tw - faderWidth) / 2;
        (*sliders)[(size_t) i]->setBounds (fx, 0, faderWidth, sh);

        if (i < (int) depthThumbs->size())
        {
            auto& thumb = *(*depthThumbs)[(size_t) i];
            if (rowsVisible)
            {
                // The thumb draws at its track's right edge: the column's margin goes on the far
                // side, towards the next lane, so the thumb sits against its own fader.
                const float inset = (float) (*sliders)[(size_t) i]->getStyle().inset;
                const float margin = juce::jmax (thumb.style.columnMargin, 1.5f);
                thumb.setBounds (fx + faderWidth, 0, tw, sh + t);
                thumb.trackBounds = { 0.0f, inset + (float) t, juce::jmax (0.0f, (float) tw - margin),
                                      juce::jmax (0.0f, juce::jmax (0.0f, (float) sh - 2.0f * inset) - (float) t) };
                thumb.repaint();
            }
            else
            {
                // Scan mode: the labels take the whole height, and an idle thumb must not sit on
                // them and swallow their clicks.
                thumb.setBounds ({});
            }
        }

        if (auto* label = getLabel (i))
        {
            label->setBounds (x - half, sh, cw, lh);
            label->setVisible (i != renamingLane);
        }
    }

    if (renameEditor != nullptr)
        if (auto* label = getLabel (renamingLane))
            renameEditor->setBounds (label->getBounds());
}

void LaneMixerPanel::SliderContainer::paint (juce::Graphics& g)
{
    const auto* parent = getParentComponent();
    if (parent == nullptr || getWidth() <= parent->getWidth())
        return;

    const int x = getX();
    const int pw = parent->getWidth();
    const auto shadow = juce::Colour (fadeShadow);
    const auto h = (float) getHeight();

    if (x < 0)
    {
        const auto left = (float) -x;
        g.setGradientFill (juce::ColourGradient (shadow, left, 0.0f, shadow.withAlpha (0.0f), left + fadeWidth, 0.0f, false));
        g.fillRect (juce::Rectangle<float> (left, 0.0f, (float) fadeWidth, h));
    }
    if (pw - x < getWidth())
    {
        const auto right = (float) (pw - x);
        g.setGradientFill (juce::ColourGradient (shadow.withAlpha (0.0f), right - fadeWidth, 0.0f, shadow, right, 0.0f, false));
        g.fillRect (juce::Rectangle<float> (right - fadeWidth, 0.0f, (float) fadeWidth, h));
    }
}

//==============================================================================
void LaneMixerPanel::SliderContainer::labelClicked (int lane)
{
    ++labelInputCount;
    if (std::exchange (suppressNextClick, false))
        return;

    if (controller->getSelectedLane() != lane)
    {
        controller->setSelectedLane (lane);
        return;
    }

    // The selected lane's label: this click may be the first of a double-click (a rename, which
    // keeps the lane selected), so the deselect waits until no second press can follow. Done at
    // once, it would fold the lane's tools away and back while the rename box opens.
    const auto clickCount = labelInputCount;
    Service::callAfterDelay (juce::MouseEvent::getDoubleClickTimeout(),
                                 [safeThis = juce::Component::SafePointer<SliderContainer> (this), lane, clickCount]
    {
        auto* self = safeThis.getComponent();
        if (self != nullptr && self->labelInputCount == clickCount && self->controller->getSelectedLane() == lane)
            self->controller->setSelectedLane (-1);
    });
}

void LaneMixerPanel::SliderContainer::labelLeftPressed (int, int numberOfClicks)
{
    ++labelInputCount;
    // The second press of a double-click (a rename): its release must not toggle the selection
    // the first click made, or the tool area would fold away while the rename box opens.
    if (numberOfClicks >= 2)
        suppressNextClick = true;
}

void LaneMixerPanel::SliderContainer::labelRightPressed (int lane)
{
    // The release that follows also clicks the label; soloing must not also select.
    suppressNextClick = true;
    if (onSoloLane)
        onSoloLane (lane);
}

void LaneMixerPanel::SliderContainer::labelDoubleClicked (int lane)
{
    // A rename leaves its lane selected, also when the first click had just deselected it.
    if (controller != nullptr && controller->getSelectedLane() != lane)
        controller->setSelectedLane (lane);
    beginInlineRename (lane);
}

void LaneMixerPanel::SliderContainer::followRenamedLane()
{
    if (renameEditor == nullptr)
        return;

    // The lanes were added, removed or restyled under an open rename: it follows its lane by id,
    // and ends without a commit only when that lane is gone.
    const auto& mixer = controller->getLaneMixer();
    int found = -1;
    for (int i = 0; i < mixer.numLanes && i < (int) labels.size(); ++i)
        if (mixer.lanes[(size_t) i].laneId == renamingLaneId)
            found = i;

    if (found < 0)
    {
        endInlineRename (false);
        return;
    }

    renamingLane = found;
    labels[(size_t) found]->setVisible (false);
    renameEditor->toFront (false);
    renameEditor->setBounds (labels[(size_t) found]->getBounds());
}

void LaneMixerPanel::SliderContainer::beginInlineRename (int lane)
{
    if (lane < 0 || lane >= (int) labels.size())
        return;

    if (renameEditor != nullptr)
        endInlineRename (false);

    renamingLane = lane;
    const auto& lanes = controller->getLaneMixer();
    renamingLaneId = lanes.isValidLaneIndex (lane) ? lanes.lanes[(size_t) lane].laneId : -1;
    auto& label = *labels[(size_t) lane];
    label.setVisible (false);

    const auto& palette = ui_core::theme::palette();
    const auto accent = palette[49];
    auto editor = std::make_unique<juce::TextEditor> (juce::String());
    editor->setJustification (juce::Justification::centred);
    editor->setColour (juce::TextEditor::backgroundColourId, accent.withAlpha ((juce::uint8) 0x33));
    editor->setColour (juce::TextEditor::textColourId, palette[7]);
    editor->setColour (juce::TextEditor::highlightColourId, accent.withAlpha ((juce::uint8) 0x59));
    editor->setColour (juce::TextEditor::outlineColourId, accent);
    editor->setColour (juce::TextEditor::focusedOutlineColourId, accent);
    editor->setColour (juce::CaretComponent::caretColourId, palette[7]);
    editor->setInputRestrictions (renameLimit);

    const auto& mixer = controller->getLaneMixer();
    editor->setText (mixer.isValidLaneIndex (lane) ? mixer.lanes[(size_t) lane].customName : juce::String(), false);
    editor->selectAll();

    // These run inside the editor's own key and focus handling, so ending the rename must not
    // delete the editor there and then (see endInlineRename).
    editor->onReturnKey = [this] { endInlineRename (true); };
    editor->onEscapeKey = [this] { endInlineRename (false); };
    editor->onFocusLost = [this] { endInlineRename (true); };

    renameEditor = std::move (editor);
    addAndMakeVisible (*renameEditor);
    renameEditor->setBounds (label.getBounds());
    renameEditor->grabKeyboardFocus();
}

void LaneMixerPanel::SliderContainer::endInlineRename (bool commit)
{
    if (renameEditor == nullptr)
        return;

    const auto name = renameEditor->getText().trim();
    const int lane = renamingLane;

    retireRenameEditor();
    renamingLane = -1;
    renamingLaneId = -1;
    if (auto* label = getLabel (lane))
        label->setVisible (true);

    // The label follows through the controller's LaneRenamed event.
    if (commit && lane >= 0)
        controller->setLaneCustomName (lane, name);
}

void LaneMixerPanel::SliderContainer::retireRenameEditor()
{
    // Taken out of renameEditor first, so a focus loss caused by hiding it finds no rename open.
    retiredRenameEditors.push_back (std::move (renameEditor));
    auto& editor = *retiredRenameEditors.back();
    editor.setVisible (false);
    removeChildComponent (&editor);

    juce::MessageManager::callAsync ([safeStrip = juce::Component::SafePointer<SliderContainer> (this)] {
        if (safeStrip != nullptr)
            safeStrip->retiredRenameEditors.clear();
    });
}
