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
        component.setCachedComponentImage (new CountingImage (state, component)); // the component owns it
        reset(); // installing the stand-in repaints once by itself
    }

    ~RepaintCounter() { component.setCachedComponentImage (nullptr); }

    int count() const { return state->requests; }
    // The areas asked for since the last reset, in the component's coordinates (a whole-component
    // request adds the component's bounds).
    const juce::RectangleList<int>& areas() const { return state->areas; }
    void reset()
    {
        state->requests = 0;
        state->areas.clear();
    }

private:
    struct Record
    {
        int requests = 0;
        juce::RectangleList<int> areas;
    };

    struct CountingImage final : juce::CachedComponentImage
    {
        CountingImage (std::shared_ptr<Record> record, juce::Component& owner) : state (std::move (record)), component (owner) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override
        {
            ++state->requests;
            state->areas.add (component.getLocalBounds());
            return true;
        }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            ++state->requests;
            state->areas.add (area);
            return true;
        }
        void releaseResources() override {}
        std::shared_ptr<Record> state;
        juce::Component& component;
    };

    juce::Component& component;
    std::shared_ptr<Record> state = std::make_shared<Record>();
};

} // namespace halvo_test
