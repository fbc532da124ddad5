#pragma once

#include "ui_core/CachedTextLine.h"
#include "ui_core/MainButtonOnly.h"
#include "ui_core/TextButton.h"
#include "ui_core/theme/ThemeSettings.h"

#include <array>
#include <functional>

namespace ui_core
{

struct ThemeOverlayStyle
{
    juce::Colour cardColour { 0xFF1A1A1A };
    juce::Colour borderColour { 0xFF333333 }; // also outlines the slider thumbs
    float cornerRadius = 12.0f;
    float borderWidth = 1.0f;
    int padding = 24;
    int cardWidth = 320;
    juce::Colour titleColour { 0xFFB3B3B3 };
    juce::Font titleFont { 16.0f };
    juce::Colour labelColour { 0xFF888888 };
    juce::Font labelFont { 12.0f };
    juce::Colour valueColour { 0xFFCCCCCC };
    juce::Font valueFont { 11.0f };
    juce::Colour trackColour { 0xFF333333 }; // slider tracks and the glow switch box
    juce::Colour thumbColour { 0xFFAAAAAA }; // slider thumbs and the glow switch mark
    int rowHeight = 20;
    int gap = 16;
    int swatchSize = 20; // hue swatch and switch box side; the value column is 10 wider
    float swatchRadius = 4.0f;
    TextButtonStyle buttonStyle;
    int buttonHeight = 28;
    int buttonGap = 8;
    juce::Colour problemColour { 0xFFCC4444 }; // why OK could not keep the values

    bool operator== (const ThemeOverlayStyle&) const = default;
};

// The six theme settings the overlay edits, initially (and after Reset) the theme's defaults.
struct ThemeOverlayValues
{
    static constexpr theme::ThemeSettings defaults {};

    float primaryHue = defaults.primaryHue;
    float secondaryHue = defaults.secondaryHue;
    float primarySaturationScale = defaults.primarySaturationScale;
    float secondarySaturationScale = defaults.secondarySaturationScale;
    bool glowEnabled = defaults.glowEnabled;
    float glowIntensity = defaults.glowIntensity;

    bool operator== (const ThemeOverlayValues&) const = default;
};

// The "Customize Colors" card: five sliders, a glow switch and Reset / Cancel / OK over the whole
// editor. It edits a working copy of the theme settings and reports every change through the
// callbacks; it never writes the theme itself and never closes itself: its owner applies, stores or
// restores the values and removes the panel (after the callback has returned).
class ThemeOverlayPanel : public juce::Component
{
public:
    enum SliderRow
    {
        primaryHueRow,
        secondaryHueRow,
        primarySaturationRow,
        secondarySaturationRow,
        glowAmountRow,
        sliderRowCount
    };

    using ValuesCallback = std::function<void (float primaryHue, float secondaryHue, float primarySaturationScale,
                                               float secondarySaturationScale, bool glowEnabled, float glowIntensity)>;

    ThemeOverlayPanel();
    ~ThemeOverlayPanel() override;

    ValuesCallback onPreview; // after every change, Reset included
    ValuesCallback onApply;   // "OK"
    std::function<void()> onCancel; // "Cancel", or a press outside the card

    // Why the values could not be kept ("Couldn't save the colors: the disk is full"), shown
    // above the buttons in a card grown to hold it; empty hides it.
    void setProblem (const juce::String& text);
    const juce::String& getProblem() const noexcept { return problem; }
    juce::Rectangle<int> getProblemArea() const noexcept { return areas.problem; }

    void setStyle (const ThemeOverlayStyle& newStyle);
    const ThemeOverlayStyle& getStyle() const noexcept { return style; }

    // The working copy. `setWorkingValues` also moves the sliders and the switch, without
    // notification.
    const ThemeOverlayValues& getWorkingValues() const noexcept { return working; }
    void setWorkingValues (const ThemeOverlayValues& values);

    juce::Slider& getSlider (SliderRow row) { return sliders[(size_t) row]; }
    juce::ToggleButton& getGlowSwitch() noexcept { return glowSwitch; }
    TextButton& getResetButton() noexcept { return resetButton; }
    TextButton& getCancelButton() noexcept { return cancelButton; }
    TextButton& getOkButton() noexcept { return okButton; }

    juce::Rectangle<int> getCardBounds() const noexcept { return areas.card; }
    // The value text shown beside a saturation or glow amount row, as drawn.
    juce::String getShownValueText (SliderRow row) const { return valueTexts[(size_t) row].shownText(); }
    // Card height for a style: eleven rows, four gaps, a fixed 15 and the padding on both halves,
    // and the button row.
    static int cardHeightFor (const ThemeOverlayStyle& style);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    // Row rectangles shared by the layout and the painting, worked out in resized.
    struct Areas
    {
        juce::Rectangle<int> card, title, problem;
        std::array<juce::Rectangle<int>, sliderRowCount> labelRows; // first rowHeight pixels
        juce::Rectangle<int> glowRow;
    };

    // Sliders map the mouse over the same track the panel paints: 4 pixels in from each end.
    struct SliderGeometry : juce::LookAndFeel_V4
    {
        int getSliderThumbRadius (juce::Slider&) override { return trackIndent; }
    };
    static constexpr int trackIndent = 4;

    void setupSlider (juce::Slider& slider, double minimum, double maximum, double initial);
    void sliderChanged (SliderRow row);
    void glowSwitchClicked();
    void resetClicked();
    void applyClicked();
    void cancelClicked();
    void notify();
    void moveControlsToWorkingValues();
    void layOutTexts();

    juce::Rectangle<int> valueColumn (SliderRow row) const;
    juce::TextLayout layOutProblem (int width) const;
    void paintCard (juce::Graphics&) const;
    void paintRows (juce::Graphics&) const;
    void paintSliderLooks (juce::Graphics&) const;

    ThemeOverlayStyle style;
    ThemeOverlayValues working;
    juce::String problem;
    juce::TextLayout problemLayout;
    SliderGeometry sliderGeometry; // outlives the sliders, which are declared after it
    std::array<juce::Slider, sliderRowCount> sliders;
    MainButtonOnly<juce::ToggleButton> glowSwitch;
    TextButton okButton { "okBtn" };
    TextButton cancelButton { "cancelBtn" };
    TextButton resetButton { "resetBtn" };
    Areas areas;

    CachedTextLine titleText;
    std::array<CachedTextLine, sliderRowCount> labelTexts;
    CachedTextLine glowLabelText;
    std::array<CachedTextLine, sliderRowCount> valueTexts; // saturation rows and glow amount

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThemeOverlayPanel)
};

} // namespace ui_core
