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

    // Held or continued beyond the table's ends, not folded (HysteresisModel's far step).
    bool straightBeyondEnds() const noexcept
    {
        return ! tables.isFading() && tables.activeTable().extrapolationMode != static_cast<int> (ExtrapolationMode::Mirror);
    }
};

} // namespace dsp_core::audio_pipeline
