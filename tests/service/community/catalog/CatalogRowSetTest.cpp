/*
 * Runs the same preset listings through CatalogRowSet and through a plain front-to-back search,
 * and expects both to hold the same rows in the same order and to report the same change flag.
 * Short text specs become presets, the presets go to both sides, and the rows come back as one
 * line of text to compare. A second test checks that rows handed out with share() stay as they
 * were when a later listing changes the set.
 */
#include "service/community/catalog/CatalogRowSet.h"
#include "service/community/catalog/CatalogRows.h"

#include <gtest/gtest.h>

using namespace Service;

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace catalog_row_set_test_cases
{

namespace
{

/** One listed preset: slug, status and title, as "slug" (active, title "slug 1"), "slug:gone"
    (any other status), "slug=Title" (active, that title) or "slug!video" (an unknown type). */
CommunityPreset listed (const juce::String& spec)
{
    CommunityPreset preset;
    // JUCE returns the whole string when the marker is absent, so "a" passes through all three
    // cuts, while "b:removed" ends as "b".
    preset.slug = spec.upToFirstOccurrenceOf (":", false, false).upToFirstOccurrenceOf ("=", false, false)
                      .upToFirstOccurrenceOf ("!", false, false);
    // Searching from a missing marker gives an empty string, hence the contains checks. The
    // markers are looked for separately, so a title holding ":" would also set a status; keep to
    // one marker per spec.
    preset.title = spec.contains ("=") ? spec.fromFirstOccurrenceOf ("=", false, false) : preset.slug + " 1";
    preset.status = spec.contains (":") ? spec.fromFirstOccurrenceOf (":", false, false) : juce::String ("active");
    preset.type = spec.contains ("!") ? spec.fromFirstOccurrenceOf ("!", false, false) : juce::String ("preset");
    preset.updatedAt = "2024-05-01T10:00:00Z";
    return preset;
}

std::vector<CommunityPreset> listing (const juce::StringArray& specs)
{
    std::vector<CommunityPreset> presets;
    for (const auto& spec : specs)
        presets.push_back (listed (spec));
    return presets;
}

/** The rule the index must agree with: look each slug up from the front, one at a time. */
bool applyLinearly (std::vector<BrowserItem>& rows, const std::vector<CommunityPreset>& presets, bool removeOthers)
{
    // Records that something was touched, not that the end result differs: "f" followed by
    // "f:removed" still gives true.
    bool changed = false;

    for (const auto& preset : presets)
    {
        // Searched afresh for each preset, because an erase or push_back for the previous one may
        // have invalidated the iterator.
        auto found = std::find_if (rows.begin(), rows.end(), [&] (const BrowserItem& r) { return r.remoteSlug == preset.slug; });

        if (preset.status != "active")
        {
            if (removeOthers && found != rows.end())
            {
                rows.erase (found);
                changed = true;
            }
            continue;
        }

        // An active preset of unknown type gives no row, and a row already held under that slug
        // stays untouched.
        auto row = CatalogRows::communityPresetToItem (preset);
        if (! row)
            continue;

        if (found == rows.end())
            rows.push_back (*row);
        else if (! sameCatalogRow (*found, *row))
            *found = *row;
        else
            continue;

        changed = true;
    }

    return changed;
}

// Shows only slug, name and order, enough to tell a replacement in place from a removal and
// re-adding at the end.
juce::String describe (const std::vector<BrowserItem>& rows)
{
    juce::StringArray parts;
    for (const auto& row : rows)
        parts.add (row.remoteSlug + "=" + row.name);
    return parts.joinIntoString (",");
}

TEST (CatalogRowSet, FindsRowsBySlugAsTheLinearRuleDoes)
{
    struct Step { const char* name; juce::StringArray specs; bool sync; };
    const Step steps[] = {
        { "first rows",                   { "a", "b", "c", "d", "e" },                       true },
        { "replaced in place",            { "c=C two", "a=A two" },                          true },
        { "the same again changes nothing", { "c=C two", "a=A two" },                       true },
        { "removed keeping the order",    { "b:removed", "d:hidden" },                       true },
        { "removed and back at the end",  { "a:removed", "a=A back" },                       true },
        { "back then removed",            { "f", "f:removed", "g" },                         true },
        { "several removals at once",     { "c:x", "e:x", "g:x", "h" },                      true },
        { "unknown slug removed",         { "zz:removed" },                                  true },
        { "unknown type leaves the row",  { "h!video", "i!video" },                          true },
        { "popular rows never remove",    { "a:removed", "j", "h=H two" },                   false },
        { "one listing touching one slug twice", { "k", "k=K two", "k:removed", "k=K three" }, true },
    };

    // Both sides live across all steps, so each step starts from the rows the earlier ones left
    // and their order matters.
    CatalogRowSet indexed;
    std::vector<BrowserItem> linear;

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        const auto presets = listing (step.specs);
        juce::String newest;
        const bool changed = step.sync ? indexed.applySyncListing (presets, newest) : indexed.mergeActive (presets);

        EXPECT_EQ (changed, applyLinearly (linear, presets, step.sync));
        EXPECT_EQ (describe (indexed.rows()), describe (linear));
    }

    EXPECT_EQ (describe (indexed.rows()), "a=A back,h=H two,j=j 1,k=K three");
}

TEST (CatalogRowSet, ReadersKeepTheRowsTheyWereGiven)
{
    CatalogRowSet rows;
    juce::String newest;
    rows.applySyncListing (listing ({ "a", "b" }), newest);

    const auto shared = rows.share();
    // Removes a, replaces b and appends c, so a reader looking at live rows would notice each kind
    // of change.
    rows.applySyncListing (listing ({ "a:removed", "b=B two", "c" }), newest);

    EXPECT_EQ (describe (*shared), "a=a 1,b=b 1");
    EXPECT_EQ (describe (rows.rows()), "b=B two,c=c 1");
}

} // namespace

} // namespace catalog_row_set_test_cases
