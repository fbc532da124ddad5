#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace dsp_core::audio_pipeline
{

// One step of the double-precision audio chain. A stage processes a buffer in place.
//
// Contract shared by every stage:
// - `process` never allocates, locks or waits.
// - `prepareToPlay` may allocate the first time, but once a stage has been prepared for some
//   block size and channel count, preparing it again with a block size and channel count no
//   larger must reuse its storage without allocating. The oversampling wrapper relies on this:
//   it changes its factor on the audio thread by preparing its inner chain again at the new rate.
//   For the same reason a prepare may keep a stage's running state where it carries over to the
//   new rate; `reset` clears all of it. The processor's own prepare does both.
class AudioProcessingStage
{
public:
    virtual ~AudioProcessingStage() = default;

    virtual void prepareToPlay (double sampleRate, int maximumBlockSize, int numChannels) = 0;
    virtual void process (juce::AudioBuffer<double>& buffer) = 0;
    virtual void reset() = 0;
    virtual juce::String getName() const = 0;
    virtual int getLatencySamples() const { return 0; }

    // A factor change of the oversampling wrapper runs the block through the chain once at the
    // old factor and runs a warm-up stretch at the new one before the pass that counts; both are
    // undone. `holdState` copies whatever of a stage's state follows the host's time (modulator
    // phase and envelopes, smoothers, level followers, blends, slow filters), and
    // `restoreHeldState`, after the chain was prepared at the new rate, takes the copy back,
    // re-timed to that rate, so this state moves on once per block as in any other block. A side
    // effect that cannot be undone (a write for the editor) is skipped between the two calls.
    // Audio thread; no allocation.
    virtual void holdState() {}
    virtual void restoreHeldState() {}
};

} // namespace dsp_core::audio_pipeline
