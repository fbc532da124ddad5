/*
 * Builds the menu afresh for each showing and opens it without blocking; the choice comes back
 * later through a callback.
 */
#include "plugin/StandaloneOptionsMenu.h"

namespace StandaloneOptionsMenu
{

juce::PopupMenu makeMenu()
{
    juce::PopupMenu menu;
    // No item may have id 0, which is the result of a menu dismissed without a choice.
    menu.addItem (audioSettings, TRANS ("Audio/MIDI Settings..."));
    menu.addSeparator();
    menu.addItem (saveState, TRANS ("Save current state..."));
    menu.addItem (loadState, TRANS ("Load a saved state..."));
    menu.addSeparator();
    menu.addItem (resetState, TRANS ("Reset to default state"));
    return menu;
}

void show (juce::Component& button, std::function<void (int)> onResult)
{
    juce::Component::SafePointer<juce::Component> target (&button);
    makeMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&button),
                              [target, onResult = std::move (onResult)] (int result)
                              {
                                  // show() has long returned by now, and the button may have been
                                  // deleted meanwhile, which turns the safe pointer null.
                                  if (target != nullptr && onResult)
                                      onResult (result);
                              });
}

} // namespace StandaloneOptionsMenu
