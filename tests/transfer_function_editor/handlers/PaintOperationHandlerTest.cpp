/*
 * The tests paint into one lane of a real mixer with a real brush and check samples, mirroring and
 * notifications. press clears the stroke state and calls paintAt as a first contact; drag calls it
 * as a continuation, which joins the new point to the handler's last index. So a drag needs a
 * press before it. paintAt turns a pointer position from 0 to 1 into a table index and a value
 * from -1 to 1, writes the selected lane and notifies the mixer. Each test gets its own fixture,
 * so no stroke carries over.
 */
#include "transfer_function_editor/handlers/PaintOperationHandler.h"

#include "dsp_core/LaneMixer.h"
#include "transfer_function_editor/services/RollerBrushStrategy.h"
#include "transfer_function_editor/services/NoiseBrushStrategy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using transfer_function_editor::TableConfig;
using transfer_function_editor::Handlers::PaintOperationHandler;
using namespace transfer_function_editor::Services;

constexpr int lane = 1;
constexpr int n = 16384;

// Dividing by 16384, a power of two, is exact, so an index survives the trip through the pointer
// position: 8192 becomes 0.5 and maps back to 8192.
double x01For (int index) { return static_cast<double> (index) / n; }
// The inverse of value = 2 * y01 - 1; a value of 0.2 becomes 0.6.
double y01For (double value) { return (value + 1.0) / 2.0; }

// A mixer, brush and handler wired as the controller wires them, painting lane 1.
struct PaintFixture : testing::Test
{
    // The flat zero curve makes every sample that is not zero one the brush has written. The
    // listener is set afterwards, so this setup is not counted.
    PaintFixture()
    {
        mixer.setLaneCurve (lane, std::vector<double> (n, 0.0));
        mixer.setChangeListener ([this] { ++listenerCalls; });
    }

    std::vector<double>& table() { return mixer.lanes[lane].table; }

    // What the paint tool does on a press.
    void press (int index, double value)
    {
        // An index of -1 stands for no previous point. beginStroke has to come before paintAt so
        // that the strategy starts afresh.
        handler.strokeActive = true;
        handler.lastIndex = -1;
        handler.lastValue = 0.0;
        brush.strategy->beginStroke();
        handler.paintAt (x01For (index), y01For (value), false);
    }

    void drag (int index, double value) { handler.paintAt (x01For (index), y01For (value), true); }

    void useBrush (BrushType type, BrushSize size)
    {
        // createStrategy takes no argument, so the type must be set before it is called.
        brush.brushType = type;
        brush.createStrategy();
        brush.applySizePreset (size);
    }

    dsp_core::LaneMixer mixer;
    BrushSettings brush;
    TableConfig config;
    bool odd = false;
    int selected = lane;
    int listenerCalls = 0;
    // Declared last because it is built from the members above; they exist before it and are
    // destroyed after it. The callbacks read odd and selected at each call, so tests can change
    // them at any time.
    PaintOperationHandler handler { mixer, &brush, &config, [this] { return odd; }, [this] { return selected; } };
};

TEST_F (PaintFixture, MapsThePointerToIndexAndValue)
{
    struct Case
    {
        double x01, y01;
        int index;
        double value;
    };
    // A position of 1.0 would give 16384, one past the end, and is held at 16383.
    const Case cases[] = {
        { 1.0, 1.0, 16383, 1.0 },
        { 0.5, 0.5, 8192, 0.0 },
        { 0.0, 0.0, 0, -1.0 },
        { 0.25, 0.75, 4096, 0.5 },
        { 1000.0 / n, 0.6, 1000, 0.2 },
    };

    for (const auto& c : cases)
    {
        // Passing false makes each point a press, so no line is drawn from the previous case.
        handler.paintAt (c.x01, c.y01, false);
        EXPECT_EQ (handler.currentIndex, c.index) << c.x01;
        EXPECT_NEAR (table()[static_cast<size_t> (c.index)], c.value, 1e-12) << c.x01;
        EXPECT_NEAR (handler.lastValue, c.value, 1e-12);
    }
}

// The line rises by (0.7 - 0.2) / 10 = 0.05 per index, so index 1004 must hold 0.4.
TEST_F (PaintFixture, StandardDragDrawsAStraightLineWithoutFalloff)
{
    press (1000, 0.2);
    const double pressedAt1011 = table()[1011];
    EXPECT_NE (pressedAt1011, 0.0) << "the press applies the full brush around index 1000";
    EXPECT_NE (table()[1050], 0.0);

    drag (1010, 0.7);

    for (int i = 0; i <= 10; ++i)
        EXPECT_NEAR (table()[static_cast<size_t> (1000 + i)], 0.2 + 0.05 * i, 1e-12) << "index " << 1000 + i;
    EXPECT_EQ (table()[1011], pressedAt1011) << "no falloff beyond the segment";
    EXPECT_EQ (handler.lastIndex, 1010);
}

TEST_F (PaintFixture, DragBackwardsStartsTheLineFromTheValueStoredAtThePreviousIndex)
{
    press (2000, -0.5);
    // If the line started from the remembered -0.5, index 1998 would hold 0.0 instead of the
    // expected 0.3.
    table()[2000] = 0.1; // the line starts from what the table now holds there
    drag (1996, 0.5);

    const double expected[] = { 0.5, 0.4, 0.3, 0.2, 0.1 };
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR (table()[static_cast<size_t> (1996 + i)], expected[i], 1e-12);
}

// Without movement along x there is no segment to draw, so the full brush is applied again,
// including its falloff.
TEST_F (PaintFixture, VerticalDragOnOneIndexReappliesTheBrushWithTheNewTarget)
{
    press (3000, 0.2);
    const double neighbourBefore = table()[3010];
    drag (3000, -0.6);

    EXPECT_NEAR (table()[3000], -0.6, 1e-12);
    EXPECT_LT (table()[3010], neighbourBefore) << "the falloff pulled the neighbour towards the new target";
}

// Index i is mirrored to 16383 - i with its sign turned. Radius 32 writes 3968 to 4032, so the
// mirror covers 12351 to 12415, and the samples just outside both stay zero.
TEST_F (PaintFixture, OddSymmetricPressIsMirroredAboutTheOrigin)
{
    odd = true;
    brush.parameters.radius = 32;
    press (4000, 0.5);

    for (int i = 3968; i <= 4032; ++i)
    {
        EXPECT_NE (table()[static_cast<size_t> (i)], 0.0) << i;
        EXPECT_EQ (table()[static_cast<size_t> (16383 - i)], -table()[static_cast<size_t> (i)]) << i;
    }
    EXPECT_EQ (table()[3967], 0.0);
    EXPECT_EQ (table()[4033], 0.0);
    EXPECT_EQ (table()[12350], 0.0);
    EXPECT_EQ (table()[12416], 0.0);
}

// Uncut, the brush would reach 8212 and collide with its own negative mirror. It stops at 8191,
// the last index left of the centre, and the mirror fills 8192 to 8235.
TEST_F (PaintFixture, OddSymmetricPressNearTheCentreIsCutAtTheCentreAndMirroredAcrossIt)
{
    odd = true;
    brush.parameters.radius = 32;
    press (8180, 0.5);

    EXPECT_EQ (table()[8147], 0.0);
    for (int i = 8148; i <= 8191; ++i)
    {
        EXPECT_GT (table()[static_cast<size_t> (i)], 0.0) << i;
        EXPECT_EQ (table()[static_cast<size_t> (16383 - i)], -table()[static_cast<size_t> (i)]) << i;
    }
    EXPECT_EQ (table()[8236], 0.0);
}

// Half of the brush lies beyond the table. The 33 samples that remain are mirrored onto 0 to 32.
TEST_F (PaintFixture, OddSymmetricPressAtTheTableEndsMirrorsOntoTheOtherEnd)
{
    odd = true;
    brush.parameters.radius = 32;
    press (16383, 0.8);

    EXPECT_NEAR (table()[16383], 0.8, 1e-12);
    EXPECT_NEAR (table()[0], -0.8, 1e-12);
    for (int i = 16351; i <= 16383; ++i)
        EXPECT_EQ (table()[static_cast<size_t> (16383 - i)], -table()[static_cast<size_t> (i)]) << i;
    EXPECT_EQ (table()[33], 0.0);
}

TEST_F (PaintFixture, OddSymmetricDragMirrorsTheStraightSegment)
{
    odd = true;
    brush.parameters.radius = 4;
    press (100, 0.0);
    drag (110, 1.0);

    for (int i = 100; i <= 110; ++i)
    {
        EXPECT_NEAR (table()[static_cast<size_t> (i)], 0.1 * (i - 100), 1e-12);
        EXPECT_NEAR (table()[static_cast<size_t> (16383 - i)], -0.1 * (i - 100), 1e-12);
    }
}

// A held pointer repeats the drag at one index, with onHoldTick before each paint. The starting
// sine is odd about the centre, so it already fits the mirroring.
TEST_F (PaintFixture, HeldRollerResmoothsAndMirrorsEveryTick)
{
    odd = true;
    useBrush (BrushType::Roller, BrushSize::Medium);
    for (int i = 0; i < n; ++i)
        table()[static_cast<size_t> (i)] = 0.8 * std::sin (40.0 * (2.0 * i / 16383.0 - 1.0));

    press (10000, 0.0);
    const auto afterPress = table();

    for (int tick = 0; tick < 3; ++tick)
    {
        brush.strategy->onHoldTick (0.05);
        handler.paintAt (x01For (10000), 0.5, true);
    }

    EXPECT_LT (std::abs (table()[10000]), std::abs (afterPress[10000]) + 1e-12);
    EXPECT_NE (table()[10000], afterPress[10000]);
    for (int i = 9800; i <= 10200; ++i)
        EXPECT_EQ (table()[static_cast<size_t> (16383 - i)], -table()[static_cast<size_t> (i)]) << i;
    EXPECT_EQ (16383 - 10000, 6383);
}

// A flow of 100 on a curve of 0.99 pushes hard against the upper limit, so values stay in range
// only if they are limited on writing.
TEST_F (PaintFixture, EveryWrittenValueStaysInTheUnitRange)
{
    useBrush (BrushType::Smudge, BrushSize::Large);
    brush.parameters.flow = 100.0;
    std::fill (table().begin(), table().end(), 0.99);

    press (5000, 1.0);
    for (int i = 1; i <= 20; ++i)
        drag (5000 + i * 50, 1.0);

    for (const double v : table())
    {
        ASSERT_GE (v, -1.0);
        ASSERT_LE (v, 1.0);
    }

    useBrush (BrushType::Standard, BrushSize::Small);
    press (200, 1.0);
    drag (210, 1.0);
    EXPECT_EQ (table()[205], 1.0);
}

// Each paintAt notifies once, whether or not a lane was written, so a press and a drag raise the
// version by two.
TEST_F (PaintFixture, WithoutALiveLaneNothingIsWrittenButTheMixerIsStillNotified)
{
    selected = -1;
    const auto versionBefore = mixer.version.load();
    const auto before = mixer.lanes;

    press (5000, 0.5);
    drag (5100, 0.5);

    EXPECT_EQ (mixer.version.load(), versionBefore + 2);
    EXPECT_EQ (listenerCalls, 2);
    for (int i = 0; i < mixer.numLanes; ++i)
        EXPECT_EQ (mixer.lanes[static_cast<size_t> (i)].table, before[static_cast<size_t> (i)].table);

    EXPECT_EQ (handler.sampleAt (10), 0.0);
    selected = 10; // past the live lanes
    handler.writeSample (10, 0.5);
    EXPECT_EQ (handler.sampleAt (10), 0.0);
}

// Painting does not wait for the batch to close; the counts are checked before endBatchUpdate
// could add to them.
TEST_F (PaintFixture, NotifiesEvenWhileABatchIsOpen)
{
    mixer.beginBatchUpdate();
    const auto versionBefore = mixer.version.load();
    press (100, 0.5);
    EXPECT_EQ (mixer.version.load(), versionBefore + 1);
    EXPECT_EQ (listenerCalls, 1);
    mixer.endBatchUpdate();
}

// The whole call is dropped, even if only one coordinate is bad: x = 0.5 alone would be valid, yet
// the index stays at -1.
TEST_F (PaintFixture, NonFinitePointerPositionsAreDropped)
{
    const auto versionBefore = mixer.version.load();
    handler.paintAt (std::nan (""), 0.5, false);
    handler.paintAt (0.5, INFINITY, false);
    EXPECT_EQ (mixer.version.load(), versionBefore);
    EXPECT_EQ (handler.currentIndex, -1);
}

// The table must not grow on a write past its end. The last two lines show that n - 1 is still
// accepted.
TEST_F (PaintFixture, OutOfRangeIndicesReadZeroAndWriteNothing)
{
    EXPECT_EQ (handler.sampleAt (-1), 0.0);
    EXPECT_EQ (handler.sampleAt (n), 0.0);
    handler.writeSample (-1, 0.5);
    handler.writeSample (n, 0.5);
    EXPECT_EQ (table().size(), static_cast<size_t> (n));
    handler.writeSample (n - 1, 0.25);
    EXPECT_EQ (handler.sampleAt (n - 1), 0.25);
}

} // namespace
