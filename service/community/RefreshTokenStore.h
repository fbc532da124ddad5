#pragma once

#include <juce_core/juce_core.h>

namespace Service
{

/**
    What the community client needs of the place where the refresh token is kept, so that
    several plug-in instances signed in as the same user do not sign each other out.

    The service rotates the refresh token on every refresh. When one instance has rotated it,
    another instance still holding the old token would see its refresh refused; by reading the
    stored token first it picks up the rotated one, and by deleting only a token that is still
    the one that failed it never removes a newer one.

    Both calls are made on the client's worker thread; implementations guard themselves.
    New tokens still reach the store through the client's onRefreshTokenChanged callback.
*/
class RefreshTokenStore
{
public:
    virtual ~RefreshTokenStore() = default;

    /** The stored refresh token; empty when there is none or it cannot be read. */
    virtual juce::String loadRefreshToken() = 0;

    /** Deletes the stored refresh token when, and only when, it equals the given one (as one
        step with respect to other writers). Returns whether it was deleted. */
    virtual bool forgetRefreshTokenIfEquals (const juce::String& failedToken) = 0;
};

} // namespace Service
