#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace dsp_core
{

/**
    One compiled lane expression with its three variables x, n and m.

    Texts are written in the lane equation language (case-insensitive names, implicit
    multiplication such as "2x" or "(x+1)(x-1)", "=" as comparison, "%" as remainder,
    "and"/"or"/"not", the constants pi, epsilon and inf). The expression engine behind it is an
    implementation detail of this class; nothing here throws.

    The engine holds the addresses of x, n and m, so an evaluator is created once on the heap and
    never copied or moved.
*/
class EquationEvaluator
{
public:
    /** Longer texts are refused before they reach the engine. */
    static constexpr int maxTextLength = 4096;

    EquationEvaluator();
    ~EquationEvaluator();

    EquationEvaluator (const EquationEvaluator&) = delete;
    EquationEvaluator& operator= (const EquationEvaluator&) = delete;
    EquationEvaluator (EquationEvaluator&&) = delete;
    EquationEvaluator& operator= (EquationEvaluator&&) = delete;

    /** Compiles one expression (no ";" separators). On failure nothing stays compiled. */
    bool compile (const juce::String& text);

    bool isCompiled() const noexcept { return compiled; }

    /** Why the last text did not compile, in the user's terms: what is missing or unexpected and
        at which column of the text (counted from 1), e.g. "\")\" is missing: the \"(\" at column 4
        is never closed". Empty after a success, or when nothing more is known. */
    const juce::String& getProblem() const noexcept { return problem; }

    /** What one evaluation of the compiled expression costs, in steps of the engine's program:
        a function call or a power counts as functionCallCost, any other step as 1; 0 when nothing
        is compiled. Lets a caller bound the work of many evaluations before it starts. */
    int getEvaluationCost() const noexcept { return compiled ? evaluationCost : 0; }
    static constexpr int functionCallCost = 8;

    /** The expression at the current x, n and m; NaN when nothing is compiled or evaluation fails. */
    double evaluate() noexcept;

    double x = 0.0;
    double n = 0.0;
    double m = 0.0;

private:
    struct Engine;
    std::unique_ptr<Engine> engine;
    bool compiled = false;
    int evaluationCost = 0;
    juce::String problem;
};

/** True when the text is written in n and not in x (no letter x anywhere, the name n somewhere):
    harmonic weights, as its writer meant them. A text that names neither (a constant, or a slip
    such as "y*2") is not. */
bool isWrittenInHarmonics (const juce::String& text);

} // namespace dsp_core
