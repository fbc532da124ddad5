#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui_core
{
/**
    An opaque component's picture, kept between paints in place of JUCE's buffered image. It renews
    only the areas repainted since it was last drawn and copies them to the frame one rectangle at a
    time: drawn whole through the frame's clip, as a buffered component's image is, the copy built an
    edge table over the whole component and cut every other dirty rectangle of the frame out of it.
    For the lane mixer with a hundred moving lanes that cost more than repainting their faders did
    (about 40 of 150 us a frame in the bench).
*/
class KeptComponentPicture final : public juce::CachedComponentImage
{
public:
    explicit KeptComponentPicture (juce::Component& ownerToDraw) : owner (ownerToDraw) {}

    /** Gives `component` a kept picture while it is opaque (it covers itself), none otherwise. */
    static void keepWhileOpaque (juce::Component& component);

    void paint (juce::Graphics& g) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override { image = {}; }

private:
    // Drawn as a part of the picture, the copy's edge table covers only the area.
    void copyArea (juce::Graphics& g, juce::Rectangle<int> area) const;

    juce::Component& owner;
    juce::Image image;
    juce::RectangleList<int> stale;
};
} // namespace ui_core
