#pragma once

#include "service/community/CommunityResults.h"
#include "service/library/BrowserItem.h"
#include "service/library/StringHash.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <unordered_map>
#include <vector>

namespace Service
{

/**
    The catalog's rows in merge order with an index from slug to position, so merging a listing
    of n presets into m rows costs n + m, not n * m, and the index lives as long as the rows.

    The rows can be shared with readers on other threads as an immutable vector: an edit made
    while they are shared works on a copy first. One thread edits.
*/
class CatalogRowSet
{
public:
    CatalogRowSet();
    /** Rows of a file; of two rows with one slug (a file edited by hand) the first is kept. */
    explicit CatalogRowSet (std::vector<BrowserItem> rows);

    const std::vector<BrowserItem>& rows() const noexcept   { return *items; }

    /** The rows as they are now, for readers; later edits never touch what this returns. */
    std::shared_ptr<const std::vector<BrowserItem>> share() const  { return items; }

    /** Applies a full or incremental listing: active presets replace the row of their slug in
        place or are appended, presets of any other status remove it (keeping the order of the
        rest); presets of an unknown type change nothing. `newest` becomes the latest update
        time seen (of every status). A complete listing (every row the service lists) also
        removes the rows it does not name. True when the rows changed. */
    bool applySyncListing (const std::vector<CommunityPreset>& presets, juce::String& newest, bool complete = false);

    /** Adds or replaces the active presets of a popular or search listing; nothing is removed.
        True when the rows changed. */
    bool mergeActive (const std::vector<CommunityPreset>& presets);

private:
    bool put (BrowserItem row);
    void markRemoved (const juce::String& slug);
    /** Drops the rows marked removed and moves the positions of the rows after them. */
    void compact();
    void editable();

    std::shared_ptr<std::vector<BrowserItem>> items;
    std::unordered_map<juce::String, size_t, StringHash> positions;
    std::vector<size_t> removed;
    /** Authors and tags repeat across rows: each is held once. */
    std::unique_ptr<juce::StringPool> pool = std::make_unique<juce::StringPool>();
};

/** True when the two rows show the same thing: the fields the service gives are equal. */
bool sameCatalogRow (const BrowserItem& a, const BrowserItem& b);

} // namespace Service
