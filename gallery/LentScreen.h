#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace gallery
{

// An alert lays itself out for the screen it opens on; the gallery has none, so it lends one of
// a common size while a page is built.
class LentScreen
{
public:
    LentScreen()
    {
        auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
        lent = displays.displays.isEmpty();

        if (lent)
        {
            juce::Displays::Display screen;
            screen.totalArea = screen.userArea = { 0, 0, 1920, 2200 };
            screen.isMain = true;
            screen.scale = 1.0;
            screen.dpi = 96.0;
            displays.displays.add (screen);
        }
    }

    ~LentScreen()
    {
        if (lent)
            const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()).displays.clear();
    }

private:
    bool lent = false;

    JUCE_DECLARE_NON_COPYABLE (LentScreen)
};

} // namespace gallery
