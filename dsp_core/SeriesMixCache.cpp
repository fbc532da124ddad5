/*
 * Renders the chain block by block, starting from the identity ramp or from the kept output of the
 * unmodulated leading lanes. Each render describes those lanes afresh; a match with the stored
 * description skips them, a mismatch reruns them and replaces both.
 */
#include "dsp_core/SeriesMixCache.h"

#include "dsp_core/LaneMixing.h"

#include <algorithm>

namespace dsp_core
{

SeriesMixCache::SeriesMixCache() : kept ((std::size_t) size, 0.0) {}

void SeriesMixCache::invalidate() noexcept
{
    hasKept = false;
}

void SeriesMixCache::render (const LaneMixer& mixer, double* output)
{
    using namespace lane_mixing;
    const SeriesStages stages (mixer);

    // The leading lanes no modulation drives: what they make changes only with an edit.
    Prefix leading;
    leading.contentVersion = mixer.contentVersion.load();
    while (leading.count < stages.count && ! stages.modulated[(std::size_t) leading.count])
    {
        const auto i = (std::size_t) leading.count;
        leading.tables[i] = stages.tables[i]->data();
        leading.lengths[i] = stages.tables[i]->size();
        leading.gains[i] = stages.gains[i];
        ++leading.count;
    }

    // The count must match too: output kept after three lanes cannot serve when only two lead now.
    const bool reuse = hasKept && leading.count > 0 && leading == prefix;
    reusedLanes = reuse ? leading.count : 0;

    for (int start = 0; start < size; start += seriesBlock)
    {
        double* block = output + start;
        if (reuse)
        {
            std::copy (kept.begin() + start, kept.begin() + start + seriesBlock, block);
        }
        else
        {
            fillIdentity (output, start, seriesBlock);
            runSeriesStages (stages, block, 0, leading.count);
            // Copied before the remaining lanes run, because they overwrite the block in place.
            if (leading.count > 0)
                std::copy (block, block + seriesBlock, kept.begin() + start);
        }
        runSeriesStages (stages, block, leading.count, stages.count);
    }

    if (! reuse)
    {
        prefix = leading;
        hasKept = leading.count > 0;
    }

    // Scales only the output; the kept samples stay unnormalized, since the peak depends on the
    // later lanes too.
    normalizeMixPeak (output, size);
}

} // namespace dsp_core
