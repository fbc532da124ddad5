/*
 * Checks how an emitter delivers an event to its handlers and how the token from subscribe()
 * controls the life of a subscription. Handlers run in the order they subscribed, and resetting,
 * overwriting or destroying a token ends its subscription. The harder cases change the subscribers
 * from inside a handler: the emit in progress keeps to the handlers it began with, and the change
 * shows at the next one. Calls are recorded as strings such as "a:1", so one comparison covers who
 * was called, in which order and with what value.
 */
#include "transfer_function_editor/events/EventEmitter.h"
#include "transfer_function_editor/events/Events.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

using tfe::EventEmitter;
using tfe::SubscriptionToken;
using tfe::events::LaneCountChanged;

struct Recorder
{
    std::vector<std::string> calls;

    auto handler (std::string name)
    {
        // Captures this, so the recorder must outlive the subscription and stay in place; the name
        // is copied into the handler.
        return [this, name] (const LaneCountChanged& e) { calls.push_back (name + ":" + std::to_string (e.laneCount)); };
    }
};

TEST (EventEmitter, EmitWithoutSubscribersDoesNothing)
{
    EventEmitter<LaneCountChanged> emitter;
    emitter.emit ({ 3 });
    EXPECT_EQ (emitter.subscriberCount(), 0u);
}

TEST (EventEmitter, CallsHandlersInSubscriptionOrderUntilTheirTokenIsDropped)
{
    EventEmitter<LaneCountChanged> emitter;
    Recorder rec;

    // Held by pointer so that the token can be destroyed in the middle of the test. Its
    // destructor, not a call to unsubscribe(), ends the subscription.
    auto first = std::make_unique<SubscriptionToken> (emitter.subscribe (rec.handler ("a")));
    auto second = emitter.subscribe (rec.handler ("b"));

    emitter.emit ({ 1 });
    first.reset();
    emitter.emit ({ 2 });

    EXPECT_EQ (rec.calls, (std::vector<std::string> { "a:1", "b:1", "b:2" }));
}

TEST (EventEmitter, EmptyHandlerIsSkipped)
{
    EventEmitter<LaneCountChanged> emitter;
    Recorder rec;

    auto empty = emitter.subscribe (nullptr);
    auto real = emitter.subscribe (rec.handler ("a"));

    EXPECT_NO_THROW (emitter.emit ({ 5 }));
    EXPECT_EQ (rec.calls, (std::vector<std::string> { "a:5" }));
}

TEST (EventEmitter, HandlerDroppingALaterSubscriberStillDeliversTheCurrentEventToIt)
{
    EventEmitter<LaneCountChanged> emitter;
    Recorder rec;
    SubscriptionToken later;

    // Subscribed first, so it runs before the handler it drops. It refers to the token, which is
    // filled in only afterwards.
    auto dropper = emitter.subscribe ([&] (const LaneCountChanged& e)
                                      {
                                          rec.calls.push_back ("dropper:" + std::to_string (e.laneCount));
                                          later.reset();
                                      });
    later = emitter.subscribe (rec.handler ("later"));

    emitter.emit ({ 1 });
    emitter.emit ({ 2 });

    EXPECT_EQ (rec.calls, (std::vector<std::string> { "dropper:1", "later:1", "dropper:2" }));
    EXPECT_EQ (emitter.subscriberCount(), 1u);
}

TEST (EventEmitter, HandlerUnsubscribingItselfIsCalledOnce)
{
    EventEmitter<LaneCountChanged> emitter;
    int calls = 0;
    SubscriptionToken self;

    self = emitter.subscribe ([&] (const LaneCountChanged&)
                              {
                                  ++calls;
                                  // Ends the subscription of the handler that is running, so the
                                  // emitter must keep that handler alive until it returns.
                                  self.reset();
                              });

    emitter.emit ({ 1 });
    emitter.emit ({ 2 });

    EXPECT_EQ (calls, 1);
    EXPECT_EQ (emitter.subscriberCount(), 0u);
}

TEST (EventEmitter, SubscriberAddedDuringEmitIsFirstCalledAtTheNextEmit)
{
    EventEmitter<LaneCountChanged> emitter;
    Recorder rec;
    SubscriptionToken added;

    auto adder = emitter.subscribe ([&] (const LaneCountChanged&)
                                    {
                                        // Without this check the handler would subscribe again at
                                        // the second emit and replace the token.
                                        if (! added.isActive())
                                            added = emitter.subscribe (rec.handler ("added"));
                                    });

    emitter.emit ({ 1 });
    EXPECT_TRUE (rec.calls.empty());

    emitter.emit ({ 2 });
    EXPECT_EQ (rec.calls, (std::vector<std::string> { "added:2" }));
}

TEST (SubscriptionToken, MoveAssignmentEndsThePreviousSubscriptionAndSelfMoveChangesNothing)
{
    EventEmitter<LaneCountChanged> emitter;
    Recorder rec;

    auto member = emitter.subscribe (rec.handler ("old"));
    // The new subscription is made before the assignment, so both exist for a moment; the
    // assignment then ends the old one.
    member = emitter.subscribe (rec.handler ("new"));
    EXPECT_EQ (emitter.subscriberCount(), 1u);

    auto& alias = member;
    // Both names mean the same object. An assignment that reset its target first would end the
    // very subscription it is about to take over.
    member = std::move (alias);
    EXPECT_TRUE (member.isActive());

    emitter.emit ({ 7 });
    EXPECT_EQ (rec.calls, (std::vector<std::string> { "new:7" }));
}

TEST (SubscriptionToken, MovedFromTokenDoesNothingWhenDestroyed)
{
    EventEmitter<LaneCountChanged> emitter;
    Recorder rec;

    SubscriptionToken target;
    {
        auto source = emitter.subscribe (rec.handler ("a"));
        // The target now owns the subscription. If the source still ended it at the closing brace,
        // the emit below would reach nobody.
        target = std::move (source);
        EXPECT_FALSE (source.isActive());
    }

    emitter.emit ({ 1 });
    EXPECT_EQ (rec.calls, (std::vector<std::string> { "a:1" }));
}

TEST (EventEmitter, ResubscribingGetsTheNextId)
{
    EventEmitter<LaneCountChanged> emitter;

    // Ids count up and are not reused: the first subscription has ended when the second is made,
    // yet the second gets firstId + 1.
    const auto firstId = emitter.peekNextId();
    {
        auto token = emitter.subscribe ([] (const LaneCountChanged&) {});
    }
    EXPECT_EQ (emitter.peekNextId(), firstId + 1);

    auto again = emitter.subscribe ([] (const LaneCountChanged&) {});
    EXPECT_EQ (emitter.peekNextId(), firstId + 2);

    // The explicit unsubscribe takes the id the second subscription received.
    emitter.unsubscribe (firstId + 1);
    EXPECT_EQ (emitter.subscriberCount(), 0u);
    emitter.unsubscribe (12345); // unknown ids change nothing
}

TEST (SubscriptionToken, OutlivingItsEmitterIsHarmless)
{
    SubscriptionToken token;
    {
        EventEmitter<LaneCountChanged> emitter;
        token = emitter.subscribe ([] (const LaneCountChanged&) {});
    }
    // Active describes the token alone and does not tell whether the emitter still exists. The
    // reset below must cope with an emitter that is gone.
    EXPECT_TRUE (token.isActive());
    token.reset();
    EXPECT_FALSE (token.isActive());
}

} // namespace
