#pragma once

#include "dsp_core/TransferTableSet.h"

namespace dsp_core::audio_pipeline
{

// The hysteresis model's anhysteretic curve: the audible (crossfade-aware) value of the transfer
// function and the active table's slope. Outside a table crossfade both come from one lookup.
struct TransferCurve
{
    const TransferTableSet& tables;

    TransferTable::ValueAndSlope operator() (double q) const noexcept
    {
        const TransferTable& active = tables.activeTable();
        if (! tables.isFading())
            return active.evaluateWithSlope (q);
        return { tables.evaluate (q), active.evaluateSlope (q) };
    }
};

} // namespace dsp_core::audio_pipeline
