// The read operations of PresetLibraryIndex: row filter, sorting and tag counts.

#include "service/CaseFoldedKeys.h"
#include "service/FilePaths.h"
#include "service/library/PresetLibraryIndex.h"
#include "service/library/StringHash.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <unordered_map>

namespace Service
{

namespace
{
// Looks in both of the row's tag lists, since a selected tag may come from either one, just as
// countTags offers tags from both.
bool hasTagIgnoringCase (const BrowserItem& row, const juce::String& tag)
{
    const auto equal = [&tag] (const juce::String& candidate) { return candidate.equalsIgnoreCase (tag); };
    return std::any_of (row.tags.begin(), row.tags.end(), equal)
        || std::any_of (row.typeTags.begin(), row.typeTags.end(), equal);
}

// Relies on AToZ and MostDownloaded being the lowest and highest values of the enum. Anything
// outside that range counts as unknown: query then keeps index order and sortItems leaves its
// items alone.
bool isKnownOrder (BrowserSortOrder order)
{
    return order >= BrowserSortOrder::AToZ && order <= BrowserSortOrder::MostDownloaded;
}

/** Positions 0 .. count-1 of the rows that rowAt gives, in the order's sequence (not stable).
    The order must be known. */
template <typename RowAt>
std::vector<uint32_t> sortedPositions (size_t count, RowAt&& rowAt, BrowserSortOrder order)
{
    // Keys are built once per row rather than once per comparison.
    CaseFoldedKeys names (count);
    // Filled only for Logical, so the comparator may read folders in that case alone; for other
    // orders it holds no keys.
    CaseFoldedKeys folders (order == BrowserSortOrder::Logical ? count : 0);

    for (size_t i = 0; i < count; ++i)
        names.add (rowAt (i).name);

    if (order == BrowserSortOrder::Logical)
        for (size_t i = 0; i < count; ++i)
            folders.add (rowAt (i).folder);

    // Sorting these small indices leaves the rows in place, so a and b keep naming the same row
    // and key throughout the sort. The count has to fit in 32 bits.
    std::vector<uint32_t> positions (count);

    for (uint32_t i = 0; i < positions.size(); ++i)
        positions[i] = i;

    // Each case either decides or breaks out to the shared name and path comparison below. Equal
    // values must break rather than return true, because std::sort needs a strict ordering.
    const auto less = [&] (uint32_t a, uint32_t b)
    {
        const BrowserItem& ra = rowAt (a);
        const BrowserItem& rb = rowAt (b);

        switch (order)
        {
            case BrowserSortOrder::AToZ:
                break;

            case BrowserSortOrder::Logical:
                if (ra.type != rb.type)
                    return ra.type < rb.type;

                if (const int byFolder = folders[a].compare (folders[b]); byFolder != 0)
                    return byFolder < 0;

                break;

            case BrowserSortOrder::Newest:
                if (ra.createdAtMs != rb.createdAtMs)
                    return ra.createdAtMs > rb.createdAtMs;

                break;

            case BrowserSortOrder::Oldest:
                if (ra.createdAtMs != rb.createdAtMs)
                    return ra.createdAtMs < rb.createdAtMs;

                break;

            case BrowserSortOrder::MostDownloaded:
                if (ra.downloadCount != rb.downloadCount)
                    return ra.downloadCount > rb.downloadCount;

                break;
        }

        // Rows of one name (copies, several files of one preset) by their paths: one fixed
        // order, which the strip's arrows follow too.
        if (const int byName = names[a].compare (names[b]); byName != 0)
            return byName < 0;

        return FilePaths::displayOrderLess (ra.file, rb.file);
    };

    std::sort (positions.begin(), positions.end(), less);
    return positions;
}
} // namespace

// An empty folder admits every label. Otherwise the label must start with the folder, ignoring
// case, and end there or go on at a level boundary: for "User/Bass" (9 characters),
// "User/Bass/Deep" passes because its character at index 9 is "/".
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

// A row must pass every restriction. The tokens have to come from the same query's searchTokens;
// callers split the text once and pass them in, so it isn't split again for each row.
bool PresetLibraryIndex::matches (const BrowserItem& row, const BrowserQuery& query, const juce::StringArray& tokens)
{
    if (query.typeFilter == BrowserTypeFilter::PluginOnly && row.type != PresetType::Plugin)
        return false;

    if (query.typeFilter == BrowserTypeFilter::TransferFunctionOnly && row.type != PresetType::TransferFunction)
        return false;

    // PresetType::Other stands for no library restriction here, so it can't be used to ask for
    // rows of that type.
    if (query.library != PresetType::Other && row.type != query.library)
        return false;

    if (! isInFolder (row.folder, query.folder))
        return false;

    // The folder label alone can't tell apart two scan folders that share a name, so the scan
    // folder is compared too. A default File means no restriction.
    if (query.scanFolder != juce::File() && row.scanFolder != query.scanFolder)
        return false;

    for (const auto& tag : query.tags)
        if (! hasTagIgnoringCase (row, tag))
            return false;

    // Both texts are UTF-8, in which a byte-wise substring is a code-point substring.
    const char* searchText = row.searchText.toRawUTF8();

    // All tokens must occur, in any order and anywhere in the text. strstr is case sensitive, so
    // any case folding must already have been applied to both sides.
    for (const auto& token : tokens)
        if (std::strstr (searchText, token.toRawUTF8()) == nullptr)
            return false;

    return true;
}

std::vector<BrowserItem> PresetLibraryIndex::query (const BrowserQuery& q) const
{
    std::vector<BrowserItem> result;
    query (q, result);
    return result;
}

// Replaces whatever destination held but keeps its capacity, so a caller that queries repeatedly
// can reuse one vector. The pointers gathered here point into rows, so destination must not be
// that vector.
void PresetLibraryIndex::query (const BrowserQuery& q, std::vector<BrowserItem>& destination) const
{
    const auto tokens = q.searchTokens();
    std::vector<const BrowserItem*> matching;
    matching.reserve (rows.size());

    for (const auto& row : rows)
        if (matches (row, q, tokens))
            matching.push_back (&row);

    destination.clear();
    destination.reserve (matching.size());

    // Sorting positions first means each matching row is copied once and never moved.
    if (isKnownOrder (q.sortOrder))
    {
        const auto rowAt = [&matching] (size_t i) -> const BrowserItem& { return *matching[i]; };

        for (const auto position : sortedPositions (matching.size(), rowAt, q.sortOrder))
            destination.push_back (*matching[position]);
    }
    else
    {
        for (const auto* row : matching)
            destination.push_back (*row);
    }
}

// Rearranges the items in place for a known order. Pointers and references to elements taken
// before the call must not be used afterwards, since the elements end up in new storage.
void PresetLibraryIndex::sortItems (std::vector<BrowserItem>& items, BrowserSortOrder order)
{
    if (! isKnownOrder (order) || items.size() < 2)
        return;

    const auto rowAt = [&items] (size_t i) -> const BrowserItem& { return items[i]; };
    std::vector<BrowserItem> sorted;
    sorted.reserve (items.size());

    // sortedPositions returns its complete list before the first move, so the comparator never
    // reads a moved-from item. Each position occurs once, so no item is moved twice.
    for (const auto position : sortedPositions (items.size(), rowAt, order))
        sorted.push_back (std::move (items[position]));

    items.swap (sorted);
}

// Counts tags over the rows that pass all the other filters. The selected tags are left out, so
// choosing one doesn't shrink the counts of the rest.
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

    // Keeps a selected tag in the list even when no row carries it, so it can still be deselected.
    // try_emplace leaves an existing count alone: a tag counted 3 times stays at 3.
    for (const auto& selected : q.tags)
        counts.try_emplace (selected, 0);

    std::vector<TagCount> result;
    result.reserve (counts.size());

    for (const auto& [tag, count] : counts)
        result.push_back ({ tag, count });

    // The map yields its entries in no particular order, so the comparison has to settle every
    // tie. Pad 7, Bass 5 and Arp 5 come out as Pad, Arp, Bass.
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
