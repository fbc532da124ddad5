#pragma once

#include "service/community/CommunityResults.h"
#include "service/community/HttpTransport.h"

namespace Service
{

/** What a listing asks the service for. */
struct CommunityListQuery
{
    juce::String q;
    juce::StringArray tags;
    juce::String sort = "newest";
    juce::String type;
    int limit = 50;
    int offset = 0;
    juce::String since;
};

/** Requests and reading of the community preset listing. */
struct CommunityListing
{
    /** A walk over all pages stops after this many pages, so a server that ignores the offset
        cannot keep it going forever. */
    static constexpr int maxPages = 500;

    /** A walk also stops once its replies add up to this many bytes (a single reply may already
        be 32 MiB), so a server cannot make one walk hold gigabytes. */
    static constexpr size_t maxWalkBytes = 64u * 1024u * 1024u;

    /** A walk that may have missed rows (rows before its position went away between two pages)
        starts again at most this many times. */
    static constexpr int maxRestarts = 4;

    /** Deltas after a walk of several pages, each listing what changed since the one before
        began, at most this many before the listing counts as never holding still. */
    static constexpr int maxFollowUps = 4;

    /** The address of the one page the query describes. */
    static juce::String pageUrl (const juce::String& baseUrl, const CommunityListQuery& query);

    /** One listed item; a non-object leaves every default. */
    static CommunityPreset readPreset (const juce::var& item);

    /** The result of one page's exchange. */
    static CommunityListResult readPage (const HttpResponse& response);

    /** Fetches one page through the transport. */
    static CommunityListResult fetchPage (HttpTransport& transport, const juce::String& baseUrl,
                                          const CommunityListQuery& query, int timeoutMs);

    /** Fetches every page from offset 0, so that the result holds every row the service lists,
        even when the listing changes between pages: pages overlap by one row, a walk that finds
        rows may have slipped past it starts again, and a walk of several pages is followed by
        deltas from its start until one finds nothing new. The rows come in the order to apply
        them (a later entry of a slug wins); listedAsOf is the newest update time the service
        had when the last walk began, the `since` for the next delta.
        A failing page fails the whole fetch; so does a page that brings nothing new, more pages
        than maxPages, more reply bytes than maxTotalBytes, or a listing that never holds still. */
    static CommunityListResult fetchAllPages (HttpTransport& transport, const juce::String& baseUrl,
                                              CommunityListQuery query, int timeoutMs,
                                              size_t maxTotalBytes = maxWalkBytes);
};

/** Reads a service timestamp: a blank may stand for T, and a time without zone counts as UTC. */
juce::Time parseIsoTimestamp (const juce::String& text);

} // namespace Service
