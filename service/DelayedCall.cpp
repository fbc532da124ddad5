#include "service/DelayedCall.h"

#include <juce_events/juce_events.h>

namespace Service
{

namespace
{
class DelayedCall final : private juce::Timer, private juce::DeletedAtShutdown
{
public:
    DelayedCall (int milliseconds, std::function<void()> c) : call (std::move (c)) { startTimer (milliseconds); }

private:
    void timerCallback() override
    {
        // Gone before the call runs: the call may start another, or end what holds us.
        auto pending = std::move (call);
        delete this;
        if (pending)
            pending();
    }

    std::function<void()> call;
};
} // namespace

void callAfterDelay (int milliseconds, std::function<void()> call)
{
    new DelayedCall (milliseconds, std::move (call));
}

} // namespace Service
