#pragma once

#include "ui_core/TextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace transfer_function_editor
{

/**
    A small card for typing a lane's amount ("Base", 0 to 1) and depth ("Depth", -1 to 1). Shown, it
    covers its whole parent (the plug-in window) and dims everything around the card. Each field
    reports an accepted, clamped value that differs from the last accepted one through its callback;
    Escape and hide() close the card without reporting anything.
*/
class LaneValueEditCard : public juce::Component
{
public:
    static constexpr int cardWidth = 188;
    static constexpr int cardHeight = 104;

    LaneValueEditCard();
    ~LaneValueEditCard() override;

    std::function<void (int lane, double value)> onBaseChanged;
    std::function<void (int lane, double value)> onDepthChanged;

    // Opens the card above `anchor` (the lane slider's bounds in the parent's coordinates), or
    // below it when there is no room above.
    void show (int laneIndex, bool focusDepth, juce::Rectangle<int> anchorBounds, const juce::String& titleText,
               double base, double depth, bool depthIsEnabled);
    void hide();
    void commit (bool commitBase, bool commitDepth);

    // The leading decimal number of the text; none for an empty text or one that reads as 0 while
    // plainly not being a number ("e5"). "5e" gives 5 and a lone "-" gives 0.
    static std::optional<double> parseValue (const juce::String& text);

    int getLane() const noexcept { return lane; }
    const juce::String& getTitle() const noexcept { return title; }
    juce::Rectangle<int> getCardBounds() const noexcept { return cardBounds; }
    juce::Rectangle<int> getCloseBounds() const noexcept { return closeBounds; }
    ui_core::TextEditor& getBaseEditor() noexcept { return baseEditor; }
    ui_core::TextEditor& getDepthEditor() noexcept { return depthEditor; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    // Commits one field: a valid entry is clamped and reported when it differs from `accepted`;
    // the field always ends up showing the accepted value with three decimals.
    void commitField (ui_core::TextEditor& editor, double minimum, double maximum, double& accepted,
                      const std::function<void (int, double)>& report);
    void setFieldCallbacks (bool withFocusLoss);

    int lane = -1;
    juce::String title;
    double baseValue = 0.0;
    double depthValue = 0.0;
    bool depthEnabled = true;
    juce::Rectangle<int> anchor;
    juce::Rectangle<int> cardBounds;
    juce::Rectangle<int> closeBounds;
    ui_core::TextEditor baseEditor { "LaneCardBase" };
    ui_core::TextEditor depthEditor { "LaneCardDepth" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LaneValueEditCard)
};

} // namespace transfer_function_editor
