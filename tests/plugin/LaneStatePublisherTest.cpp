#include <gtest/gtest.h>

#include "dsp_core/LaneMixer.h"
#include "plugin/LaneStatePublisher.h"

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace lane_state_publisher_test_cases {

namespace
{
using plugin_core::LaneStatePublisher;
using plugin_core::MessageThreadTrees;

// A publisher over a mixer of its own, counting how often it builds the trees from the lanes.
struct Publishing
{
    Publishing()
        : publisher (mixer, [this]
                     {
                         ++builds;
                         return MessageThreadTrees { mixer.toValueTree(), juce::ValueTree ("AutomationMappings") };
                     })
    {
    }

    // The trees a restore leads to: two lanes, as a host-thread restore publishes them.
    static MessageThreadTrees restoredTrees()
    {
        dsp_core::LaneMixer restored;
        while (restored.numLanes > 2)
            restored.removeLane (restored.numLanes - 1);
        restored.setLaneAmplitude (1, 0.25);
        return { restored.toValueTree(), juce::ValueTree ("AutomationMappings") };
    }

    // What the restore's message-thread share does to the mixer before it finishes.
    LaneStatePublisher::Counters takeOverRestoredLanes()
    {
        while (mixer.numLanes > 2)
            mixer.removeLane (mixer.numLanes - 1);
        mixer.setLaneAmplitude (1, 0.25);
        return LaneStatePublisher::countersOf (mixer);
    }

    double amplitudeRead (int lane) const
    {
        const auto tree = publisher.read().laneMixer;
        return (double) tree.getChildWithProperty ("index", lane)["amplitude"];
    }

    dsp_core::LaneMixer mixer;
    int builds = 0;
    LaneStatePublisher publisher;
};
} // namespace

TEST (LaneStatePublisher, ARestoreWhoseLanesWereTakenOverUnchangedKeepsItsTreesAndReadsMovedWeightsLive)
{
    Publishing p;
    p.publisher.publish();
    ASSERT_EQ (p.builds, 1);

    const auto restored = Publishing::restoredTrees();
    const auto restore = p.publisher.beginRestore (restored, {});
    const auto adopted = p.takeOverRestoredLanes();
    int slotsFinished = 0;
    p.publisher.finishRestoreAsPublished (restore, adopted, [&] { ++slotsFinished; });

    EXPECT_EQ (slotsFinished, 1);
    EXPECT_FALSE (p.publisher.isRestorePending());
    EXPECT_EQ (p.builds, 1); // the hundred lanes' trees are not written again
    EXPECT_EQ (p.publisher.read().laneMixer, restored.laneMixer);
    EXPECT_FALSE (p.publisher.contentChangedSinceCopy());

    // A weight moved afterwards (host automation) is read live into the kept trees.
    p.mixer.setLaneAmplitude (1, 0.75);
    EXPECT_DOUBLE_EQ (p.amplitudeRead (1), 0.75);
    EXPECT_DOUBLE_EQ ((double) restored.laneMixer.getChildWithProperty ("index", 1)["amplitude"], 0.25); // published trees never change
}

TEST (LaneStatePublisher, ARestoreWhoseLanesChangedAfterTheyWereTakenOverIsBuiltFromTheLiveLanes)
{
    Publishing p;
    const auto restored = Publishing::restoredTrees();
    const auto restore = p.publisher.beginRestore (restored, {});
    const auto adopted = p.takeOverRestoredLanes();
    p.mixer.setLaneHarmonic (0, 3, 0.5); // content moved on before the restore finished
    p.publisher.finishRestoreAsPublished (restore, adopted, {});

    EXPECT_EQ (p.builds, 1);
    const auto published = p.publisher.read().laneMixer;
    EXPECT_NE (published, restored.laneMixer);
    EXPECT_EQ ((int) published.getChildWithProperty ("index", 0)["harmonicNumber"], 3);
}

TEST (LaneStatePublisher, NothingIsBuiltOrStoredForARestoreThatALaterOneReplacedOrWhileARestoreWaits)
{
    Publishing p;
    const auto first = p.publisher.beginRestore (Publishing::restoredTrees(), {});
    const auto second = Publishing::restoredTrees();
    const auto latest = p.publisher.beginRestore (second, {});
    const auto adopted = p.takeOverRestoredLanes();

    // The message thread's own publications build nothing while a restore waits: it replaces them.
    p.publisher.publish();
    EXPECT_EQ (p.builds, 0);

    int slotsFinished = 0;
    p.publisher.finishRestoreAsPublished (first, adopted, [&] { ++slotsFinished; });
    EXPECT_EQ (slotsFinished, 0);
    EXPECT_TRUE (p.publisher.isRestorePending());
    EXPECT_EQ (p.publisher.read().laneMixer, second.laneMixer);

    p.publisher.finishRestoreAsPublished (latest, adopted, [&] { ++slotsFinished; });
    EXPECT_EQ (slotsFinished, 1);
    EXPECT_EQ (p.builds, 0);
    EXPECT_EQ (p.publisher.read().laneMixer, second.laneMixer);
}

// A property changed alone (the editing tool) is set in a copy of the published lane tree: the
// lanes' trees are not built again, weights that moved since are still read live, the copy
// before is left as it was, and nothing is stored while a restore waits (it replaces the state).
TEST (LaneStatePublisher, APropertyChangedAloneIsPublishedWithoutBuildingTheLanesAgain)
{
    Publishing p;
    p.publisher.publish();
    const auto before = p.publisher.read().laneMixer;

    p.publisher.publishProperty ("editingMode", 3);
    EXPECT_EQ (p.builds, 1);
    EXPECT_EQ ((int) p.publisher.read().laneMixer["editingMode"], 3);
    EXPECT_FALSE (before.hasProperty ("editingMode"));
    p.mixer.setLaneAmplitude (1, 0.75);
    EXPECT_DOUBLE_EQ (p.amplitudeRead (1), 0.75);
    EXPECT_EQ ((int) p.publisher.read().laneMixer["editingMode"], 3);

    const auto restored = Publishing::restoredTrees();
    p.publisher.beginRestore (restored, {});
    p.publisher.publishProperty ("editingMode", 2);
    EXPECT_EQ (p.publisher.read().laneMixer, restored.laneMixer);
}

} // namespace lane_state_publisher_test_cases
