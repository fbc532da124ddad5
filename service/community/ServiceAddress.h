#pragma once

#include <juce_core/juce_core.h>

namespace Service
{

/** Rules on which addresses the community client may talk to, and with what. */
struct ServiceAddress
{
    /** True for an http:// or https:// address with a host. */
    static bool isWebAddress (const juce::String& url);

    /** True when credentials may travel to the address: https, or plain http to a loopback host
        (127.0.0.0/8, localhost, ::1), which never leaves the machine. */
    static bool mayCarryCredentials (const juce::String& url);

    static bool isLoopbackHost (const juce::String& host);

    /** The host part of an http(s) address, without brackets, port or user info; empty when
        the address has none. */
    static juce::String hostOf (const juce::String& url);
};

} // namespace Service
