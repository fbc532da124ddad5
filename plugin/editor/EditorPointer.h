#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The mouse as the editor's tick polls it. The hover popups and the slot click-away read it
// through a source function, so tests can drive them without a real pointer.
struct EditorPointerState
{
    juce::Point<int> screenPosition;
    bool anyButtonDown = false;
    bool modalOpen = false; // a popup menu or other modal component is showing
};

using EditorPointerSource = std::function<EditorPointerState()>;

inline EditorPointerState readDesktopPointer()
{
    const auto mods = juce::ModifierKeys::currentModifiers;
    EditorPointerState state;
    state.screenPosition = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
    state.anyButtonDown = mods.isAnyMouseButtonDown();
    state.modalOpen = juce::Component::getNumCurrentlyModalComponents() > 0;
    return state;
}

// Visible together with all its parents below the window (the window itself need not be shown
// yet, so that the checks also hold for an editor that is not on the desktop).
inline bool isVisibleInWindow (const juce::Component* component)
{
    for (auto* c = component; c != nullptr && c->getParentComponent() != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;
    return component != nullptr;
}

// Whether the pointer lies inside `component`'s bounds (left and top edges in, right and bottom
// out), taken through all its parents. A hidden component is never under it.
inline bool pointerIsOver (const juce::Component* component, const EditorPointerState& pointer)
{
    if (! isVisibleInWindow (component))
        return false;
    return component->getLocalBounds().contains (component->getLocalPoint (nullptr, pointer.screenPosition));
}

// The component a press at the pointer would reach in `component`'s window: the topmost one there
// that takes the mouse (what lies on top, a dialog's layer, a browser or a menu, hides what is
// under it). The window itself counts as visible, as in isVisibleInWindow.
inline const juce::Component* componentUnderPointer (const juce::Component& component, const EditorPointerState& pointer)
{
    auto* root = &component;
    while (root->getParentComponent() != nullptr)
        root = root->getParentComponent();
    const auto local = root->getLocalPoint (nullptr, pointer.screenPosition);
    for (int i = root->getNumChildComponents(); --i >= 0;)
    {
        auto* child = root->getChildComponent (i);
        if (auto* hit = child->getComponentAt (child->getLocalPoint (root, local)))
            return hit;
    }
    return root;
}

// Over `component` with nothing on top of it there: what hover should answer to.
inline bool pointerReaches (const juce::Component* component, const EditorPointerState& pointer)
{
    if (! pointerIsOver (component, pointer))
        return false;
    const auto* hit = componentUnderPointer (*component, pointer);
    return hit == component || component->isParentOf (hit);
}
