#pragma once

#include "support/SyntheticMouse.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Helpers for the widget tests: counting repaint requests without a window, synthetic mouse events
// and reaching popup menu items without showing a menu.
namespace widget_test
{

// Installed as a component's cached image, it sees every repaint request the component makes
// (a repaint of a visible component invalidates its cached image first). The component owns it.
class RepaintCounter final : public juce::CachedComponentImage
{
public:
    static RepaintCounter& attach (juce::Component& component)
    {
        component.setVisible (true);
        auto* counter = new RepaintCounter (component);
        component.setCachedComponentImage (counter);
        counter->reset(); // installing it repaints once
        return *counter;
    }

    int count() const noexcept { return requests; }
    void reset() noexcept { requests = 0; }

    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
    bool invalidateAll() override { ++requests; return true; }
    bool invalidate (const juce::Rectangle<int>&) override { ++requests; return true; }
    void releaseResources() override {}

private:
    explicit RepaintCounter (juce::Component& component) : owner (component) {}

    juce::Component& owner;
    int requests = 0;
};

// A mouse event on `component` at `position`, pressed at `downPosition` (there when not given)
// `heldMilliseconds` earlier; whether it counts as dragged follows JUCE (see SyntheticMouse.h).
inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                    juce::ModifierKeys modifiers = {}, std::optional<juce::Point<float>> downPosition = {},
                                    int heldMilliseconds = 0, int clicks = 1)
{
    return halvo_test::dragEventAt (component, position, downPosition.value_or (position), modifiers, clicks,
                                    heldMilliseconds);
}

// The first item with `itemId`, searching sub-menus too; null when there is none.
inline const juce::PopupMenu::Item* findMenuItem (const juce::PopupMenu& menu, int itemId)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID == itemId)
            return &it.getItem();
    return nullptr;
}

// Runs the action of the item with `itemId`, as the menu would after the user picked it.
inline bool pickMenuItem (const juce::PopupMenu& menu, int itemId)
{
    const auto* item = findMenuItem (menu, itemId);
    if (item == nullptr || item->action == nullptr)
        return false;
    item->action();
    return true;
}

// Pixels of `image` inside `area` whose colour is close to `colour` in RGB (alpha ignored) with an
// alpha of at least `minimumAlpha`.
inline int countPixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour,
                            int minimumAlpha = 1, int tolerance = 40)
{
    area = area.getIntersection (image.getBounds());
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (p.getAlpha() < minimumAlpha)
                continue;
            const auto rgb = p.withAlpha ((juce::uint8) 255);
            if (std::abs (rgb.getRed() - colour.getRed()) <= tolerance && std::abs (rgb.getGreen() - colour.getGreen()) <= tolerance
                && std::abs (rgb.getBlue() - colour.getBlue()) <= tolerance)
                ++count;
        }
    return count;
}

// The bounding rows/columns of the pixels near `colour`; empty when none.
inline juce::Rectangle<int> boundsOfPixelsNear (const juce::Image& image, juce::Colour colour, int minimumAlpha = 1,
                                                int tolerance = 40)
{
    juce::Rectangle<int> result;
    bool any = false;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (countPixelsNear (image, { x, y, 1, 1 }, colour, minimumAlpha, tolerance) > 0)
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                result = any ? result.getUnion (pixel) : pixel;
                any = true;
            }
    return result;
}

// The highest alpha among pixels of `image` inside `area`.
inline int maximumAlpha (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    int best = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = std::max (best, (int) image.getPixelAt (x, y).getAlpha());
    return best;
}

} // namespace widget_test
