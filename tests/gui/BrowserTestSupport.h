#pragma once

#include "service/library/LibraryTestSupport.h"
#include "service/library/PresetBrowserController.h"
#include "support/ComponentRendering.h"
#include "support/SyntheticMouse.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace browser_test
{

using library_test::LibraryFixture;
using Kind = Service::PresetBrowserController::Kind;

/** A temporary library and a plug-in-preset controller over it, opened and quiet. */
struct BrowserFixture
{
    LibraryFixture lib;
    Service::PresetBrowserController controller { &lib.index, lib.plugins.get(), lib.curves.get(), Kind::PluginPresets };
    juce::StringArray loads;
    int closes = 0;

    BrowserFixture()
    {
        controller.onLoadPresetFile = [this] (const juce::File& f) { loads.add (f.getFileNameWithoutExtension()); return true; };
        controller.onCloseRequested = [this] { ++closes; };
        controller.open();
    }

    int indexOf (const juce::String& name) const
    {
        return LibraryFixture::namesOf (controller.getResults()).indexOf (name);
    }

    juce::StringArray names() const { return LibraryFixture::namesOf (controller.getResults()); }
};

inline void click (juce::Component& c, int x, int y, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    c.mouseDown (halvo_test::mouseEventAt (c, { (float) x, (float) y }, mods));
}

inline void rightClick (juce::Component& c, int x, int y)
{
    click (c, x, y, juce::ModifierKeys::rightButtonModifier);
}

/** Types a whole text into an editor as the user would: JUCE posts the change callback, so it is
    run here directly instead of waiting for the message loop. */
inline void typeInto (juce::TextEditor& editor, const juce::String& text)
{
    editor.setText (text, false);

    if (editor.onTextChange)
        editor.onTextChange();
}

/** True when some pixel of the area is within tolerance of the colour. */
inline bool areaHasColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 6)
{
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (halvo_test::coloursClose (image.getPixelAt (x, y), colour, tolerance))
                return true;

    return false;
}

} // namespace browser_test
