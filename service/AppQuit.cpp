#include "service/AppQuit.h"

#include <juce_events/juce_events.h>

namespace Service::AppQuit
{

bool isQuitting() noexcept
{
    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr && messageManager->hasStopMessageBeenSent();
}

} // namespace Service::AppQuit
