#include "support/HysteresisReference.h"

#include <gtest/gtest.h>

// The hysteresis stage against its magnetic model integrated finely (256 Runge-Kutta steps per
// 48 kHz sample), through the same IIR oversamplers: the stage's single step per sample, or its
// step across a field that jumps far, must not change the sound. Over narrow and wide loops, soft
// and hard drive, a smooth and a hard-clipping curve, low and high sines and full-scale noise,
// at every factor whose per-sample field step differs.
namespace hysteresis_accuracy_cases
{
namespace
{
using namespace hysteresis_reference;

TEST (HysteresisAccuracy, StaysWithinFortyDecibelsOfTheFinelyIntegratedModelBelow5kHzAndThirtyOverTheBand)
{
    for (const double width : { 0.0, 1.0 })
        for (const double gainDb : { 0.0, 12.0, 24.0 })
            for (const Curve curve : { Curve::identity, Curve::tanh })
                for (const Signal signal : { Signal::sine100, Signal::sine1k, Signal::noise })
                    for (const int factorIndex : { 0, 1, 2, 4 })
                    {
                        const Case c { width, gainDb, curve, signal, factorIndex };
                        const auto accuracy = measure (c);
                        SCOPED_TRACE (juce::String ("width ") + juce::String (width) + ", +" + juce::String (gainDb) + " dB, "
                                      + (curve == Curve::identity ? "identity" : "tanh") + ", "
                                      + (signal == Signal::sine100 ? "100 Hz" : signal == Signal::sine1k ? "1 kHz" : "noise") + ", "
                                      + juce::String (1 << factorIndex) + "x");
                        EXPECT_LE (accuracy.below5kDb, -40.0);
                        EXPECT_LE (accuracy.wholeBandDb, -30.0);
                    }
}

} // namespace
} // namespace hysteresis_accuracy_cases
