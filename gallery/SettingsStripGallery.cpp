#include "gallery/EditorGalleryRoot.h"
#include "gallery/GalleryTheme.h"

#include "plugin/PluginAudioProcessor.h"
#include "plugin/editor/PluginProcessorEditor.h"
#include "ui_core/InlineComboBox.h"
#include "ui_core/InlineToggleButton.h"
#include "ui_core/MixerIndicatorPillbox.h"
#include "ui_core/ModSourceChip.h"

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace settings_strip_gallery_cases {

namespace
{
void setPlain (PluginAudioProcessor& processor, const char* id, float value)
{
    if (auto* p = processor.parameters.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (value));
}

// The pointer resting in the middle of `target`, as the editor's tick reads it.
void pointAt (PluginProcessorEditor& editor, juce::Component* target)
{
    auto& strip = *editor.getSettingsStrip();
    const auto centre = editor.getLocalArea (target->getParentComponent(), target->getBounds()).getCentre();
    strip.pointerSource = [centre] { return EditorPointerState { centre, false, false }; };
}

PluginProcessorEditor& editorOf (juce::Component& c)
{
    return static_cast<PluginProcessorEditor&> (c);
}

// The editor with its settings strip in each state worth seeing: a slot open with its depth
// rings and modulated knobs, each popup open over the strip.
void renderSettingsStrip (gallery::Sink& sink)
{
    gallery::withEditorRoot (sink, "halvo-gallery-settings", [&sink]
    {
        PluginAudioProcessor processor;
        setPlain (processor, "slot1_type", 1.0f);
        setPlain (processor, "slot1_lfo_shape", 1.0f);
        setPlain (processor, "modDepth_slot1_morph", 0.6f);
        setPlain (processor, "modDepth_slot1_inputGain", 0.25f);
        setPlain (processor, "modDepth_slot1_dryWetMix", -0.4f);
        setPlain (processor, "slot2_type", 0.0f);
        setPlain (processor, "slot2_env_input", 1.0f);
        processor.setHysteresisEnabledWithUndo (true);

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        auto& strip = *editorOf (*editor).getSettingsStrip();
        strip.getRings().modulatorOutput = [] (int slot) { return slot == 0 ? 0.7 : 0.3; };

        sink.render ("settings-slot1-lfo-rings", *editor, 530, 615, [] (juce::Component& c) {
            auto& e = editorOf (c);
            e.getSettingsStrip()->getSlots().setActiveSlot (0, true);
            e.getSettingsStrip()->tickIndicators();
        });
        sink.render ("settings-slot2-envelope", *editor, 530, 615, [] (juce::Component& c) {
            auto& e = editorOf (c);
            e.getSettingsStrip()->getSlots().setActiveSlot (1, true);
            e.getSettingsStrip()->tickIndicators();
        });
        sink.render ("settings-hysteresis-popup", *editor, 530, 615, [] (juce::Component& c) {
            auto& e = editorOf (c);
            e.getSettingsStrip()->getSlots().setActiveSlot (0, false);
            pointAt (e, e.getSettingsStrip()->getWidgets().hysteresisToggle);
            e.timerCallback();
        });
        sink.render ("settings-surge-popup", *editor, 530, 615, [&processor] (juce::Component& c) {
            auto& e = editorOf (c);
            processor.setOverflowModeWithUndo (OverflowMode::Surge);
            e.refreshSettingsWidgets(); // the change message is not pumped here
            pointAt (e, e.getSettingsStrip()->getWidgets().clipMode);
            e.timerCallback();
        });
        sink.render ("settings-mixer-popup", *editor, 530, 615, [] (juce::Component& c) {
            auto& e = editorOf (c);
            pointAt (e, e.getIndicatorPill());
            e.timerCallback(); // the surge popup closes: the pointer left the Clip selector
            e.getIndicatorPill()->onMouseEnter();
        });
    });
}

static gallery::Registration reg { "settings-strip", renderSettingsStrip };
} // namespace

} // namespace settings_strip_gallery_cases
