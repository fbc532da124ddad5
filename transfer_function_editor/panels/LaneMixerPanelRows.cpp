// The lane mixer panel's handlers for row input: amount sliders, depth thumbs, typed values, solo
// and row hover. Each finished gesture is one named undo step on the controller.

#include "transfer_function_editor/panels/LaneMixerPanel.h"
#include "ui_core/OverlayHost.h"

namespace
{
const juce::String depthUndoNameText ("Adjust Lane Depth");

// Resets the knob alone as part of a solo, for a panel with no Morph parameter behind its knob
// (see LaneMixerPanel::onSoloResetsMorph): already applied when recorded, it restores the knob's
// earlier value on undo. It holds the knob, so it belongs only in a history that the panel outlives.
class MorphKnobChange : public juce::UndoableAction
{
public:
    MorphKnobChange (ui_core::Rotary3DKnob& knobToSet, double from, double to) : knob (&knobToSet), before (from), after (to) {}

    bool perform() override
    {
        if (std::exchange (alreadyApplied, false))
            return true;
        setKnob (after);
        return true;
    }

    bool undo() override
    {
        setKnob (before);
        return true;
    }

private:
    void setKnob (double value)
    {
        if (knob != nullptr)
            knob->setValue (value, juce::sendNotificationSync);
    }

    juce::Component::SafePointer<ui_core::Rotary3DKnob> knob;
    double before, after;
    bool alreadyApplied = true;
};

} // namespace

juce::String LaneMixerPanel::amountUndoName (int lane) const
{
    // Named for its lane as the fader's tooltip names it: every lane's amount is its own control.
    return "Adjust " + laneTitle (lane) + " Amount";
}

juce::String LaneMixerPanel::depthUndoName() const
{
    if (modulationDepthMode)
        return "Adjust Slot " + juce::String (modulationSlot + 1) + " Lane Mod Depth";
    return depthUndoNameText;
}

//==============================================================================
// Amount sliders

void LaneMixerPanel::sliderDragStarted (juce::Slider* slider)
{
    draggingSliderLane = sliderIndex (slider);
    controller.beginTransaction();
}

void LaneMixerPanel::sliderValueChanged (juce::Slider* slider)
{
    const int lane = sliderIndex (slider);
    if (lane >= 0)
    {
        // Outside a drag no transaction is open, so this records no step by itself.
        const double value = slider->getValue();
        controller.setLaneAmplitude (lane, value);

        auto& thumb = *depthThumbs[(size_t) lane];
        if (! (thumb.baseValue == value))
        {
            thumb.baseValue = value;
            thumb.repaint();
        }
        updateEffectiveAmountAtKnob (lane);
    }
    updateSliderTooltips();
}

void LaneMixerPanel::sliderDragEnded (juce::Slider* slider)
{
    draggingSliderLane = -1;
    controller.commitTransaction (amountUndoName (sliderIndex (slider)));
}

//==============================================================================
// Depth thumbs

void LaneMixerPanel::wireSliderDepthCallbacks()
{
    for (int i = 0; i < (int) depthThumbs.size(); ++i)
    {
        auto& thumb = *depthThumbs[(size_t) i];
        thumb.setDepth (laneThumbDepth (i));
        if (auto* slider = getSlider (i); slider != nullptr && thumb.baseValue != slider->getValue())
        {
            thumb.baseValue = slider->getValue();
            thumb.repaint();
        }

        thumb.onDragStart = [this, i] {
            draggingDepthLane = i;
            controller.beginTransaction();
        };
        thumb.onDepthChange = [this, i] (double depth) {
            if (modulationDepthMode)
            {
                controller.setLaneModulationDepth (i, modulationSlot, depth);
                return;
            }
            controller.setLaneBlendDepth (i, depth);
            updateEffectiveAmountAtKnob (i);
        };
        thumb.onDragEnd = [this] {
            draggingDepthLane = -1;
            controller.commitTransaction (depthUndoName());
        };
        thumb.onHoverChange = [this] (bool hovered) {
            if (! scanMode && ! modulationDepthMode)
                morphKnob->setHighlighted (hovered);
        };
        thumb.onDoubleClickDepth = [this, i] (double depth) { handleTypedDepth (i, depth); };
        thumb.onDoubleClick = [this, i] { showValueEditCard (i, true); };

        if (auto* slider = getSlider (i))
            slider->onDoubleClick = [this, i] { showValueEditCard (i, false); };
    }
}

//==============================================================================
// Typed values

void LaneMixerPanel::showValueEditCard (int lane, bool focusDepth)
{
    if (valueEditCard == nullptr || lane < 0 || lane >= (int) sliders.size())
        return;

    auto* top = &ui_core::overlayHostFor (*this);
    if (valueEditCard->getParentComponent() != top)
        top->addChildComponent (*valueEditCard);

    auto& slider = *sliders[(size_t) lane];
    const auto anchor = top->getLocalArea (&slider, slider.getLocalBounds());
    // Titled as the lane's label reads.
    valueEditCard->show (lane, focusDepth, anchor, sliderContainer->getLaneLabelText (lane), laneAmplitude (lane),
                         laneThumbDepth (lane), ! scanMode);
}

void LaneMixerPanel::handleTypedAmount (int lane, double value)
{
    controller.beginTransaction();
    controller.setLaneAmplitude (lane, value);
    controller.commitTransaction (amountUndoName (lane));
    refresh();
    updateEffectiveAmountAtKnob (lane);
}

void LaneMixerPanel::handleTypedDepth (int lane, double depth)
{
    controller.beginTransaction();
    if (modulationDepthMode)
    {
        controller.setLaneModulationDepth (lane, modulationSlot, depth);
        controller.commitTransaction (depthUndoName());
        if (auto* thumb = getDepthThumb (lane))
            thumb->setDepth (controller.getLaneModulationDepth (lane, modulationSlot));
        return;
    }

    controller.setLaneBlendDepth (lane, depth);
    controller.commitTransaction (depthUndoName());
    if (auto* thumb = getDepthThumb (lane))
        thumb->setDepth (laneBlendDepth (lane));
    updateEffectiveAmountAtKnob (lane);
}

//==============================================================================
// Solo

void LaneMixerPanel::handleSolo (int lane)
{
    const int count = controller.getLaneMixer().numLanes;
    if (lane < 0 || lane >= count)
        return; // an ignored solo changes nothing, Morph included

    if (scanMode)
    {
        // Jump the scan to the lane's position.
        if (onMorphValueChanged)
            onMorphValueChanged (count > 1 ? (double) lane / (double) (count - 1) : 0.0);
        return;
    }

    // Morph goes back to 0 so the soloed lane is heard as set; the reset belongs to the same undo
    // step as the amplitudes, so one undo brings both back.
    controller.soloLane (lane, resetMorphForSolo());
    refresh();
}

std::unique_ptr<juce::UndoableAction> LaneMixerPanel::resetMorphForSolo()
{
    // The owner resets its Morph parameter as one host gesture (the knob follows through its
    // attachment) and gives back a share of the step that refers to the parameter, not the knob.
    if (onSoloResetsMorph)
        return onSoloResetsMorph();

    const double morph = morphKnob->getValue();
    if (morph == 0.0)
        return nullptr;
    if (onMorphValueChanged)
        onMorphValueChanged (0.0);
    if (morphKnob->getValue() != 0.0)
        morphKnob->setValue (0.0, juce::sendNotificationSync);
    return std::make_unique<MorphKnobChange> (*morphKnob, morph, 0.0);
}

//==============================================================================
// Row hover

void LaneMixerPanel::rowHoverChanged (int lane, bool entered)
{
    hoveredLane = entered ? lane : -1;
    if (harmonicBalanceDisplay != nullptr)
        harmonicBalanceDisplay->setHarmonicIndex (hoveredLane);

    if (scanMode)
        return;
    if (auto* thumb = getDepthThumb (lane))
    {
        // Outside modulation-depth mode a lane's thumb shows only while its row is under the mouse.
        const bool show = entered || modulationDepthMode;
        thumb->setActive (show);
        if (thumb->shown != show)
        {
            thumb->shown = show;
            thumb->repaint();
        }
    }
}
