#pragma once

/** Layout of the thumbnail curves that LaneMixer::renderThumbnails fills: five rows, one per
    Morph position, of 128 points each; point k of a row lies at x = 2k/127 - 1. */
namespace dsp_core::preset_thumbnail
{

constexpr int numPositions = 5;
constexpr int pointsPerRow = 128;
constexpr int numValues = numPositions * pointsPerRow;

/** The Morph positions the plug-in preset writer renders. */
constexpr float standardMorphPositions[numPositions] = { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };

} // namespace dsp_core::preset_thumbnail
