#pragma once

#include "transfer_function_editor/TableConfig.h"
#include "transfer_function_editor/services/BrushSettings.h"

#include <functional>
#include <optional>

namespace dsp_core
{
class LaneMixer;
}

namespace transfer_function_editor::Handlers
{

// Turns the pointer positions of a paint stroke into writes of the selected lane's table: maps
// the position to an index and a value, lets the active brush propose the writes (or joins
// successive positions with straight lines for a brush that asks for it), clamps every value to
// [-1, 1], mirrors the writes about the origin for an odd-symmetric lane, and tells the mixer.
// It neither opens undo transactions nor changes the lane's content type: the paint tool does.
class PaintOperationHandler
{
public:
    PaintOperationHandler (dsp_core::LaneMixer& mixer,
                           Services::BrushSettings* brushSettings,
                           TableConfig* tableConfig,
                           std::function<bool()> selectedLaneOddSymmetry,
                           std::function<int()> selectedLane);

    // x01 and y01 are the pointer position in the curve display, each in [0, 1]; continuing is
    // false for the first position of a stroke.
    void paintAt (double x01, double y01, bool continuing);

    // The selected lane's sample, or 0.0 outside the table or without a live lane.
    double sampleAt (int index) const;
    // Writes the selected lane's sample; does nothing outside the table or without a live lane.
    void writeSample (int index, double value);

    // Stroke state, reset by the paint tool at the start of every stroke.
    bool strokeActive = false;
    int lastIndex = -1;
    double lastValue = 0.0;
    // Table index of the latest pointer position, copied by the paint tool after every call.
    int currentIndex = -1;

private:
    void applyBrushAtIndex (int centre, double target, int mirror, std::optional<int> boundary);
    void drawLine (int fromIndex, double fromValue, int toIndex, double toValue, bool mirrored);
    void notifyMixer();

    dsp_core::LaneMixer& mixer;
    Services::BrushSettings* brushSettings;
    TableConfig* tableConfig;
    std::function<bool()> selectedLaneOddSymmetry;
    std::function<int()> selectedLane;
};

} // namespace transfer_function_editor::Handlers
