#pragma once

#include "ui_core/TextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ui_core
{

struct ErrorOverlayStyle
{
    juce::Colour backdropColour { 0x73000000 };
    juce::Colour cardColour { 0xFF242424 };
    juce::Colour borderColour { 0xFF333333 };
    float cornerRadius = 12.0f;
    float borderWidth = 1.0f;
    int maxCardWidth = 420;
    int cardPadding = 24;
    int titleGap = 8;
    juce::Colour titleColour { 0xFFB3B3B3 };
    juce::Font titleFont { 16.0f };
    juce::Colour messageColour { 0xFF6B6B6B };
    juce::Font messageFont { 12.0f };

    bool operator== (const ErrorOverlayStyle&) const = default;
};

// A message card over a dimmed backdrop, with an optional button under the text. Any press on it,
// and the button, call onClick; the owner dismisses it by deleting it (later, not from inside
// onClick).
class ErrorOverlayPanel : public juce::Component,
                          private juce::ComponentListener
{
public:
    static constexpr int buttonHeight = 28;
    static constexpr int buttonGap = 16;

    ErrorOverlayPanel();
    ~ErrorOverlayPanel() override;

    std::function<void()> onClick;

    void setStyle (const ErrorOverlayStyle& newStyle);
    const ErrorOverlayStyle& getStyle() const noexcept { return style; }
    void setTitle (const juce::String& newTitle);
    void setMessage (const juce::String& newMessage);

    // Covers the overlay host of `anchor` (the editor; OverlayHost.h), in front of all its other
    // children.
    void showOver (juce::Component& anchor);
    // Covers only `area` (placed in the overlay host, in front of its other children) and follows
    // it when it moves or resizes.
    void showOverArea (juce::Component& area);

    // A button with this text under the message; an empty text removes it.
    void setButton (const juce::String& text, const TextButtonStyle& buttonStyle);
    TextButton* getButton() noexcept { return button.isVisible() ? &button : nullptr; }

    // The card: max (200, min (W - 32, maxCardWidth)) wide, centred, as tall as its texts need.
    juce::Rectangle<int> getCardBounds() const;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    int cardWidth() const noexcept;
    void followArea();
    void componentMovedOrResized (juce::Component&, bool, bool) override { followArea(); }
    void componentBeingDeleted (juce::Component&) override;
    // Lays the texts out again for the current card width; texts are never measured in paint.
    void updateTextLayout();

    ErrorOverlayStyle style;
    juce::String title;
    juce::String message;

    int titleHeight = 0;
    juce::TextLayout messageLayout;
    int messageHeight = 0;
    int laidOutWidth = -1;

    TextButton button { "errorOverlayButton" };
    juce::Component::SafePointer<juce::Component> coveredArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ErrorOverlayPanel)
};

} // namespace ui_core
