/*
 * Turns the state's times in seconds into per-sample coefficients and counts, and grows the gain
 * buffer.
 */
#include "dsp_core/AutoLevelState.h"

#include <cmath>

namespace dsp_core
{

void AutoLevelState::computeCoefficients (double rate) noexcept
{
    const double r = rate > 0.0 ? rate : 44100.0;
    // At 44100 Hz the 0.0005 s attack spans 22.05 samples, giving a coefficient of about 0.044.
    attackCoeff = 1.0 - std::exp (-1.0 / (r * attackSeconds));
    releaseCoeff = 1.0 - std::exp (-1.0 / (r * releaseSeconds));
    gainSmoothingCoeff = 1.0 - std::exp (-1.0 / (r * gainSmoothingSeconds));
    holdSamples = static_cast<int> (r * holdSeconds);
    enableRampSamples = std::max (1, static_cast<int> (r * enableRampSeconds));
    sampleRate = rate;
}

void AutoLevelState::ensureGainCapacity (int numSamples)
{
    // Keeps the gains already stored; added samples are not cleared.
    if (gainBuffer.getNumSamples() < numSamples || gainBuffer.getNumChannels() != 1)
        gainBuffer.setSize (1, numSamples, true, false, true);
}

} // namespace dsp_core
