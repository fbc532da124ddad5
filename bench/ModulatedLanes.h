#pragma once

#include "dsp_core/LaneMixer.h"

namespace halvo_bench
{

// The in-host CPU check's modulated case: every lane a harmonic with its own amplitude, no blend
// depth of its own, and both modulator slots driving its weight by different depths.
inline void modulateEveryLaneAsTheCpuCheck (dsp_core::LaneMixer& mixer)
{
    for (int i = 0; i < mixer.numLanes; ++i)
    {
        mixer.setLaneHarmonic (i, 1 + i % 12, 1.0);
        mixer.setLaneAmplitude (i, 0.2 + 0.05 * (i % 7));
        mixer.setLaneBlendDepth (i, 0.0);
        mixer.setLaneModulationDepth (i, 0, 0.3 - 0.01 * (i % 11));
        mixer.setLaneModulationDepth (i, 1, -0.2 + 0.02 * (i % 13));
    }
}

} // namespace halvo_bench
