#include "dsp_core/SeamlessTransferFunction.h"
#include "dsp_core/audio_pipeline/AudioPipeline.h"
#include "dsp_core/audio_pipeline/GainStage.h"
#include "dsp_core/audio_pipeline/HysteresisStage.h"
#include "dsp_core/audio_pipeline/OversamplingWrapper.h"

#include "PipelineTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <vector>

using namespace dsp_core::audio_pipeline;
using namespace pipeline_test;

// The hysteresis stage driven as hard as the plug-in lets a user drive it: input gain from -36 to
// +36 dB ahead of it, inside the oversampler at every factor and common host rates, sines and
// full-scale noise. Whatever comes in, the model must neither blow up nor restart (a restart
// outputs exact zeros), its output stays within +24 dB after the make-up gain, its offset stays
// small and steady, and a noise burst leaves no trace on the level of the sine that follows.

namespace hysteresis_drive
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// Records channel 0 and 1 of every block that passes, at the oversampled rate.
class Probe final : public AudioProcessingStage
{
public:
    std::vector<double> samples[2];

    void prepareToPlay (double, int, int) override {}
    void process (juce::AudioBuffer<double>& buffer) override
    {
        for (int c = 0; c < 2; ++c)
            samples[c].insert (samples[c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());
    }
    void reset() override {}
    juce::String getName() const override { return "Probe"; }
};

struct DriveCase
{
    double driveDb;
    int factorIndex;
    double rate;
    double width; // the plug-in's hysteresis width: reversibility and make-up gain follow it
    double hz;
};

// The plug-in's make-up gain at the narrowest and the widest loop.
double makeupFor (double width) { return width > 0.5 ? 1.593 : 1.0; }

std::string describe (const DriveCase& c)
{
    std::ostringstream text;
    text << c.driveDb << " dB, " << (1 << c.factorIndex) << "x, " << c.rate << " Hz, width " << c.width << ", sine " << c.hz << " Hz";
    return text.str();
}

// The stage as the processor runs it: behind the input gain, inside the oversampler, with the
// plug-in's default curve (the identity) and the reversibility and make-up gain the width gives.
struct DrivenStage
{
    std::unique_ptr<dsp_core::SeamlessTransferFunction> transferFunction = std::make_unique<dsp_core::SeamlessTransferFunction>();
    Probe* input = nullptr;
    Probe* output = nullptr;
    std::unique_ptr<OversamplingWrapper> root;

    explicit DrivenStage (const DriveCase& c)
    {
        std::vector<double> identity (dsp_core::TransferTable::tableSize);
        for (size_t k = 0; k < identity.size(); ++k)
            identity[k] = 2.0 * static_cast<double> (k) / 16383.0 - 1.0;
        transferFunction->tables.publish (identity.data(), static_cast<int> (identity.size()), 0, false);

        auto pipeline = std::make_unique<AudioPipeline>();
        auto gain = std::make_unique<GainStage>();
        gain->setGainLinear (juce::Decibels::decibelsToGain (c.driveDb, -1000.0));
        auto hysteresis = std::make_unique<HysteresisStage> (*transferFunction);
        hysteresis->setEnabled (true);
        hysteresis->setReversibilityTarget (0.98 - 0.93 * c.width);
        hysteresis->setMakeupGainTarget (makeupFor (c.width));
        auto in = std::make_unique<Probe>(), out = std::make_unique<Probe>();
        input = in.get();
        output = out.get();
        pipeline->addStage (std::move (gain), "gain");
        pipeline->addStage (std::move (in), "in");
        pipeline->addStage (std::move (hysteresis), "hysteresis");
        pipeline->addStage (std::move (out), "out");
        root = std::make_unique<OversamplingWrapper> (std::move (pipeline), c.factorIndex);
        root->prepareToPlay (c.rate, 512, 2);
    }

    // Runs `frames` host samples of `signal` in blocks of 512.
    void run (int frames, const std::function<double (int channel, int index)>& signal, int& position)
    {
        for (int start = 0; start < frames; start += 512)
        {
            const int n = std::min (512, frames - start);
            auto buffer = makeBuffer (2, n, [&] (int channel, int i) { return signal (channel, position + i); });
            root->process (buffer);
            position += n;
        }
    }
};

// Mean and the level (RMS around the mean) of a stretch of the output.
struct Window
{
    double mean = 0.0;
    double level = 0.0;
};

Window measure (const std::vector<double>& samples, size_t end, size_t length)
{
    Window w;
    for (size_t i = end - length; i < end; ++i)
        w.mean += samples[i];
    w.mean /= static_cast<double> (length);
    for (size_t i = end - length; i < end; ++i)
        w.level += (samples[i] - w.mean) * (samples[i] - w.mean);
    w.level = std::sqrt (w.level / static_cast<double> (length));
    return w;
}
} // namespace hysteresis_drive

TEST (HysteresisDriveTest, StaysBoundedSteadyAndWithoutRestartsAtAnyDriveFactorAndRate)
{
    using hysteresis_drive::DriveCase, hysteresis_drive::DrivenStage, hysteresis_drive::measure, hysteresis_drive::twoPi;

    std::vector<DriveCase> cases;
    // Every drive, factor and rate with the widest and the narrowest loop at 1 kHz.
    for (double drive : { -36.0, 0.0, 36.0 })
        for (int factor = 0; factor <= 4; ++factor)
            for (double rate : { 44100.0, 48000.0, 96000.0 })
                cases.push_back ({ drive, factor, rate, factor % 2 == 0 ? 1.0 : 0.0, 1000.0 });
    // The ends of the audio band at the extreme drives, both widths.
    for (double drive : { -36.0, 36.0 })
        for (double hz : { 100.0, 15000.0 })
            for (double width : { 0.0, 1.0 })
                cases.push_back ({ drive, drive > 0.0 ? 0 : 4, 44100.0, width, hz });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (hysteresis_drive::describe (c));
        DrivenStage stage (c);
        const double makeup = hysteresis_drive::makeupFor (c.width);

        // Full-scale sine, full-scale noise, the same sine again; each sine stretch long enough to
        // settle on its loop, measured over its last whole periods.
        const int window = static_cast<int> (std::lround ((c.hz < 500.0 ? 0.02 : 0.01) * c.rate)); // whole periods
        const int sineFrames = 3 * window, noiseFrames = static_cast<int> (0.02 * c.rate);
        juce::Random random (7);
        const auto sine = [&] (int channel, int i) { return std::sin (twoPi * c.hz * i / c.rate + 0.5 * channel); };
        const auto noise = [&] (int, int) { return 2.0 * random.nextDouble() - 1.0; };

        int position = 0;
        stage.run (sineFrames, sine, position);
        const size_t beforeEnd = stage.output->samples[0].size();
        stage.run (noiseFrames, noise, position);
        stage.run (sineFrames, sine, position);
        const size_t afterEnd = stage.output->samples[0].size();
        const size_t windowLength = static_cast<size_t> (window) << c.factorIndex;

        for (int channel = 0; channel < 2; ++channel)
        {
            SCOPED_TRACE ("channel " + std::to_string (channel));
            const auto& in = stage.input->samples[channel];
            const auto& out = stage.output->samples[channel];
            double peak = 0.0, field = 0.0;
            int zeroed = 0;
            for (size_t i = 0; i < out.size(); ++i)
            {
                ASSERT_TRUE (std::isfinite (out[i])) << "sample " << i;
                peak = std::max (peak, std::abs (out[i]));
                field = std::max (field, std::abs (in[i]));
                zeroed += out[i] == 0.0 && in[i] != 0.0 ? 1 : 0;
            }
            EXPECT_EQ (zeroed, 0);
            EXPECT_LE (peak, HysteresisModel::outputLimit);

            // The offset: settling over a sine stretch's last two windows (never growing), and
            // no larger than a remanence can be, a fraction of the magnetisation the field
            // reaches (the curve saturates at 1).
            const double offsetLimit = 0.2 * makeup * std::min (1.0, field);
            for (const size_t end : { beforeEnd, afterEnd })
            {
                const auto last = measure (out, end, windowLength);
                const auto previous = measure (out, end - windowLength, windowLength);
                EXPECT_LE (std::abs (last.mean), offsetLimit);
                EXPECT_LE (std::abs (last.mean), std::abs (previous.mean) + 0.01 * last.level);
            }

            const auto before = measure (out, beforeEnd, windowLength);
            const auto after = measure (out, afterEnd, windowLength);
            EXPECT_LT (std::abs (juce::Decibels::gainToDecibels (after.level / before.level)), 0.5);
        }
    }
}

// A waveform symmetric about zero comes out of the loop symmetric: no offset once settled, with the
// DC filter out of the way (the stage alone), at every host rate and factor. The sines are 40 Hz,
// whose period at 44.1 and 88.2 kHz is a whole number of samples plus a half, so the rising and the
// falling edge cross the curve at different points between samples; driven hard, the field crosses
// the whole curve within a few samples at 1x.
TEST (HysteresisDriveTest, SymmetricInputGivesNoOffsetAtAnyRateAndFactor)
{
    using hysteresis_drive::DriveCase, hysteresis_drive::DrivenStage, hysteresis_drive::measure, hysteresis_drive::twoPi;

    struct Waveform
    {
        const char* name;
        double driveDb;
        std::function<double (double phase)> shape;
    };
    const Waveform waveforms[] {
        { "sine at 0 dB", 0.0, [] (double phase) { return std::sin (phase); } },
        { "sine at +36 dB", 36.0, [] (double phase) { return std::sin (phase); } },
        { "rounded square at +24 dB", 24.0, [] (double phase) { return std::tanh (4.0 * std::sin (phase)); } },
    };

    for (const auto& waveform : waveforms)
        for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0 })
            for (int factor = 0; factor <= 4; ++factor)
                for (double width : { 0.0, 1.0 })
                {
                    if ((factor + (width > 0.5 ? 1 : 0)) % 2 == 1 && factor > 0)
                        continue; // both loop widths at 1x, where the field moves furthest; one by one above
                    const DriveCase c { waveform.driveDb, factor, rate, width, 40.0 };
                    SCOPED_TRACE (std::string (waveform.name) + ", " + hysteresis_drive::describe (c));
                    DrivenStage stage (c);

                    // Two periods to settle, then two whole periods measured.
                    const int twoPeriods = static_cast<int> (std::lround (2.0 * rate / c.hz));
                    int position = 0;
                    stage.run (2 * twoPeriods, [&] (int, int i) { return waveform.shape (twoPi * c.hz * i / rate); }, position);

                    const auto& out = stage.output->samples[0];
                    const auto settled = measure (out, out.size(), static_cast<size_t> (twoPeriods) << factor);
                    EXPECT_LT (std::abs (settled.mean), 1.0e-3 * settled.level) << "offset " << juce::Decibels::gainToDecibels (std::abs (settled.mean) / settled.level) << " dB";
                }
}
