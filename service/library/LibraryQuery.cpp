// The read operations of PresetLibraryIndex: row filter, sorting and tag counts.

#include "service/library/PresetLibraryIndex.h"
#include "service/library/StringHash.h"

#include <algorithm>
#include <unordered_map>

namespace Service
{

namespace
{
int compareNames (const BrowserItem& a, const BrowserItem& b)
{
    return a.name.compareIgnoreCase (b.name);
}

bool hasTagIgnoringCase (const BrowserItem& row, const juce::String& tag)
{
    const auto equal = [&tag] (const juce::String& candidate) { return candidate.equalsIgnoreCase (tag); };
    return std::any_of (row.tags.begin(), row.tags.end(), equal)
        || std::any_of (row.typeTags.begin(), row.typeTags.end(), equal);
}

} // namespace

bool PresetLibraryIndex::isInFolder (const juce::String& label, const juce::String& folder)
{
    if (folder.isEmpty())
        return true;

    if (! label.startsWithIgnoreCase (folder))
        return false;

    // A prefix only counts at a level boundary, so "User/Bass" does not admit "User/Bassline".
    return label.length() == folder.length() || folder.endsWithChar ('/')
        || label[folder.length()] == '/';
}

bool PresetLibraryIndex::matches (const BrowserItem& row, const BrowserQuery& query, const juce::StringArray& tokens)
{
    if (query.typeFilter == BrowserTypeFilter::PluginOnly && row.type != PresetType::Plugin)
        return false;

    if (query.typeFilter == BrowserTypeFilter::TransferFunctionOnly && row.type != PresetType::TransferFunction)
        return false;

    if (query.library != PresetType::Other && row.type != query.library)
        return false;

    if (! isInFolder (row.folder, query.folder))
        return false;

    for (const auto& tag : query.tags)
        if (! hasTagIgnoringCase (row, tag))
            return false;

    for (const auto& token : tokens)
        if (! row.searchText.contains (token))
            return false;

    return true;
}

std::vector<BrowserItem> PresetLibraryIndex::query (const BrowserQuery& q) const
{
    const auto tokens = q.searchTokens();
    std::vector<BrowserItem> result;
    result.reserve (rows.size());

    for (const auto& row : rows)
        if (matches (row, q, tokens))
            result.push_back (row);

    sortItems (result, q.sortOrder);
    return result;
}

void PresetLibraryIndex::sortItems (std::vector<BrowserItem>& items, BrowserSortOrder order)
{
    const auto byName = [] (const BrowserItem& a, const BrowserItem& b) { return compareNames (a, b) < 0; };

    switch (order)
    {
        case BrowserSortOrder::AToZ:
            std::sort (items.begin(), items.end(), byName);
            break;

        case BrowserSortOrder::Logical:
            std::sort (items.begin(), items.end(), [] (const BrowserItem& a, const BrowserItem& b)
            {
                if (a.type != b.type)
                    return a.type < b.type;

                if (const int folders = a.folder.compareIgnoreCase (b.folder); folders != 0)
                    return folders < 0;

                return compareNames (a, b) < 0;
            });
            break;

        case BrowserSortOrder::Newest:
            std::sort (items.begin(), items.end(), [] (const BrowserItem& a, const BrowserItem& b)
            {
                return a.createdAtMs != b.createdAtMs ? a.createdAtMs > b.createdAtMs : compareNames (a, b) < 0;
            });
            break;

        case BrowserSortOrder::Oldest:
            std::sort (items.begin(), items.end(), [] (const BrowserItem& a, const BrowserItem& b)
            {
                return a.createdAtMs != b.createdAtMs ? a.createdAtMs < b.createdAtMs : compareNames (a, b) < 0;
            });
            break;

        case BrowserSortOrder::MostDownloaded:
            std::sort (items.begin(), items.end(), [] (const BrowserItem& a, const BrowserItem& b)
            {
                return a.downloadCount != b.downloadCount ? a.downloadCount > b.downloadCount : compareNames (a, b) < 0;
            });
            break;
    }
}

std::vector<PresetLibraryIndex::TagCount> PresetLibraryIndex::countTags (const BrowserQuery& q) const
{
    auto unrestricted = q;
    unrestricted.tags.clear();
    const auto tokens = unrestricted.searchTokens();

    std::unordered_map<juce::String, juce::int32, StringHash> counts;

    for (const auto& row : rows)
    {
        if (! matches (row, unrestricted, tokens))
            continue;

        for (const auto& tag : row.tags)
            ++counts[tag];

        for (const auto& tag : row.typeTags)
            ++counts[tag];
    }

    for (const auto& selected : q.tags)
        counts.try_emplace (selected, 0);

    std::vector<TagCount> result;
    result.reserve (counts.size());

    for (const auto& [tag, count] : counts)
        result.push_back ({ tag, count });

    std::sort (result.begin(), result.end(), [] (const TagCount& a, const TagCount& b)
    {
        if (a.count != b.count)
            return a.count > b.count;

        // Tags that differ only in case are counted apart; keep their order fixed too.
        const int ignoringCase = a.tag.compareIgnoreCase (b.tag);
        return ignoringCase != 0 ? ignoringCase < 0 : a.tag < b.tag;
    });

    return result;
}

} // namespace Service
