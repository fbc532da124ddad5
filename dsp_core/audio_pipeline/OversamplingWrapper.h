#pragma once

#include "dsp_core/audio_pipeline/AudioProcessingStage.h"
#include "dsp_core/audio_pipeline/PolyphaseIirOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace dsp_core::audio_pipeline
{

// Runs the wrapped stage at 1x, 2x, 4x, 8x or 16x the host rate through polyphase half-band IIR
// oversamplers (JUCE's filters, two channels at a time), one per factor, all created and
// initialised in advance.
//
// A factor change never touches the running chain from another thread: `setFactorIndex` only
// records the request, and the audio thread takes it up at the start of a later piece. The two
// factors delay the signal differently (a few samples, fractional), and the output never skips
// or repeats samples to make up the difference: the delay moves smoothly instead.
// - Going to a longer delay (a higher factor), the old factor plays on while a fractional delay
//   on its output glides from 0 to the difference (`DelayGlide`). Meanwhile the new factor runs
//   alongside on the same input (`runAhead`), when the owner carries what the chain's prepare
//   clears (`CarriedState`): everything it moved is taken back before the pass that plays. Then
//   the switch (below) needs no warm-up, and the old result, delayed by the difference, fades into
//   the new one, which it now lines up with.
// - Going to a shorter delay, the old factor plays on unchanged while the new one runs alongside
//   over the warm-up's length (again when the owner carries the cleared state), so its warm-up is
//   spread over the pieces before the switch, which cost what the old factor cost anyway. Then the
//   old result fades into the new one delayed by the difference; that delay then glides out to 0
//   with the new factor playing alone, once the host reads the new latency (below). Without a carried state the switch runs at once, with the
//   warm-up in its piece.
// The switch runs in one piece: the chain's host-time state is held (`holdState`: modulators,
// smoothers, level followers, blends, the DC filter) and the piece runs once through the old
// factor, its output kept aside; the inner chain is prepared again at the new rate (the new
// factor's oversampler, unless it ran alongside, cleared and run over the last milliseconds of
// input, its outputs the new path's past); the held state is taken back, re-timed to the new rate
// (`restoreHeldState`), with the carried state (the hysteresis models' magnetisation) as the piece
// started, and the piece runs through the new factor. The crossfade goes on over the pieces that
// follow, the old factor running alongside the new one (`fadePiece`).
// Every point and length of a change counts samples from the sample at which it began: a step
// takes only the samples up to its end, so the output is the same whatever the host's block size.
// A glide moves the delay by at most one sample in `glideSamplesPerSampleOfDelay` samples, and
// never faster than over `glideSeconds`: a bend of a few percent in pitch for a few milliseconds,
// through a first-order allpass that keeps every frequency's level.
//
// The latency a host reads changes in the block in which the output's delay starts to move. The
// owner tells the wrapper, at each host block's start, which factor's latency the host reads in it
// (`setHostLatencyFactor`); a delay moves toward a factor only in a block that reads that factor's
// latency. Going up, the owner reports the new latency with the request, so the glide starts in
// the first block. Going down, the warm-up and the crossfade run at the old delay, then the new
// factor plays alone still delayed to the old timeline and waits (`getFactorAwaitingHost`) until
// the owner has reported the new latency; its glide starts at the first block that reads it. A
// factor once awaited is the next one the delay moves to, whatever is requested meanwhile, so a
// report made for it never comes early. Offline the delay waits for nothing: every point of a
// change is counted in samples, so a render does not depend on when the owner's thread ran.
//
// Cost: a piece runs the chain at both factors only while a change is under way, never the
// warm-up and both factors at once when the new one runs alongside; nothing is allocated on the audio
// thread, since `prepareToPlay` sizes every buffer and prepares the inner chain once for the
// largest factor.
class OversamplingWrapper final : public AudioProcessingStage
{
public:
    // State of the inner chain that its prepare at another rate clears but that a factor change
    // carries over, kept in one of `numSlots` slots and taken back after the chain was prepared
    // at another rate: slot `pieceStartSlot` holds the playing chain's state as a piece starts,
    // the others each path's own, so that a factor running alongside carries on from where its
    // last pass ended. With it installed the new factor runs alongside the old before a switch.
    class CarriedState
    {
    public:
        static constexpr int numSlots = 3;
        static constexpr int pieceStartSlot = 0;
        virtual ~CarriedState() = default;
        virtual void keep (int slot) noexcept = 0;
        virtual void takeBack (int slot) noexcept = 0;
    };

    static constexpr int numFactors = 5;
    static constexpr int maxFactorIndex = numFactors - 1;
    static constexpr double switchFadeSeconds = 0.003;   // the crossfade, over as many pieces as it takes
    static constexpr double warmUpSeconds = 0.002;       // input the new factor settles on
    static constexpr double glideSeconds = 0.003;        // the shortest glide of the delay
    static constexpr double glideSamplesPerSampleOfDelay = 32.0;

    OversamplingWrapper (std::unique_ptr<AudioProcessingStage> innerStage, int initialFactorIndex, int numChannels = 2);

    // Any thread. Index 0..4 for 1x..16x (clamped); applied by the next prepare, reset or
    // process (there through the crossfade above).
    void setFactorIndex (int index) noexcept;
    // The requested factor index: the one latency and name report.
    int getFactorIndex() const noexcept { return requestedFactorIndex.load (std::memory_order_acquire); }
    // The factor index the audio thread currently runs (audio thread, or while not processing).
    int getActiveFactorIndex() const noexcept { return factorIndex; }
    AudioProcessingStage* getInner() const noexcept { return inner.get(); }
    // Message thread, before processing starts.
    void setCarriedState (std::unique_ptr<CarriedState> state) { carriedState = std::move (state); }
    // The latency at factor `index` (clamped): what the output's delay will be once it runs.
    int getLatencySamplesFor (int index) const;
    // The exact, fractional delay of factor `index` (clamped), of which the latency is the whole part.
    double getExactLatencyFor (int index) const;
    // The fractional delay now applied to the output on top of the active factor's own: nonzero
    // only while a change absorbs the two factors' difference (audio thread).
    double getAddedDelay() const noexcept { return glide.current(); }
    // A change is under way: the delay glides or waits for the host, or a factor waits for its
    // glide or for its warm-up alongside to finish, or the crossfade runs.
    bool isChanging() const noexcept { return pendingFactorIndex >= 0 || glide.isGliding() || isFading(); }
    // Pieces now run the chain at two factors: the new one warming up alongside, or the crossfade.
    bool runsBothFactors() const noexcept { return (pendingFactorIndex >= 0 && carriedState != nullptr) || isFading(); }

    // Audio thread, at a host block's start: the factor whose latency the host reads in this
    // block, and whether a delay waits for the host to read the latency it moves to (false
    // offline, and until first called).
    void setHostLatencyFactor (int index, bool waitForHost) noexcept;
    // Any thread: the factor whose latency the host must read before the output's delay moves
    // on (the owner reports it), or -1.
    int getFactorAwaitingHost() const noexcept { return publishedAwaitedFactor.load (std::memory_order_acquire); }
    // Any thread: the factor that plays while no change is under way or awaited, else -1. When it
    // is the requested factor and the host reads its latency, nothing starts until one of them changes.
    int getSettledFactor() const noexcept { return publishedSettledFactor.load (std::memory_order_acquire); }

    void prepareToPlay (double sampleRate, int maximumBlockSize, int numChannels) override;
    void process (juce::AudioBuffer<double>& buffer) override;
    void reset() override;
    juce::String getName() const override;
    int getLatencySamples() const override;

private:
    // The last `capacity` samples written, per channel, read back oldest first.
    class History
    {
    public:
        void prepare (int channels, int capacity);
        void clear() noexcept;
        void write (const double* const* data, int channels, int startSample, int numSamples) noexcept;
        // Sample `age` samples back from the newest (age 1 = newest); 0 beyond what was kept.
        double back (int channel, int age) const noexcept;
        int getCapacity() const noexcept { return capacity; }

    private:
        juce::AudioBuffer<double> samples;
        int capacity = 0;
        int writePosition = 0;
    };

    // A delay that moves from one value to another along a raised cosine, one step per sample.
    class DelayGlide
    {
    public:
        static constexpr int holdUntilReleased = 1 << 30;
        // Holds `from` for `holdLength` samples first (`holdUntilReleased`: until `setHold`).
        void start (double from, double to, int length, int holdLength = 0) noexcept;
        void setHold (int holdLength) noexcept { hold = juce::jmax (0, holdLength); }
        void stop() noexcept { *this = {}; }
        // The delay for the next sample; the glide moves on by one sample.
        double next() noexcept;
        double current() const noexcept { return value; }
        bool isGliding() const noexcept { return position < length; }
        // Samples until the delay reaches its end (the hold included).
        int remaining() const noexcept;

    private:
        double from = 0.0, to = 0.0, value = 0.0;
        int hold = 0, length = 0, position = 0;
    };

    // The path's raw output for the piece (at 0..n-1) continued into the past by a history.
    struct PathSamples
    {
        const juce::AudioBuffer<double>& piece;
        const History& past;
        double at (int channel, int index) const noexcept { return index >= 0 ? piece.getSample (channel, index) : past.back (channel, -index); }
        // The path `delay` samples (>= 0) before sample `index`, by cubic Lagrange interpolation
        // over four samples no later than `index`.
        double delayed (int channel, int index, double delay) const noexcept;
    };

    // A varying fractional delay through a first-order allpass (Thiran) on the whole-sample
    // delayed path: unlike any interpolating FIR it keeps every frequency's level, so noise does
    // not dip while the delay passes half samples. Its state is the last output per channel.
    class AllpassDelay
    {
    public:
        void prepare (int channels) { last.assign (static_cast<size_t> (juce::jmax (1, channels)), 0.0); }
        // Continues a path played `delay` samples late up to sample `index` - 1 of `path`.
        void startFrom (const PathSamples& path, int channels, int index, double delay) noexcept;
        // The path `delay` samples (>= 0) before sample `index`; moves on by one sample.
        double read (const PathSamples& path, int channel, int index, double delay) noexcept;

    private:
        std::vector<double> last;
    };

    void createOversamplers (int channels);
    void prepareInner (int index);
    void processChunk (juce::AudioBuffer<double>& buffer, int startSample, int numSamples, int channels);
    void processChunkAt (int index, juce::AudioBuffer<double>& buffer, int startSample, int numSamples, int channels);
    // One pass of the factor `index` over a piece beside the one playing, the chain's state taken
    // back after it; the output is left in `warmUpBuffer`.
    void runAlongside (int index, int path, const juce::AudioBuffer<double>& buffer, int startSample, int numSamples, int channels);
    void keepCarried (int slot) noexcept
    {
        if (carriedState != nullptr)
            carriedState->keep (slot);
    }
    void takeBackCarried (int slot) noexcept
    {
        if (carriedState != nullptr)
            carriedState->takeBack (slot);
    }
    static int carriedSlotOf (int path) noexcept { return 1 + path; }
    // One piece of the factor `index` alongside the one playing, while the old one's delay glides.
    void runAhead (int index, const juce::AudioBuffer<double>& buffer, int startSample, int numSamples, int channels);
    void processPiece (juce::AudioBuffer<double>& buffer, int startSample, int numSamples, int channels);
    // The change to `index` and the start of the crossfade, the old result read `oldDelay`
    // samples late, the new one `newDelay` samples late (gliding out after the fade).
    // `settled`: the new factor ran alongside up to this piece and needs no warm-up.
    // These steps take at most `available` samples from `startSample` and return how many they took.
    int switchTo (int index, double oldDelay, double newDelay, bool settled, juce::AudioBuffer<double>& buffer, int startSample,
                  int available, int channels);
    // The crossfade's next piece: the old factor runs alongside the new one.
    int fadePiece (juce::AudioBuffer<double>& buffer, int startSample, int available, int channels);
    // Mixes the two results of a piece (`oldOutput`, `rawOutput`) at their delays into `buffer`.
    void mixFade (juce::AudioBuffer<double>& buffer, int startSample, int numSamples, int channels);
    // Starts the change to `index`: a glide first when its delay is longer, else the switch now.
    int beginChange (int index, juce::AudioBuffer<double>& buffer, int startSample, int available, int channels);
    // The factor the delay moves to next: the one awaited, a higher one the host already reads,
    // else the request.
    int nextFactor (int requested) const noexcept;
    bool hostReads (int index) const noexcept { return ! waitsForHost || hostFactorIndex == index; }
    // At a piece's start: a glide held for the host starts once the host reads its latency, or
    // the latency of the factor `requested`, which the delay moves on to next.
    void followHost (int requested) noexcept;
    void publishState() noexcept;
    // Samples the pending factor still waits for: the old one's glide or its own warm-up alongside.
    int samplesUntilSwitch() const noexcept;
    // Applies the (gliding) added delay to the path's output of a piece and keeps the raw output.
    void delayOutput (juce::AudioBuffer<double>& buffer, int startSample, int numSamples, int channels);
    void warmUp (int channels);
    int glideLengthFor (double delay) const noexcept;
    History& pathHistory() noexcept { return pathHistories[static_cast<size_t> (currentPath)]; }
    AllpassDelay& pathDelay() noexcept { return pathDelays[static_cast<size_t> (currentPath)]; }
    History& oldPathHistory() noexcept { return pathHistories[static_cast<size_t> (1 - currentPath)]; }
    AllpassDelay& oldPathDelay() noexcept { return pathDelays[static_cast<size_t> (1 - currentPath)]; }
    bool isFading() const noexcept { return fadePosition < fadeLength; }

    std::unique_ptr<AudioProcessingStage> inner;
    std::unique_ptr<CarriedState> carriedState;
    std::array<std::unique_ptr<PolyphaseIirOversampler>, numFactors> oversamplers;
    std::array<int, numFactors> latencies {}; // whole samples per factor, fixed by the filter design
    std::array<double, numFactors> exactLatencies {};
    int factorIndex = 0;
    int pendingFactorIndex = -1; // waiting for the old result's delay to glide to its own, or (lower) to warm up alongside
    int samplesRunAhead = 0; // input the pending factor has run alongside
    int runAheadTarget = 0;  // input it runs alongside before the switch when nothing glides
    std::atomic<int> requestedFactorIndex { 0 };
    int hostFactorIndex = 0; // whose latency the host reads in this block
    bool waitsForHost = false;
    int awaitedFactor = -1;      // the host must read its latency before the delay moves on
    bool glideHeldForHost = false; // the new factor plays at the old delay until the host reads its latency
    std::atomic<int> publishedAwaitedFactor { -1 };
    std::atomic<int> publishedSettledFactor { 0 };
    double sampleRate = 44100.0;
    int blockSize = 512;
    int numChannels = 2;
    std::vector<double*> upsampledChannels;

    History inputHistory; // for the warm-up
    // The raw output of the path now playing and of the one before it (or the one warming up).
    std::array<History, 2> pathHistories;
    std::array<AllpassDelay, 2> pathDelays;
    int currentPath = 0;
    DelayGlide glide;
    juce::AudioBuffer<double> pieceInput, oldOutput, rawOutput, warmUpBuffer;
    int fadeLength = 1;
    // The crossfade, counted in samples from the switch: it may span several pieces.
    int fadePosition = 1;
    int fadeFromIndex = 0;
    double fadeOldDelay = 0.0;
    double fadeOldPower = 0.0, fadeNewPower = 0.0, fadeProduct = 0.0; // since the fade began
};

} // namespace dsp_core::audio_pipeline
