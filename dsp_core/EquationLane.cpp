#include "dsp_core/EquationLane.h"

#include "dsp_core/HarmonicBasis.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace dsp_core
{

namespace
{

bool isNameCharacter (juce::juce_wchar c) noexcept
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_';
}

// True when the ";" just before `afterSeparator` belongs to "if (c) a; else b": the word else
// follows it. Looks no further than the spaces and the word, so scanning a whole text stays linear.
bool continuesWithElse (juce::String::CharPointerType afterSeparator)
{
    auto p = afterSeparator;
    while (! p.isEmpty() && p.isWhitespace())
        ++p;

    for (const char letter : { 'e', 'l', 's', 'e' })
    {
        if (juce::CharacterFunctions::toLowerCase (*p) != (juce::juce_wchar) letter)
            return false;
        ++p;
    }

    return ! isNameCharacter (*p);
}

juce::StringArray splitAtSeparators (const juce::String& text)
{
    // Every separator splits, so empty parts before, between and after separators are kept. One
    // pass over the text: a text of many separators costs no more than its length.
    juce::StringArray parts;
    auto start = text.getCharPointer();

    for (auto p = start; ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c != ';' || continuesWithElse (p))
            continue;

        auto separator = p;
        --separator;
        parts.add (juce::String (start, separator));
        start = p;
    }

    parts.add (juce::String (start));
    return parts;
}

double laneGridPosition (int k) noexcept
{
    return (2.0 * k) / (equationLaneSize - 1) - 1.0;
}

bool isFiniteValue (double v) noexcept { return std::isfinite (v); }

/**
    The basis sum of every lane point at once, harmonic by harmonic: each basis table is read in
    order once, instead of all of them at every point. The sums come out exactly as the basis's
    own point-wise sum makes them (same terms in the same order; zero weights add nothing). False
    when the basis has no tables at the lane's grid.
*/
bool sumHarmonicTables (const HarmonicBasis& basis, const std::vector<double>& weights, int highestWeighted, std::vector<double>& output)
{
    if (basis.getTableSize() != equationLaneSize || (int) output.size() != equationLaneSize)
        return false;

    std::fill (output.begin(), output.end(), 0.0);
    for (int harmonic = 1; harmonic <= highestWeighted; ++harmonic)
    {
        const auto weight = weights[static_cast<size_t> (harmonic)];
        const double* table = basis.getTable (harmonic);
        if (table == nullptr)
            return false;
        if (weight == 0.0)
            continue;

        for (size_t k = 0; k < output.size(); ++k)
            output[k] += table[k] * weight;
    }
    return true;
}

} // namespace

int separatorInsideBrackets (const juce::String& text)
{
    // For each open bracket: whether it is a function's, named right before it. A ";" in the
    // brackets of a statement word ("for (i := 0; ...)") is a statement's, not a slip.
    std::vector<bool> calls;
    juce::String lastWord;
    bool wordEndsHere = false;
    int index = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++index)
    {
        const auto c = p.getAndAdvance();
        if (isNameCharacter (c))
        {
            lastWord = wordEndsHere ? lastWord + juce::String::charToString (c) : juce::String::charToString (c);
            wordEndsHere = true;
            continue;
        }

        wordEndsHere = false;
        if (juce::CharacterFunctions::isWhitespace (c))
            continue;

        const auto word = lastWord.toLowerCase();
        lastWord.clear();
        if (c == '(' || c == '[' || c == '{')
        {
            const bool statement = word == "for" || word == "while" || word == "if" || word == "switch" || word == "repeat" || word == "until";
            calls.push_back (word.isNotEmpty() && ! juce::CharacterFunctions::isDigit (word[0]) && ! statement);
        }
        else if ((c == ')' || c == ']' || c == '}') && ! calls.empty())
        {
            calls.pop_back();
        }
        else if (c == ';' && ! calls.empty() && calls.back() && ! continuesWithElse (p))
        {
            return index;
        }
    }
    return -1;
}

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

EquationSlot* compiledEquationFor (std::unique_ptr<EquationSlot>& slot, const juce::String& text, bool normalize)
{
    if (slot != nullptr && slot->evaluator != nullptr && slot->sourceText == text && slot->normalize == normalize)
        return slot.get();

    auto compiled = std::make_unique<EquationSlot>();
    if (! compileEquation (text, normalize, *compiled))
        return nullptr;
    slot = std::move (compiled);
    return slot.get();
}

bool compileEquation (const juce::String& text, bool normalize, EquationSlot& slot, juce::String* problem)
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
    {
        if (problem != nullptr)
            *problem = evaluator->getProblem();
        return false;
    }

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

        if (! sumHarmonicTables (basis, weights, evaluatedHarmonics, output))
        {
            for (int k = 0; k < equationLaneSize; ++k)
                output[static_cast<size_t> (k)] = basis.evaluate (laneGridPosition (k), weights);
        }

        // Finite but huge weights can still overflow in the sum; such a curve is no curve either.
        if (! std::all_of (output.begin(), output.end(), isFiniteValue))
        {
            std::fill (output.begin(), output.end(), 0.0);
            return false;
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
