#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Counts the repaint requests a component makes, without a window: a repaint of a visible component
// invalidates its cached image first, so the probe stands in for that image while installed.
namespace halvo_test
{

class RepaintProbe
{
public:
    explicit RepaintProbe (juce::Component& target) : component (target)
    {
        component.setVisible (true);
        component.setCachedComponentImage (new Counter (count));
        count = 0; // installing the image repaints once
    }

    ~RepaintProbe() { component.setCachedComponentImage (nullptr); }

    int repaints() const noexcept { return count; }
    void reset() noexcept { count = 0; }

private:
    struct Counter final : juce::CachedComponentImage
    {
        explicit Counter (int& counter) : n (counter) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { ++n; return false; }
        bool invalidate (const juce::Rectangle<int>&) override { ++n; return false; }
        void releaseResources() override {}
        int& n;
    };

    juce::Component& component;
    int count = 0;

    JUCE_DECLARE_NON_COPYABLE (RepaintProbe)
};

} // namespace halvo_test
