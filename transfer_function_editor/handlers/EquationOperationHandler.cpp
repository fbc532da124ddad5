#include "transfer_function_editor/handlers/EquationOperationHandler.h"

#include "dsp_core/EquationWork.h"
#include "dsp_core/LaneMixer.h"
#include "dsp_core/ParallelWork.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace transfer_function_editor::Handlers
{

EquationOperationHandler::EquationOperationHandler (dsp_core::LaneMixer& mixerToEdit,
                                                    std::function<int()> selectedLaneGetter,
                                                    std::function<double()> morphGetter)
    : mixer (mixerToEdit), selectedLane (std::move (selectedLaneGetter)), morph (std::move (morphGetter))
{
    harmonicBasis.build (-1.0, 1.0);
}

EquationOperationHandler::~EquationOperationHandler() = default;

const dsp_core::EquationSlot* EquationOperationHandler::cachedSlot (int laneIndex) const noexcept
{
    if (laneIndex < 0 || laneIndex >= maxCachedLanes)
        return nullptr;

    return slots[static_cast<size_t> (laneIndex)].get();
}

void EquationOperationHandler::storeCurve (int laneIndex, std::vector<double>& curve)
{
    curve.resize (static_cast<size_t> (dsp_core::LaneMixer::tableSize), 0.0);
    // Offline processing copies the lanes under this lock.
    const auto lock = mixer.lockContent();
    auto& lane = mixer.lanes[static_cast<size_t> (laneIndex)];
    lane.table.swap (curve);
    mixer.notifyContentChanged();
}

namespace
{
/** What an invalid text is called: a harmonic expression only when it is written in n; one that
    names neither x nor n was most likely meant as a curve in x. */
juce::String invalidTextLead (const juce::String& part)
{
    return dsp_core::isWrittenInHarmonics (part) ? "Invalid harmonic expression: " : "Invalid expression: ";
}

/** The expression of a text written as the field's placeholder shows it, "f(x) = tanh(x)" or
    "f(n) = 1/n": what follows the "=". Any other text as it is. */
juce::String withoutFunctionHead (const juce::String& text)
{
    auto rest = text.trimStart();
    if (! rest.startsWithIgnoreCase ("f"))
        return text;
    rest = rest.substring (1).trimStart();
    if (! rest.startsWithChar ('('))
        return text;
    rest = rest.substring (1).trimStart();
    if (! (rest.startsWithIgnoreCase ("x") || rest.startsWithIgnoreCase ("n")))
        return text;
    rest = rest.substring (1).trimStart();
    if (! rest.startsWithChar (')'))
        return text;
    rest = rest.substring (1).trimStart();
    // "==" compares: "f(x) == ..." is no head.
    if (! rest.startsWithChar ('=') || rest.startsWith ("=="))
        return text;
    return rest.substring (1).trim();
}

/** Where on [-1, 1] the compiled f(x) text gives no finite value, in words ("for x < 0"), and the
    fix for a root or logarithm of x there. Empty when every point is finite. */
juce::String whereInvalid (dsp_core::EquationSlot& slot, double m, const juce::String& part)
{
    auto& evaluator = *slot.evaluator;
    evaluator.m = m;
    const int points = dsp_core::equationLaneSize;
    const auto xAt = [points] (int k) { return (2.0 * k) / (points - 1) - 1.0; };

    int first = -1, last = -1, invalid = 0, negativesInvalid = 0, positivesInvalid = 0;
    for (int k = 0; k < points; ++k)
    {
        evaluator.x = xAt (k);
        if (std::isfinite (evaluator.evaluate()))
            continue;
        first = first < 0 ? k : first;
        last = k;
        ++invalid;
        (xAt (k) < 0.0 ? negativesInvalid : positivesInvalid) += 1;
    }
    if (invalid == 0)
        return {};

    // The grid is symmetric about 0 and holds no 0: half its points lie on each side.
    const int half = points / 2;
    juce::String where;
    if (invalid == points)
        where = "for every x";
    else if (negativesInvalid == half && positivesInvalid == 0)
        where = "for x < 0";
    else if (positivesInvalid == half && negativesInvalid == 0)
        where = "for x > 0";
    else if (first == last)
        where = "at x = " + juce::String (xAt (first), 4);
    else
        where = "for x from " + juce::String (xAt (first), 3) + " to " + juce::String (xAt (last), 3);

    juce::String fix;
    if (where == "for x < 0")
        for (const auto* name : { "sqrt", "log", "log2", "log10" })
            if (const auto call = juce::String (name) + "(x)"; part.removeCharacters (" ").containsIgnoreCase (call))
            {
                fix = "\n" + call + " is undefined for x < 0: " + juce::String (name) + "(abs(x)) takes the size of x.";
                break;
            }

    return where + fix;
}
} // namespace

void EquationOperationHandler::applyExpression (UnifiedExpressionResult& result, const juce::String& typed, bool normalize)
{
    // The placeholder reads "Enter f(x) or f(n)": a head written as it shows is no slip.
    const auto text = withoutFunctionHead (typed);
    const auto parts = dsp_core::splitEquationText (text);

    if (! parts.hasFxPart && ! parts.hasFnPart)
    {
        result = { false, "Expression cannot be empty" };
        return;
    }

    // A ";" inside a function's brackets was meant between its arguments, which "," separates.
    const auto written = text.trim();
    if (const int separator = dsp_core::separatorInsideBrackets (written); separator >= 0)
    {
        const auto fixed = written.substring (0, separator) + ", " + written.substring (separator + 1).trimStart();
        result = { false, invalidTextLead (written) + written
                              + "\nThe \";\" at column " + juce::String (separator + 1)
                              + " is inside brackets: arguments are separated by \",\": " + fixed + "." };
        return;
    }

    if (parts.hasFxPart && parts.hasFnPart)
    {
        result = { false, "Combined f(x); f(n) is no longer supported. Use one expression per lane." };
        return;
    }

    const int lane = selectedLane ? selectedLane() : -1;

    auto slot = std::make_unique<dsp_core::EquationSlot>();
    if (juce::String problem; ! dsp_core::compileEquation (text, normalize, *slot, &problem))
    {
        // The part as written, then what is wrong with it and where (columns count in the part).
        const auto& part = parts.hasFxPart ? parts.fxPart : parts.fnPart;
        auto message = invalidTextLead (part) + part;
        if (problem.isNotEmpty())
            message << "\n" << problem.substring (0, 1).toUpperCase() << problem.substring (1) << ".";
        result = { false, message };
        return;
    }

    const double m = morph ? morph() : 0.0;
    std::vector<double> curve;
    if (! dsp_core::renderEquationLane (*slot, m, harmonicBasis, curve))
    {
        if (! parts.hasFxPart)
        {
            result = { false, "Harmonic expression produces invalid values (NaN or infinity)" };
            return;
        }
        const auto where = whereInvalid (*slot, m, parts.fxPart);
        const auto place = where.upToFirstOccurrenceOf ("\n", false, false);
        result = { false, "Expression produces invalid values (NaN or infinity) " + (place.isNotEmpty() ? place + " in" : juce::String ("in"))
                              + " the input range [-1, 1]" + where.fromFirstOccurrenceOf ("\n", true, false) };
        return;
    }

    if (mixer.isValidLaneIndex (lane))
    {
        const auto lock = mixer.lockContent();
        storeCurve (lane, curve);

        auto& target = mixer.lanes[static_cast<size_t> (lane)];
        target.contentType = dsp_core::LaneMixer::Equation;
        mixer.notifyContentChanged();
        target.equationText = text;
        target.equationNormalized = normalize;
        // Drawn now, whatever it costs: nothing more to say of it.
        auto& notDrawn = mixer.equationLanesNotDrawn;
        notDrawn.erase (std::remove (notDrawn.begin(), notDrawn.end(), target.laneId), notDrawn.end());

        if (lane < maxCachedLanes)
            slots[static_cast<size_t> (lane)] = std::move (slot);
    }

    result = { true, {} };
}

void EquationOperationHandler::reevaluateEquationLanes (double m)
{
    static_assert (maxCachedLanes >= dsp_core::LaneMixer::maxLanes, "every lane needs a cache slot");

    // The lanes share the work of one draw, granted in lane order as a state read grants it, so
    // a Morph change costs at most what a restore does and draws the same lanes a restore at this
    // Morph would draw: the others read as silence, and are named.
    dsp_core::EquationWork work;
    std::vector<int> granted;
    std::vector<int> beyondBudget;
    std::vector<std::pair<int, int>> copies; // a lane, and the earlier lane of the same equation

    for (int i = 0; i < mixer.numLanes && i < maxCachedLanes; ++i)
    {
        const auto& lane = mixer.lanes[static_cast<size_t> (i)];
        if (lane.contentType != dsp_core::LaneMixer::Equation)
            continue;

        auto* slot = dsp_core::compiledEquationFor (slots[static_cast<size_t> (i)], lane.equationText, lane.equationNormalized);
        if (slot == nullptr)
            continue;

        if (! work.grant (*slot, i))
            beyondBudget.push_back (i);
        else if (const auto same = work.sameCurveAs (*slot); same >= 0)
            copies.emplace_back (i, same);
        else
            granted.push_back (i);
    }

    // Each lane has an evaluator of its own; the basis is only read.
    std::vector<std::vector<double>> curves (granted.size());
    std::vector<char> drawn (granted.size(), 0);
    const auto outcome = dsp_core::runInParallel (static_cast<int> (granted.size()), [&] (int g)
    {
        auto& slot = *slots[static_cast<size_t> (granted[static_cast<size_t> (g)])];
        drawn[static_cast<size_t> (g)] = dsp_core::renderEquationLane (slot, m, harmonicBasis, curves[static_cast<size_t> (g)]) ? 1 : 0;
    });

    // A lane that could not be drawn (no memory for its curve) would leave the lanes at two
    // Morph values: every lane keeps the curve it has, and the next Morph change draws them all.
    if (! outcome)
        return;

    // A duplicated lane takes the curve drawn for the first lane of its equation.
    std::vector<std::vector<double>> copied (copies.size());
    for (size_t c = 0; c < copies.size(); ++c)
    {
        const auto source = std::find (granted.begin(), granted.end(), copies[c].second) - granted.begin();
        if (drawn[static_cast<size_t> (source)] != 0)
            copied[c] = curves[static_cast<size_t> (source)];
    }

    for (size_t g = 0; g < granted.size(); ++g)
        if (drawn[g] != 0)
            storeCurve (granted[g], curves[g]);
    for (size_t c = 0; c < copies.size(); ++c)
        if (! copied[c].empty())
            storeCurve (copies[c].first, copied[c]);

    std::vector<int> notDrawn;
    for (const int i : beyondBudget)
    {
        const auto& table = mixer.lanes[static_cast<size_t> (i)].table;
        if (std::any_of (table.begin(), table.end(), [] (double v) { return v != 0.0; }))
        {
            std::vector<double> silence;
            storeCurve (i, silence);
        }
        notDrawn.push_back (mixer.lanes[static_cast<size_t> (i)].laneId);
    }

    const auto lock = mixer.lockContent();
    mixer.equationLanesNotDrawn = std::move (notDrawn);
}

} // namespace transfer_function_editor::Handlers
