#include "dsp_core/EquationLane.h"

#include "dsp_core/HarmonicBasis.h"

#include <algorithm>
#include <cmath>

namespace dsp_core
{

namespace
{

// True when the ";" at `index` belongs to "if (c) a; else b": the word else follows it.
bool continuesWithElse (const juce::String& text, int index)
{
    const auto rest = text.substring (index + 1).trimStart();
    if (! rest.startsWithIgnoreCase ("else"))
        return false;

    const auto after = rest[4];
    return ! (juce::CharacterFunctions::isLetterOrDigit (after) || after == '_');
}

juce::StringArray splitAtSeparators (const juce::String& text)
{
    // Every separator splits, so empty parts before, between and after separators are kept.
    juce::StringArray parts;
    int start = 0;
    int searchFrom = 0;

    for (;;)
    {
        const auto separator = text.indexOfChar (searchFrom, ';');
        if (separator < 0)
        {
            parts.add (text.substring (start));
            return parts;
        }

        searchFrom = separator + 1;
        if (continuesWithElse (text, separator))
            continue;

        parts.add (text.substring (start, separator));
        start = separator + 1;
    }
}

double laneGridPosition (int k) noexcept
{
    return (2.0 * k) / (equationLaneSize - 1) - 1.0;
}

bool isFiniteValue (double v) noexcept { return std::isfinite (v); }

} // namespace

EquationParts splitEquationText (const juce::String& text)
{
    EquationParts parts;

    if (text.trim().isEmpty())
        return parts;

    const auto pieces = splitAtSeparators (text);

    if (pieces.size() == 1)
    {
        const auto part = pieces[0].trim();

        if (part.containsAnyOf ("xX"))
        {
            parts.fxPart = part;
            parts.hasFxPart = true;
        }
        else
        {
            parts.fnPart = part;
            parts.hasFnPart = true;
        }

        return parts;
    }

    const auto first = pieces[0].trim();
    const auto second = pieces[1].trim();

    if (first.isNotEmpty())
    {
        parts.fxPart = first;
        parts.hasFxPart = true;
    }

    if (second.isNotEmpty())
    {
        parts.fnPart = second;
        parts.hasFnPart = true;
    }

    return parts;
}

bool compileEquation (const juce::String& text, bool normalize, EquationSlot& slot)
{
    slot.evaluator.reset();
    slot.sourceText = {};
    slot.normalize = normalize;
    slot.harmonicForm = false;

    const auto parts = splitEquationText (text);

    juce::String chosen;
    bool harmonicForm = false;

    if (parts.hasFxPart)
    {
        chosen = parts.fxPart;
    }
    else if (parts.hasFnPart)
    {
        chosen = parts.fnPart;
        harmonicForm = true;
    }
    else
    {
        return false;
    }

    auto evaluator = std::make_unique<EquationEvaluator>();
    if (! evaluator->compile (chosen))
        return false;

    slot.evaluator = std::move (evaluator);
    slot.sourceText = text;
    slot.harmonicForm = harmonicForm;
    return true;
}

bool renderEquationLane (EquationSlot& slot, double m, const HarmonicBasis& basis, std::vector<double>& output)
{
    if (slot.evaluator == nullptr)
        return false;

    auto& evaluator = *slot.evaluator;
    evaluator.m = m;
    output.assign (static_cast<size_t> (equationLaneSize), 0.0);

    if (! slot.harmonicForm)
    {
        for (int k = 0; k < equationLaneSize; ++k)
        {
            evaluator.x = laneGridPosition (k);
            const auto value = evaluator.evaluate();

            if (! isFiniteValue (value))
                return false;

            output[static_cast<size_t> (k)] = value;
        }
    }
    else
    {
        const auto highestHarmonic = basis.getMaxHarmonic();
        const auto evaluatedHarmonics = std::min (highestHarmonic, equationMaxHarmonic);
        std::vector<double> weights (static_cast<size_t> (std::max (highestHarmonic, 0) + 1), 0.0);

        for (int harmonic = 1; harmonic <= evaluatedHarmonics; ++harmonic)
        {
            evaluator.n = harmonic;
            const auto value = evaluator.evaluate();

            if (! isFiniteValue (value))
                return false;

            weights[static_cast<size_t> (harmonic)] = value;
        }

        // Finite but huge weights can still overflow in the sum; such a curve is no curve either.
        for (int k = 0; k < equationLaneSize; ++k)
        {
            const auto value = basis.evaluate (laneGridPosition (k), weights);
            if (! isFiniteValue (value))
            {
                std::fill (output.begin(), output.end(), 0.0);
                return false;
            }

            output[static_cast<size_t> (k)] = value;
        }
    }

    if (slot.normalize)
    {
        double peak = 0.0;
        for (const auto sample : output)
            peak = std::max (peak, std::abs (sample));

        if (peak > 1e-12)
        {
            const auto scale = 1.0 / peak;
            for (auto& sample : output)
                sample *= scale;
        }
    }

    return true;
}

} // namespace dsp_core
