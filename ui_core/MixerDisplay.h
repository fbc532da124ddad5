#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "dsp_core/RealtimeAsyncUpdater.h"

#include <array>
#include <atomic>
#include <functional>

namespace ui_core
{

struct MixerDisplayStyle
{
    juce::Font valueFont { 14.0f };
    juce::Font labelFont { 14.0f };
    juce::Font unitFont { 14.0f };
    juce::Colour labelColour { 0xFF808080 };
    juce::Colour valueColour { 0xFFFFFFFF };
    juce::Colour unitColour { 0xFF808080 };
    juce::Colour backgroundColour { 0xFF555555 };
    juce::Colour backgroundHoverColour { 0xFF555555 };
    juce::Colour backgroundPressedColour { 0xFF555555 };
    float backgroundAlpha = 1.0f;
    float backgroundHoverAlpha = 1.0f;
    float backgroundPressedAlpha = 1.0f;
    juce::Colour borderColour { 0xFFD3D3D3 };
    float borderAlpha = 0.3f;
    float borderThickness = 1.0f;
    float cornerRadius = 4.0f;
    int paddingX = 5;
    int paddingY = 5;

    bool operator== (const MixerDisplayStyle&) const = default;
};

// A gain in dB with one decimal, halves away from zero, never "-0.0".
juce::String formatGainText (float gainDb);
// A percentage as a whole number, halves to even.
juce::String formatMixText (float percent);

// Read-out of input gain, output gain and dry/wet mix in three captioned columns. It listens to the
// parameter tree itself; the listener may run on the audio thread, so it only stores the value and
// marks the display stale and asks for an update, which turns that into new texts and a repaint on
// the message thread; nothing runs while the values stand still.
// Its highlight stays on while the pointer is over it or over the controls its owner links to it.
class MixerDisplay : public juce::Component,
                     public juce::SettableTooltipClient,
                     public juce::AudioProcessorValueTreeState::Listener,
                     private juce::Timer
{
public:
    static constexpr int highlightPollMs = 100;

    explicit MixerDisplay (juce::AudioProcessorValueTreeState& parameters);
    ~MixerDisplay() override;

    std::function<void()> onHighlightStart;
    std::function<void()> onHighlightEnd;
    std::function<bool()> isPopupHovered;
    std::function<bool()> isPopupControlHovered;
    std::function<bool()> isIndicatorHovered;
    // The output gain that plays (message thread), when it may differ from Output Gain's own value
    // (a gain link): OUT shows it. Unset: OUT shows Output Gain.
    std::function<float()> playedOutputGain;

    void setStyle (const MixerDisplayStyle& newStyle);
    const MixerDisplayStyle& getStyle() const noexcept { return style; }

    // Any thread: stores the value and marks the texts stale. Never repaints, posts or allocates.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Message thread: when a parameter changed since the last call, rebuilds the texts and repaints.
    // Runs on the display's own refresh timer; public so owners and tests can step it.
    void refreshValues();
    // What OUT shows may have changed without a parameter change (the link was switched): the
    // next refresh rebuilds the texts. Any thread.
    void valuesMayHaveChanged();

    // The texts of the IN, OUT and MIX columns as they are drawn.
    const std::array<juce::String, 3>& getValueTexts() const noexcept { return valueTexts; }

    void updateHighlight();
    // The highlight rule for a known pointer position: inside the display, or any linked predicate.
    void updateHighlight (bool pointerInside);
    void setHighlighted (bool shouldBeHighlighted);
    void forceHighlight();
    bool isHighlighted() const noexcept { return highlighted; }
    bool isHighlightPollRunning() const noexcept { return isTimerRunning(); }

    // The 100 ms highlight poll; public so it can be stepped without waiting.
    void timerCallback() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    struct ValueRefresher final : dsp_core::RealtimeAsyncUpdater
    {
        explicit ValueRefresher (MixerDisplay& d) : display (d) {}
        void handleAsyncUpdate() override { display.refreshValues(); }
        MixerDisplay& display;
    };

    void rebuildTexts();
    void rebuildPlate();
    void measureFixedTexts();
    void drawValueWithUnit (juce::Graphics&, juce::Rectangle<float> column, int index) const;

    juce::AudioProcessorValueTreeState& parameters;
    MixerDisplayStyle style;
    std::atomic<float> inputGain { 0.0f };
    std::atomic<float> outputGain { 0.0f };
    std::atomic<float> mix { 100.0f };
    std::atomic<bool> valuesChanged { false };
    bool highlighted = false;
    bool hovered = false;
    bool pressed = false;

    // Built on the message thread when values, style or size change; paint only draws them.
    std::array<juce::String, 3> valueTexts;
    std::array<float, 3> valueWidths {};
    float gainTemplateWidth = 0.0f;
    float mixTemplateWidth = 0.0f;
    float decibelWidth = 0.0f;
    float percentWidth = 0.0f;
    juce::Path plate;
    ValueRefresher valueRefresher { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixerDisplay)
};

} // namespace ui_core
