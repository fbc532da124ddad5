#pragma once

#include <juce_core/juce_core.h>

namespace Service
{

/**
    Rules on which addresses the community client may talk to, and with what.

    Addresses are taken apart by libcurl's own URL parser, the one the transport's requests go
    through, so the host judged here is the host a request reaches: a hand-written split can
    disagree with curl on backslashes, '@' and escapes, and send a token elsewhere.
*/
struct ServiceAddress
{
    /** True for an http:// or https:// address (any letter case) that curl accepts, with a
        host and without user info (a name or password before '@' is refused outright). */
    static bool isWebAddress (const juce::String& url);

    /** True when credentials may travel to the address: https, or plain http to a loopback host
        (127.0.0.0/8, localhost, ::1), which never leaves the machine. */
    static bool mayCarryCredentials (const juce::String& url);

    /** 127.0.0.0/8 as a dotted quad, "localhost" (no trailing dot), or the IPv6 loopback in any
        spelling, with or without brackets. */
    static bool isLoopbackHost (const juce::String& host);

    /** The host part of a web address as curl reads it, in lower case, without brackets or
        port; empty when the address is not a web address. */
    static juce::String hostOf (const juce::String& url);
};

} // namespace Service
