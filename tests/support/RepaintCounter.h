#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace halvo_test
{

// Counts the repaint requests a component makes, without a window: it installs a cached-image
// stand-in that only counts invalidations. Makes the component visible (hidden components do not
// repaint). Painting the component while the counter is attached draws nothing, so detach (destroy)
// it before rendering.
class RepaintCounter
{
public:
    explicit RepaintCounter (juce::Component& componentToWatch) : component (componentToWatch)
    {
        component.setVisible (true);
        if (component.getWidth() <= 0 || component.getHeight() <= 0)
            component.setSize (std::max (component.getWidth(), 10), std::max (component.getHeight(), 10));
        component.setCachedComponentImage (new CountingImage (requests)); // the component owns it
        reset(); // installing the stand-in repaints once by itself
    }

    ~RepaintCounter() { component.setCachedComponentImage (nullptr); }

    int count() const { return *requests; }
    void reset() { *requests = 0; }

private:
    struct CountingImage final : juce::CachedComponentImage
    {
        explicit CountingImage (std::shared_ptr<int> counter) : requests (std::move (counter)) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { ++*requests; return true; }
        bool invalidate (const juce::Rectangle<int>&) override { ++*requests; return true; }
        void releaseResources() override {}
        std::shared_ptr<int> requests;
    };

    juce::Component& component;
    std::shared_ptr<int> requests = std::make_shared<int> (0);
};

} // namespace halvo_test
