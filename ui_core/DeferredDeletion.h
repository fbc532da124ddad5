#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ui_core
{

// Takes a component out of its parent at once and deletes it from the message loop, so a
// component whose own mouse callback led to its removal is not deleted while that callback is
// still running.
void deleteWhenIdle (std::unique_ptr<juce::Component> component);

} // namespace ui_core
