#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The render gallery: every view of the editor registers a page that builds its components in their
// states; the gallery executable renders each one off-screen into a PNG file, once per theme
// variant, so the pictures can be looked at without a window.
namespace gallery
{

// One theme variant the gallery renders every page in (the default theme and another hue).
struct Variant
{
    juce::String name;          // folder name under the output folder
    float primaryHue = 0.011f;
    float secondaryHue = 0.086f;
};

// Receives the components a page builds and renders them.
class Sink
{
public:
    virtual ~Sink() = default;

    virtual const Variant& variant() const = 0;

    // Renders `component` at `width` x `height` into "<group>/<name>.png". The component is laid
    // out (setBounds) before it is painted; `prepare` runs after that and before the snapshot, for
    // states that need a laid-out component (hover, pressed, a scroll position).
    virtual void render (const juce::String& name, juce::Component& component, int width, int height,
                         const std::function<void (juce::Component&)>& prepare = {}) = 0;
};

using PageFunction = std::function<void (Sink&)>;

struct Page
{
    juce::String group;
    PageFunction build;
};

// All registered pages, in registration order.
std::vector<Page>& pages();

// Registers a page at static-initialisation time: `static gallery::Registration r { "knobs", fn };`
// in a source file of the gallery executable.
struct Registration
{
    Registration (juce::String group, PageFunction build)
    {
        pages().push_back ({ std::move (group), std::move (build) });
    }
};

} // namespace gallery
