#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvo_bench
{

// Stands in for the window around a view: holds it, collects the areas it asks to have repainted
// and paints just those, as a window does at its next frame.
class RepaintingWindow : public juce::Component
{
public:
    explicit RepaintingWindow (juce::Component& view) : content (view)
    {
        setBounds (view.getLocalBounds());
        addAndMakeVisible (content);
        setVisible (true);
        setCachedComponentImage (new AskedAreas (asked)); // the component owns it
        asked.clear();
    }

    ~RepaintingWindow() override
    {
        setCachedComponentImage (nullptr);
        removeChildComponent (&content);
    }

    // Paints what was asked for since the last frame; false when nothing was.
    bool paintAskedAreas (juce::Image& target)
    {
        if (asked.isEmpty())
            return false;
        juce::Graphics g (target);
        g.reduceClipRegion (asked);
        content.paintEntireComponent (g, true);
        asked.clear();
        return true;
    }

    const juce::RectangleList<int>& getAskedAreas() const noexcept { return asked; }

private:
    struct AskedAreas final : juce::CachedComponentImage
    {
        explicit AskedAreas (juce::RectangleList<int>& areas) : collected (areas) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { collected.add (juce::Rectangle<int> (0, 0, 1 << 14, 1 << 14)); return true; }
        bool invalidate (const juce::Rectangle<int>& area) override { collected.add (area); return true; }
        void releaseResources() override {}
        juce::RectangleList<int>& collected;
    };

    juce::Component& content;
    juce::RectangleList<int> asked;
};

} // namespace halvo_bench
