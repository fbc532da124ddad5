// The folder tree of PresetLibraryIndex: every folder label of the rows, grouped under the two
// library roots, with per-folder counts of the rows that match a query.

#include "service/library/PresetLibraryIndex.h"
#include "service/library/StringHash.h"

#include <algorithm>
#include <unordered_map>

namespace Service
{

namespace
{
using FolderNode = PresetLibraryIndex::FolderNode;

/** Matching rows per folder of one library, keyed by folderKey. */
using LabelCounts = std::unordered_map<juce::String, juce::int32, StringHash>;

/** A folder's identity in the tree: its label in upper case, so that labels differing only in
    case count as one folder, as the tree shows them, and the scan folder it lies in, so that two
    scan folders of one name stay two folders. */
juce::String folderKey (const juce::String& label, const juce::File& scanFolder)
{
    // The label's length first keeps any two pairs apart, whatever characters they hold.
    return juce::String (label.length()) + ":" + label.toUpperCase() + scanFolder.getFullPathName();
}

/** The rows of one exact label in one scan folder, counted before labels are folded to one case. */
struct LabelEntry
{
    juce::String label;
    juce::File scanFolder;
    juce::int32 count = 0;
};

using LabelEntries = std::unordered_map<juce::String, LabelEntry, StringHash>;

/** The label itself for most rows (no copy); for a scan folder's rows, which are rare, its
    absolute path and the label, which no relative label can equal. */
juce::String rowKey (const BrowserItem& row)
{
    if (row.scanFolder == juce::File())
        return row.folder;

    return row.scanFolder.getFullPathName() + "\n" + row.folder;
}

juce::StringArray folderParts (const juce::String& label)
{
    auto parts = juce::StringArray::fromTokens (label, "/\\", "");

    for (int i = parts.size(); --i >= 0;)
        if (parts[i].trim().isEmpty())
            parts.remove (i);

    return parts;
}

void addFolder (FolderNode& root, const juce::String& label, PresetType type, const juce::File& scanFolder)
{
    auto* node = &root;

    for (const auto& part : folderParts (label))
    {
        auto child = std::find_if (node->children.begin(), node->children.end(), [&part, &scanFolder] (const FolderNode& c)
        {
            return c.name.equalsIgnoreCase (part) && c.scanFolder == scanFolder;
        });

        if (child == node->children.end())
        {
            // A folder's path is the names shown above it and its own, whatever case later
            // rows spell them in.
            auto path = node->path.isEmpty() ? part : node->path + "/" + part;
            node->children.push_back ({ part, std::move (path), type, 0, {}, scanFolder });
            child = std::prev (node->children.end());
        }

        node = &*child;
    }
}

void sortChildren (FolderNode& node)
{
    std::sort (node.children.begin(), node.children.end(),
               [] (const FolderNode& a, const FolderNode& b) { return a.name.compareIgnoreCase (b.name) < 0; });

    for (auto& child : node.children)
        sortChildren (child);
}

/** Counts bottom-up and prunes the children left without a matching row. */
juce::int32 countAndPrune (FolderNode& node, const LabelCounts& counts)
{
    juce::int32 total = 0;

    if (const auto found = counts.find (folderKey (node.path, node.scanFolder)); found != counts.end())
        total = found->second;

    for (auto& child : node.children)
        total += countAndPrune (child, counts);

    std::erase_if (node.children, [] (const FolderNode& child) { return child.count == 0; });
    node.count = total;
    return total;
}
} // namespace

PresetLibraryIndex::FolderTree PresetLibraryIndex::buildFolderTree (const BrowserQuery& q) const
{
    auto unfiltered = q;
    unfiltered.folder.clear();
    unfiltered.scanFolder = juce::File();
    const auto tokens = unfiltered.searchTokens();

    FolderTree tree;
    FolderNode pluginRoot { pluginLibraryName, {}, PresetType::Plugin, 0, {} };
    FolderNode transferRoot { transferFunctionLibraryName, {}, PresetType::TransferFunction, 0, {} };
    const bool pluginTakesPart = q.typeFilter != BrowserTypeFilter::TransferFunctionOnly;
    const bool transferTakesPart = q.typeFilter != BrowserTypeFilter::PluginOnly;

    // Rows share a few labels: each distinct label shapes the tree once, and matching rows are
    // counted per exact label before the labels are folded to one case.
    LabelEntries pluginLabels, transferLabels;

    for (const auto& row : rows)
    {
        const bool isPlugin = row.type == PresetType::Plugin;
        const bool isTransfer = row.type == PresetType::TransferFunction;

        // The tree's shape comes from all rows, so folders keep their place while the filters
        // change; only the counts (and so the pruning) depend on the query.
        if ((isPlugin && pluginTakesPart) || (isTransfer && transferTakesPart))
        {
            auto& labels = isPlugin ? pluginLabels : transferLabels;

            if (const auto [entry, isNew] = labels.try_emplace (rowKey (row), LabelEntry { row.folder, row.scanFolder, 0 }); isNew)
                addFolder (isPlugin ? pluginRoot : transferRoot, row.folder, row.type, row.scanFolder);
        }

        if (! matches (row, unfiltered, tokens))
            continue;

        ++tree.total;

        if (isPlugin)
            ++pluginLabels[rowKey (row)].count;
        else if (isTransfer)
            ++transferLabels[rowKey (row)].count;
    }

    const auto finish = [&tree] (FolderNode& root, const LabelEntries& labels)
    {
        LabelCounts counts;

        for (const auto& [key, entry] : labels)
            counts[folderKey (entry.label, entry.scanFolder)] += entry.count;

        sortChildren (root);

        if (countAndPrune (root, counts) > 0)
            tree.roots.push_back (std::move (root));
    };

    if (pluginTakesPart)
        finish (pluginRoot, pluginLabels);

    if (transferTakesPart)
        finish (transferRoot, transferLabels);

    return tree;
}

} // namespace Service
