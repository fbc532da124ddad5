/*
 * Flattens the library's folder tree into a list of equal rows under two fixed ones and draws it.
 * setRoots fills the row vector, which the view owns and the content reads through a pointer;
 * painting, clicks and lookups all go by the index in that vector. A click just reports its row
 * number through a callback, and the highlight stays put until setSelectedRow is called.
 */
#include "gui/PresetBrowserTreeView.h"

#include "gui/BrowserText.h"
#include "ui_core/theme/ThemePalette.h"
#include "ui_core/theme/ThemeTokens.h"

namespace Gui
{

//==============================================================================
int PresetBrowserTreeView::Content::textStartX (int depth) const
{
    // The indent is capped at the text area, so deep folders in a narrow column start at the right
    // margin at most. With a margin of 10, a step of 12 and a width of 100, depth 3 starts at 46
    // and depth 9 at 90 rather than 118.
    const auto& spacing = ui_core::theme::spacing();
    const int leftMargin = spacing[6];
    const int textAreaWidth = juce::jmax (0, getWidth() - 2 * leftMargin);
    return leftMargin + juce::jmin (spacing[8] * depth, textAreaWidth);
}

void PresetBrowserTreeView::Content::mouseDown (const juce::MouseEvent& e)
{
    if (rows == nullptr || e.y < 0)
        return;

    const int row = e.y / rowHeight;

    if (row >= (int) rows->size())
        return;

    const auto& callback = e.mods.isRightButtonDown() ? onRightClick : onClick;

    if (callback)
        callback (row);
}

void PresetBrowserTreeView::Content::paint (juce::Graphics& g)
{
    if (rows == nullptr || rows->empty())
        return;

    const auto& palette = ui_core::theme::palette();
    const auto& spacing = ui_core::theme::spacing();
    const int leftMargin = spacing[6];
    const int rightGap = spacing[0];
    const int textAreaWidth = juce::jmax (0, getWidth() - 2 * leftMargin);
    const auto font = browser_text::smallFont();
    g.setFont (font);

    for (int i = 0; i < (int) rows->size(); ++i)
    {
        const auto& row = (*rows)[(size_t) i];
        const int top = i * rowHeight;
        const bool isHighlighted = i == highlighted;

        if (isHighlighted)
        {
            g.setColour (palette[8].withAlpha (ui_core::theme::opacities()[29]));
            g.fillRect (0, top, getWidth(), rowHeight);
        }

        const int x = textStartX (row.depth);
        const int rest = juce::jmax (0, leftMargin + textAreaWidth - x - rightGap);
        juce::Rectangle<int> text (x, top, rest, rowHeight);
        // The count column is cut off first, so it wins over the label: with 150 left the label
        // gets 110, with 30 it gets nothing.
        const auto countColumn = text.removeFromRight (juce::jmin (countColumnWidth, text.getWidth()));

        if (row.isOnline)
            g.setColour (palette[45]);
        else
            g.setColour (isHighlighted ? palette[8] : palette[8].withAlpha ((juce::uint8) 191));

        g.drawText (row.label, text, juce::Justification::centredLeft, true);

        if (! row.isOnline)
        {
            g.setColour (palette[8].withAlpha ((juce::uint8) 115));
            g.drawText (juce::String (row.count), countColumn, juce::Justification::centredRight, true);
        }
    }
}

//==============================================================================
PresetBrowserTreeView::PresetBrowserTreeView()
{
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setViewedComponent (&content, false);
    addAndMakeVisible (viewport);
    refreshTheme();

    content.onClick = [this] (int row)
    {
        if (onRowClicked)
            onRowClicked (row);
    };
    content.onRightClick = [this] (int row)
    {
        if (onRowRightClicked)
            onRowRightClicked (row);
    };
}

PresetBrowserTreeView::~PresetBrowserTreeView()
{
    onRowClicked = nullptr;
    onRowRightClicked = nullptr;
    viewport.setViewedComponent (nullptr, false);
}

void PresetBrowserTreeView::refreshTheme()
{
    // The scroll bar stores its colour and must be given the new one, while the rows look up the
    // palette as they are painted.
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, ui_core::theme::palette()[18]);
    content.repaint();
}

void PresetBrowserTreeView::setRoots (const std::vector<Service::PresetLibraryIndex::FolderNode>& roots, int totalCount)
{
    rows.clear();
    // These two hold indices 0 and 1, and the lookups rely on that by starting at 2. The roots
    // themselves get no row; their children start at depth 1. The selected index is left alone, so
    // after a rebuild it may name another folder until setSelectedRow is called.
    rows.push_back ({ "Search Online", {}, 2, -1, 0, true });
    rows.push_back ({ "Local", {}, 2, totalCount, 0, false });

    for (const auto& root : roots)
        for (const auto& child : root.children)
            appendNode (child, 1);

    content.setRows (&rows);
    sizeContent();
    content.repaint();
}

void PresetBrowserTreeView::appendNode (const Service::PresetLibraryIndex::FolderNode& node, int depth)
{
    rows.push_back ({ node.name, node.path, (int) node.presetType, (int) node.count, depth, false, node.scanFolder });

    // Subfolders follow their parent directly, one level deeper, so row order and depth alone
    // convey the tree.
    for (const auto& child : node.children)
        appendNode (child, depth + 1);
}

void PresetBrowserTreeView::setSelectedRow (int row)
{
    selectedRow = row;
    content.setHighlightedRow (row);
    content.repaint();
}

int PresetBrowserTreeView::indexOfPath (const juce::String& path) const
{
    for (int i = 2; i < (int) rows.size(); ++i)
        if (rows[(size_t) i].path == path)
            return i;

    return -1;
}

int PresetBrowserTreeView::indexOfFolder (int presetType, const juce::String& path, const juce::File& scanFolder) const
{
    const auto find = [&] (bool anyScanFolder)
    {
        for (int i = 2; i < (int) rows.size(); ++i)
        {
            const auto& row = rows[(size_t) i];
            if (row.presetType == presetType && row.path == path && (anyScanFolder || row.scanFolder == scanFolder))
                return i;
        }
        return -1;
    };

    // A filter set by label alone (no scan folder named) stands for the first folder of that label.
    const auto exact = find (false);
    // Say rows 4 and 7 share type and path but lie in scan folders A and B. Asking for B gives 7
    // and for C gives -1; asking with no folder gives 4, unless a row without a scan folder
    // matches exactly.
    return exact >= 0 || scanFolder != juce::File() ? exact : find (true);
}

void PresetBrowserTreeView::sizeContent()
{
    content.setSize (viewport.getWidth(), juce::jmax (rowHeight, rowHeight * (int) rows.size()));
}

void PresetBrowserTreeView::resized()
{
    viewport.setBounds (getLocalBounds());
    sizeContent();
}

} // namespace Gui
