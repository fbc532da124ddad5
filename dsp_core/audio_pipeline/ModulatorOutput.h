#pragma once

#include <atomic>

namespace dsp_core::audio_pipeline
{

// The latest output of a modulator slot. The audio thread writes it every sample and the editor
// reads it on its tick, so it is an atomic: relaxed loads and stores, never a lock.
using ModulatorOutput = std::atomic<double>;

static_assert (ModulatorOutput::is_always_lock_free, "the audio thread may not lock to publish a modulator output");

} // namespace dsp_core::audio_pipeline
