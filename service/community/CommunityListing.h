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

    /** The address of the one page the query describes. */
    static juce::String pageUrl (const juce::String& baseUrl, const CommunityListQuery& query);

    /** One listed item; a non-object leaves every default. */
    static CommunityPreset readPreset (const juce::var& item);

    /** The result of one page's exchange. */
    static CommunityListResult readPage (const HttpResponse& response);

    /** Fetches one page through the transport. */
    static CommunityListResult fetchPage (HttpTransport& transport, const juce::String& baseUrl,
                                          const CommunityListQuery& query, int timeoutMs);

    /** Fetches every page from offset 0. A failing page fails the whole walk; so does a page that
        brings nothing new, more pages than maxPages, or more reply bytes than maxTotalBytes. */
    static CommunityListResult fetchAllPages (HttpTransport& transport, const juce::String& baseUrl,
                                              CommunityListQuery query, int timeoutMs,
                                              size_t maxTotalBytes = maxWalkBytes);
};

/** Reads a service timestamp: a blank may stand for T, and a time without zone counts as UTC. */
juce::Time parseIsoTimestamp (const juce::String& text);

} // namespace Service
