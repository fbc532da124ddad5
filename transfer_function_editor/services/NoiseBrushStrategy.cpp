/*
 * Builds a stroke's noise once and adds it to the curve under a Gaussian brush weight.
 * beginStroke() draws a new seed and sign and empties the cache; the next computeStroke() fills it
 * for the whole table through the subclass's generateNoise(), and continueStroke() raises the
 * intensity. Parameters that shape the noise therefore act at the next fill, while the weight's
 * radius and sigma are read on every application. The generators return values already multiplied
 * by the stroke's sign and the noise amplitude.
 */
#include "transfer_function_editor/services/NoiseBrushStrategy.h"

#include "dsp_core/CurveOperations.h"
#include "dsp_core/Noise.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace transfer_function_editor::Services
{

namespace
{
    constexpr double defaultAmount = 0.005;
    constexpr double maxIntensityPerScale = 0.1;
    constexpr double sprayScale = 0.25;

    // A radius below one sample would divide by zero in the noise frequencies.
    double noiseRadius (const BrushParameters& parameters) noexcept
    {
        return static_cast<double> (std::max (parameters.radius, 1));
    }

    std::uint32_t randomDeviceSeed()
    {
        // std::random_device may throw where no entropy source exists; the clock is good enough
        // to vary brush strokes.
        try
        {
            std::random_device device;
            return device();
        }
        catch (...)
        {
            return static_cast<std::uint32_t> (std::chrono::steady_clock::now().time_since_epoch().count());
        }
    }

    // Uniform in [0, 1) with 53 random bits taken from two 32-bit draws.
    double uniform53 (std::mt19937& rng)
    {
        // a supplies the high 27 bits and b the low 26, so the joined integer stays below 2^53
        // (the divisor) and converts to double exactly. The draws are separate statements because
        // their order decides the result for a given seed.
        const auto a = static_cast<std::uint64_t> (rng() >> 5);
        const auto b = static_cast<std::uint64_t> (rng() >> 6);
        return static_cast<double> ((a << 26) | b) / 9007199254740992.0;
    }
} // namespace

//==============================================================================
NoiseBrushStrategy::NoiseBrushStrategy (double noiseScaleFactor)
    : NoiseBrushStrategy (noiseScaleFactor, randomDeviceSeed())
{
}

NoiseBrushStrategy::NoiseBrushStrategy (double noiseScaleFactor, std::uint32_t generatorSeed)
    : generator (generatorSeed), scale (noiseScaleFactor)
{
    // Uses up one draw, so a seed exists before the first beginStroke(), which then draws its own.
    strokeSeed = static_cast<std::uint32_t> (generator());
}

std::vector<BrushSample> NoiseBrushStrategy::computeStroke (int centre,
                                                            double,
                                                            const SampleReader& getValue,
                                                            const IndexToX& indexToX,
                                                            const BrushParameters& parameters,
                                                            int tableSize,
                                                            std::optional<int> boundary)
{
    if (tableSize <= 0)
        return {};

    // Must run before the cache is filled, because an empty cache marks the stroke's first
    // application. Then the flow also replaces the intensity that beginStroke() derived from the
    // previous amount; later in the stroke it only changes the step continueStroke() adds. A flow
    // of 0 or less keeps the earlier amount.
    if (parameters.flow > 0.0)
    {
        amount = parameters.flow;
        if (noiseCache.empty())
            intensity = parameters.flow * scale;
    }

    // A table size that changes in mid-stroke also forces a refill; it reuses the stroke's seed
    // and sign and keeps the intensity reached so far.
    if (noiseCache.empty() || cachedTableSize != tableSize)
    {
        noiseCache = generateNoise (0, tableSize - 1, indexToX, parameters, tableSize);
        // A generator may return nothing, as the spray brush does for a one-sample table. Padding
        // with zeros keeps every index readable below, and leaves the cache non-empty so it is not
        // generated again on each call.
        noiseCache.resize (static_cast<size_t> (tableSize), 0.0);
        cachedTableSize = tableSize;
    }

    // A current value of 0.2 with weight 0.5, intensity 0.01 and noise 0.8 becomes 0.204. The
    // noise is added to whatever getValue returns now, so overlapping applications accumulate up
    // to the clamp.
    return collectBrushSamples (
        brushRange (centre, parameters.radius, tableSize, boundary),
        centre,
        [&] (int distance) { return brushFalloffGaussian (distance, parameters.radius, parameters.sigma); },
        [&] (int i, double w) { return std::clamp (getValue (i) + w * intensity * noiseCache[static_cast<size_t> (i)], -1.0, 1.0); });
}

void NoiseBrushStrategy::beginStroke()
{
    // Applies only until a positive flow has been seen; after that the last amount carries over
    // between strokes.
    if (amount == 0.0)
        amount = defaultAmount;

    intensity = amount * scale;
    strokeSeed = static_cast<std::uint32_t> (generator());
    // The top bit of a second draw picks the sign. Each stroke takes exactly two draws in this
    // order, which keeps a sequence of strokes reproducible from the generator seed.
    strokeSign = (generator() & 0x80000000u) != 0 ? 1 : -1;
    noiseCache.clear();
    cachedTableSize = 0;
}

void NoiseBrushStrategy::continueStroke()
{
    // With scale 0.25 and amount 0.005 the stroke starts at 0.00125, gains 0.00125 per call and
    // reaches the cap of 0.025 after 19 calls.
    intensity = std::min (intensity + scale * amount, scale * maxIntensityPerScale);
}

//==============================================================================
SprayBrushStrategy::SprayBrushStrategy() : NoiseBrushStrategy (sprayScale) {}
SprayBrushStrategy::SprayBrushStrategy (std::uint32_t generatorSeed) : NoiseBrushStrategy (sprayScale, generatorSeed) {}

std::vector<double> SprayBrushStrategy::generateNoise (int start, int end, const IndexToX&, const BrushParameters& p, int tableSize)
{
    const int count = end - start + 1;
    if (count <= 0 || tableSize < 2)
        return {};

    const double r = noiseRadius (p);

    // Control curve in [0, 1], pushed away from its middle so the waves linger at the band's ends.
    const double controlFrequency = p.noiseScale * 0.01 * (100.0 / r) * 8.0;
    std::vector<double> control (static_cast<size_t> (count));
    for (int k = 0; k < count; ++k)
    {
        // Sampled at the absolute table index, so the control value at an index does not depend on
        // where the requested range starts.
        const double v = std::clamp (dsp_core::noise::fractalNoise ((start + k) * controlFrequency, strokeSeed, p.octaves, p.persistence),
                                     -0.3,
                                     0.3);
        // Maps the clipped noise to 0..1. For v = 0.15, u is 0.75 and spread about 0.354, so the
        // control value moves from 0.75 out to about 0.854; only u = 0.5 stays in the middle.
        const double u = (v + 0.3) / 0.6;
        const double spread = 0.5 * std::sqrt (2.0 * std::abs (u - 0.5));
        control[static_cast<size_t> (k)] = u < 0.5 ? 0.5 - spread : 0.5 + spread;
    }

    // Small brushes get fine waves, large ones broad swells.
    double base = 0.025, ratio = 6.0, top = 25.6;
    if (p.radius <= 15)
    {
        base = 8.0;
        ratio = 2.0;
        top = 128.0;
    }
    else if (p.radius <= 30)
    {
        base = 0.05;
        ratio = 4.0;
        top = 64.0;
    }

    // Chosen so that control 0 gives the frequency base and control 1 gives top: for the smallest
    // brushes log2(16) / log2(2) = 4, and 8 * 2^4 = 128. It is computed before waveDensity scales
    // base, so the density shifts both ends of the band by the same factor.
    const double exponentRange = std::log2 (top / base) / std::log2 (ratio);
    base *= p.waveDensity;

    // The x spacing of a table spread over -1 to 1. Each step entry is then the phase advance in
    // radians from its index to the next.
    const double dx = 2.0 / static_cast<double> (tableSize - 1);
    std::vector<double> step (static_cast<size_t> (count));
    for (int k = 0; k < count; ++k)
        step[static_cast<size_t> (k)] = std::pow (ratio, exponentRange * control[static_cast<size_t> (k)]) * base * 2.0 * std::numbers::pi * dx;

    // Reference the phase to the table centre, so the centre sample sits on a zero of the wave.
    const int centre = tableSize / 2;
    double phase = 0.0;
    // Walks back from the centre, subtracting the steps that the output loop will add again, so
    // the phase returns to 0 at the centre up to rounding. For a table of 5 the centre is 2, and
    // the start phase is minus the steps of indices 0 and 1.
    if (start < centre)
    {
        for (int i = std::min (centre - 1, end); i >= start; --i)
            phase -= step[static_cast<size_t> (i - start)];
    }
    else if (start > centre)
    {
        // The steps between the centre and start lie outside the range, so the first known step
        // stands in for each of them. computeStroke() does not get here, because it asks for the
        // range from index 0.
        phase += (start - centre) * step[0];
    }

    const double gain = strokeSign * p.noiseAmplitude;
    std::vector<double> out (static_cast<size_t> (count));
    for (int k = 0; k < count; ++k)
    {
        out[static_cast<size_t> (k)] = std::sin (phase) * gain;
        // Added after the sample is written, since a step leads from its own index to the next;
        // the backward walk above relies on the same convention.
        phase += step[static_cast<size_t> (k)];
    }

    return out;
}

//==============================================================================
SmudgeBrushStrategy::SmudgeBrushStrategy() : NoiseBrushStrategy (1.0) {}
SmudgeBrushStrategy::SmudgeBrushStrategy (std::uint32_t generatorSeed) : NoiseBrushStrategy (1.0, generatorSeed) {}

std::vector<double> SmudgeBrushStrategy::generateNoise (int start, int end, const IndexToX&, const BrushParameters& p, int tableSize)
{
    const int count = end - start + 1;
    if (count <= 0)
        return {};

    // A local generator seeded per stroke, so a refill repeats the same random sequence and takes
    // no draws from the member generator.
    std::mt19937 rng (strokeSeed);
    const double gain = strokeSign * p.noiseAmplitude;
    std::vector<double> raw (static_cast<size_t> (count));
    for (auto& value : raw)
        value = gain * (2.0 * uniform53 (rng) - 1.0);

    // The blur widens with the brush: radius 50 and noiseScale 2 give a sigma of 20 and a half
    // width of 60. std::max lets a NaN first argument through, hence the separate finite check.
    double sigma = std::max (static_cast<double> (p.radius) * p.noiseScale * 0.2, 1.0);
    if (! std::isfinite (sigma))
        sigma = 1.0;
    // Capped before the conversion, so a huge sigma can neither overflow the int nor make the
    // kernel much longer than the table.
    const int halfWidth = static_cast<int> (std::min (3.0 * sigma, static_cast<double> (count)));

    std::vector<double> kernel (static_cast<size_t> (halfWidth) + 1);
    for (int d = 0; d <= halfWidth; ++d)
    {
        const double t = d / sigma;
        kernel[static_cast<size_t> (d)] = std::exp (-0.5 * t * t);
    }

    // The kernel stores one side only, so every weight except the middle one counts twice.
    double fullKernelSum = kernel[0];
    for (int d = 1; d <= halfWidth; ++d)
        fullKernelSum += 2.0 * kernel[static_cast<size_t> (d)];

    std::vector<double> out (static_cast<size_t> (count));
    for (int k = 0; k < count; ++k)
    {
        // Only when the whole window fits may the pointer reads below go halfWidth samples to
        // either side, and only then is fullKernelSum the right divisor.
        const bool interior = k - halfWidth >= 0 && k + halfWidth < count;

        if (interior)
        {
            // Symmetric form of the same sum: half the multiplies, and it vectorises.
            const double* centre = raw.data() + k;
            double weighted = centre[0] * kernel[0];
            for (int d = 1; d <= halfWidth; ++d)
                weighted += (centre[-d] + centre[d]) * kernel[static_cast<size_t> (d)];
            out[static_cast<size_t> (k)] = weighted / fullKernelSum;
            continue;
        }

        // Near the ends the window is cut and normalised by the weights it still holds.
        const int lo = std::max (k - halfWidth, 0);
        const int hi = std::min (k + halfWidth, count - 1);
        double weighted = 0.0, total = 0.0;
        for (int j = lo; j <= hi; ++j)
        {
            const double g = kernel[static_cast<size_t> (std::abs (j - k))];
            weighted += raw[static_cast<size_t> (j)] * g;
            total += g;
        }
        // The window always contains k itself, whose weight is 1, so total cannot be zero.
        out[static_cast<size_t> (k)] = weighted / total;
    }

    dsp_core::curve_ops::recentreZeroCrossing (out, tableSize);
    return out;
}

//==============================================================================
TextureBrushStrategy::TextureBrushStrategy() : NoiseBrushStrategy (1.0) {}
TextureBrushStrategy::TextureBrushStrategy (std::uint32_t generatorSeed) : NoiseBrushStrategy (1.0, generatorSeed) {}

std::vector<double> TextureBrushStrategy::generateNoise (int start, int end, const IndexToX&, const BrushParameters& p, int tableSize)
{
    const int count = end - start + 1;
    if (count <= 0)
        return {};

    // Radius 50 and noiseScale 5 advance the noise by 0.1 per index; radius 25 doubles that, so
    // smaller brushes get a finer texture.
    const double frequency = (100.0 / noiseRadius (p)) * (p.noiseScale * 0.01);
    const double gain = strokeSign * p.noiseAmplitude;

    std::vector<double> out (static_cast<size_t> (count));
    for (int k = 0; k < count; ++k)
        out[static_cast<size_t> (k)] = dsp_core::noise::fractalNoise ((start + k) * frequency, strokeSeed, p.octaves, p.persistence) * gain;

    dsp_core::curve_ops::recentreZeroCrossing (out, tableSize);
    return out;
}

} // namespace transfer_function_editor::Services
