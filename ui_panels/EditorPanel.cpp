/*
 * Lays out and frames a tool area whose parts belong to someone else. The setters store pointers,
 * make the components children and call resized(), which divides the panel from top to bottom and
 * passes a row each to layOutHeader() and layOutToolbar(). Sizes are capped by the room left, so
 * in a small panel the later parts shrink to nothing. A null entry in a list or slot is allowed
 * and takes no room.
 */
#include "ui_panels/EditorPanel.h"

#include "ui_core/PaintHelpers.h"
#include "ui_panels/PanelPainting.h"

// Field roles of the style record in this panel: optionRowHeight is the toolbar row, rowGap the gap
// under the header, centreButton* the header items, sideButton* the toolbar buttons, sideMargin
// the gap between the tool component and its buttons, padding the left and right inset.
namespace ui_panels
{

EditorPanel::EditorPanel() = default;
EditorPanel::~EditorPanel() = default;

void EditorPanel::setStyle (const EditorPanelStyle& newStyle)
{
    style = newStyle;
    repaint();
}

// A component that is already a child is left alone, because addAndMakeVisible() would show one
// its owner has hidden.
void EditorPanel::adopt (juce::Component* component)
{
    if (component != nullptr && component->getParentComponent() != this)
        addAndMakeVisible (component);
}

void EditorPanel::setHeaderItems (std::vector<juce::Component*> newItems)
{
    headerItems = std::move (newItems);
    for (auto* item : headerItems)
        adopt (item);
    resized();
}

void EditorPanel::setToolbarItems (std::vector<juce::Component*> newItems)
{
    toolbarItems = std::move (newItems);
    for (auto* item : toolbarItems)
        adopt (item);
    resized();
}

// The old component is still dereferenced here, so it must be alive when its successor arrives. It
// is removed only if this panel is still its parent; one that has moved elsewhere stays there.
void EditorPanel::replace (juce::Component*& slot, juce::Component* component)
{
    if (slot == component)
        return;
    if (slot != nullptr && slot->getParentComponent() == this)
        removeChildComponent (slot);
    slot = component;
    adopt (component);
    resized();
}

void EditorPanel::setToolbarComponent (juce::Component* component)
{
    replace (toolbarComponent, component);
}

void EditorPanel::setContentComponent (juce::Component* component)
{
    replace (contentComponent, component);
}

// Hands out the height from the top, so the content gets the rest. With header 40, gap 8 and tool
// row 30, a height of 100 leaves 22 at y 78; a height of 60 cuts the tool row to 12 and the
// content to 0.
juce::Rectangle<int> EditorPanel::getContentArea() const
{
    const auto innerW = juce::jmax (0, getWidth() - 2 * style.padding);
    auto height = juce::jmax (0, getHeight());

    const auto h1 = juce::jmin (height, style.headerHeight);
    height -= h1;
    const auto gap = juce::jmin (height, style.rowGap);
    height -= gap;
    const auto h2 = juce::jmin (height, style.optionRowHeight);
    height -= h2;
    return { style.padding, h1 + gap + h2, innerW, height };
}

void EditorPanel::resized()
{
    const auto content = getContentArea();
    const auto innerW = content.getWidth();
    const auto h1 = juce::jmin (juce::jmax (0, getHeight()), style.headerHeight);
    // Repeats the clamping of getContentArea(), so that content.getY() - toolbarTop below is
    // exactly the height left for the tool row; change both together.
    const auto toolbarTop = juce::jmin (juce::jmax (0, getHeight()) - h1, style.rowGap) + h1;

    if (contentComponent != nullptr)
        contentComponent->setBounds (content);

    layOutHeader ({ style.padding, 0, innerW, h1 });
    layOutToolbar ({ style.padding, toolbarTop, innerW, content.getY() - toolbarTop });
}

void EditorPanel::layOutHeader (juce::Rectangle<int> row)
{
    // Every non-null header item takes its place, shown or not, so the group never shifts.
    int n = 0;
    for (auto* item : headerItems)
        if (item != nullptr)
            ++n;
    if (n == 0)
        return;

    const auto size = style.centreButtonSize;
    const auto spacing = style.centreButtonGap;
    // Three items of 24 with spacing 8 in a row of 200 leave 112 free, so the group starts 56 in.
    // Free room below zero gives offset 0, and the last items are narrowed.
    const auto free = row.getWidth() - (n - 1) * spacing - n * size;
    const auto offset = juce::jmin (juce::jmax (free / 2, 0), row.getWidth());
    auto x = row.getX() + offset;
    auto w = row.getWidth() - offset;
    // Centred on the styled height, not the possibly shortened row, so buttons keep their y in a
    // shrinking panel until the row's own height caps it.
    const auto dy = juce::jmin ((style.headerHeight - size) / 2, row.getHeight());

    for (auto* item : headerItems)
    {
        if (item == nullptr)
            continue;
        const auto iw = juce::jmin (w, size);
        item->setBounds (x, row.getY() + dy, iw, juce::jmin (row.getHeight() - dy, size));
        const auto step = juce::jmin (w - iw, spacing);
        x += iw + step;
        w -= iw + step;
    }
}

// Unlike in the header, hidden items are not counted, so changing a button's visibility calls for
// a new resized() to close or open its place.
void EditorPanel::layOutToolbar (juce::Rectangle<int> row)
{
    int n = 0;
    for (auto* item : toolbarItems)
        if (item != nullptr && item->isVisible())
            ++n;
    const auto groupW = n > 0 ? (n - 1) * style.sideButtonGap + n * style.sideButtonSize : 0;
    const auto componentH = juce::jmin (row.getHeight(), style.optionRowHeight);

    if (toolbarComponent != nullptr)
    {
        if (n == 0)
        {
            toolbarComponent->setBounds (row.getX(), row.getY(), row.getWidth(), componentH);
            return;
        }
        // Buttons get their width first. In a row of 300, two of 20 with gap 4 take 44, and a
        // sideMargin of 10 leaves the component 246.
        const auto gw = juce::jmin (groupW, row.getWidth());
        const auto rest = row.getWidth() - gw;
        placeToolButtons ({ row.getX() + rest, row.getY(), gw, row.getHeight() });
        toolbarComponent->setBounds (row.getX(), row.getY(), rest - juce::jmin (rest, style.sideMargin), componentH);
        return;
    }

    if (n == 0)
        return;
    const auto offset = juce::jmin (juce::jmax ((row.getWidth() - groupW) / 2, 0), row.getWidth());
    placeToolButtons ({ row.getX() + offset, row.getY(), row.getWidth() - offset, row.getHeight() });
}

void EditorPanel::placeToolButtons (juce::Rectangle<int> area)
{
    const auto size = style.sideButtonSize;
    const auto dy = juce::jmin ((style.optionRowHeight - size) / 2, area.getHeight());
    const auto y = area.getY() + dy;
    const auto h = area.getHeight() - dy;
    auto x = area.getX();
    auto w = area.getWidth();

    // Must skip the same items as the count in layOutToolbar(), or the group would not fit the
    // area measured for it.
    for (auto* item : toolbarItems)
    {
        if (item == nullptr || ! item->isVisible())
            continue;
        const auto iw = juce::jmin (w, size);
        item->setBounds (x, y, iw, juce::jmin (h, size));
        const auto step = juce::jmin (w - iw, style.sideButtonGap);
        x += iw + step;
        w -= iw + step;
    }
}

void EditorPanel::paint (juce::Graphics& g)
{
    juce::Path outline;
    outline.addRoundedRectangle (getLocalBounds().toFloat(), style.cornerRadius);

    paintDropShadow (g, outline, style.shadowAlpha, style.shadowRadius, style.shadowOffsetY);

    g.setColour (ui_core::withStyleAlpha (style.fillColour, style.fillAlpha));
    g.fillPath (outline);

    g.setColour (ui_core::withStyleAlpha (style.borderColour, style.borderAlpha));
    g.strokePath (outline, outlineStroke (style.borderWidth));
}

} // namespace ui_panels
