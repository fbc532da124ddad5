/*
 * Each class here derives from HostObject, which answers interface queries from its template
 * arguments and counts references without ever deleting. For a block's parameters, the caller
 * clears ParameterChanges, adds queues and then adds points to them; the getters show only what
 * was added since that clear. MemoryStream keeps one position shared by reads, writes and seeks,
 * so data just written is read back only after a seek. EditorFrame merely records handlers and
 * timers when they are registered, and their callbacks happen inside run(), on the thread that
 * calls it. Its lists have no lock, so registration and run() belong on the same thread.
 */
#pragma once

// The host side of the VST3 interfaces the real-time host test hands to the plug-in: the host
// application, the component handler, a memory stream, parameter changes and the editor's frame
// with its run loop. Everything the plug-in may call from the audio thread (the parameter changes)
// is sized up front, so the host's own code never allocates there. The host owns every object;
// reference counts are kept for the plug-in's sake only.

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <tuple>
#include <cstring>
#include <vector>

namespace rt_host
{
using namespace Steinberg;

// queryInterface, addRef and release for a host object of the given interfaces.
template <typename... Interfaces>
class HostObject : public Interfaces...
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        // The fold tries the interfaces in template order and stops at the first match, so exactly
        // one reference is added per successful query.
        if ((tryInterface<Interfaces> (iid, obj) || ...))
            return kResultOk;
        // FUnknown needs its own branch: with several interfaces the object holds several FUnknown
        // bases, and a direct cast would be ambiguous. Going through the first interface also
        // gives the same pointer on each query, which COM-style identity comparison relies on.
        if (FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = static_cast<FUnknown*> (static_cast<First*> (this));
            addRef();
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return ++references; }
    // Reaching zero destroys nothing, so the object must outlive every pointer the plug-in still
    // holds, whatever the count says.
    uint32 PLUGIN_API release() override { return --references; }

    // Gives the same FUnknown pointer as a query for FUnknown::iid, but adds no reference.
    FUnknown* unknown() { return static_cast<First*> (this); }

private:
    using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;

    template <typename Interface>
    bool tryInterface (const TUID iid, void** obj)
    {
        if (! FUnknownPrivate::iidEqual (iid, Interface::iid))
            return false;
        *obj = static_cast<Interface*> (this);
        addRef();
        return true;
    }

    std::atomic<uint32> references { 1 };
};

class HostApplication final : public HostObject<Vst::IHostApplication>
{
public:
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char text[] = "Real-time host test";
        // sizeof counts the terminating zero, so 20 characters are copied for the 19 visible ones,
        // well within the 128 of String128. Widening char by char is enough because the text is
        // plain ASCII.
        for (size_t i = 0; i < sizeof (text); ++i)
            name[i] = (Vst::TChar) text[i];
        return kResultOk;
    }

    // Refuses every request, with the out pointer cleared so that the caller never sees a stale
    // one.
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kResultFalse;
    }
};

// Accepts edits and restart requests without acting on them: a value passed to performEdit is not
// forwarded to any ParameterChanges.
class ComponentHandler final : public HostObject<Vst::IComponentHandler>
{
public:
    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }
};

class MemoryStream final : public HostObject<IBStream>
{
public:
    MemoryStream() = default;
    explicit MemoryStream (std::vector<char> content) : bytes (std::move (content)) {}

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        // Cuts the request to what is left: with 10 bytes, position 8 and a request for 4, count
        // is 2. At the end it is 0 and the result is still kResultOk, so only numBytesRead reveals
        // a short read. numBytes must not be negative, since clamp needs its lower bound not to
        // exceed the upper.
        const auto count = (int32) std::clamp<int64> ((int64) bytes.size() - position, 0, numBytes);
        std::memcpy (buffer, bytes.data() + position, (size_t) count);
        position += count;
        if (numBytesRead != nullptr)
            *numBytesRead = count;
        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        // Grows only when the write passes the end: 4 bytes at position 8 of 10 make the size 12,
        // while a write in the middle overwrites and leaves the tail in place.
        if ((int64) bytes.size() < position + numBytes)
            bytes.resize ((size_t) (position + numBytes));
        std::memcpy (bytes.data() + position, buffer, (size_t) numBytes);
        position += numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        // Any mode other than set or current counts from the end, so with 10 bytes an end seek of
        // -4 lands on 6.
        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (int64) bytes.size();
        // Out-of-range targets are clamped rather than refused. This keeps 0 <= position <= size,
        // which read and write rely on for their pointer arithmetic, and means a write can never
        // leave a gap.
        position = std::clamp<int64> (base + pos, 0, (int64) bytes.size());
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        *pos = position;
        return kResultOk;
    }

    const std::vector<char>& content() const { return bytes; }

private:
    std::vector<char> bytes;
    int64 position = 0;
};

class ParamValueQueue final : public HostObject<Vst::IParamValueQueue>
{
public:
    // Reuses the queue for another parameter. Old points stay in memory, but getPoint checks
    // against count and so cannot reach them.
    void reset (Vst::ParamID newId)
    {
        id = newId;
        count = 0;
    }

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return count; }

    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= count)
            return kResultFalse;
        sampleOffset = points[(size_t) index].offset;
        value = points[(size_t) index].value;
        return kResultTrue;
    }

    // Appends in call order without sorting by offset or merging equal offsets. A full queue
    // refuses the point and leaves index untouched, because growing the vector would allocate.
    tresult PLUGIN_API addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index) override
    {
        if (count == (int32) points.size())
            return kResultFalse;
        points[(size_t) count] = { sampleOffset, value };
        index = count++;
        return kResultTrue;
    }

private:
    struct Point
    {
        int32 offset = 0;
        Vst::ParamValue value = 0.0;
    };

    Vst::ParamID id = 0;
    int32 count = 0;
    std::vector<Point> points = std::vector<Point> (1024); // a point at every sample of the largest block
};

// A block's parameter changes, room for `capacity` parameters made before any block.
class ParameterChanges final : public HostObject<Vst::IParameterChanges>
{
public:
    // The vector is sized once and never grows, so queue pointers handed out stay valid for the
    // life of this object.
    explicit ParameterChanges (size_t capacity) : queues (capacity) {}

    // Only the count is dropped; each queue is reset when addQueueAgain next hands it out.
    void clear() { used = 0; }

    int32 PLUGIN_API getParameterCount() override { return used; }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < used ? &queues[(size_t) index] : nullptr;
    }

    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        // Returns the first queue with this id, so if id 7 sits at indices 0 and 1, further points
        // added this way go to index 0.
        for (int32 i = 0; i < used; ++i)
        {
            if (queues[(size_t) i].getParameterId() == id)
            {
                index = i;
                return &queues[(size_t) i];
            }
        }
        return addQueueAgain (id, index);
    }

    // A queue of its own for a parameter that may have one already, as a careless host sends them.
    Vst::IParamValueQueue* addQueueAgain (Vst::ParamID id, int32& index)
    {
        // With every queue in use the result is null and index is left unchanged, so callers must
        // check the pointer before adding points.
        if (used == (int32) queues.size())
            return nullptr;
        queues[(size_t) used].reset (id);
        index = used++;
        return &queues[(size_t) index];
    }

private:
    std::vector<ParamValueQueue> queues;
    int32 used = 0;
};

// The editor's frame and the host's run loop on the thread that drives it: the plug-in's file
// descriptors and timers are served there, as a host's message thread serves them.
class EditorFrame final : public HostObject<IPlugFrame, Linux::IRunLoop>
{
public:
    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        // The resize is granted at once: onSize runs inside this call, before the plug-in's
        // request returns, and its result is passed back.
        return view != nullptr && newSize != nullptr ? view->onSize (newSize) : kResultFalse;
    }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        handlers.push_back ({ handler, fd });
        return kResultOk;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        // Removes every registration of the handler, so one that registered two descriptors loses
        // both. An unknown handler is no error.
        std::erase_if (handlers, [handler] (const auto& h) { return h.handler == handler; });
        return kResultOk;
    }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
    {
        // Starting from the current time makes the first tick come a full interval after
        // registration. The minimum of 1 ms keeps a zero interval from being due on every pass.
        timers.push_back ({ handler, std::chrono::milliseconds (std::max<Linux::TimerInterval> (1, milliseconds)), Clock::now() });
        return kResultOk;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        std::erase_if (timers, [handler] (const auto& t) { return t.handler == handler; });
        return kResultOk;
    }

    // Serves file descriptors and timers for about `milliseconds`.
    void run (int milliseconds)
    {
        const auto end = Clock::now() + std::chrono::milliseconds (milliseconds);
        while (Clock::now() < end)
        {
            // Rebuilt on each pass, so handlers registered or removed by a callback are taken into
            // account from the next poll.
            std::vector<pollfd> fds;
            for (const auto& h : handlers)
                fds.push_back ({ h.fd, POLLIN, 0 });
            // The 2 ms limit lets timers and the end time be checked even when no descriptor
            // becomes ready; with no descriptors it simply acts as a short sleep.
            poll (fds.data(), fds.size(), 2);
            // Nothing changes the list between building fds and this copy, so index i means the
            // same registration in both.
            const auto ready = handlers; // a handler may unregister itself
            for (size_t i = 0; i < fds.size(); ++i)
                if ((fds[i].revents & POLLIN) != 0)
                    ready[i].handler->onFDIsSet (ready[i].fd);

            const auto now = Clock::now();
            // Iterating over a copy lets onTimer register or unregister timers without
            // invalidating the loop.
            const auto due = timers;
            for (size_t i = 0; i < due.size(); ++i)
            {
                if (now - due[i].last < due[i].interval)
                    continue;
                // The live entry is stamped before the callback, which may remove it. Using now
                // instead of adding the interval drops missed ticks: a 10 ms timer first served at
                // 25 ms fires once and is next due at 35 ms.
                for (auto& t : timers)
                    if (t.handler == due[i].handler)
                        t.last = now;
                due[i].handler->onTimer();
            }
        }
    }

private:
    using Clock = std::chrono::steady_clock;

    struct Handler
    {
        Linux::IEventHandler* handler;
        Linux::FileDescriptor fd;
    };

    struct Timer
    {
        Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        // When the timer was last found due, or when it was registered if it has not fired yet.
        Clock::time_point last;
    };

    std::vector<Handler> handlers;
    std::vector<Timer> timers;
};

} // namespace rt_host
