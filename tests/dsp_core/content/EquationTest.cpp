/*
 * Checks the equation language from text to drawn curve in three layers: EquationEvaluator
 * compiles one expression and evaluates it at x, n and m, splitEquationText cuts a lane's text
 * into an f(x) and an f(n) part, and compileEquation with renderEquationLane turn a text into
 * 16384 samples. The larger tests are tables of rows, run by a loop that puts the row's text into
 * any failure message. Render tests share one harmonic basis, built on first use and only read
 * afterwards. Expected curves are computed in plain C++ at the x that each sample index stands
 * for.
 */
#include "dsp_core/EquationEvaluator.h"
#include "dsp_core/EquationLane.h"
#include "dsp_core/HarmonicBasis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace dsp_core;

namespace
{

constexpr double pi = 3.141592653589793;
constexpr double fails = std::numeric_limits<double>::quiet_NaN(); // marks a text that must not compile

// Sample 0 lies at x = -1 and sample 16383 at x = 1. No sample lies on 0: index 8191 gives
// -1/16383 and index 8192 gives +1/16383, so a curve that changes at zero changes between those
// two.
double gridX (int k) { return (2.0 * k) / 16383.0 - 1.0; }

// The static is built on the first call and shared by every later one. It is handed out as const,
// so no test can change the tables another test compares against.
const HarmonicBasis& basis40()
{
    // Building is a separate step after construction, so a lambda does both and lets the finished
    // object be const.
    static const HarmonicBasis basis = [] {
        HarmonicBasis b (40);
        b.build (-1.0, 1.0);
        return b;
    }();
    return basis;
}

struct ExpressionCase
{
    const char* text;
    // Values given to the variables before evaluation; a row whose text does not use one leaves it
    // at 0.
    double x, n, m;
    // NaN (the constant above) asks for a failed compile, infinity is compared exactly, and other
    // values within 1e-12.
    double expected;
};

} // namespace

// The rows fix precedence as well as results. "-x^2" at 3 is -9, so the power binds before the
// minus. "1 xor 1 and 0" is 1 xor (1 and 0) = 1, where reading left to right would give 0. "1e-3x"
// is the number 0.001 times x, so the exponent is taken before the implicit product.
TEST (EquationEvaluator, LanguageTable)
{
    // Some rounding and edge rules held here: a remainder takes the sign of the dividend, so -5.5
    // % 2 is -1.5. roundn goes away from zero at halves: -2.25 at one digit is -22.5, then -23,
    // then -2.3. A digit count of 0.9 acts as 0, so 2.5 becomes 3. iclamp moves a value inside the
    // range to the nearer end (0.1 becomes 0.5) and leaves one outside it alone (0.75 stays).
    const ExpressionCase cases[] = {
        // Basics, case-insensitive names, constants
        { "sin(x)", 0.5, 0, 0, std::sin (0.5) },
        { "SIN(X)", 0.5, 0, 0, std::sin (0.5) },
        { "Tanh(2*X)", 0.25, 0, 0, std::tanh (0.5) },
        { "pi", 0, 0, 0, pi },
        { "PI/2", 0, 0, 0, pi / 2 },
        { "epsilon", 0, 0, 0, 1e-10 },
        { "inf", 0, 0, 0, std::numeric_limits<double>::infinity() },
        { "x*m + n", 0.5, 3, 0.5, 3.25 },
        { "1/n", 0, 4, 0, 0.25 },
        { "2^3", 0, 0, 0, 8.0 },
        { "-x^2", 3, 0, 0, -9.0 },
        { "1e-3x", 2, 0, 0, 0.002 },
        { ".5 + x", 1, 0, 0, 1.5 },
        // Implicit multiplication
        { "tanh(2x)", 0.5, 0, 0, std::tanh (1.0) },
        { "sin (x) + 2 x", 0.5, 0, 0, std::sin (0.5) + 1.0 },
        { "2x", 0.25, 0, 0, 0.5 },
        { "2(x+1)", 0.5, 0, 0, 3.0 },
        { "2pi", 0, 0, 0, 2 * pi },
        { "(x+1)(x-1)", 3, 0, 0, 8.0 },
        { "(x+1)x", 2, 0, 0, 6.0 },
        { "(x+1)2", 2, 0, 0, 6.0 },
        { "3sin(x)", 0.5, 0, 0, 3 * std::sin (0.5) },
        { "[x+1]{2}", 1, 0, 0, 4.0 },
        // Comparison, remainder, logic, ternary
        { "x = 0.5", 0.5, 0, 0, 1.0 },
        { "x = 0.5", 0.25, 0, 0, 0.0 },
        { "x == 0.5", 0.5, 0, 0, 1.0 },
        { "x != 0.5", 0.5, 0, 0, 0.0 },
        { "x <> 0.5", 0.25, 0, 0, 1.0 },
        { "x <= 1 and x >= 0", 0.5, 0, 0, 1.0 },
        { "x < 0 or x > 1", 0.5, 0, 0, 0.0 },
        { "not(x)", 0, 0, 0, 1.0 },
        { "NOT(1)", 0, 0, 0, 0.0 },
        { "5 % 3", 0, 0, 0, 2.0 },
        { "-5.5 % 2", 0, 0, 0, -1.5 },
        { "x % 0.3 * 10", 1, 0, 0, std::fmod (1.0, 0.3) * 10 },
        { "x > 0 ? 1 : -1", -0.5, 0, 0, -1.0 },
        { "if(x > 0, 1, -1)", 0.5, 0, 0, 1.0 },
        // The function library
        { "clamp(-1, 3, 1)", 0, 0, 0, 1.0 },
        { "clamp(-1, x, 1)", -4, 0, 0, -1.0 },
        { "sgn(-2)", 0, 0, 0, -1.0 },
        { "sgn(0)", 0, 0, 0, 0.0 },
        { "frac(-2.75)", 0, 0, 0, -0.75 },
        { "trunc(-2.5)", 0, 0, 0, -2.0 },
        { "round(2.5)", 0, 0, 0, 3.0 },
        { "round(-2.5)", 0, 0, 0, -3.0 },
        { "floor(-1.5)", 0, 0, 0, -2.0 },
        { "ceil(1.2)", 0, 0, 0, 2.0 },
        { "erf(0.5)", 0, 0, 0, std::erf (0.5) },
        { "hypot(3, 4)", 0, 0, 0, 5.0 },
        { "atan2(1, 1)", 0, 0, 0, pi / 4 },
        { "logn(8, 2)", 0, 0, 0, 3.0 },
        { "root(27, 3)", 0, 0, 0, 3.0 },
        { "root(-8, 3)", 0, 0, 0, -2.0 },
        { "sinc(0)", 0, 0, 0, 1.0 },
        { "sinc(x)", 2, 0, 0, std::sin (2.0) / 2.0 },
        { "sec(0)", 0, 0, 0, 1.0 },
        { "csc(pi/2)", 0, 0, 0, 1.0 },
        { "cot(pi/4)", 0, 0, 0, 1.0 },
        { "deg2rad(180)", 0, 0, 0, pi },
        { "rad2deg(pi)", 0, 0, 0, 180.0 },
        { "log1p(0)", 0, 0, 0, 0.0 },
        { "expm1(0)", 0, 0, 0, 0.0 },
        { "log(exp(2))", 0, 0, 0, 2.0 },
        { "log10(1000)", 0, 0, 0, 3.0 },
        { "log2(8)", 0, 0, 0, 3.0 },
        { "sqrt(16) + abs(-1)", 0, 0, 0, 5.0 },
        { "min(3, 1, 2) + max(3, 1, 2)", 0, 0, 0, 4.0 },
        { "sum(1, 2, 3) + avg(1, 2, 3)", 0, 0, 0, 8.0 },
        { "asin(1) + acos(1) + atan(0)", 0, 0, 0, pi / 2 },
        { "sinh(0) + cosh(0) + tan(0) + cos(0)", 0, 0, 0, 2.0 },
        // The rest of the single-expression built-ins of the preset syntax
        { "roundn(x, 2)", 1.23456, 0, 0, 1.23 },
        { "roundn(x, 1)", -2.25, 0, 0, -2.3 },
        { "roundn(x, 0.9)", 2.5, 0, 0, 3.0 },
        { "inrange(-0.5, x, 0.5)", 0.25, 0, 0, 1.0 },
        { "inrange(-0.5, x, 0.5)", 0.75, 0, 0, 0.0 },
        { "inrange(0, x, 1)", 1, 0, 0, 1.0 },
        { "iclamp(-0.5, x, 0.5)", 0.1, 0, 0, 0.5 },
        { "iclamp(-0.5, x, 0.5)", -0.1, 0, 0, -0.5 },
        { "iclamp(-0.5, x, 0.5)", 0.75, 0, 0, 0.75 },
        { "erfc(0.5)", 0, 0, 0, std::erfc (0.5) },
        { "ncdf(0)", 0, 0, 0, 0.5 },
        { "ncdf(x)", 1.96, 0, 0, 0.5 * std::erfc (-1.96 / std::sqrt (2.0)) },
        { "equal(x, 0.3)", 0.1 + 0.2, 0, 0, 1.0 },
        { "equal(x, 0.3)", 0.31, 0, 0, 0.0 },
        { "not_equal(x, 0.3)", 0.1 + 0.2, 0, 0, 0.0 },
        { "not_equal(x, 0.3)", 0.31, 0, 0, 1.0 },
        { "mul(x, 2, 3)", 0.5, 0, 0, 3.0 },
        { "mul(x, -1)", 0.5, 0, 0, -0.5 },
        { "mand(x, 1, 2)", 1, 0, 0, 1.0 },
        { "mand(x, 1, 2)", 0, 0, 0, 0.0 },
        { "mor(x, 0, 0)", 0, 0, 0, 0.0 },
        { "mor(x, 0, 3)", 0, 0, 0, 1.0 },
        { "deg2grad(90)", 0, 0, 0, 100.0 },
        { "grad2deg(100)", 0, 0, 0, 90.0 },
        { "1 nand 1", 0, 0, 0, 0.0 },
        { "x nand 0", 1, 0, 0, 1.0 },
        { "0 nor 0", 0, 0, 0, 1.0 },
        { "x nor 0", 2, 0, 0, 0.0 },
        { "x xor 1", 0, 0, 0, 1.0 },
        { "x XOR 1", 3, 0, 0, 0.0 },
        { "x xnor 1", 3, 0, 0, 1.0 },
        { "x xnor 0", 3, 0, 0, 0.0 },
        { "x > 0 nand x < 1", 0.5, 0, 0, 0.0 }, // comparisons bind tighter
        { "1 xor 1 and 0", 0, 0, 0, 1.0 },        // and-family binds tighter than the or-family
        { "0 and 1 nor 0", 0, 0, 0, 1.0 },
        // The statement form of if, and the ternary operator
        { "if (x > 0) x; else -x", -0.5, 0, 0, 0.5 },
        { "if (x > 0) x; else -x", 0.25, 0, 0, 0.25 },
        { "IF(x < 0) 1 ; ELSE 2", -1, 0, 0, 1.0 },
        { "if (x > 0) { 2x } else { x/2 }", 0.5, 0, 0, 1.0 },
        { "if (x < -0.5) -1; else if (x > 0.5) 1; else 2x", 0.75, 0, 0, 1.0 },
        { "if (x < -0.5) -1; else if (x > 0.5) 1; else 2x", 0.25, 0, 0, 0.5 },
        { "0.5 * (if (x > 0) 1; else -1) + m", -1, 0, 0.25, -0.25 },
        { "if (x > 0, if (x > 0.5) 2; else 1, 0)", 0.75, 0, 0, 2.0 },
        { "x > 0 ? x : -x", -0.5, 0, 0, 0.5 },
        { "x > 0 ? (x > 0.5 ? 2 : 1) : 0", 0.25, 0, 0, 1.0 },
        // Texts that must not compile
        { "if (x > 0) x", 0, 0, 0, fails },            // no else: undefined where the condition fails
        { "if (x > 0) x; 2", 0, 0, 0, fails },
        { "if (x > 0) ; else 1", 0, 0, 0, fails },
        { "if (x > 0) 1; else", 0, 0, 0, fails },
        { "x nand", 0, 0, 0, fails },
        { "x ~& 1", 0, 0, 0, fails },                  // the engine spelling is not part of the language
        { "while (x < 1) { x }", 0, 0, 0, fails },
        { "repeat x until (x > 1)", 0, 0, 0, fails },
        { "x += 1", 0, 0, 0, fails },
        { "var y := x", 0, 0, 0, fails },
        { "return [x]", 0, 0, 0, fails },
        { "swap(x, m)", 0, 0, 0, fails },
        { "", 0, 0, 0, fails },
        { "   ", 0, 0, 0, fails },
        { "x +", 0, 0, 0, fails },
        { "sin(", 0, 0, 0, fails },
        { "foo(x)", 0, 0, 0, fails },
        { "y", 0, 0, 0, fails },
        { "e", 0, 0, 0, fails },
        { "_pi", 0, 0, 0, fails },
        { "ln(x)", 0, 0, 0, fails },
        { "x := 1", 0, 0, 0, fails },
        { "x, 2", 0, 0, 0, fails },
        { "x # 2", 0, 0, 0, fails },
        { "x; 2", 0, 0, 0, fails },
        { "sin(x, 2)", 0, 0, 0, fails },
    };

    for (const auto& c : cases)
    {
        // All rows fail at the same source lines, so the text is what identifies the row.
        SCOPED_TRACE (c.text);
        // A new evaluator for each row, so no row can pass on an expression left by the one
        // before.
        EquationEvaluator evaluator;
        const bool compiled = evaluator.compile (c.text);

        // NaN compares unequal even to itself, so the marker has to be found with isnan.
        if (std::isnan (c.expected))
        {
            EXPECT_FALSE (compiled);
            // Evaluating without a compiled expression must give NaN, not zero or some earlier
            // value.
            EXPECT_TRUE (std::isnan (evaluator.evaluate()));
            continue;
        }

        // ASSERT leaves the whole test, so the rows after the first unexpected compile failure are
        // not run.
        ASSERT_TRUE (compiled);
        // The variables are set after compiling: the expression must read them when it is
        // evaluated, not capture them at compile time.
        evaluator.x = c.x;
        evaluator.n = c.n;
        evaluator.m = c.m;
        const auto value = evaluator.evaluate();

        // The difference of two infinities is NaN rather than a distance, so infinity is checked
        // by equality.
        if (std::isinf (c.expected))
            EXPECT_EQ (value, c.expected);
        else
            EXPECT_NEAR (value, c.expected, 1e-12);
    }
}

// Covers both sides of the length limit, with a good expression compiled first so that a failure
// has something to forget.
TEST (EquationEvaluator, OverlongTextFailsCleanlyAndAFailedCompileForgetsTheOldExpression)
{
    EquationEvaluator evaluator;
    ASSERT_TRUE (evaluator.compile ("x"));

    juce::String longText ("x");
    // Each step adds two characters to an odd length, so the loop ends one or two characters above
    // the limit.
    while (longText.length() <= EquationEvaluator::maxTextLength)
        longText << "+x";

    EXPECT_FALSE (evaluator.compile (longText));
    // The earlier "x" must be gone: keeping it would let a caller go on drawing an equation that
    // is no longer the text shown.
    EXPECT_FALSE (evaluator.isCompiled());
    EXPECT_TRUE (std::isnan (evaluator.evaluate()));

    juce::String fitting ("0");
    // Stops at the limit or one character below it, so a text this long must still compile, and on
    // the evaluator that has just failed.
    while (fitting.length() + 2 <= EquationEvaluator::maxTextLength)
        fitting << "+x";
    EXPECT_TRUE (evaluator.compile (fitting));
}

// A text without a separator is one part, sorted by whether the letter x occurs in it in either
// case. With a separator the position decides: first f(x), then f(n), and anything further is
// dropped. Parts are trimmed, and a blank part counts as absent.
TEST (EquationText, SplitsIntoFormsByLetterAndSeparator)
{
    // A null fx or fn means the part must be absent, which the loop checks as a false flag and an
    // empty string.
    struct Case { const char* text; const char* fx; const char* fn; };
    // A semicolon directly before the word else belongs to the if statement and does not split:
    // "if (n > 3) 0;else 1/n " stays one part, has no x and so becomes f(n). In "x; elsewhere" the
    // word only begins like else, so the text splits in two.
    const Case cases[] = {
        { "sin(x)", "sin(x)", nullptr },
        { "  1/n  ", nullptr, "1/n" },
        { "exp(-n)", "exp(-n)", nullptr }, // the x in "exp" makes it the f(x) form
        { "X*2", "X*2", nullptr },
        { "x^2; 1/n", "x^2", "1/n" },
        { "; 1/n", nullptr, "1/n" },
        { "x ;", "x", nullptr },
        { "x;1/n;junk", "x", "1/n" },
        { "", nullptr, nullptr },
        { "   ", nullptr, nullptr },
        { ";", nullptr, nullptr },
        { " ; ; ", nullptr, nullptr },
        { "if (x > 0) x; else -x", "if (x > 0) x; else -x", nullptr },
        { "if (n > 3) 0;else 1/n ", nullptr, "if (n > 3) 0;else 1/n" },
        { "x; elsewhere", "x", "elsewhere" }, // only the word else joins
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto parts = splitEquationText (c.text);
        EXPECT_EQ (parts.hasFxPart, c.fx != nullptr);
        EXPECT_EQ (parts.hasFnPart, c.fn != nullptr);
        EXPECT_EQ (parts.fxPart, juce::String (c.fx != nullptr ? c.fx : ""));
        EXPECT_EQ (parts.fnPart, juce::String (c.fn != nullptr ? c.fn : ""));
    }
}

// Follows each text through compiling and rendering. When both parts are given, as in "x^2; 1/n",
// the f(x) part is the one drawn; f(n) is drawn only when it stands alone.
TEST (EquationLane, ExamplesTable)
{
    // The reference for "1/n": harmonics 1 to 40 evaluated point by point and weighted, without
    // using the basis tables the renderer works from.
    auto harmonicSum = [] (double x)
    {
        double sum = 0.0;
        for (int n = 1; n <= 40; ++n)
            sum += harmonicCurveValue (n, x) / n;
        return sum;
    };

    struct Case
    {
        const char* text;
        // Normalising scales the curve to a largest magnitude of 1, so "x/2" becomes x, while with
        // the flag off it stays x/2.
        bool normalize;
        double m;
        bool compiles;
        // True only for a compiled f(n) form. The text "0" has no x, so it counts as one.
        bool harmonicForm;
        // A text can compile and still fail to render: "1/(x+1)" is infinite at the first sample,
        // x = -1.
        bool renders;
        std::function<double (double)> expected; // the curve over x; empty: not checked
    };

    // "x*m" at m = 0 is zero everywhere and must stay zero when normalised, although there is no
    // peak to divide by. "exp(-n)" is an f(x) form that does not change with x, so normalising
    // makes it 1.
    const Case cases[] = {
        { "sin(x)", true, 0.0, true, false, true, [] (double x) { return std::sin (x) / std::sin (1.0); } },
        { "1/n", false, 0.0, true, true, true, harmonicSum },
        { "exp(-n)", true, 0.0, true, false, true, [] (double) { return 1.0; } },
        { "x^2; 1/n", false, 0.0, true, false, true, [] (double x) { return x * x; } },
        { "; 1/n", false, 0.0, true, true, true, harmonicSum },
        { "x;", false, 0.0, true, false, true, [] (double x) { return x; } },
        { "", true, 0.0, false, false, false, {} },
        { "    ", true, 0.0, false, false, false, {} },
        { ";", true, 0.0, false, false, false, {} },
        { "x/2", true, 0.0, true, false, true, [] (double x) { return x; } },
        { "x/2", false, 0.0, true, false, true, [] (double x) { return x / 2; } },
        { "0", false, 0.0, true, true, true, [] (double) { return 0.0; } },
        { "0", true, 0.0, true, true, true, [] (double) { return 0.0; } },
        { "x*m", true, 0.0, true, false, true, [] (double) { return 0.0; } },
        { "x*m", true, 0.5, true, false, true, [] (double x) { return x; } },
        { "1/(x+1)", true, 0.0, true, false, false, [] (double) { return 0.0; } },
        { "tanh(2x)", true, 0.0, true, false, true, [] (double x) { return std::tanh (2 * x) / std::tanh (2.0); } },
        { "sin(", true, 0.0, false, false, false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.text) + (c.normalize ? " (normalized)" : "") + " m=" + juce::String (c.m));

        // Every slot held a compiled expression before: a failed compile must leave it empty.
        EquationSlot slot;
        ASSERT_TRUE (compileEquation ("x", false, slot));

        // After a failure the slot has no evaluator, no source text and no harmonic form, but it
        // does take the new normalise flag.
        EXPECT_EQ (compileEquation (c.text, c.normalize, slot), c.compiles);
        EXPECT_EQ (slot.evaluator != nullptr, c.compiles);
        EXPECT_EQ (slot.harmonicForm, c.harmonicForm);
        EXPECT_EQ (slot.normalize, c.normalize);
        EXPECT_EQ (slot.sourceText, juce::String (c.compiles ? c.text : ""));

        std::vector<double> output;
        EXPECT_EQ (renderEquationLane (slot, c.m, basis40(), output), c.renders);

        // A default-constructed std::function tests as false, which is how a row says that no
        // curve is expected.
        if (! c.expected)
        {
            EXPECT_TRUE (output.empty()); // nothing compiled: the output is not touched
            continue;
        }

        // The output has full size even when the render fails; such a row then expects zeros.
        ASSERT_EQ (output.size(), 16384u);
        // Both ends, the two samples on either side of x = 0, and a few points between.
        for (int k : { 0, 1, 4000, 8191, 8192, 12345, 16383 })
            EXPECT_NEAR (output[(size_t) k], c.expected (gridX (k)), 1e-9) << k;
    }
}

TEST (EquationLane, NonFiniteValuesFailTheRender)
{
    // Finite up to x = 0, then infinite: the samples before the failure keep their values.
    EquationSlot slot;
    std::vector<double> output;
    // Normalising is off, so the finite value 2 arrives unscaled. The condition first holds at
    // sample 8192, where 1/0 ends the render; that sample is left at 0.
    ASSERT_TRUE (compileEquation ("if(x > 0, 1/0, 2)", false, slot));
    EXPECT_FALSE (renderEquationLane (slot, 0.0, basis40(), output));
    EXPECT_EQ (output[8191], 2.0);
    EXPECT_EQ (output[8192], 0.0);

    // An f(n) text whose weight is infinite at n = 3. The weights -0.5 and -1 for the first two
    // harmonics are finite, yet nothing of them may remain in the curve.
    ASSERT_TRUE (compileEquation ("1/(n-3)", false, slot));
    // The vector still holds the samples of the render above, so this also shows that old output
    // is cleared.
    EXPECT_FALSE (renderEquationLane (slot, 0.0, basis40(), output));
    EXPECT_EQ (output, std::vector<double> (16384, 0.0));
}

TEST (EquationLane, TheFnFormWeightsHarmonicsUpTo40Only)
{
    // Ten harmonics more than the form may use. "n > 40" weighs 1 to 40 with 0 and 41 to 50 with
    // 1, so a sum that followed the basis's own size would not be flat.
    HarmonicBasis wide (50);
    wide.build (-1.0, 1.0);
    EquationSlot onlyHigh;
    ASSERT_TRUE (compileEquation ("n > 40", false, onlyHigh));
    std::vector<double> output;
    ASSERT_TRUE (renderEquationLane (onlyHigh, 0.0, wide, output));
    EXPECT_EQ (output, std::vector<double> (16384, 0.0));
}

// A text of many separators is split in one pass: 200000 of them cost no more than their length.
// (Scanning from the start for every separator took seconds at 10000.) Only the first two parts
// count; texts beyond a part's limit simply do not compile.
TEST (EquationText, ManySeparatorsSplitInOnePassAndKeepTheFirstTwoParts)
{
    // The second part runs on over the first "; else" because that separator joins. The next one
    // is followed by another semicolon, not by else, so the part ends there and trims to "1/n;
    // else".
    const auto text = "x^2;1/n" + juce::String::repeatedString ("; else ;", 1000) + juce::String::repeatedString (";", 200000);
    const auto parts = splitEquationText (text);
    EXPECT_EQ (parts.fxPart, "x^2");
    EXPECT_EQ (parts.fnPart, "1/n; else");

    EquationSlot slot;
    // Nothing but separators leaves neither part, so there is nothing to compile.
    EXPECT_FALSE (compileEquation (juce::String::repeatedString (";", 10000), true, slot));
}

// A remainder by a divisor hundreds of orders of magnitude below the dividend lies below the
// dividend's precision: it reads as a signed zero at once (exact fmod took thousands of steps).
TEST (EquationEvaluator, RemainderByAVanishingDivisorIsZeroAndOrdinaryRemaindersStayExact)
{
    struct Case { const char* text; double x; double expected; };
    // The remainder keeps the dividend's sign even when it is zero, so -0.75 must give -0.0. The
    // last row raises such a zero to an infinite power, which must give 0 and not NaN.
    const Case cases[] = {
        { "x % 1e-308", 0.75, 0.0 },
        { "x % 1e-308", -0.75, -0.0 },
        { "mod(x, 1e-300)", 0.5, 0.0 },
        { "x % 0.25", 0.7, std::fmod (0.7, 0.25) },
        { "mod(x, -0.3)", -1.0, std::fmod (-1.0, -0.3) },
        { "(x%1e-308)^(inf+inf)", 0.5, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EquationEvaluator evaluator;
        ASSERT_TRUE (evaluator.compile (c.text));
        evaluator.x = c.x;
        const auto value = evaluator.evaluate();
        EXPECT_EQ (value, c.expected);
        // 0.0 and -0.0 compare equal, so the sign needs its own check.
        EXPECT_EQ (std::signbit (value), std::signbit (c.expected));
    }

    EquationEvaluator x;
    ASSERT_TRUE (x.compile ("x"));
    EquationEvaluator functions;
    ASSERT_TRUE (functions.compile ("sin(x) + pow(x, 3) + x % 2"));
    // Two function calls, sin and pow, must weigh in at their full cost, and the operators around
    // them must add something on top.
    EXPECT_GT (functions.getEvaluationCost(), x.getEvaluationCost() + 2 * EquationEvaluator::functionCallCost);
    EXPECT_EQ (EquationEvaluator().getEvaluationCost(), 0);
}

// The f(n) form sums whole basis tables harmonic by harmonic: the curve is the basis's own
// point-wise sum, exactly.
TEST (EquationLane, TheFnFormSumsTheBasisExactlyAsItsPointwiseSum)
{
    EquationSlot slot;
    // The weights change sign on the way: n = 1 gives 1 - 0.3 = 0.7 and n = 2 gives 0.25 - 0.6 =
    // -0.35.
    ASSERT_TRUE (compileEquation ("1/n^2 - 0.3*(n%3)", false, slot));
    std::vector<double> output;
    ASSERT_TRUE (renderEquationLane (slot, 0.0, basis40(), output));

    // Indexed by harmonic number, so 41 entries are needed for 40 harmonics and entry 0 stays 0.
    std::vector<double> weights (41, 0.0);
    for (int n = 1; n <= 40; ++n)
        weights[(size_t) n] = 1.0 / (n * n) - 0.3 * (n % 3);
    // Compared without a tolerance. Floating-point sums depend on the order of the additions, so
    // adding the harmonics in another order in either place may break this.
    for (const int k : { 0, 1, 777, 8191, 8192, 16000, 16383 })
        EXPECT_EQ (output[(size_t) k], basis40().evaluate (gridX (k), weights)) << k;
}
