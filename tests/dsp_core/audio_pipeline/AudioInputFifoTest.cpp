/*
 * Checks the ring that carries audio input to a peak reader, and the pipeline stage that feeds it.
 * Writes add samples until the ring is full, and readPeak takes the pending ones out and returns
 * their largest magnitude. The tests cover dropping, wrapping, clearing and resetting, then run
 * one writing thread against one reading thread.
 */
#include "dsp_core/AudioInputFifo.h"
#include "dsp_core/audio_pipeline/AudioInputWriter.h"

#include "PipelineTestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

using dsp_core::AudioInputFifo;
using namespace pipeline_test;

TEST (AudioInputFifoTest, FillsToOneLessThanCapacityThenDropsUntilRead)
{
    AudioInputFifo fifo;
    fifo.prepare (2);
    EXPECT_EQ (fifo.getCapacity(), 48000);

    struct Step
    {
        int blockSize;
        double value;
        int pendingAfter;
    };
    // One slot stays empty, so 47999 of 48000 can be used; at 47000 pending the third block finds
    // room for 47999 - 47000 = 999 samples.
    const Step steps[] {
        { 40000, 0.1, 40000 },
        { 7000, 0.2, 47000 },
        { 4096, 0.3, 47999 }, // only 999 fit
        { 512, 0.9, 47999 },  // dropped entirely
    };
    for (const auto& step : steps)
    {
        fifo.write (makeConstant (2, step.blockSize, step.value));
        EXPECT_EQ (fifo.getNumPending(), step.pendingAfter) << step.blockSize;
    }

    EXPECT_DOUBLE_EQ (fifo.readPeak(), 0.3); // the dropped 0.9 never arrived
    // Reading the peak also empties the ring, so a second read finds nothing and returns 0.
    EXPECT_EQ (fifo.getNumPending(), 0);
    EXPECT_EQ (fifo.readPeak(), 0.0);

    // Wrapping around the end of the ring keeps every sample.
    fifo.write (makeConstant (2, 3000, 0.25));
    // After 47999 samples the block takes the last slot and goes on with 2999 from the start of
    // the ring.
    EXPECT_EQ (fifo.getNumPending(), 3000);
    EXPECT_DOUBLE_EQ (fifo.readPeak(), 0.25);
}

TEST (AudioInputFifoTest, PeakIsTheLargestMagnitudeOverChannels)
{
    AudioInputFifo fifo;
    fifo.prepare (2);
    auto buffer = makeConstant (3, 16, 0.1);
    // The largest kept sample is negative, so a plain maximum would wrongly return 0.1.
    buffer.setSample (1, 5, -0.8);
    buffer.setSample (2, 7, 0.95); // a third channel is not kept
    fifo.write (buffer);
    EXPECT_DOUBLE_EQ (fifo.readPeak(), 0.8);
}

TEST (AudioInputFifoTest, UnpreparedOrClearedFifoReadsZero)
{
    AudioInputFifo fifo;
    fifo.write (makeConstant (2, 16, 0.5)); // no channels kept, positions still advance
    EXPECT_EQ (fifo.readPeak(), 0.0);

    fifo.prepare (1);
    fifo.write (makeConstant (1, 16, 0.5));
    fifo.clear();
    EXPECT_EQ (fifo.getNumPending(), 0);
    EXPECT_EQ (fifo.readPeak(), 0.0);
}

TEST (AudioInputFifoTest, AWriterStageResetLeavesPendingSamplesToTheReader)
{
    // The chain resets from the audio thread (after a non-finite output); the read position is
    // the reader's, so the samples already written stay for the meter.
    AudioInputFifo fifo;
    fifo.prepare (1);
    dsp_core::audio_pipeline::AudioInputWriter writer (fifo);
    auto block = makeConstant (1, 16, 0.5);
    writer.process (block);
    writer.reset();
    EXPECT_EQ (fifo.getNumPending(), 16);
    EXPECT_DOUBLE_EQ (fifo.readPeak(), 0.5);
}

TEST (AudioInputFifoTest, WriterStageLeavesAudioUnchanged)
{
    AudioInputFifo fifo;
    fifo.prepare (2);
    dsp_core::audio_pipeline::AudioInputWriter writer (fifo);
    auto buffer = makeSine (2, 64, 0.6, 1000.0, 48000.0);
    // A copy taken before processing, because the stage works on the buffer in place.
    const auto input = buffer;
    writer.process (buffer);
    EXPECT_EQ (buffer.getSample (1, 10), input.getSample (1, 10));
    EXPECT_EQ (fifo.getNumPending(), 64);
    EXPECT_EQ (writer.getName(), "AudioInputWriter");
}

TEST (AudioInputFifoTest, ConcurrentWriterAndReaderSeeNoTornOrInventedSamples)
{
    AudioInputFifo fifo (1024);
    fifo.prepare (1);
    std::atomic<bool> done { false };
    // Needs no atomic: only the reader thread touches it until join, and the assertions read it
    // afterwards.
    double largest = 0.0;

    std::thread reader ([&] {
        while (! done.load())
            largest = std::max (largest, fifo.readPeak());
        // Fetches what was written between the loop's last read and the setting of done.
        largest = std::max (largest, fifo.readPeak());
    });

    for (int block = 0; block < 2000; ++block)
        fifo.write (makeConstant (1, 100, 0.001 * (block % 500)));
    done = true;
    reader.join();

    EXPECT_LE (largest, 0.499 + 1e-12);
    // Holds even if the reader starts late: blocks 0 to 9 are 1000 samples and fit in the 1023
    // usable slots, so at least 0.009 is seen. The exact maximum is not asserted, since a full
    // ring drops samples.
    EXPECT_GT (largest, 0.0);
}
