#include "transfer_function_editor/controllers/MagicCommands.h"

#include "dsp_core/CurveOperations.h"
#include "transfer_function_editor/controllers/CurveEditorController.h"

#include <cmath>
#include <numeric>

namespace transfer_function_editor::Services
{

namespace
{
    using dsp_core::LaneMixer;
    using dsp_core::curve_ops::ZeroCrossing;

    void subtract (std::vector<double>& table, double offset)
    {
        for (auto& sample : table)
            sample -= offset;
    }

    // The curve at x = 0. An even grid (a lane's) has no sample there: its centre lies halfway
    // between the middle two samples, where the table lookup reads their mean.
    double valueAtCentre (const std::vector<double>& table)
    {
        const auto n = table.size();
        return n % 2 == 1 ? table[n / 2] : 0.5 * (table[n / 2 - 1] + table[n / 2]);
    }

    // What a removal leaves at the centre is rounding (a few ulps of the offset it took away),
    // far below anything audible: taken as nothing to remove, so a second removal changes nothing.
    constexpr double centredEnough = 1e-15;

    // The crossing nearest the centre: the intervals left and right of the middle sample are
    // searched outwards in step; of two found at the same distance the one nearer x = 0 wins
    // (the left one on a tie).
    ZeroCrossing findCentralZeroCrossing (const std::vector<double>& table)
    {
        const int n = static_cast<int> (table.size());
        const int mid = n / 2;
        const int maxOffset = std::max (mid, n - mid - 1);

        for (int offset = 0; offset <= maxOffset; ++offset)
        {
            const auto left = dsp_core::curve_ops::findZeroCrossing (table, mid - offset, n);
            const auto right = offset >= 1 ? dsp_core::curve_ops::findZeroCrossing (table, mid - 1 + offset, n) : ZeroCrossing();

            if (left.found && right.found)
                return std::abs (right.x) < std::abs (left.x) ? right : left;
            if (left.found)
                return left;
            if (right.found)
                return right;
        }

        return {};
    }
} // namespace

void MagicCommands::runOnSelectedLane (const juce::String& name, const std::function<void (std::vector<double>&)>& change)
{
    auto& mixer = controller->getLaneMixer();
    const int lane = controller->getSelectedLane();
    if (! mixer.isValidLaneIndex (lane))
        return;

    controller->beginTransaction();

    {
        // The table may be mid-copy for offline processing.
        const auto lock = mixer.lockContent();
        change (mixer.lanes[static_cast<size_t> (lane)].table);
        mixer.lanes[static_cast<size_t> (lane)].contentType = LaneMixer::Painted;
        mixer.notifyContentChanged();
    }

    controller->commitTransaction (name);
}

void MagicCommands::invertVertical()
{
    runOnSelectedLane ("Invert", [] (std::vector<double>& table)
    {
        for (auto& sample : table)
            sample = -sample;
    });
}

void MagicCommands::removeDcInstantaneous()
{
    runOnSelectedLane ("Remove DC (Instantaneous)", [] (std::vector<double>& table)
    {
        if (table.empty())
            return;
        if (const auto centre = valueAtCentre (table); std::abs (centre) > centredEnough)
            subtract (table, centre);
    });
}

void MagicCommands::removeDcSteadyState()
{
    runOnSelectedLane ("Remove DC (Steady State)", [] (std::vector<double>& table)
    {
        if (! table.empty())
            subtract (table, std::accumulate (table.begin(), table.end(), 0.0) / static_cast<double> (table.size()));
    });
}

void MagicCommands::shiftToZeroCrossing()
{
    runOnSelectedLane ("Shift to Zero Crossing", [] (std::vector<double>& table)
    {
        if (table.size() < 2)
            return;

        const auto crossing = findCentralZeroCrossing (table);
        if (crossing.found)
            dsp_core::curve_ops::warpHorizontal (table, crossing.x, 0.0);
    });
}

void MagicCommands::renderMix()
{
    auto& mixer = controller->getLaneMixer();
    const int selected = controller->getSelectedLane();

    // Without a lane to receive the mix, silencing the others would only lose the sound.
    if (! mixer.isValidLaneIndex (selected))
        return;

    std::vector<double> mix (static_cast<size_t> (LaneMixer::tableSize), 0.0);
    mixer.renderByMode (mix.data());

    controller->beginTransaction();

    // Frees the lane's old table, which offline processing may be copying.
    const auto lock = mixer.lockContent();
    auto& lane = mixer.lanes[static_cast<size_t> (selected)];
    lane.table = std::move (mix);
    mixer.notifyContentChanged();
    // Through the controller's setters: the amounts are the user's edit, which the host hears.
    controller->setLaneAmplitude (selected, 1.0);
    lane.contentType = LaneMixer::Painted;
    lane.anchors.clear();
    lane.equationText = {};
    lane.presetSourcePath = {};
    mixer.notifyContentChanged();

    for (int j = 0; j < mixer.numLanes; ++j)
        if (j != selected && mixer.lanes[static_cast<size_t> (j)].amplitude.load() != 0.0)
            controller->setLaneAmplitude (j, 0.0);

    controller->commitTransaction ("Render Mix");
}

} // namespace transfer_function_editor::Services
