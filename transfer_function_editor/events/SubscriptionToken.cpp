#include "transfer_function_editor/events/SubscriptionToken.h"

#include <utility>

namespace tfe
{

SubscriptionToken::SubscriptionToken (std::function<void()> unsubscribeFn) noexcept
    : unsubscribe (std::move (unsubscribeFn))
{
}

SubscriptionToken::SubscriptionToken (SubscriptionToken&& other) noexcept
    : unsubscribe (std::exchange (other.unsubscribe, nullptr))
{
}

SubscriptionToken& SubscriptionToken::operator= (SubscriptionToken&& other) noexcept
{
    if (this != &other)
    {
        reset();
        unsubscribe = std::exchange (other.unsubscribe, nullptr);
    }
    return *this;
}

SubscriptionToken::~SubscriptionToken()
{
    reset();
}

void SubscriptionToken::reset()
{
    // Clear the member before calling, so a re-entrant reset cannot run the callable twice.
    if (auto fn = std::exchange (unsubscribe, nullptr))
        fn();
}

} // namespace tfe
