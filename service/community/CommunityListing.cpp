#include "service/community/CommunityListing.h"

#include "service/HeapTrim.h"
#include "service/community/CommunityErrors.h"
#include "service/community/CommunityFieldLimits.h"
#include "service/community/CommunityJson.h"
#include "service/community/catalog/CatalogRows.h"

#include <algorithm>
#include <limits>
#include <set>

namespace Service
{

namespace
{
    juce::String escaped (const juce::String& value)
    {
        return juce::URL::addEscapeChars (value, true);
    }

    CommunityListResult failedPage (int status, const juce::String& error, int kind)
    {
        CommunityListResult result;
        result.httpStatus = status;
        result.error = error;
        result.errorKind = kind;
        return result;
    }
}

juce::String CommunityListing::pageUrl (const juce::String& baseUrl, const CommunityListQuery& query)
{
    juce::String url;
    url << baseUrl << "/api/community/presets?sort=" << escaped (query.sort)
        << "&limit=" << query.limit
        << "&offset=" << query.offset;

    if (query.type.isNotEmpty())
        url << "&type=" << escaped (query.type);

    if (query.q.isNotEmpty())
        url << "&q=" << escaped (query.q);

    for (const auto& tag : query.tags)
        url << "&tag=" << escaped (tag);

    if (query.since.isNotEmpty())
        url << "&since=" << escaped (query.since);

    return url;
}

CommunityPreset CommunityListing::readPreset (const juce::var& item)
{
    CommunityPreset preset;

    if (! item.isObject())
        return preset;

    preset.slug = CommunityJson::text (item, "slug");
    preset.title = CommunityJson::text (item, "title");
    preset.description = CommunityJson::text (item, "description");

    if (const auto* tags = item.getProperty ("tags", {}).getArray())
        for (const auto& tag : *tags)
            preset.tags.add (tag.toString());

    preset.author = CommunityJson::text (item, "author");
    preset.type = CommunityJson::text (item, "type");
    preset.fileSize = CommunityJson::integer64 (item, "fileSize");
    preset.downloadCount = CommunityJson::integer (item, "downloadCount");
    preset.createdAt = CommunityJson::text (item, "createdAt");
    preset.updatedAt = CommunityJson::text (item, "updatedAt");

    if (const auto status = CommunityJson::text (item, "status"); status.isNotEmpty())
        preset.status = status;

    CommunityFieldLimits::fit (preset);
    return preset;
}

CommunityListResult CommunityListing::readPage (const HttpResponse& response)
{
    if (response.error.isNotEmpty())
        return failedPage (response.status, response.error, errorKindFor (response));

    if (! isSuccessStatus (response.status))
        return failedPage (response.status, errorTextFromReply (response.body, response.status, { "error" }),
                           errorKindForStatus (response.status));

    // The worker hands the parse's heap back once the job is done (see HeapTrim).
    HeapTrim::noteTransient (response.body.getNumBytesAsUTF8());
    const auto json = CommunityJson::parse (response.body);
    const auto* items = json.isObject() ? json.getProperty ("presets", {}).getArray() : nullptr;

    if (items == nullptr)
        return failedPage (response.status, CommunityErrorText::malformed, communityErrorOther);

    CommunityListResult result;
    result.httpStatus = response.status;
    result.presets.reserve ((size_t) items->size());

    for (const auto& item : *items)
        result.presets.push_back (readPreset (item));

    return result;
}

namespace
{
    HttpRequest pageRequest (const juce::String& baseUrl, const CommunityListQuery& query, int timeoutMs)
    {
        HttpRequest request;
        request.url = CommunityListing::pageUrl (baseUrl, query);
        request.timeoutMs = timeoutMs;
        request.followRedirects = true;  // carries no credential
        return request;
    }
}

CommunityListResult CommunityListing::fetchPage (HttpTransport& transport, const juce::String& baseUrl,
                                                 const CommunityListQuery& query, int timeoutMs)
{
    return readPage (transport.send (pageRequest (baseUrl, query, timeoutMs)));
}

namespace
{
    /** What one walk over the pages brought. */
    struct Walk
    {
        CommunityListResult result;
        /** The newest update time on the first page: the service's state when the walk began. */
        juce::String newestAtStart;
        int pages = 0;
        /** A row not seen before came where the last row of the previous page should have been:
            rows before it went away, so some may have moved past the walk unseen. */
        bool mayHaveGap = false;
    };

    /** The limits one whole fetch shares, restarts and follow-ups included. */
    struct Budget
    {
        int pagesLeft = CommunityListing::maxPages;
        size_t bytesLeft = 0;
    };

    juce::String newestUpdateOf (const std::vector<CommunityPreset>& presets, juce::String newest)
    {
        auto newestTime = parseIsoTimestamp (newest).toMilliseconds();

        for (const auto& preset : presets)
        {
            const auto time = parseIsoTimestamp (preset.updatedAt).toMilliseconds();

            if (time > newestTime || (time == newestTime && newest.isEmpty() && preset.updatedAt.isNotEmpty()))
            {
                newest = preset.updatedAt;
                newestTime = time;
            }
        }

        return newest;
    }

    /** Pages overlap by one row, so each page shows whether the rows before it moved: its first
        row must be the previous page's last. */
    int overlapFor (int limit)
    {
        return limit > 1 ? 1 : 0;
    }

    Walk walkOnce (HttpTransport& transport, const juce::String& baseUrl, CommunityListQuery query,
                   int timeoutMs, Budget& budget)
    {
        Walk walk;
        std::set<juce::String> seenSlugs;
        juce::String lastSlug;
        const auto overlap = overlapFor (query.limit);
        query.offset = 0;

        const auto fail = [&walk] (int status, const juce::String& error, int kind)
        {
            walk.result = failedPage (status, error, kind);
            return walk;
        };

        for (;;)
        {
            if (budget.pagesLeft-- <= 0)
                return fail (walk.result.httpStatus, CommunityErrorText::listingTooLong, communityErrorOther);

            const auto response = transport.send (pageRequest (baseUrl, query, timeoutMs));
            const auto bytes = response.body.getNumBytesAsUTF8();

            if (bytes > budget.bytesLeft)
                return fail (response.status, CommunityErrorText::tooLarge, communityErrorOther);

            budget.bytesLeft -= bytes;
            auto page = CommunityListing::readPage (response);

            if (page.error.isNotEmpty())
                return fail (page.httpStatus, page.error, page.errorKind);

            walk.result.httpStatus = page.httpStatus;
            const auto pageSize = (int) page.presets.size();
            size_t first = 0;

            if (walk.pages++ == 0)
            {
                walk.newestAtStart = newestUpdateOf (page.presets, {});
            }
            else if (overlap > 0 && ! page.presets.empty())
            {
                // Rows added before this point push the previous last row down (it turns up
                // further in, after rows already held); rows gone before it pull rows up past
                // the walk, and the first row is then one never seen.
                const auto found = std::find_if (page.presets.begin(), page.presets.end(),
                                                 [&] (const CommunityPreset& p) { return p.slug == lastSlug; });

                if (found != page.presets.end())
                    first = (size_t) std::distance (page.presets.begin(), found) + 1;
                else if (seenSlugs.count (page.presets.front().slug) == 0)
                {
                    walk.mayHaveGap = true;
                    return walk;
                }
            }

            const auto pageLastSlug = page.presets.empty() ? juce::String() : page.presets.back().slug;
            bool broughtSomethingNew = false;

            for (size_t i = first; i < page.presets.size(); ++i)
            {
                auto& preset = page.presets[i];

                if (preset.slug.isNotEmpty() && ! seenSlugs.insert (preset.slug).second)
                    continue;

                broughtSomethingNew = true;
                walk.result.presets.push_back (std::move (preset));
            }

            if (pageSize < query.limit)
                return walk;

            if (! broughtSomethingNew)
                return fail (page.httpStatus, CommunityErrorText::listingStalled, communityErrorOther);

            lastSlug = pageLastSlug;

            if (query.offset > std::numeric_limits<int>::max() - query.limit)
                return fail (page.httpStatus, CommunityErrorText::listingTooLong, communityErrorOther);

            query.offset += query.limit - overlap;
        }
    }

    /** A walk that starts again when rows may have slipped past it, a few times at most. */
    Walk walkWithoutGaps (HttpTransport& transport, const juce::String& baseUrl, const CommunityListQuery& query,
                          int timeoutMs, Budget& budget)
    {
        for (int attempt = 0; attempt <= CommunityListing::maxRestarts; ++attempt)
        {
            auto walk = walkOnce (transport, baseUrl, query, timeoutMs, budget);

            if (! walk.mayHaveGap)
                return walk;
        }

        Walk failed;
        failed.result = failedPage (200, CommunityErrorText::listingKeptChanging, communityErrorOther);
        return failed;
    }
}

CommunityListResult CommunityListing::fetchAllPages (HttpTransport& transport, const juce::String& baseUrl,
                                                     CommunityListQuery query, int timeoutMs, size_t maxTotalBytes)
{
    // A page size below 1 would never move the offset.
    query.limit = juce::jmax (1, query.limit);

    Budget budget;
    budget.bytesLeft = maxTotalBytes;

    auto walk = walkWithoutGaps (transport, baseUrl, query, timeoutMs, budget);

    if (walk.result.error.isNotEmpty())
        return std::move (walk.result);

    auto collected = std::move (walk.result);
    collected.listedAsOf = walk.newestAtStart.isNotEmpty() ? walk.newestAtStart : query.since;

    // One page is one answer of the service, whole at one moment. Across several pages, what
    // changed after the first one (rows added, removed or moved before the walk's position)
    // is listed by a delta from the walk's start; that delta may span pages too.
    // Without update times there is nothing to take a delta from, and a walk whose newest row
    // is no later than its own `since` (a service that lists rows it was not asked for) would
    // only be asked again, word for word.
    auto walkedSince = query.since;

    for (int followUp = 0; walk.pages > 1 && CatalogRows::isLaterUpdate (walk.newestAtStart, walkedSince); ++followUp)
    {
        if (followUp == maxFollowUps)
            return failedPage (collected.httpStatus, CommunityErrorText::listingKeptChanging, communityErrorOther);

        auto since = query;
        since.since = walkedSince = collected.listedAsOf;
        walk = walkWithoutGaps (transport, baseUrl, since, timeoutMs, budget);

        if (walk.result.error.isNotEmpty())
            return std::move (walk.result);

        if (walk.newestAtStart.isNotEmpty())
            collected.listedAsOf = walk.newestAtStart;

        for (auto& preset : walk.result.presets)
            collected.presets.push_back (std::move (preset));
    }

    return collected;
}

juce::Time parseIsoTimestamp (const juce::String& text)
{
    if (text.isEmpty())
        return juce::Time (0);

    auto iso = text.replaceCharacter (' ', 'T');

    const bool hasZone = iso.endsWithChar ('Z')
                      || iso.containsChar ('+')
                      || iso.lastIndexOfChar ('-') >= 10;

    if (! hasZone)
        iso << "Z";

    return juce::Time::fromISO8601 (iso);
}

} // namespace Service
