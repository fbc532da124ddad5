#include "plugin/editor/EditorShortcuts.h"

#include "plugin/PluginAudioProcessor.h"

namespace
{
// X11 reports Ctrl+letter with the unshifted key symbol (lower case), other platforms with the
// upper-case letter: a letter matches in either case.
bool isLetter (const juce::KeyPress& key, char upperCase)
{
    const int code = key.getKeyCode();
    return code == (int) upperCase || code == (int) upperCase - 'A' + 'a';
}

bool hasCtrl (const juce::KeyPress& key) { return key.getModifiers().isCommandDown(); }
bool hasShift (const juce::KeyPress& key) { return key.getModifiers().isShiftDown(); }
} // namespace

EditorShortcuts::EditorShortcuts (PluginAudioProcessor& p) : processor (p), controller (p.controller.get())
{
}

bool EditorShortcuts::handle (const juce::KeyPress& key)
{
    return undo (key) || redo (key) || toggleGridSnap (key) || newPreset (key) || removeLane (key) || duplicateLane (key);
}

bool EditorShortcuts::undo (const juce::KeyPress& key)
{
    if (! isLetter (key, 'Z') || ! hasCtrl (key) || hasShift (key) || controller == nullptr || ! controller->canUndo())
        return false;

    // Refused while a gesture is held (the controller's rule), but still taken: the host must not
    // undo something of its own under the user's drag.
    controller->undo();
    return true;
}

bool EditorShortcuts::redo (const juce::KeyPress& key)
{
    const bool ctrlShiftZ = isLetter (key, 'Z') && hasCtrl (key) && hasShift (key);
    const bool ctrlY = isLetter (key, 'Y') && hasCtrl (key);
    if (! (ctrlShiftZ || ctrlY) || controller == nullptr || ! controller->canRedo())
        return false;

    controller->redo();
    return true;
}

bool EditorShortcuts::toggleGridSnap (const juce::KeyPress& key)
{
    if (! isLetter (key, 'G') || ! hasCtrl (key) || controller == nullptr)
        return false;

    // One undo step, recorded because the snapshots before and after differ in the snap flag.
    const bool wasOn = controller->getGridSnap().snapEnabled;
    controller->beginTransaction();
    controller->setSnapToGrid (! wasOn);
    controller->commitTransaction (wasOn ? "Disable Grid Snap" : "Enable Grid Snap");
    return true;
}

bool EditorShortcuts::newPreset (const juce::KeyPress& key)
{
    if (! isLetter (key, 'N') || ! hasCtrl (key))
        return false;

    // Its own undo step, whatever else is selected.
    processor.initializePreset();
    return true;
}

bool EditorShortcuts::removeLane (const juce::KeyPress& key)
{
    const bool deleteKey = key.getKeyCode() == juce::KeyPress::deleteKey || key.getKeyCode() == juce::KeyPress::backspaceKey;
    const auto modifiers = key.getModifiers();
    if (! deleteKey || modifiers.isShiftDown() || modifiers.isCommandDown() || modifiers.isCtrlDown() || modifiers.isAltDown())
        return false;

    // One lane always remains.
    if (laneCount() < 2)
        return false;

    const int selected = controller->getSelectedLane();
    controller->removeLane (controller->hasValidSelectedLane() ? selected : laneCount() - 1);
    return true;
}

bool EditorShortcuts::duplicateLane (const juce::KeyPress& key)
{
    const auto character = key.getTextCharacter();
    if ((character != '+' && character != '=') || controller == nullptr || laneCount() >= maximumLanes)
        return false;

    controller->addLane (controller->hasValidSelectedLane() ? controller->getSelectedLane() : -1);
    return true;
}

int EditorShortcuts::laneCount() const
{
    return controller != nullptr ? controller->getLaneMixer().numLanes : 0;
}
