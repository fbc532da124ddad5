#include "dsp_core/TransferTableSet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using dsp_core::TransferTable;
using dsp_core::TransferTableSet;

// Every sample of a published table carries its marker, and odd markers have soft clip on, so a
// table the writer touched while the audio side read it shows up as mixed values or a wrong flag.
void fillWithMarker (TransferTable& table, double marker)
{
    table.samples.fill (marker);
    table.extrapolationMode = 0;
    table.softClipEnabled = (static_cast<long long> (marker) % 2) == 1;
}

bool allSamplesEqual (const TransferTable& table)
{
    const double first = table.samples[0];
    for (double value : table.samples)
        if (value != first)
            return false;
    return true;
}

struct ReaderReport
{
    long long blocks = 0;
    long long tornTables = 0;
    long long wrongStamps = 0;
    long long markersGoingBack = 0;
    long long outputsOutOfRange = 0;
    long long distinctMarkers = 0;
    double lastMarker = 0.0;
};

TEST (TransferTableSetStress, ReaderSeesOnlyWholeTablesAndFinallyTheNewest)
{
    auto set = std::make_unique<TransferTableSet>();
    set->setSampleRate (48000.0); // 240-frame fades over 32-frame blocks: many pickups mid-fade

    // Give all three slots a marker first, so every table the reader can meet is uniform.
    for (int i = 0; i < TransferTableSet::slotCount; ++i)
    {
        set->publishWith ([] (TransferTable& t) { fillWithMarker (t, 0.0); });
        set->acquireLatestTable();
        for (int n = 0; n < 1000; ++n)
            set->advanceFade();
    }

    std::atomic<bool> writerDone { false };
    std::atomic<double> finalMarker { 0.0 };
    // On a loaded machine the reader may get little time in the first two seconds: the writer goes
    // on (up to a limit) until the reader has taken enough hand-overs for the checks to mean much.
    constexpr long long wantedHandOvers = 150;
    std::atomic<long long> handOversSeen { 0 };

    // Like the renderer: mix into a buffer of its own, then copy it into the pending slot.
    std::thread writer ([&]
    {
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + std::chrono::milliseconds (2000);
        const auto latestEnd = start + std::chrono::seconds (8);
        std::vector<double> mix ((size_t) TransferTable::tableSize);
        double marker = 0.0;
        for (auto now = start; now < end || (handOversSeen.load() < wantedHandOvers && now < latestEnd);
             now = std::chrono::steady_clock::now())
        {
            marker += 1.0;
            std::fill (mix.begin(), mix.end(), marker);
            const bool softClip = (static_cast<long long> (marker) % 2) == 1;
            set->publish (mix.data(), (int) mix.size(), 0, softClip);
        }
        finalMarker.store (marker);
        writerDone.store (true);
    });

    ReaderReport report;
    std::thread reader ([&]
    {
        constexpr int frames = 32;
        std::vector<double> left (frames), right (frames);
        double* channels[] { left.data(), right.data() };
        const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds (16);

        for (;;)
        {
            std::fill (left.begin(), left.end(), 0.0);
            std::fill (right.begin(), right.end(), 0.0);
            set->processBlock (channels, 2, frames);
            ++report.blocks;

            const auto& active = set->activeTable();
            const double marker = active.samples[0];
            if (! allSamplesEqual (active))
                ++report.tornTables;
            if (active.softClipEnabled != ((static_cast<long long> (marker) % 2) == 1))
                ++report.wrongStamps;
            if (const auto* source = set->fadeSourceTable(); source != nullptr && ! allSamplesEqual (*source))
                ++report.tornTables;

            if (marker < report.lastMarker)
                ++report.markersGoingBack;
            if (marker > report.lastMarker)
                handOversSeen.store (++report.distinctMarkers);
            report.lastMarker = std::max (report.lastMarker, marker);

            for (double y : left)
                if (! (y >= 0.0 && y <= report.lastMarker))
                    ++report.outputsOutOfRange;

            if (writerDone.load() && report.lastMarker == finalMarker.load())
                break;
            if (std::chrono::steady_clock::now() > giveUpAt)
                break;
        }
    });

    writer.join();
    reader.join();

    EXPECT_EQ (report.tornTables, 0);
    EXPECT_EQ (report.wrongStamps, 0);
    EXPECT_EQ (report.markersGoingBack, 0);
    EXPECT_EQ (report.outputsOutOfRange, 0);
    EXPECT_EQ (report.lastMarker, finalMarker.load()) << "the newest table was never taken";
    EXPECT_GT (report.distinctMarkers, 100) << "too few hand-overs to mean anything";
    EXPECT_GT (report.blocks, report.distinctMarkers);
}

} // namespace
