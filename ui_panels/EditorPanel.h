#pragma once

#include "ui_core/EditorPanelStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace ui_panels
{

/**
    The rounded frame of the curve editor's tool area: a header row with a centred group of
    buttons, a toolbar row with an optional tool component on the left and a group of buttons on
    the right (centred when there is no tool component), and a content area below.

    The panel places but does not own its components: their creator keeps them alive for the
    panel's lifetime.
*/
class EditorPanel : public juce::Component
{
public:
    EditorPanel();
    ~EditorPanel() override;

    // Copies the record and repaints; new sizes take effect at the next resized().
    void setStyle (const EditorPanelStyle& newStyle);
    const EditorPanelStyle& getStyle() const noexcept { return style; }

    void setHeaderItems (std::vector<juce::Component*> newItems);
    void setToolbarItems (std::vector<juce::Component*> newItems);
    void setToolbarComponent (juce::Component* component);
    void setContentComponent (juce::Component* component);

    juce::Component* getToolbarComponent() const noexcept { return toolbarComponent; }
    juce::Component* getContentComponent() const noexcept { return contentComponent; }

    /** Where the content goes: below the header and the tool's row, inside the side padding. */
    juce::Rectangle<int> getContentArea() const;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void adopt (juce::Component* component);
    void replace (juce::Component*& slot, juce::Component* component);
    void layOutHeader (juce::Rectangle<int> row);
    void layOutToolbar (juce::Rectangle<int> row);
    void placeToolButtons (juce::Rectangle<int> area);

    EditorPanelStyle style;
    std::vector<juce::Component*> headerItems;
    std::vector<juce::Component*> toolbarItems;
    juce::Component* toolbarComponent = nullptr;
    juce::Component* contentComponent = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorPanel)
};

} // namespace ui_panels
