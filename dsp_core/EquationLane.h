#pragma once

#include "dsp_core/EquationEvaluator.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace dsp_core
{

class HarmonicBasis;

/** The two forms a lane equation text can hold: "f(x)" and "f(n)", separated by ";". */
struct EquationParts
{
    juce::String fxPart;
    juce::String fnPart;
    bool hasFxPart = false;
    bool hasFnPart = false;
};

/** Where a form separator ";" stands inside brackets ("atan(x;2)"), where it can only have been
    meant as an argument separator: its index in characters, or -1 when there is none. */
int separatorInsideBrackets (const juce::String& text);

/** One compiled lane equation, ready to render. Empty until a compile succeeds. */
struct EquationSlot
{
    std::unique_ptr<EquationEvaluator> evaluator;
    /** The whole text that compiled, verbatim (both parts and the separator included). */
    juce::String sourceText;
    /** Peak-normalise the rendered curve. */
    bool normalize = false;
    /** The compiled part is the f(n) form: harmonic weights for n = 1 ... 40. */
    bool harmonicForm = false;
};

/** Number of samples an equation lane renders: one per lane table position. */
constexpr int equationLaneSize = 16384;

/** Highest harmonic an f(n) text is evaluated for. */
constexpr int equationMaxHarmonic = 40;

/** A single part containing the letter x (anywhere, even inside a name) is the f(x) form,
    otherwise the f(n) form; with separators the first part is f(x) and the second f(n). A ";"
    followed by the word else is part of "if (c) a; else b", not a separator. */
EquationParts splitEquationText (const juce::String& text);

/** Resets the slot, then compiles the f(x) part (or, without one, the f(n) part). On failure the
    slot stays empty, so an earlier compiled expression is gone, and `problem` (when given) says
    what is wrong with the part, as EquationEvaluator::getProblem does. */
bool compileEquation (const juce::String& text, bool normalize, EquationSlot& slot, juce::String* problem = nullptr);

/** The slot compiled for this text and flag: the one in `slot` when it already holds them (an
    undo, a preset load or a lane shift may put another text in a lane), else a fresh compile
    put there. nullptr when the text does not compile; the slot is then left as it was. */
EquationSlot* compiledEquationFor (std::unique_ptr<EquationSlot>& slot, const juce::String& text, bool normalize);

/** Renders 16384 samples over x in [-1, 1] with the morph variable set to m. False (and the
    output as far as it got) when nothing is compiled or a value is NaN or infinite. */
bool renderEquationLane (EquationSlot& slot, double m, const HarmonicBasis& basis, std::vector<double>& output);

} // namespace dsp_core
