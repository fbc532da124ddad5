/*
 * Merges service listings into the catalog's rows while readers may still hold an earlier state of
 * them. Each edit first calls editable(), which swaps in a copy when the vector is shared, and
 * then goes through the slug index to replace, append or mark a row. Marked rows stay in the
 * vector until compact() runs at the end of a sync, so the positions in the index hold during the
 * whole merge. Between public calls each row has exactly one index entry.
 */
#include "service/community/catalog/CatalogRowSet.h"

#include "service/community/catalog/CatalogRows.h"

#include <algorithm>
#include <unordered_set>

namespace Service
{

namespace
{
    constexpr const char* activeStatus = "active";
}

// Lets put() report no change when a listing repeats a row already held.
bool sameCatalogRow (const BrowserItem& a, const BrowserItem& b)
{
    return a.remoteSlug == b.remoteSlug && a.type == b.type && a.name == b.name && a.author == b.author
           && a.description == b.description && a.tags == b.tags && a.fileSize == b.fileSize
           && a.downloadCount == b.downloadCount && a.createdAtMs == b.createdAtMs && a.updatedAt == b.updatedAt;
}

CatalogRowSet::CatalogRowSet() : items (std::make_shared<std::vector<BrowserItem>>())
{
}

CatalogRowSet::CatalogRowSet (std::vector<BrowserItem> rows) : CatalogRowSet()
{
    items->reserve (rows.size());
    positions.reserve (rows.size());

    // emplace fails for a slug already present, which drops the later row. The size taken before
    // push_back is the index the new row will get.
    for (auto& row : rows)
        if (positions.emplace (row.remoteSlug, items->size()).second)
            items->push_back (std::move (row));
}

// The copy keeps the order, so the index stays right, but references into the old vector must not
// be used for edits after this call.
void CatalogRowSet::editable()
{
    // Readers hold the shared vector: they keep what they have, the edit goes to a copy.
    if (items.use_count() > 1)
        items = std::make_shared<std::vector<BrowserItem>> (*items);
}

bool CatalogRowSet::put (BrowserItem row)
{
    if (const auto found = positions.find (row.remoteSlug); found != positions.end())
    {
        auto& existing = (*items)[found->second];

        if (sameCatalogRow (existing, row))
            return false;

        existing = std::move (row);
        return true;
    }

    positions.emplace (row.remoteSlug, items->size());
    items->push_back (std::move (row));
    return true;
}

void CatalogRowSet::markRemoved (const juce::String& slug)
{
    if (const auto found = positions.find (slug); found != positions.end())
    {
        // Erasing the index entry at once makes a second removal of the slug harmless, and lets an
        // active preset later in the same listing be appended as a new row.
        removed.push_back (found->second);
        positions.erase (found);
    }
}

void CatalogRowSet::compact()
{
    if (removed.empty())
        return;

    // Removals come in listing order, but the single pass below needs them ascending. With rows A
    // B C D and position 1 removed, C moves to 1 and D to 2, their index entries follow, and the
    // size becomes 3.
    std::sort (removed.begin(), removed.end());
    auto& rows = *items;
    size_t kept = removed.front();
    size_t next = 0;

    for (size_t i = removed.front(); i < rows.size(); ++i)
    {
        if (next < removed.size() && removed[next] == i)
        {
            ++next;
            continue;
        }

        if (kept != i)
        {
            rows[kept] = std::move (rows[i]);
            positions[rows[kept].remoteSlug] = kept;
        }

        ++kept;
    }

    rows.resize (kept);
    removed.clear();
}

bool CatalogRowSet::applySyncListing (const std::vector<CommunityPreset>& presets, juce::String& newest, bool complete)
{
    bool changed = false;

    if (complete)
    {
        // Rows the service no longer lists at all went away while nobody was listening.
        std::unordered_set<juce::String, StringHash> listed;
        listed.reserve (presets.size());

        for (const auto& preset : presets)
            listed.insert (preset.slug);

        // Slugs are collected first because editable() may replace the vector this loop walks
        // through.
        std::vector<juce::String> gone;

        for (const auto& row : *items)
            if (listed.count (row.remoteSlug) == 0)
                gone.push_back (row.remoteSlug);

        if (! gone.empty())
        {
            editable();
            changed = true;

            for (const auto& slug : gone)
                markRemoved (slug);
        }
    }

    for (const auto& preset : presets)
    {
        // Presets of every status count: a removal is a change the next delta need not see again.
        if (CatalogRows::isLaterUpdate (preset.updatedAt, newest))
            newest = preset.updatedAt;

        if (preset.status == activeStatus)
        {
            // A preset that can't be made into a row leaves the row already held for its slug
            // alone.
            if (auto row = CatalogRows::communityPresetToItem (preset, pool.get()))
            {
                editable();
                changed = put (std::move (*row)) || changed;
            }
        }
        else if (positions.count (preset.slug) > 0)
        {
            editable();
            markRemoved (preset.slug);
            changed = true;
        }
    }

    // Must come after the last put() and markRemoved(), since it shifts the positions they work
    // with.
    compact();
    return changed;
}

bool CatalogRowSet::mergeActive (const std::vector<CommunityPreset>& presets)
{
    bool changed = false;

    for (const auto& preset : presets)
    {
        if (preset.status != activeStatus)
            continue;

        if (auto row = CatalogRows::communityPresetToItem (preset, pool.get()))
        {
            editable();
            changed = put (std::move (*row)) || changed;
        }
    }

    return changed;
}

} // namespace Service
