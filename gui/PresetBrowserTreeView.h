#pragma once

#include "service/library/PresetLibraryIndex.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace Gui
{

/**
    The browser's left column: "Search Online", "Local" and every library folder that holds
    matching presets, indented by depth, each with its count. A flat list without folding; the
    owner turns clicks into the browse scope and moves the highlight.
*/
class PresetBrowserTreeView : public juce::Component
{
public:
    static constexpr int rowHeight = 28;
    static constexpr int countColumnWidth = 40;

    struct Row
    {
        juce::String label;
        /** The folder label of the library; empty for the two top rows. */
        juce::String path;
        /** 0 plug-in presets, 1 transfer functions, 2 for the two top rows. */
        int presetType = 2;
        /** -1 for "Search Online". */
        int count = 0;
        int depth = 0;
        bool isOnline = false;
        /** The extra scan folder the row's folder lies in; empty elsewhere. Tells apart scan
            folders that share a name, and so a label. */
        juce::File scanFolder;
    };

    class Content : public juce::Component
    {
    public:
        std::function<void (int)> onClick, onRightClick;

        void setRows (const std::vector<Row>* rowsToShow) { rows = rowsToShow; }
        void setHighlightedRow (int row) { highlighted = row; }
        int getHighlightedRow() const noexcept { return highlighted; }

        /** Where the label of a row starts. */
        int textStartX (int depth) const;

        void mouseDown (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;

    private:
        const std::vector<Row>* rows = nullptr;
        int highlighted = 0;
    };

    PresetBrowserTreeView();
    ~PresetBrowserTreeView() override;

    std::function<void (int)> onRowClicked, onRowRightClicked;

    void setRoots (const std::vector<Service::PresetLibraryIndex::FolderNode>& roots, int totalCount);
    /** No range check: an index without a row highlights nothing. */
    void setSelectedRow (int row);
    int getSelectedRow() const noexcept { return selectedRow; }

    const std::vector<Row>& getRows() const noexcept { return rows; }
    /** The row with exactly this folder path (the two top rows excluded), -1 when none. */
    int indexOfPath (const juce::String& path) const;
    /** The folder row of a library's folder: its preset type, path and scan folder (empty for
        folders outside the extra scan folders, or for any folder of that path); -1 when none. */
    int indexOfFolder (int presetType, const juce::String& path, const juce::File& scanFolder) const;

    juce::Viewport& getViewport() noexcept { return viewport; }
    Content& getContent() noexcept { return content; }

    void refreshTheme();
    void resized() override;

private:
    void appendNode (const Service::PresetLibraryIndex::FolderNode& node, int depth);
    void sizeContent();

    std::vector<Row> rows;
    juce::Viewport viewport;
    Content content;
    int selectedRow = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowserTreeView)
};

} // namespace Gui
