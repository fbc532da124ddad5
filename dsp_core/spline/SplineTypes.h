#pragma once

#include <cstdint>

namespace dsp_core::spline
{

/** Number of samples of a lane table and the x position of sample k on it. */
constexpr int laneTableSize = 16384;

constexpr double laneGridPosition (int k) noexcept
{
    return (2.0 * k) / (laneTableSize - 1) - 1.0;
}

/** Rule that computes the anchor tangents. Any other value selects Smooth. */
enum TangentMode : int
{
    Smooth = 0,
    Monotone = 1,
    Akima = 2,
    CatmullRom = 3
};

/** Extremum detection used to seed a fit. */
struct FeatureSettings
{
    /** Fraction of the curve's value range an extremum must stand out by (windowed scoring only). */
    double prominence = 0.001;
    std::int32_t maxFeatures = 100;
    double minSlope = 1e-6;
    /** Score extrema against their neighbourhood instead of the curve's mid level. */
    bool prominenceWindow = false;
};

/** Tangent and fitting options; every builder in the system uses these defaults. */
struct SplineSettings
{
    /** Carried in the record for its builders; no operation reads it. */
    double errorTolerance = 0.005;
    std::int32_t maxAnchors = 128;
    /** Carried in the record for its builders; no operation reads it. */
    bool keepEndpoints = true;
    bool enforceMonotone = true;
    double minTangent = -8.0;
    double maxTangent = 8.0;
    /** Carried in the record for its builders; no operation reads it. */
    bool clampTangents = true;
    std::int32_t tangentMode = Monotone;
    /** 0 = test the curve for odd symmetry before fitting, anything else = never. */
    std::int32_t symmetryDetection = 0;
    double symmetryThreshold = 0.9;
    bool useFeatureAnchors = true;
    FeatureSettings features;
};

/** A plain (x, y) pair: requested anchor positions, prepared fit samples. */
struct SplinePoint
{
    double x = 0.0;
    double y = 0.0;
};

struct OddSymmetryOptions
{
    double oddThreshold = 0.99;
    double nearThreshold = 0.9;
    int sampleCount = 128;
};

struct OddSymmetryResult
{
    enum Classification : int
    {
        Odd = 0,
        NearlyOdd = 1,
        NotOdd = 2
    };

    double correlation = 0.0;
    int classification = NotOdd;
};

} // namespace dsp_core::spline
