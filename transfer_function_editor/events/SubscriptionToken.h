#pragma once

#include <functional>

namespace tfe
{

// Owns one subscription to an EventEmitter: destroying the token (or assigning another token
// into it) ends the subscription. Movable, not copyable.
class SubscriptionToken
{
public:
    SubscriptionToken() = default;
    explicit SubscriptionToken (std::function<void()> unsubscribeFn) noexcept;

    SubscriptionToken (SubscriptionToken&& other) noexcept;
    SubscriptionToken& operator= (SubscriptionToken&& other) noexcept;

    SubscriptionToken (const SubscriptionToken&) = delete;
    SubscriptionToken& operator= (const SubscriptionToken&) = delete;

    ~SubscriptionToken();

    // Ends the subscription now; the token becomes empty.
    void reset();

    bool isActive() const noexcept { return static_cast<bool> (unsubscribe); }

private:
    std::function<void()> unsubscribe;
};

} // namespace tfe
