#pragma once

#include "dsp_core/LaneMixer.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace plugin_core
{

/** The part of the plug-in state that only the message thread may build: the lanes (which only
    the message thread edits; offline processing copies them under the mixer's content lock and
    never writes them) and the automation-slot bindings. */
struct MessageThreadTrees
{
    juce::ValueTree laneMixer;
    juce::ValueTree mappings;
};

/**
    Hands the message thread's part of the plug-in state to host threads that save it, without
    ever waiting for the message thread.

    The message thread publishes a copy after every content change of the lanes (once the message
    that made it is done, so lanes and bindings agree) and after its own changes to the bindings,
    editing mode or preset path; a host thread takes the latest copy. Lane weights and the blend amount, which host automation and the audio thread write
    directly, are read live into the copy when only they moved since it was made.

    A restore from a host thread publishes the trees it leads to at once, so a save right after it
    returns holds them. Until its message-thread share has been applied, the message thread
    publishes nothing of its own (the restore replaces it anyway). Restores are numbered; one
    superseded by a later one before its share ran is skipped.

    Published trees are never changed again, so any thread may read them.
*/
class LaneStatePublisher
{
public:
    using Build = std::function<MessageThreadTrees()>;

    LaneStatePublisher (const dsp_core::LaneMixer& mixer, Build build);

    /** Message thread: builds from the live state and publishes it (nothing while a restore waits
        for its message-thread share). */
    void publish();
    /** Message thread: one property of the lane tree changed alone (the editing mode). The latest
        copy is published again with it, without building the trees from the lanes; nothing while
        a restore waits (its end publishes the live state). */
    void publishProperty (const juce::Identifier& key, const juce::var& value);
    /** Any thread: whether the lanes' content changed since the last copy was made. */
    bool contentChangedSinceCopy() const;

    /** Any thread: publishes the trees a restore leads to and returns the restore's number.
        `whileLocked` runs first under the lock that orders restores, so whatever it shows for a
        restore is never mixed with another's. */
    std::uint64_t beginRestore (MessageThreadTrees restored, const std::function<void()>& whileLocked);
    /** Any thread: whether a restore waits for its message-thread share. */
    bool isRestorePending() const;
    /** Message thread: false when a later restore began, which makes this one's share moot. */
    bool isLatestRestore (std::uint64_t restore) const;
    /** The lane mixer's change counters at one moment. */
    struct Counters
    {
        std::uint64_t version = 0;
        std::uint64_t contentVersion = 0;
    };
    static Counters countersOf (const dsp_core::LaneMixer& mixer) noexcept;

    /** Message thread, once the restore's share is applied: unless a later restore began,
        `whileLocked` runs under the restore lock and the live state is published. */
    void finishRestore (std::uint64_t restore, const std::function<void()>& whileLocked);
    /** As finishRestore, for a restore whose published trees the live state still is: its lanes
        were taken over with the mixer at `adopted` (the caller checks that the bindings, editing
        mode and path agree). Unless the lanes' content changed since, the restore's trees stay
        published instead of being built again from the very same lanes; weights that moved are
        read live into them as into any copy. */
    void finishRestoreAsPublished (std::uint64_t restore, Counters adopted, const std::function<void()>& whileLocked);

    /** Any thread; never waits for the message thread. */
    MessageThreadTrees read() const;

private:
    struct Copy
    {
        MessageThreadTrees trees;
        std::uint64_t version = 0;
        std::uint64_t contentVersion = 0;
        bool fromRestore = false;
    };

    void store (std::shared_ptr<const Copy> copy);
    std::shared_ptr<const Copy> loadLatest() const;
    std::shared_ptr<const Copy> buildLiveCopy() const;
    bool contentUnchangedSince (Counters counters) const;
    void finishLocked (std::uint64_t restore, std::shared_ptr<const Copy> copy, const std::function<void()>& whileLocked);
    bool restorePendingLocked() const noexcept { return restoresBegun != restoresFinished; }

    const dsp_core::LaneMixer& mixer;
    const Build build;

    mutable std::mutex restoreLock; // orders restores and publications; held briefly, never by a save
    std::uint64_t restoresBegun = 0;
    std::uint64_t restoresFinished = 0;

    // Held only to copy or swap the pointer, so a save waits for nothing else. (The standard
    // library's atomic shared_ptr is not used: its load releases its inner lock without ordering
    // the read of the pointer before the next store, a data race.)
    mutable std::mutex latestLock;
    std::shared_ptr<const Copy> latest;
    std::atomic<std::uint64_t> latestContentStamp { 0 }; // latest's content version + 1; 0: none

    JUCE_DECLARE_NON_COPYABLE (LaneStatePublisher)
};

} // namespace plugin_core
