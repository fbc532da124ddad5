#include <gtest/gtest.h>

#include "dsp_core/LaneMixer.h"
#include "dsp_core/SwappableCallback.h"

#include <atomic>
#include <memory>
#include <thread>

// The lane mixer's listener runs on the audio thread while the message thread replaces it.
TEST (SwappableCallbackTest, ReplacingWhileAnotherThreadCallsNeverRunsADestroyedCallable)
{
    dsp_core::LaneMixer mixer;
    std::atomic<bool> stop { false };
    std::atomic<long> calls { 0 };

    std::thread audio ([&] {
        double value = 0.0;
        while (! stop)
        {
            // Every call of a listener below reads state that its replacement destroys.
            value = value > 0.5 ? 0.0 : 1.0;
            mixer.setScanPosition (value);
        }
    });

    mixer.setChangeListener ([&calls] { ++calls; });
    while (calls.load() == 0) // the other thread is calling
        std::this_thread::yield();

    for (int round = 0; round < 3000; ++round)
    {
        auto owned = std::make_shared<int> (round);
        std::weak_ptr<int> watched = owned;
        mixer.setChangeListener ([owned = std::move (owned), &calls] { calls += *owned >= 0 ? 1 : 0; });
        mixer.setChangeListener (round % 2 == 0 ? std::function<void()> {} : std::function<void()> ([&calls] { ++calls; }));
        EXPECT_TRUE (watched.expired()); // released as soon as no call is inside it
    }

    stop = true;
    audio.join();
    mixer.setChangeListener ({});
}

TEST (SwappableCallbackTest, EmptyCallsNothingAndGetCopiesTheInstalledCallable)
{
    dsp_core::SwappableCallback callback;
    EXPECT_FALSE (callback);
    callback(); // nothing installed: nothing happens

    int count = 0;
    callback = [&count] { ++count; };
    ASSERT_TRUE (callback);
    callback();
    const auto copy = callback.get();
    callback = nullptr;
    EXPECT_FALSE (callback);
    copy();
    EXPECT_EQ (count, 2);
}
