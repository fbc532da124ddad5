#include "service/community/CommunityListing.h"

#include "service/community/CommunityErrors.h"
#include "service/community/CommunityJson.h"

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

    return preset;
}

CommunityListResult CommunityListing::readPage (const HttpResponse& response)
{
    if (response.error.isNotEmpty())
        return failedPage (response.status, response.error, errorKindFor (response));

    if (! isSuccessStatus (response.status))
        return failedPage (response.status, errorTextFromReply (response.body, response.status, { "error" }),
                           errorKindForStatus (response.status));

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

CommunityListResult CommunityListing::fetchAllPages (HttpTransport& transport, const juce::String& baseUrl,
                                                     CommunityListQuery query, int timeoutMs, size_t maxTotalBytes)
{
    // A page size below 1 would never move the offset.
    query.limit = juce::jmax (1, query.limit);
    query.offset = 0;

    CommunityListResult collected;
    std::set<juce::String> seenSlugs;
    size_t totalBytes = 0;

    for (int page = 0; page < maxPages; ++page)
    {
        const auto response = transport.send (pageRequest (baseUrl, query, timeoutMs));
        totalBytes += response.body.getNumBytesAsUTF8();

        if (totalBytes > maxTotalBytes)
            return failedPage (response.status, CommunityErrorText::tooLarge, communityErrorOther);

        auto result = readPage (response);

        if (result.error.isNotEmpty())
            return failedPage (result.httpStatus, result.error, result.errorKind);

        collected.httpStatus = result.httpStatus;

        bool broughtSomethingNew = false;

        for (auto& preset : result.presets)
        {
            if (preset.slug.isEmpty() || seenSlugs.insert (preset.slug).second)
                broughtSomethingNew = true;

            collected.presets.push_back (std::move (preset));
        }

        if ((int) result.presets.size() < query.limit)
            return collected;

        if (! broughtSomethingNew)
            return failedPage (result.httpStatus, CommunityErrorText::listingStalled, communityErrorOther);

        if (query.offset > std::numeric_limits<int>::max() - query.limit)
            break;

        query.offset += query.limit;
    }

    return failedPage (collected.httpStatus, CommunityErrorText::listingTooLong, communityErrorOther);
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
