#pragma once

#include "transfer_function_editor/events/SubscriptionToken.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tfe
{

// A synchronous, single-threaded event channel for one event type. Handlers run on the emitting
// thread, in subscription order, over a copy of the subscriber list, so a handler may subscribe or
// unsubscribe (itself included) while an event is being delivered.
template <typename E>
class EventEmitter
{
public:
    using Handler = std::function<void (const E&)>;

    struct Subscriber
    {
        std::uint64_t id = 0;
        Handler handler;
    };

    EventEmitter() = default;
    EventEmitter (const EventEmitter&) = delete;
    EventEmitter& operator= (const EventEmitter&) = delete;

    [[nodiscard]] SubscriptionToken subscribe (Handler handler)
    {
        const auto id = state->nextId++;
        state->subscribers.push_back ({ id, std::move (handler) });

        // The token only holds a weak reference, so a token that outlives its emitter is harmless.
        std::weak_ptr<State> weakState = state;
        return SubscriptionToken ([weakState, id]
                                  {
                                      if (auto alive = weakState.lock())
                                          alive->remove (id);
                                  });
    }

    void unsubscribe (std::uint64_t id) { state->remove (id); }

    void emit (const E& event) const
    {
        const auto snapshot = state->subscribers;

        for (const auto& subscriber : snapshot)
            if (subscriber.handler)
                subscriber.handler (event);
    }

    std::size_t subscriberCount() const noexcept { return state->subscribers.size(); }

    // The id the next subscription will receive; ids are never reused.
    std::uint64_t peekNextId() const noexcept { return state->nextId; }

private:
    struct State
    {
        std::vector<Subscriber> subscribers;
        std::uint64_t nextId = 0;

        void remove (std::uint64_t id)
        {
            std::erase_if (subscribers, [id] (const Subscriber& s) { return s.id == id; });
        }
    };

    std::shared_ptr<State> state = std::make_shared<State>();
};

} // namespace tfe
