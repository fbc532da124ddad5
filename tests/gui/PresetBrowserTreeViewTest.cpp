/*
 * Checks the folder tree beside the preset list: which rows it builds from the folder roots it is
 * given, how deep they are indented, which clicks it reports and how its highlight is drawn. The
 * tree stands alone here, so the tests pass in roots and totals by hand and no click changes a
 * query.
 */
#include "BrowserTestSupport.h"

#include "gui/PresetBrowserTreeView.h"
#include "ui_core/theme/ThemePalette.h"

#include <gtest/gtest.h>

using namespace browser_test;
using Gui::PresetBrowserTreeView;

namespace
{
// Writes each row as indentation, label, count and path, so that "    Metal 1 [Heavy/Metal]" is a
// row at depth 2. The two top rows have no path and get no brackets.
juce::StringArray describe (const PresetBrowserTreeView& tree)
{
    juce::StringArray lines;
    for (const auto& row : tree.getRows())
        lines.add (juce::String::repeatedString ("  ", row.depth) + row.label + " " + juce::String (row.count)
                   + (row.path.isNotEmpty() ? " [" + row.path + "]" : juce::String()));
    return lines;
}

TEST (PresetBrowserTreeView, EmptyLibraryGivesTheTwoTopRows)
{
    PresetBrowserTreeView tree;
    tree.setBounds (0, 0, 160, 300);
    tree.setRoots ({}, 0);
    // The online row carries -1 where the others carry a count.
    EXPECT_EQ (describe (tree), (juce::StringArray { "Search Online -1", "Local 0" }));
    EXPECT_TRUE (tree.getRows()[0].isOnline);
    EXPECT_EQ (tree.getContent().getHeight(), 56);
}

TEST (PresetBrowserTreeView, FoldersFollowInPreOrderWithDepthAndCounts)
{
    BrowserFixture f;
    PresetBrowserTreeView tree;
    tree.setBounds (0, 0, 160, 300);
    const auto folders = f.lib.index.buildFolderTree (f.controller.getQuery());
    tree.setRoots (folders.roots, folders.total);

    const auto lines = describe (tree);
    ASSERT_GE (lines.size(), 3);
    EXPECT_EQ (lines[1], "Local " + juce::String (folders.total));
    // Every folder is directly followed by its sub-folders, one level deeper.
    EXPECT_NE (lines.indexOf ("  Heavy 1 [Heavy]"), -1) << lines.joinIntoString ("\n");
    // The + 1 pins the order: the sub-folder must come straight after its parent, not merely
    // somewhere below it.
    EXPECT_EQ (lines.indexOf ("    Metal 1 [Heavy/Metal]"), lines.indexOf ("  Heavy 1 [Heavy]") + 1) << lines.joinIntoString ("\n");
    EXPECT_EQ (tree.getContent().getHeight(), 28 * lines.size());

    // Indentation: 12 per level after the 4-px margin.
    EXPECT_EQ (tree.getContent().textStartX (0), 4);
    // The argument is a depth, not a row: 4 + 12 * 1 = 16, then 4 + 12 * 2 = 28.
    EXPECT_EQ (tree.getContent().textStartX (1), 16);
    EXPECT_EQ (tree.getContent().textStartX (2), 28);

    // Counts follow the query: a search that only Warm Drive matches leaves only its folder.
    f.controller.setSearchText ("warm");
    const auto narrowed = f.lib.index.buildFolderTree (f.controller.getQuery());
    tree.setRoots (narrowed.roots, narrowed.total);
    EXPECT_EQ (describe (tree), (juce::StringArray { "Search Online -1", "Local 1", "  User 1 [User]" }));
}

TEST (PresetBrowserTreeView, ClicksReportRowsAndOnlyRows)
{
    PresetBrowserTreeView tree;
    tree.setBounds (0, 0, 160, 300);
    tree.setRoots ({}, 3);
    juce::StringArray calls;
    tree.onRowClicked = [&] (int row) { calls.add ("click " + juce::String (row)); };
    tree.onRowRightClicked = [&] (int row) { calls.add ("right " + juce::String (row)); };

    // With rows of 28 px, y 28 is the first pixel of row 1 and y 27 the last of row 0. Two rows
    // end at 56, so the click there must report nothing.
    click (tree.getContent(), 20, 28);
    click (tree.getContent(), 20, 27);
    rightClick (tree.getContent(), 20, 5);
    click (tree.getContent(), 20, 56);
    EXPECT_EQ (calls, (juce::StringArray { "click 1", "click 0", "right 0" }));
    EXPECT_EQ (tree.getSelectedRow(), 0) << "the tree moves no highlight by itself";
}

TEST (PresetBrowserTreeView, HighlightAndTheOnlineRowsAccentShowInThePicture)
{
    PresetBrowserTreeView tree;
    tree.setRoots ({}, 3);
    tree.setSelectedRow (1);
    tree.setVisible (true);
    const auto before = halvo_test::renderComponent (tree, 160, 100);
    // The selected row is the one thing changed between the two pictures, so a difference must
    // come from the highlight.
    tree.setSelectedRow (0);
    const auto after = halvo_test::renderComponent (tree, 160, 100);
    EXPECT_TRUE (halvo_test::imagesDiffer (before, after));
    // Looks at the picture in which row 1 is selected, so the accent found in row 0 cannot come
    // from the highlight.
    EXPECT_TRUE (areaHasColour (before, { 4, 0, 100, 28 }, ui_core::theme::palette()[45], 60));
}
} // namespace
