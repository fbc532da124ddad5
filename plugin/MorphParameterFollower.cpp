/*
 * Hands a value straight to apply or, on the message thread, through one atomic and an async
 * update.
 */
#include "plugin/MorphParameterFollower.h"

#include "dsp_core/MessageThreadCheck.h"

namespace plugin_core
{

MorphParameterFollower::MorphParameterFollower (std::function<void (double)> applyChange) : apply (std::move (applyChange))
{
}

MorphParameterFollower::~MorphParameterFollower()
{
    // Must come before the members go, since a delivery uses both apply and latest.
    stopDeliveries();
}

void MorphParameterFollower::follow (float morph) noexcept
{
    if (! dsp_core::isMessageThread())
    {
        apply (static_cast<double> (morph));
        return;
    }
    // Stored before the request, so the delivery reads this value or a newer one.
    latest.store (morph, std::memory_order_release);
    requestAsyncUpdate();
}

void MorphParameterFollower::handleAsyncUpdate()
{
    apply (static_cast<double> (latest.load (std::memory_order_acquire)));
}

} // namespace plugin_core
