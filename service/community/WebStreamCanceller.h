#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

namespace Service
{

/**
    Keeps a handle on the web stream a worker has open, so that another thread can abort it.
    A request blocked on a silent server would otherwise hold its thread for the whole
    connection time-out, far beyond the time the owner may wait when it shuts down.
*/
class WebStreamCanceller
{
public:
    /** Aborts the open stream, if any, and refuses every later attach. */
    void cancelAll();

    bool isCancelled() const;

    /** Registers a stream for the lifetime of the object; active() is false once cancelled. */
    class ScopedAttachment
    {
    public:
        ScopedAttachment (WebStreamCanceller& owner, juce::WebInputStream& stream);
        ~ScopedAttachment();

        bool active() const noexcept { return attached; }

        ScopedAttachment (const ScopedAttachment&) = delete;
        ScopedAttachment& operator= (const ScopedAttachment&) = delete;

    private:
        WebStreamCanceller& owner;
        juce::WebInputStream& stream;
        bool attached = false;
    };

private:
    bool attach (juce::WebInputStream& stream);
    void detach (juce::WebInputStream& stream);

    mutable std::mutex lock;
    juce::WebInputStream* current = nullptr;
    bool cancelled = false;
};

} // namespace Service
