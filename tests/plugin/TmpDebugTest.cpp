/*
 * Prints how far the output level dips when the oversampling index changes while audio is running.
 * Each case is rendered three times: switching, staying at the old index and staying at the new
 * one. The switching run is compared with the quieter of the two steady runs.
 */
#include <gtest/gtest.h>
#include "plugin/PluginAudioProcessor.h"
#include "ProcessorTestHelpers.h"
namespace tmp_dbg {
std::vector<double> run (int from, int to, bool hyst, int sig) {
    PluginAudioProcessor p;
    processor_test::useSingleLaneCurve (p, [] (double x) { return std::sin (1.5707963 * x); });
    p.setHysteresisEnabled (hyst);
    p.setOversamplingIndex (from);
    p.prepareToPlay (48000.0, 256);
    // The fixed seed gives all three renders of a case the same noise, so differences come from
    // the index.
    juce::AudioBuffer<double> b (2, 256); juce::MidiBuffer m; juce::Random r (7);
    std::vector<double> out;
    for (int blk = 0; blk < 32; ++blk) {
        if (blk == 12) p.setOversamplingIndex (to);
        for (int i = 0; i < 256; ++i) { double x = sig ? 0.5 * (2 * r.nextDouble() - 1) : 0.5 * std::sin (2 * M_PI * 50.0 * (blk * 256 + i) / 48000.0); b.setSample (0, i, x); b.setSample (1, i, x); }
        p.processBlock (b, m);
        for (int i = 0; i < 256; ++i) out.push_back (b.getSample (0, i));
    }
    return out;
}
double rms (const std::vector<double>& x, int s) { double e = 0; for (int i = 0; i < 48; ++i) e += x[s+i]*x[s+i]; return std::sqrt (e / 48); }
TEST (TmpDbg, Dump) {
    struct C { int f, t; bool h; int s; };
    for (C c : { C { 1, 0, false, 1 }, C { 0, 1, true, 0 } }) {
        auto a = run (c.f, c.t, c.h, c.s), f = run (c.f, c.f, c.h, c.s), t = run (c.t, c.t, c.h, c.s);
        printf ("case %d->%d h%d s%d\n", c.f, c.t, c.h, c.s);
        // 3072 is 12 * 256, the first sample after run switches; 48-sample windows advance by 24,
        // so neighbours overlap by half.
        for (int s = 3072 - 48; s < 3072 + 1200; s += 24) {
            double ref = std::min (rms (f, s), rms (t, s));
            double db = 20 * std::log10 (rms (a, s) / ref);
            if (db < -0.5) printf ("  %d: %.2f dB  (sw %.4f from %.4f to %.4f)\n", s - 3072, db, rms (a, s), rms (f, s), rms (t, s));
        }
    }
}
}
