/*
 * Runs a table of mixer mode changes through one conversion function and compares the lane
 * amplitudes it returns. Leaving Scan for Blend turns the scan position into weights, and entering
 * Series gives 0.5 to each lane.
 */
#include <gtest/gtest.h>

#include "dsp_core/LaneMixer.h"
#include "plugin/MixerModeConversion.h"

using dsp_core::LaneMixer;

TEST (MixerModeConversion, AmplitudesFollowTheModeChange)
{
    struct Case
    {
        const char* what;
        int from, to;
        std::vector<double> amplitudes;
        double scan;
        // Empty when the conversion has no new amplitudes to give, as for a mixer without lanes.
        std::optional<std::vector<double>> expected;
    };
    // In the first case, scan 0.6 over five lanes lies at 0.6 * (5 - 1) = 2.4, so lane 2, counted
    // from 0, gets 0.6 and lane 3 gets 0.4.
    const Case cases[] = {
        { "scan to blend between lanes 2 and 3", LaneMixer::Scan, LaneMixer::Blend, { 1, 1, 1, 1, 1 }, 0.6, std::vector<double> { 0, 0, 0.6, 0.4, 0 } },
        { "scan to blend at the end", LaneMixer::Scan, LaneMixer::Blend, { 0.3, 0.3, 0.3, 0.3 }, 1.0, std::vector<double> { 0, 0, 0, 1 } },
        { "scan to blend at the start", LaneMixer::Scan, LaneMixer::Blend, { 0, 0, 0 }, 0.0, std::vector<double> { 1, 0, 0 } },
        { "scan to blend with one lane", LaneMixer::Scan, LaneMixer::Blend, { 0.2 }, 0.7, std::vector<double> { 1 } },
        { "blend to series", LaneMixer::Blend, LaneMixer::Series, { 1, 0, 0.3 }, 0.0, std::vector<double> { 0.5, 0.5, 0.5 } },
        { "scan to series", LaneMixer::Scan, LaneMixer::Series, { 1, 0 }, 0.5, std::vector<double> { 0.5, 0.5 } },
        { "series to blend keeps them", LaneMixer::Series, LaneMixer::Blend, { 0.5, 0.5 }, 0.0, std::nullopt },
        { "series to scan keeps them", LaneMixer::Series, LaneMixer::Scan, { 0.5, 0.5 }, 0.0, std::nullopt },
        { "blend to scan keeps them", LaneMixer::Blend, LaneMixer::Scan, { 1, 0 }, 0.0, std::nullopt },
        { "no lanes", LaneMixer::Scan, LaneMixer::Blend, {}, 0.5, std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto result = plugin_core::amplitudesAfterModeChange (c.from, c.to, c.amplitudes, c.scan);
        // A mismatch must end the test here, because the lines below dereference both optionals.
        ASSERT_EQ (result.has_value(), c.expected.has_value()) << c.what;
        if (! result)
            continue;
        // Equal sizes keep the index k within both vectors.
        ASSERT_EQ (result->size(), c.expected->size()) << c.what;
        for (size_t k = 0; k < result->size(); ++k)
            EXPECT_NEAR ((*result)[k], (*c.expected)[k], 1e-12) << c.what << " lane " << k;
    }
}
