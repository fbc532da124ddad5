/*
 * Shapes the first two channels through a pair of hysteresis models and crossfades to or from the
 * plain transfer table when the effect is toggled. For each block, process reads the switch once,
 * cuts the block where a transition phase ends and hands each piece to processFrames, while
 * finishTransitionStep picks the next phase. Switching on runs warmUp, then fadeIn, then idle;
 * switching off runs fadeOut, then idle. transitionState and transitionCounter carry a phase
 * across blocks, and prepareToPlay must come first because it sets the phase length. holdState and
 * restoreHeldState go around a re-prepare, so ramps and transitions continue at the new rate.
 */
#include "dsp_core/audio_pipeline/HysteresisStage.h"

#include "dsp_core/SeamlessTransferFunction.h"
#include "dsp_core/audio_pipeline/HysteresisPairKernel.h"
#include "dsp_core/audio_pipeline/TransferCurveLookup.h"

#include <cmath>

namespace dsp_core::audio_pipeline
{

namespace
{
    // Rises from 0 with zero slope at both ends, so fades start and finish without a kink; a
    // quarter of the way gives (3 - 0.5) * 0.0625 = 0.15625. `length` must not be zero.
    double smoothstep (int position, int length) noexcept
    {
        const double u = static_cast<double> (position) / static_cast<double> (length);
        return (3.0 - 2.0 * u) * u * u;
    }
}

HysteresisStage::HysteresisStage (SeamlessTransferFunction& tf)
    : transferFunction (&tf)
{
    // Installed once: a re-prepare on the audio thread (oversampling factor change) must not
    // touch the callables.
    auto* owner = transferFunction;
    // The callables keep a plain pointer, so the transfer function must outlive this stage.
    for (auto& model : models)
        model.setHooks ([owner] (double q) { return owner->evaluate (q); },
                        [owner] (double q) { return owner->tables.activeTable().evaluateSlope (q); });
}

void HysteresisStage::setReversibilityTarget (double target) noexcept
{
    for (auto& model : models)
        model.setReversibilityTarget (target);
}

void HysteresisStage::clearModels() noexcept
{
    // At rest on the table now playing, which is the one a DC blocker primed now takes.
    const TransferCurve curve { transferFunction->tables };
    for (auto& model : models)
        model.settleAtRest (curve);
}

// Starts the switch-on sequence from its beginning, whatever phase was running. If the switch
// turns out to be off, the sequence still runs through fadeIn, and finishTransitionStep then fades
// out again.
void HysteresisStage::startWarmUp() noexcept
{
    transitionState = warmUp;
    transitionCounter = 0;
    lastEnabled = false;
    clearModels();
}

void HysteresisStage::prepareToPlay (double sampleRate, int, int)
{
    // Inside the oversampler the table crossfade counts oversampled samples.
    transferFunction->tables.setSampleRate (sampleRate);

    for (auto& model : models)
    {
        model.prepare (sampleRate);
        model.setUseHooks (true, true);
    }
    clearModels();

    makeupGain.reset (sampleRate, makeupRampSeconds);
    transitionState = idle;
    transitionCounter = 0;
    // At least one sample: smoothstep divides by this, and restoreHeldState limits the counter to
    // one less.
    transitionLength = juce::jmax (1, static_cast<int> (sampleRate * transitionSeconds));
    lastEnabled = isEnabled(); // a prepare never starts a transition
}

void HysteresisStage::startTransitionsIfToggled (bool isOn) noexcept
{
    // A toggle during a transition is not acted on here; finishTransitionStep looks at the switch
    // when a fade ends. Switching off during warmUp therefore completes the warm-up and the
    // fade-in before fading out.
    if (transitionState != idle)
        return;

    if (isOn && ! lastEnabled)
    {
        transitionState = warmUp;
        transitionCounter = 0;
        clearModels();
    }
    else if (! isOn && lastEnabled)
    {
        transitionState = fadeOut;
        transitionCounter = 0;
    }
    lastEnabled = isOn;
}

// Each phase starts at the mix the last one ended on: fadeIn ends on the models alone, where
// fadeOut begins, and fadeOut ends on the table alone, which is what warmUp plays. That is also
// why the models can be cleared after a fadeOut without being heard.
void HysteresisStage::finishTransitionStep (bool isOn) noexcept
{
    transitionCounter = 0;
    switch (transitionState)
    {
        case warmUp:
            transitionState = fadeIn;
            break;
        case fadeIn:
            lastEnabled = true;
            transitionState = isOn ? idle : fadeOut;
            break;
        case fadeOut:
            lastEnabled = false;
            transitionState = isOn ? warmUp : idle;
            if (isOn)
                clearModels();
            break;
        default:
            break;
    }
}

void HysteresisStage::process (juce::AudioBuffer<double>& buffer)
{
    const int n = buffer.getNumSamples();
    if (n == 0)
        return;

    const bool isOn = isEnabled();
    startTransitionsIfToggled (isOn);

    auto& tables = transferFunction->tables;
    // The whole buffer goes to the transfer function; neither the models nor the makeup gain
    // advance meanwhile.
    if (transitionState == idle && ! isOn)
    {
        transferFunction->processBlock (buffer);
        return;
    }

    // Taken before any piece is processed, since the kernel built in processFrames relies on the
    // active table staying the same for the block.
    tables.acquireLatestTable();
    auto* const* channels = buffer.getArrayOfWritePointers();
    const int numChannels = buffer.getNumChannels();

    int position = 0;
    while (position < n)
    {
        if (transitionState == idle)
        {
            processFrames (channels, numChannels, position, n - position, isOn);
            break;
        }

        // The piece ends with the block or the phase, whichever comes first. With a length of 480,
        // the counter at 400 and 256 frames, the pieces are 80 and then 176 frames, the second in
        // the next phase.
        const int length = juce::jmin (n - position, transitionLength - transitionCounter);
        processFrames (channels, numChannels, position, length, isOn);
        position += length;
        transitionCounter += length;
        if (transitionCounter >= transitionLength)
            finishTransitionStep (isOn);
    }
}

void HysteresisStage::processFrames (double* const* channels, int numChannels, int start, int length, bool isOn) noexcept
{
    auto& tables = transferFunction->tables;
    const TransferCurve curve { tables };
    const HysteresisPairKernel kernel { tables };
    // Channels beyond the second are left as they came in.
    const int modelChannels = juce::jmin (numChannels, 2);
    const int end = start + length;
    double x[2] {}, modelled[2] {};

    // The channel models on one frame's samples (in place): both channels together when there
    // are two.
    const auto runModels = [&] (double* samples) {
        if (modelChannels == 2)
        {
            if (usesReferenceModels)
                HysteresisModel::processPair (curve, models[0], models[1], samples[0], samples[1]);
            else
                kernel.process (models[0], models[1], samples[0], samples[1]);
        }
        else if (modelChannels == 1)
        {
            samples[0] = models[0].processWith (curve, samples[0]);
        }
    };

    switch (transitionState)
    {
        case idle:
            if (isOn && modelChannels == 2 && ! usesReferenceModels)
            {
                // Frame by frame while a table crossfade runs (it ends within the block, never
                // starts), then the rest in one run of the kernel.
                int i = start;
                for (; i < end && tables.isFading(); ++i)
                {
                    const double g = makeupGain.getNextValue();
                    kernel.process (models[0], models[1], channels[0][i], channels[1][i]);
                    channels[0][i] = models[0].madeUp (channels[0][i], g);
                    channels[1][i] = models[1].madeUp (channels[1][i], g);
                    tables.advanceFade();
                }
                // If the crossfade outlasts the piece, i equals end and the run is empty;
                // otherwise the fade is over, as processRun requires. It draws the gain and
                // applies it itself, so no madeUp call follows.
                kernel.processRun (models[0], models[1], channels[0] + i, channels[1] + i, end - i, makeupGain);
                break;
            }

            for (int i = start; i < end; ++i)
            {
                const double g = makeupGain.getNextValue();
                // Idle with the switch off gets here only when a fadeOut ended earlier in the same
                // block, as process handles other such blocks itself.
                if (isOn)
                {
                    for (int c = 0; c < modelChannels; ++c)
                        modelled[c] = channels[c][i];
                    runModels (modelled);
                    for (int c = 0; c < modelChannels; ++c)
                        channels[c][i] = models[(size_t) c].madeUp (modelled[c], g);
                }
                else
                {
                    for (int c = 0; c < modelChannels; ++c)
                        channels[c][i] = tables.evaluate (channels[c][i]);
                }
                // Once per frame, after all channels, so both hear the same point of the table
                // crossfade.
                tables.advanceFade();
            }
            break;

        case warmUp:
            for (int i = start; i < end; ++i)
            {
                // The models follow an input swelling from silence; nobody hears them yet.
                const double s = smoothstep (transitionCounter + (i - start), transitionLength);
                // Not applied, but drawn so that the gain ramp keeps pace with the samples.
                makeupGain.getNextValue();
                for (int c = 0; c < modelChannels; ++c)
                {
                    x[c] = channels[c][i];
                    modelled[c] = x[c] * s;
                }
                // Run only for the state it leaves in the models; the output below comes from the
                // unscaled input through the table.
                runModels (modelled);
                for (int c = 0; c < modelChannels; ++c)
                    channels[c][i] = tables.evaluate (x[c]);
                tables.advanceFade();
            }
            break;

        case fadeIn:
        case fadeOut:
            for (int i = start; i < end; ++i)
            {
                const double s = smoothstep (transitionCounter + (i - start), transitionLength);
                // The two weights sum to one. A quarter into a fadeOut s is about 0.156, so the
                // models still have about 0.844.
                const double modelWeight = transitionState == fadeIn ? s : 1.0 - s;
                const double g = makeupGain.getNextValue();
                // x keeps the input for the table path, because runModels overwrites modelled.
                for (int c = 0; c < modelChannels; ++c)
                    x[c] = modelled[c] = channels[c][i];
                runModels (modelled);
                for (int c = 0; c < modelChannels; ++c)
                    channels[c][i] = modelWeight * models[(size_t) c].madeUp (modelled[c], g) + (1.0 - modelWeight) * tables.evaluate (x[c]);
                tables.advanceFade();
            }
            break;

        default:
            break;
    }
}

double HysteresisStage::outputForSilence() const noexcept
{
    return transferFunction->tables.evaluate (0.0);
}

void HysteresisStage::holdState()
{
    // The block takes a waiting table first thing anyway: taken now, its fade is held too.
    auto& tables = transferFunction->tables;
    tables.acquireLatestTable();
    heldFade = tables.holdFade();
    heldMakeupGain = makeupGain;
    for (size_t c = 0; c < models.size(); ++c)
        heldReversibility[c] = models[c].getReversibilityRamp();
    heldTransition = { transitionState, transitionCounter, transitionLength, lastEnabled };
}

// Call after prepareToPlay at the new rate: it would reset these values, and the scaling below
// needs its new transitionLength.
void HysteresisStage::restoreHeldState()
{
    transferFunction->tables.restoreFade (heldFade);
    makeupGain.resumeFrom (heldMakeupGain);
    for (size_t c = 0; c < models.size(); ++c)
        models[c].resumeReversibilityRamp (heldReversibility[c]);
    transitionState = heldTransition.state;
    lastEnabled = heldTransition.lastEnabled;
    // The same fraction of the transition, in samples of the new rate.
    const auto scaled = static_cast<double> (heldTransition.counter) * transitionLength / juce::jmax (1, heldTransition.length);
    // Counter 480 of 960 becomes 960 of 1920. Rounding can reach the full length, as 959 of 960
    // scaled to 480 gives 479.5 and rounds to 480; the limit makes that 479, so one frame remains
    // and process ends the phase as usual.
    transitionCounter = juce::jlimit (0, transitionLength - 1, static_cast<int> (std::lround (scaled)));
}

void HysteresisStage::reset()
{
    // From rest as after a prepare: the ramps at their targets, no transition under way or
    // started by the next block.
    for (auto& model : models)
        model.jumpReversibilityToTarget();
    clearModels();
    makeupGain.setCurrentAndTargetValue (makeupGain.getTargetValue());
    transitionState = idle;
    transitionCounter = 0;
    lastEnabled = isEnabled();
}

} // namespace dsp_core::audio_pipeline
