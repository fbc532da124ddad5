#include "plugin/LaneStatePublisher.h"

#include "dsp_core/LaneMixerStateCodec.h"
#include "dsp_core/LaneMixerStateKeys.h"

namespace plugin_core
{

namespace
{
namespace laneKeys = dsp_core::lane_mixer_keys;

// The weights and the blend amount as the lanes hold them now, written into a copy of the tree.
juce::ValueTree withLiveWeights (const juce::ValueTree& laneMixer, const dsp_core::LaneMixer& mixer)
{
    auto tree = laneMixer.createCopy();
    tree.setProperty (laneKeys::blendAmount, mixer.blendAmount.load(), nullptr);

    for (auto child : tree)
    {
        if (! child.hasType (laneKeys::lane))
            continue;

        const int index = dsp_core::lane_mixer_codec::readInt (child, laneKeys::index, -1);
        if (index < 0 || index >= dsp_core::LaneMixer::maxLanes)
            continue;

        const auto& lane = mixer.lanes[(size_t) index];
        child.setProperty (laneKeys::amplitude, lane.amplitude.load(), nullptr);
        child.setProperty (laneKeys::blendDepth, lane.blendDepth.load(), nullptr);
        child.setProperty (laneKeys::modulationDepthSlot1, lane.modulationDepth[0].load(), nullptr);
        child.setProperty (laneKeys::modulationDepthSlot2, lane.modulationDepth[1].load(), nullptr);
    }
    return tree;
}
} // namespace

LaneStatePublisher::LaneStatePublisher (const dsp_core::LaneMixer& mixerToWatch, Build buildTrees)
    : mixer (mixerToWatch), build (std::move (buildTrees))
{
}

std::shared_ptr<const LaneStatePublisher::Copy> LaneStatePublisher::buildLiveCopy() const
{
    auto copy = std::make_shared<Copy>();
    // The counters first: a change made while the trees are built then shows as a newer version.
    copy->version = mixer.version.load();
    copy->contentVersion = mixer.contentVersion.load();
    copy->trees = build();
    return copy;
}

void LaneStatePublisher::store (std::shared_ptr<const Copy> copy)
{
    {
        const std::lock_guard<std::mutex> lock (latestLock);
        latest.swap (copy);
        latestContentStamp.store (latest != nullptr ? latest->contentVersion + 1 : 0);
    }
    // The copy replaced (now in `copy`) is let go outside the lock.
}

std::shared_ptr<const LaneStatePublisher::Copy> LaneStatePublisher::loadLatest() const
{
    const std::lock_guard<std::mutex> lock (latestLock);
    return latest;
}

void LaneStatePublisher::publish()
{
    if (isRestorePending())
        return; // the restore replaces it anyway (checked again before storing)

    auto copy = buildLiveCopy(); // outside the lock: a restore from a host thread never waits for it

    const std::lock_guard<std::mutex> lock (restoreLock);
    if (! restorePendingLocked())
        store (std::move (copy));
}

void LaneStatePublisher::publishProperty (const juce::Identifier& key, const juce::var& value)
{
    const auto current = loadLatest();
    if (current == nullptr)
    {
        publish();
        return;
    }
    if (isRestorePending() || (current->trees.laneMixer.hasProperty (key) && current->trees.laneMixer[key] == value))
        return;

    // Published trees never change: the lane tree is copied (outside the lock, as publish builds)
    // and keeps the counters of the copy it came from, so weights that moved since are still read
    // live into it.
    auto copy = std::make_shared<Copy> (*current);
    copy->trees.laneMixer = current->trees.laneMixer.createCopy();
    copy->trees.laneMixer.setProperty (key, value, nullptr);

    // Only a restore from a host thread can have stored meanwhile; it replaces this anyway.
    const std::lock_guard<std::mutex> lock (restoreLock);
    if (! restorePendingLocked() && loadLatest() == current)
        store (std::move (copy));
}

bool LaneStatePublisher::contentChangedSinceCopy() const
{
    // Without the lock: the mixer's listener asks this for every change, parameter changes under
    // JUCE's parameter listener lock among them.
    const auto stamp = latestContentStamp.load();
    return stamp == 0 || stamp - 1 != mixer.contentVersion.load();
}

std::uint64_t LaneStatePublisher::beginRestore (MessageThreadTrees restored, const std::function<void()>& whileLocked)
{
    auto copy = std::make_shared<Copy>();
    copy->trees = std::move (restored);
    copy->fromRestore = true;

    const std::lock_guard<std::mutex> lock (restoreLock);
    if (whileLocked)
        whileLocked();
    store (std::move (copy));
    return ++restoresBegun;
}

bool LaneStatePublisher::isRestorePending() const
{
    const std::lock_guard<std::mutex> lock (restoreLock);
    return restorePendingLocked();
}

bool LaneStatePublisher::isLatestRestore (std::uint64_t restore) const
{
    const std::lock_guard<std::mutex> lock (restoreLock);
    return restore == restoresBegun;
}

LaneStatePublisher::Counters LaneStatePublisher::countersOf (const dsp_core::LaneMixer& lanes) noexcept
{
    // In the order buildLiveCopy reads them.
    const auto version = lanes.version.load();
    return { version, lanes.contentVersion.load() };
}

bool LaneStatePublisher::contentUnchangedSince (Counters counters) const
{
    return mixer.contentVersion.load() == counters.contentVersion;
}

void LaneStatePublisher::finishRestore (std::uint64_t restore, const std::function<void()>& whileLocked)
{
    auto copy = buildLiveCopy();

    const std::lock_guard<std::mutex> lock (restoreLock);
    finishLocked (restore, std::move (copy), whileLocked);
}

void LaneStatePublisher::finishRestoreAsPublished (std::uint64_t restore, Counters adopted, const std::function<void()>& whileLocked)
{
    std::shared_ptr<const Copy> copy;
    {
        const std::lock_guard<std::mutex> lock (restoreLock);
        if (restore != restoresBegun)
            return;

        // Still this restore's copy (no later restore began, and nothing else is stored while it
        // waits), and still the lanes' content.
        if (const auto restored = loadLatest(); restored != nullptr && restored->fromRestore && contentUnchangedSince (adopted))
        {
            auto kept = std::make_shared<Copy>();
            kept->trees = restored->trees;
            kept->version = adopted.version;
            kept->contentVersion = adopted.contentVersion;
            finishLocked (restore, std::move (kept), whileLocked);
            return;
        }
    }

    finishRestore (restore, whileLocked);
}

void LaneStatePublisher::finishLocked (std::uint64_t restore, std::shared_ptr<const Copy> copy, const std::function<void()>& whileLocked)
{
    if (restore != restoresBegun)
        return;

    if (whileLocked)
        whileLocked();
    restoresFinished = restore;
    store (std::move (copy));
}

MessageThreadTrees LaneStatePublisher::read() const
{
    const auto copy = loadLatest();
    if (copy == nullptr)
        return {};

    const auto version = mixer.version.load();
    const auto contentVersion = mixer.contentVersion.load();
    if (copy->fromRestore || version == copy->version || contentVersion != copy->contentVersion)
        return copy->trees; // current, or a content edit the message thread has not finished yet

    // Only weights moved since the copy (host automation, the audio thread's blend amount).
    auto laneMixer = withLiveWeights (copy->trees.laneMixer, mixer);
    if (mixer.contentVersion.load() != contentVersion)
        return copy->trees; // lanes began to move meanwhile: the copy is the consistent one

    return { laneMixer, copy->trees.mappings };
}

} // namespace plugin_core
