/*
 * Turns each pointer position into sample writes in the selected lane. paintAt() converts the
 * position to an index and value, then either joins it to the previous one with drawLine() or lets
 * the brush strategy propose samples in applyBrushAtIndex(). Both routes clamp and store through
 * writeSample(), adding negated writes on the other side for an odd-symmetric lane. lastIndex
 * carries the stroke from one call to the next, so it must be reset before a new stroke.
 */
#include "transfer_function_editor/handlers/PaintOperationHandler.h"

#include "dsp_core/LaneMixer.h"

#include <algorithm>
#include <cmath>

namespace transfer_function_editor::Handlers
{

namespace
{
    constexpr int laneTableSize = dsp_core::LaneMixer::tableSize;
    constexpr int lastLaneIndex = laneTableSize - 1;
    constexpr int laneCentre = laneTableSize / 2;

    double clampToUnit (double value) noexcept { return std::clamp (value, -1.0, 1.0); }
} // namespace

PaintOperationHandler::PaintOperationHandler (dsp_core::LaneMixer& mixerToPaint,
                                              Services::BrushSettings* settings,
                                              TableConfig* config,
                                              std::function<bool()> oddSymmetryGetter,
                                              std::function<int()> selectedLaneGetter)
    : mixer (mixerToPaint),
      brushSettings (settings),
      tableConfig (config),
      selectedLaneOddSymmetry (std::move (oddSymmetryGetter)),
      selectedLane (std::move (selectedLaneGetter))
{
}

double PaintOperationHandler::sampleAt (int index) const
{
    const int lane = selectedLane ? selectedLane() : -1;
    if (! mixer.isValidLaneIndex (lane))
        return 0.0;

    const auto& table = mixer.lanes[static_cast<size_t> (lane)].table;
    if (index < 0 || static_cast<size_t> (index) >= table.size())
        return 0.0;

    return table[static_cast<size_t> (index)];
}

// Stores the value as given and tells nobody: callers clamp it first, and paintAt() holds the
// content lock around the writes and notifies the mixer once after them.
void PaintOperationHandler::writeSample (int index, double value)
{
    const int lane = selectedLane ? selectedLane() : -1;
    if (! mixer.isValidLaneIndex (lane) || index < 0 || index >= laneTableSize)
        return;

    auto& table = mixer.lanes[static_cast<size_t> (lane)].table;
    if (static_cast<size_t> (index) < table.size())
        table[static_cast<size_t> (index)] = value;
}

void PaintOperationHandler::paintAt (double x01, double y01, bool continuing)
{
    // A non-finite position would make the index conversion undefined; such an event is dropped.
    if (! std::isfinite (x01) || ! std::isfinite (y01) || tableConfig == nullptr)
        return;

    const int tableSize = tableConfig->tableSize;
    // The upper clamp keeps the right edge inside the table: with a tableSize of 16384, x01 = 0.5
    // gives index 8192, and 1.0 gives 16383 rather than 16384.
    const double scaled = std::clamp (static_cast<double> (tableSize) * x01, 0.0, static_cast<double> (std::max (tableSize - 1, 0)));
    const int index = static_cast<int> (scaled);
    // The configured size may exceed the lane's table; a position beyond the lane is dropped
    // before any stroke state changes.
    if (index > lastLaneIndex)
        return;

    currentIndex = index;
    // Offline processing copies the lanes under this lock.
    const auto lock = mixer.lockContent();
    // Linear map of the height: with xMin = -1 and xMax = 1, y01 = 0.75 gives 0.5. Values out of
    // range are clamped only when written.
    const double value = tableConfig->xMin + (tableConfig->xMax - tableConfig->xMin) * y01;

    auto* strategy = brushSettings != nullptr ? brushSettings->strategy.get() : nullptr;
    const bool odd = selectedLaneOddSymmetry ? selectedLaneOddSymmetry() : false;

    if (continuing && strategy != nullptr)
        strategy->continueStroke();

    int mirror = -1;
    std::optional<int> boundary;
    if (odd)
    {
        // Index 0 pairs with 16383 and 8191 with 8192, so no sample is its own mirror.
        mirror = lastLaneIndex - index;
        // With radius 10 and centre 8192, index 8185 gets the boundary because 8175 < 8192 < 8195;
        // index 8182 does not, since its reach ends at 8192 exactly.
        const int radius = brushSettings != nullptr ? brushSettings->parameters.radius : 0;

        // Keep the brush on its own side of the centre: the mirror paints the other side.
        if (index - radius < laneCentre && laneCentre < index + radius && index != laneCentre)
            boundary = laneCentre;
    }

    // A repeated index takes the other branch, which also keeps drawLine() from receiving a
    // segment of zero length. An interpolated segment starts from the value stored in the table,
    // not from lastValue.
    if (continuing && lastIndex >= 0 && index != lastIndex)
    {
        if (strategy != nullptr && strategy->interpolatesStroke())
            drawLine (lastIndex, sampleAt (lastIndex), index, value, odd && mirror >= 0);
        else
            applyBrushAtIndex (index, 0.0, mirror, boundary);
    }
    else
    {
        applyBrushAtIndex (index, value, mirror, boundary);
    }

    lastIndex = index;
    lastValue = value;
    notifyMixer();
}

void PaintOperationHandler::drawLine (int fromIndex, double fromValue, int toIndex, double toValue, bool mirrored)
{
    // Ends are sorted so that the loops always run upwards, whichever way the pointer moved; each
    // value stays with its own index.
    const bool ascending = fromIndex <= toIndex;
    const int lo = ascending ? fromIndex : toIndex;
    const int hi = ascending ? toIndex : fromIndex;
    const double loValue = ascending ? fromValue : toValue;
    const double hiValue = ascending ? toValue : fromValue;
    const double span = static_cast<double> (hi - lo);

    // Needs hi > lo, as a zero span would divide by zero. From (100, 0.0) to (104, 1.0), index 101
    // gets 0.25.
    const auto lineAt = [&] (int i) { return loValue + static_cast<double> (i - lo) / span * (hiValue - loValue); };

    for (int i = lo; i <= hi; ++i)
        writeSample (i, clampToUnit (lineAt (i)));

    // The mirrored segment runs from (16383 - hi, -hiValue) to (16383 - lo, -loValue).
    if (mirrored)
        for (int i = lo; i <= hi; ++i)
            writeSample (lastLaneIndex - i, clampToUnit (-lineAt (i)));
}

void PaintOperationHandler::applyBrushAtIndex (int centre, double target, int mirror, std::optional<int> boundary)
{
    if (brushSettings == nullptr || brushSettings->strategy == nullptr)
        return;

    // The brush reads current samples through sampleAt() and positions scaled so that index 0 is
    // -1 and the last index is 1.
    const auto samples = brushSettings->strategy->computeStroke (
        centre,
        target,
        [this] (int i) { return sampleAt (i); },
        [] (int i) { return 2.0 * static_cast<double> (i) / static_cast<double> (lastLaneIndex) - 1.0; },
        brushSettings->parameters,
        laneTableSize,
        boundary);

    // A non-finite proposal (from a broken parameter block) is never written into a lane.
    for (const auto& sample : samples)
        if (std::isfinite (sample.newValue))
            writeSample (sample.index, clampToUnit (sample.newValue));

    // Mirrored writes come after all direct ones, so where both overlap the mirrored value stands.
    if (mirror >= 0 && selectedLaneOddSymmetry && selectedLaneOddSymmetry())
    {
        for (const auto& sample : samples)
        {
            // Offsets are reversed around the mirror: centre 100 has mirror 16283, so a sample at
            // 103 lands on 16280, which is 16383 - 103.
            const int mirrored = mirror + (centre - sample.index);
            if (mirrored >= 0 && mirrored < laneTableSize && std::isfinite (sample.newValue))
                writeSample (mirrored, clampToUnit (-sample.newValue));
        }
    }
}

void PaintOperationHandler::notifyMixer()
{
    // Painting is interactive: the renderer must see every position, open batch or not.
    mixer.notifyContentChangedNow();
}

} // namespace transfer_function_editor::Handlers
