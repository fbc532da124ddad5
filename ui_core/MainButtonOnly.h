#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui_core
{

// A button that only the main mouse button presses. juce::Button takes a press of any button,
// so a right click switched a switch that has no menu; here presses, drags and releases of the
// popup-menu button reach nothing and leave the button as it was.
template <typename ButtonType>
class MainButtonOnly : public ButtonType
{
public:
    using ButtonType::ButtonType;

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (! e.mods.isPopupMenu())
            ButtonType::mouseDown (e);
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (! e.mods.isPopupMenu())
            ButtonType::mouseDrag (e);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        if (! e.mods.isPopupMenu())
            ButtonType::mouseUp (e);
    }
};

} // namespace ui_core
