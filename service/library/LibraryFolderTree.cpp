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

/** Matching rows per folder label of one library, keyed by the upper-case label so that labels
    differing only in case count as one folder, as the tree shows them. */
using LabelCounts = std::unordered_map<juce::String, juce::int32, StringHash>;

juce::StringArray folderParts (const juce::String& label)
{
    auto parts = juce::StringArray::fromTokens (label, "/\\", "");

    for (int i = parts.size(); --i >= 0;)
        if (parts[i].trim().isEmpty())
            parts.remove (i);

    return parts;
}

void addFolder (FolderNode& root, const juce::String& label, PresetType type)
{
    auto* node = &root;

    for (const auto& part : folderParts (label))
    {
        auto child = std::find_if (node->children.begin(), node->children.end(),
                                   [&part] (const FolderNode& c) { return c.name.equalsIgnoreCase (part); });

        if (child == node->children.end())
        {
            // A folder's path is the names shown above it and its own, whatever case later
            // rows spell them in.
            auto path = node->path.isEmpty() ? part : node->path + "/" + part;
            node->children.push_back ({ part, std::move (path), type, 0, {} });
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

    if (const auto found = counts.find (node.path.toUpperCase()); found != counts.end())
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
    const auto tokens = unfiltered.searchTokens();

    FolderTree tree;
    FolderNode pluginRoot { pluginLibraryName, {}, PresetType::Plugin, 0, {} };
    FolderNode transferRoot { transferFunctionLibraryName, {}, PresetType::TransferFunction, 0, {} };
    const bool pluginTakesPart = q.typeFilter != BrowserTypeFilter::TransferFunctionOnly;
    const bool transferTakesPart = q.typeFilter != BrowserTypeFilter::PluginOnly;

    // Rows share a few labels: each distinct label shapes the tree once, and matching rows are
    // counted per exact label before the labels are folded to one case.
    std::unordered_map<juce::String, juce::int32, StringHash> pluginLabels, transferLabels;

    for (const auto& row : rows)
    {
        const bool isPlugin = row.type == PresetType::Plugin;
        const bool isTransfer = row.type == PresetType::TransferFunction;

        // The tree's shape comes from all rows, so folders keep their place while the filters
        // change; only the counts (and so the pruning) depend on the query.
        if ((isPlugin && pluginTakesPart) || (isTransfer && transferTakesPart))
        {
            auto& labels = isPlugin ? pluginLabels : transferLabels;

            if (const auto [entry, isNew] = labels.try_emplace (row.folder, 0); isNew)
                addFolder (isPlugin ? pluginRoot : transferRoot, row.folder, row.type);
        }

        if (! matches (row, unfiltered, tokens))
            continue;

        ++tree.total;

        if (isPlugin)
            ++pluginLabels[row.folder];
        else if (isTransfer)
            ++transferLabels[row.folder];
    }

    const auto finish = [&tree] (FolderNode& root, const std::unordered_map<juce::String, juce::int32, StringHash>& labels)
    {
        LabelCounts counts;

        for (const auto& [label, count] : labels)
            counts[label.toUpperCase()] += count;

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
