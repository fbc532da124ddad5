#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ui_core
{

/**
    Hears every mouse press in the process's windows while it watches, as JUCE delivers it (after
    the pressed component's own handler), and hands it on. A popup that closes on a press outside
    it uses one, so that a tap too short for any poll, or one that opens a menu at once, still
    counts. Message thread only.
*/
class GlobalPressWatcher final : private juce::MouseListener
{
public:
    explicit GlobalPressWatcher (std::function<void (const juce::MouseEvent&)> onPressToCall)
        : onPress (std::move (onPressToCall))
    {
    }

    ~GlobalPressWatcher() override { watch (false); }

    void watch (bool shouldWatch)
    {
        if (shouldWatch == watching)
            return;
        watching = shouldWatch;
        if (watching)
            juce::Desktop::getInstance().addGlobalMouseListener (this);
        else
            juce::Desktop::getInstance().removeGlobalMouseListener (this);
    }

    bool isWatching() const noexcept { return watching; }

private:
    void mouseDown (const juce::MouseEvent& e) override
    {
        if (onPress)
            onPress (e);
    }

    std::function<void (const juce::MouseEvent&)> onPress;
    bool watching = false;

    JUCE_DECLARE_NON_COPYABLE (GlobalPressWatcher)
};

} // namespace ui_core
