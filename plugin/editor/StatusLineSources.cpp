#include "plugin/editor/StatusLineSources.h"

void StatusLineSources::clear()
{
    for (auto& source : sources)
        source = nullptr;
}

juce::String StatusLineSources::text() const
{
    for (const auto& source : sources)
        if (source)
            if (auto answer = source())
                return *answer;
    return {};
}

bool StatusLineSources::isShowingInWindow (const juce::Component& component) const
{
    // Visible itself and through every parent up to the window: what showing means, also for an
    // editor that is not on the desktop (headless, or before the host attaches it).
    if (window == nullptr)
        return component.isShowing();
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
    {
        if (! c->isVisible())
            return false;
        if (c == window.getComponent())
            return true;
    }
    return false; // not inside the window (closed panels are taken out of it)
}

juce::Point<int> StatusLineSources::mousePosition() const
{
    if (mouseScreenPosition)
        return mouseScreenPosition();
    return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
}

bool StatusLineSources::mayBeOverOurWindows() const
{
    return mouseScreenPosition || juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() != nullptr;
}

bool StatusLineSources::isMouseInside (const juce::Component& component) const
{
    if (! mayBeOverOurWindows())
        return false;
    const auto local = component.getLocalPoint (nullptr, mousePosition());
    return local.x >= 0 && local.y >= 0 && local.x < component.getWidth() && local.y < component.getHeight();
}

bool StatusLineSources::isUncoveredUnderMouse (const juce::Component& component) const
{
    if (! mayBeOverOurWindows())
        return false;
    // Covered where something in front of it, or in front of one of its parents, takes the mouse
    // at that point (a card, a dialog, a menu); what lets clicks through covers nothing.
    const auto screen = mousePosition();
    for (auto* c = &component; auto* parent = c->getParentComponent(); c = parent)
        for (int i = parent->getIndexOfChildComponent (c) + 1; i < parent->getNumChildComponents(); ++i)
            if (auto* above = parent->getChildComponent (i); above->getComponentAt (above->getLocalPoint (nullptr, screen)) != nullptr)
                return false;
    return true;
}

StatusLineSources::SourceFunction StatusLineSources::popup (ComponentGetter component, TextGetter activeTooltip) const
{
    return [this, component = std::move (component), activeTooltip = std::move (activeTooltip)]() -> Answer {
        auto* c = component ? component() : nullptr;
        if (c == nullptr || ! c->isVisible())
            return std::nullopt;
        if (activeTooltip)
            if (auto tip = activeTooltip(); tip.isNotEmpty())
                return tip;
        if (isMouseInside (*c))
            return juce::String();
        return std::nullopt;
    };
}

StatusLineSources::SourceFunction StatusLineSources::browser (ComponentGetter component, TextGetter statusText,
                                                              bool mouseMustBeInside) const
{
    return [this, component = std::move (component), statusText = std::move (statusText), mouseMustBeInside]() -> Answer {
        auto* c = component ? component() : nullptr;
        if (c == nullptr || ! isShowingInWindow (*c))
            return std::nullopt;
        if (mouseMustBeInside && ! isMouseInside (*c))
            return std::nullopt;
        return statusText ? statusText() : juce::String();
    };
}

StatusLineSources::SourceFunction StatusLineSources::whenNotEmpty (TextGetter text)
{
    return [text = std::move (text)]() -> Answer {
        if (auto t = text ? text() : juce::String(); t.isNotEmpty())
            return t;
        return std::nullopt;
    };
}

StatusLineSources::SourceFunction StatusLineSources::always (TextGetter text)
{
    return [text = std::move (text)]() -> Answer { return text ? text() : juce::String(); };
}
