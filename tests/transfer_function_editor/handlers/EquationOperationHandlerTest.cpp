/*
 * The tests run one EquationOperationHandler over one LaneMixer, both shared by the suite, and
 * check the returned messages, the rendered tables, the cached slots and the mixer's version
 * counter. A test usually passes text through apply; the handler takes the target lane and the
 * morph from callbacks on the fixture's static values, and the result is then read from the
 * mixer's lane. Other tests write a lane's text or flag directly and call reevaluateEquationLanes,
 * the path a restored state or a morph change takes. SetUp resets lanes, selection and morph but
 * not the handler, so a test has to apply or re-evaluate before it reads a slot.
 */
#include "transfer_function_editor/handlers/EquationOperationHandler.h"

#include "dsp_core/LaneMixer.h"
#include "dsp_core/LaneMixerStateReading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

using transfer_function_editor::Handlers::EquationOperationHandler;
using transfer_function_editor::Handlers::UnifiedExpressionResult;

// Maps table index 0 to -1 and index 16383 to 1. Since 16383 is odd, no index lands on zero: 8191
// gives -1/16383 and 8192 gives 1/16383, about 0.00006 to either side.
double gridX (int k) { return 2.0 * k / 16383.0 - 1.0; }

// One mixer and handler for the whole suite: building the mixer and the bases is the slow part.
class EquationHandler : public testing::Test
{
protected:
    // The callbacks capture nothing because selected and morph are static. They read the values at
    // the time of each call, so a test can change either one without building a new handler.
    static void SetUpTestSuite()
    {
        mixer = new dsp_core::LaneMixer();
        handler = new EquationOperationHandler (*mixer, [] { return selected; }, [] { return morph; });
    }

    // The handler was built on a reference to the mixer, so it is deleted while the mixer still
    // exists.
    static void TearDownTestSuite()
    {
        delete handler;
        delete mixer;
    }

    // Runs before each test. Lane 2 is harmonic with empty equation text after this reset, which
    // the rejection tests rely on when they check that nothing changed.
    void SetUp() override
    {
        mixer->initializeDefaultLanes();
        selected = 2;
        morph = 0.0;
    }

    static UnifiedExpressionResult apply (const juce::String& text, bool normalize = true)
    {
        // The starting values are ones no correct call leaves behind: a success must clear the
        // message to empty, and a rejection must replace it with its own text. A handler that
        // returned without filling in the result would fail either check.
        UnifiedExpressionResult result { false, "untouched" };
        handler->applyExpression (result, text, normalize);
        return result;
    }

    // Returns a reference into the live mixer, so a test can overwrite text, type or flag behind
    // the handler's back. To keep an earlier table for comparison, a test must copy it.
    static dsp_core::LaneMixer::Lane& lane (int i) { return mixer->lanes[static_cast<size_t> (i)]; }

    static inline dsp_core::LaneMixer* mixer = nullptr;
    static inline EquationOperationHandler* handler = nullptr;
    static inline int selected = 2;
    static inline double morph = 0.0;
};

// Covers both kinds of failure: text that does not compile, and text that compiles but yields
// values that are not finite, such as 1/(n-1), which divides by zero at n = 1.
TEST_F (EquationHandler, ReportsEveryRejectionWithItsExactMessageAndChangesNothing)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    // The order of the checks shows in these cases. A semicolon with text on both sides is
    // reported as a combined form even when the text also assigns, as in "var y := x^2; y". With
    // nothing before the semicolon, as in "; n*(", the rest is judged as a harmonic expression on
    // its own.
    const Case cases[] = {
        { "", "Expression cannot be empty" },
        { "   \t ", "Expression cannot be empty" },
        { ";", "Expression cannot be empty" },
        { "sin(x); 1/n", "Combined f(x); f(n) is no longer supported. Use one expression per lane." },
        { "x*(", "Invalid expression: x*(" },
        { "n*(", "Invalid harmonic expression: n*(" },
        { "; n*(", "Invalid harmonic expression: n*(" },
        { "log(x)", "Expression produces invalid values (NaN or infinity) for x < 0 in the input range [-1, 1]" },
        { "1/(n-1)", "Harmonic expression produces invalid values (NaN or infinity)" },
        // Statements, loops and assignment have no place in one curve expression.
        { "x := 0.5", "Invalid expression: x := 0.5" },
        { "x += 1", "Invalid expression: x += 1" },
        { "while (x < 1) { x }", "Invalid expression: while (x < 1) { x }" },
        { "repeat x until (x > 1)", "Invalid expression: repeat x until (x > 1)" },
        { "if (x > 0) x", "Invalid expression: if (x > 0) x" },
        { "n := 2", "Invalid harmonic expression: n := 2" },
        { "var y := x^2; y", "Combined f(x); f(n) is no longer supported. Use one expression per lane." },
        { "for (var i := 0; i < 3; i += 1) { x }", "Combined f(x); f(n) is no longer supported. Use one expression per lane." },
    };

    // Taken once before the loop, so a write by any of the cases still shows in the comparison at
    // the end.
    const auto tableBefore = lane (2).table;
    const auto versionBefore = mixer->version.load();

    for (const auto& c : cases)
    {
        const auto result = apply (c.text);
        EXPECT_FALSE (result.success) << c.text;
        // The first line; an invalid expression's reason follows on the next.
        EXPECT_EQ (result.message.upToFirstOccurrenceOf ("\n", false, false), juce::String (c.message)) << c.text;
    }

    EXPECT_EQ (lane (2).table, tableBefore);
    EXPECT_EQ (lane (2).contentType, dsp_core::LaneMixer::Harmonic);
    EXPECT_TRUE (lane (2).equationText.isEmpty());
    // An unchanged version means that no rejection notified the mixer's listeners of a change.
    EXPECT_EQ (mixer->version.load(), versionBefore);
}

// An expression that does not compile says what is missing or unexpected, and where: the column
// counts characters of the part shown, from 1.
TEST_F (EquationHandler, AnInvalidExpressionNamesWhatIsMissingOrWhere)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    // Columns refer to the trimmed text: "  n*(" is shown as "n*(", so its bracket is at column 3,
    // not 5. With several open brackets the innermost is named, as in "(x+[1", where the reason
    // points to column 4. In "pow(x, 2,5)" the comma at column 6 is a proper argument separator,
    // so the one at column 9 is reported. An n anywhere as a name turns the heading harmonic and
    // the suggested argument into n.
    const Case cases[] = {
        { "sin(3*x", "Invalid expression: sin(3*x\n\")\" is missing: the \"(\" at column 4 is never closed." },
        { "x*(", "Invalid expression: x*(\n\")\" is missing: the \"(\" at column 3 is never closed." },
        { "(x+[1", "Invalid expression: (x+[1\n\"]\" is missing: the \"[\" at column 4 is never closed." },
        { "x)*2", "Invalid expression: x)*2\n\")\" at column 2 closes nothing." },
        { "2 * foo(x)", "Invalid expression: 2 * foo(x)\nUnknown name \"foo\" at column 5." },
        { "x + wobble", "Invalid expression: x + wobble\nUnknown name \"wobble\" at column 5." },
        { "x $ 2", "Invalid expression: x $ 2\n\"$\" at column 3 is not part of the language." },
        { "x := 0.5", "Invalid expression: x := 0.5\n\":=\" at column 3 assigns, and a curve cannot." },
        { "2x +* 3", "Invalid expression: 2x +* 3\nUnexpected \"*\" at column 5." },
        { "x, 2", "Invalid expression: x, 2\nIt gives several values (separated by \",\"), and a curve takes one." },
        { "  n*(", "Invalid harmonic expression: n*(\n\")\" is missing: the \"(\" at column 3 is never closed." },
        // A function the language has, written without its brackets, and a faulty conditional:
        // the hint names the fix.
        { "sin x", "Invalid expression: sin x\n\"sin\" at column 1 needs brackets: sin(x)." },
        { "2 * tanh x", "Invalid expression: 2 * tanh x\n\"tanh\" at column 5 needs brackets: tanh(x)." },
        { "cos", "Invalid expression: cos\n\"cos\" at column 1 needs brackets: cos(x)." },
        { "2n * cos", "Invalid harmonic expression: 2n * cos\n\"cos\" at column 6 needs brackets: cos(n)." },
        { "if (x > 0) x else", "Invalid expression: if (x > 0) x else\n\"else\" at column 14 needs a value after it: if (condition) a else b." },
        { "if (x > 0) x", "Invalid expression: if (x > 0) x\n\"if\" at column 1 needs an \"else\" and a value for where its condition fails: if (condition) a else b." },
        { "if (x > 0) else x", "Invalid expression: if (x > 0) else x\n\"if\" at column 1 needs a value after its condition: if (condition) a else b." },
        { "if x > 0", "Invalid expression: if x > 0\n\"if\" at column 1 needs brackets around its condition: if (condition) a else b." },
        // A conditional without its ":" part, a decimal comma, and a text in neither x nor n:
        // named as what they were meant to be, with the fix.
        { "x > 0 ? x", "Invalid expression: x > 0 ? x\n\"?\" at column 7 needs its \":\" part: a ? b : c." },
        { "x > 0 ? (x < 1 ? x : 1)", "Invalid expression: x > 0 ? (x < 1 ? x : 1)\n\"?\" at column 7 needs its \":\" part: a ? b : c." },
        { "3,5*x", "Invalid expression: 3,5*x\nThe \",\" at column 2 starts a second value, and a curve takes one: use \".\" for decimals: 3.5." },
        { "pow(x, 2,5)", "Invalid expression: pow(x, 2,5)\nThe \",\" at column 9 starts a second value, and a curve takes one: use \".\" for decimals: 2.5." },
        { "y*2", "Invalid expression: y*2\nUnknown name \"y\" at column 1: a curve is written in x, its harmonics in n." },
        { "y*n", "Invalid harmonic expression: y*n\nUnknown name \"y\" at column 1." },
        // ";" separates the two forms; between a function's arguments it was meant as ",".
        { "atan(x;2)", "Invalid expression: atan(x;2)\nThe \";\" at column 7 is inside brackets: arguments are separated by \",\": atan(x, 2)." },
        { " pow(n; 2)", "Invalid harmonic expression: pow(n; 2)\nThe \";\" at column 6 is inside brackets: arguments are separated by \",\": pow(n, 2)." },
    };

    for (const auto& c : cases)
    {
        const auto result = apply (c.text);
        EXPECT_FALSE (result.success) << c.text;
        EXPECT_EQ (result.message, juce::String::fromUTF8 (c.message)) << c.text;
    }
}

// The slips typed most often get a hint that names the fix; a text in n is called harmonic by the
// names it holds, not by an x inside a function's name.
TEST_F (EquationHandler, TheCommonestSlipsAreToldWithTheirFix)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    // The names exp and max contain an x, yet "exp(-n" and "max(n, 2" count as harmonic because n
    // stands there as a name of its own. The sqrt case differs from the rest: it compiles and
    // fails on its values for negative x, so its hint follows the message about invalid values.
    const Case cases[] = {
        { "y = tanh(x)", "Invalid expression: y = tanh(x)\n\"y =\" names the curve, and the field holds only its value: write only the right-hand side: tanh(x)." },
        { "g(x) = x^2", "Invalid expression: g(x) = x^2\n\"g(x) =\" names the curve, and the field holds only its value: write only the right-hand side: x^2." },
        { "x**2", "Invalid expression: x**2\n\"**\" at column 2 is no power here: use ^, as in x^2." },
        { "0.5*(x+1)**3", "Invalid expression: 0.5*(x+1)**3\n\"**\" at column 10 is no power here: use ^, as in (x+1)^3." },
        { "e^x", "Invalid expression: e^x\n\"e\" at column 1 is no name of the language: write e^x as exp(x)." },
        { "1 - e^(-2x)", "Invalid expression: 1 - e^(-2x)\n\"e\" at column 5 is no name of the language: write e^(-2x) as exp(-2x)." },
        { "sqrt(x)", "Expression produces invalid values (NaN or infinity) for x < 0 in the input range [-1, 1]\nsqrt(x) is undefined for x < 0: sqrt(abs(x)) takes the size of x." },
        { "x \xe2\x88\x92 x^3/3", "Invalid expression: x \xe2\x88\x92 x^3/3\n\"\xe2\x88\x92\" at column 3 is not part of the language: use \"-\"." },
        { "x\xc2\xb2", "Invalid expression: x\xc2\xb2\n\"\xc2\xb2\" at column 2 is not part of the language: use ^2, as in x^2." },
        { "max(n, 2", "Invalid harmonic expression: max(n, 2\n\")\" is missing: the \"(\" at column 4 is never closed." },
        { "exp(-n", "Invalid harmonic expression: exp(-n\n\")\" is missing: the \"(\" at column 4 is never closed." },
        { "exp(-x", "Invalid expression: exp(-x\n\")\" is missing: the \"(\" at column 4 is never closed." },
    };
    // The sqrt case gets past compilation, so the table is compared to show that its rejected
    // curve never reached the lane.
    const auto tableBefore = lane (2).table;
    for (const auto& c : cases)
    {
        // The minus sign and the superscript are not ASCII, so the bytes have to be decoded as
        // UTF-8; the plain const char* constructor of juce::String expects ASCII.
        const auto result = apply (juce::String::fromUTF8 (c.text));
        EXPECT_FALSE (result.success) << c.text;
        EXPECT_EQ (result.message, juce::String::fromUTF8 (c.message)) << c.text;
    }
    EXPECT_EQ (lane (2).table, tableBefore);
}

// The field's placeholder reads "Enter f(x) or f(n)": a text written the way it shows is taken as
// the expression after its "=", in either form.
TEST_F (EquationHandler, AHeadAsThePlaceholderShowsItIsTakenAsTheExpressionAfterIt)
{
    struct Case
    {
        const char* text;
        const char* stored;
        bool harmonic;
    };
    const Case cases[] = {
        { "f(x) = tanh(x)", "tanh(x)", false },
        { "  F ( X )=0.5*x", "0.5*x", false },
        { "f(n) = 1/n", "1/n", true },
        { "f(n)=1/n^2", "1/n^2", true },
    };
    for (const auto& c : cases)
    {
        const auto result = apply (c.text);
        ASSERT_TRUE (result.success) << c.text << ": " << result.message;
        EXPECT_EQ (lane (2).contentType, dsp_core::LaneMixer::Equation) << c.text;
        EXPECT_EQ (lane (2).equationText, c.stored) << c.text;
        // Stops the test on a missing slot, because the next line dereferences it.
        ASSERT_NE (handler->cachedSlot (2), nullptr);
        EXPECT_EQ (handler->cachedSlot (2)->harmonicForm, c.harmonic) << c.text;
    }
    // "==" compares: no head, and f is no name of the language.
    EXPECT_FALSE (apply ("f(x) == x").success);
}

// Normalization is on by default, but x^3 already peaks at 1 at the ends of the range, so the
// table can be compared with the plain cube.
TEST_F (EquationHandler, AppliesTextToTheSelectedLane)
{
    const auto versionBefore = mixer->version.load();
    const auto result = apply ("x^3");

    EXPECT_TRUE (result.success);
    EXPECT_TRUE (result.message.isEmpty());
    EXPECT_EQ (lane (2).contentType, dsp_core::LaneMixer::Equation);
    EXPECT_EQ (lane (2).equationText, "x^3");
    // The size is asserted first because the loop below indexes up to the end of the table. A step
    // of 97 checks 169 samples spread over the whole range.
    ASSERT_EQ (lane (2).table.size(), 16384u);
    for (int k = 0; k < 16384; k += 97)
        EXPECT_NEAR (lane (2).table[static_cast<size_t> (k)], std::pow (gridX (k), 3.0), 1e-12) << k;
    EXPECT_EQ (mixer->version.load(), versionBefore + 2) << "one notification for the curve, one for the type";

    ASSERT_NE (handler->cachedSlot (2), nullptr);
    // The slot keeps the text it was compiled from, which later decides whether it still fits the
    // lane.
    EXPECT_EQ (handler->cachedSlot (2)->sourceText, "x^3");
}

// The samples nearest zero are 1/16383 away, so the curve peaks at a finite 16383 and passes the
// check for invalid values. A grid with a sample at exactly zero would make this text fail.
TEST_F (EquationHandler, OneOverXRendersSinceTheGridHasNoSampleAtZero)
{
    EXPECT_TRUE (apply ("1/x").success);
    EXPECT_EQ (lane (2).contentType, dsp_core::LaneMixer::Equation);
}

// The last sample lies at x = 1, so x/2 gives 0.5 as written and 1.0 once it is divided by its
// peak of 0.5. In "n = 1" the sign compares, giving 1 for the first harmonic and 0 for the others.
TEST_F (EquationHandler, HarmonicFormAndNormalizationFlag)
{
    ASSERT_TRUE (apply ("x/2", false).success);
    EXPECT_NEAR (lane (2).table[16383], 0.5, 1e-12);
    ASSERT_TRUE (apply ("x/2", true).success);
    EXPECT_NEAR (lane (2).table[16383], 1.0, 1e-12);

    // Weight 1 on the first harmonic only: the identity line.
    ASSERT_TRUE (apply ("n = 1", false).success);
    EXPECT_TRUE (handler->cachedSlot (2)->harmonicForm);
    EXPECT_NEAR (lane (2).table[0], -1.0, 1e-12);
    EXPECT_NEAR (lane (2).table[16383], 1.0, 1e-12);
}

// One text fails to compile and the other fails on its values; neither may replace the slot, since
// the slot has to keep matching the text and curve still in the lane.
TEST_F (EquationHandler, FailedApplicationKeepsTheLaneAndItsCachedSlot)
{
    ASSERT_TRUE (apply ("x^3").success);
    // The pointer is kept to show that the slot itself stays in place, while the table is copied
    // because a reference would follow any change.
    const auto* slot = handler->cachedSlot (2);
    const auto table = lane (2).table;

    EXPECT_FALSE (apply ("x*(").success);
    EXPECT_FALSE (apply ("log(x)").success);

    EXPECT_EQ (handler->cachedSlot (2), slot);
    EXPECT_EQ (lane (2).table, table);
    EXPECT_EQ (lane (2).equationText, "x^3");
    EXPECT_EQ (lane (2).contentType, dsp_core::LaneMixer::Equation);
}

// An explicit apply does not take the shortcut through the cache, even for identical text; reuse
// belongs to the re-evaluation path.
TEST_F (EquationHandler, ApplyingTheSameTextAgainCompilesAgain)
{
    ASSERT_TRUE (apply ("x^3").success);
    const auto* first = handler->cachedSlot (2);
    ASSERT_TRUE (apply ("x^3").success);
    // Comparing addresses proves a new slot only if it is created before the old one is released,
    // since a freed address can be handed out again.
    EXPECT_NE (handler->cachedSlot (2), first);
}

// A selection of -1 means no lane. The text is still judged and reported as a success, but no
// table, type or version changes.
TEST_F (EquationHandler, WithoutALiveLaneNothingIsWritten)
{
    selected = -1;
    const auto versionBefore = mixer->version.load();
    const auto result = apply ("x^3");

    EXPECT_TRUE (result.success);
    EXPECT_EQ (mixer->version.load(), versionBefore);
    for (int i = 0; i < mixer->numLanes; ++i)
        EXPECT_NE (lane (i).contentType, dsp_core::LaneMixer::Equation);
}

// At x = 1 the curve x*m equals m, so the last sample shows directly which morph was used.
// Normalization must be off, because it would scale the end to 1 for both values. The second call
// repeats the same text, so only the new morph can account for 0.25.
TEST_F (EquationHandler, AppliedCurveUsesTheAppliedMorph)
{
    morph = 1.0;
    ASSERT_TRUE (apply ("x*m", false).success);
    EXPECT_NEAR (lane (2).table[16383], 1.0, 1e-12);

    morph = 0.25;
    ASSERT_TRUE (apply ("x*m", false).success);
    EXPECT_NEAR (lane (2).table[16383], 0.25, 1e-12);
}

// Re-evaluation compares the slot's text with the lane's own text, so changes made directly to the
// lane are noticed without the handler being told.
TEST_F (EquationHandler, CachedSlotIsReusedUntilTheLaneTextChanges)
{
    ASSERT_TRUE (apply ("x + m*x^3").success);
    const auto* slot = handler->cachedSlot (2);
    // Checked apart from the slot, because a slot could stay in place while its evaluator was
    // compiled anew.
    const auto* evaluator = slot->evaluator.get();

    handler->reevaluateEquationLanes (1.0);
    EXPECT_EQ (handler->cachedSlot (2), slot);
    EXPECT_EQ (handler->cachedSlot (2)->evaluator.get(), evaluator);

    lane (2).equationText = "x^5"; // as an undo or a preset load would restore it
    handler->reevaluateEquationLanes (1.0);

    ASSERT_NE (handler->cachedSlot (2), nullptr);
    EXPECT_NE (handler->cachedSlot (2), slot);
    EXPECT_EQ (handler->cachedSlot (2)->sourceText, "x^5");
    // x^5 peaks at 1, so the lane's normalization, still on from the apply, leaves the plain power
    // to compare with.
    EXPECT_NEAR (lane (2).table[12000], std::pow (gridX (12000), 5.0), 1e-12);
}

// Lane 2 depends on m and lane 3 does not, yet both are rendered and both notify on each pass.
// That is why the version rises by two even though the table of lane 3 stays equal.
TEST_F (EquationHandler, EquationLanesFollowTheMorphPosition)
{
    ASSERT_TRUE (apply ("x + m*x^3").success);
    selected = 3;
    ASSERT_TRUE (apply ("sin(3*x)").success);
    const auto staticCurve = lane (3).table;

    const int k = 12287; // x close to 0.5
    const double x = gridX (k);
    // The peak of x + m*x^3 is 1 + m, reached at x = 1, and normalization divides by it at every
    // morph. With m = 1 and x = 0.5 this gives 0.625 / 2 = 0.3125.
    const auto shapeAt = [x] (double m) { return (x + m * x * x * x) / (1.0 + m); };

    for (const double m : { 0.0, 0.5, 1.0 })
    {
        const auto versionBefore = mixer->version.load();
        handler->reevaluateEquationLanes (m);
        EXPECT_NEAR (lane (2).table[static_cast<size_t> (k)], shapeAt (m), 1e-12) << "m " << m;
        EXPECT_EQ (lane (3).table, staticCurve) << "a curve without m renders the same again";
        EXPECT_EQ (mixer->version.load(), versionBefore + 2) << "each equation lane notifies";
    }

    EXPECT_NE (lane (2).contentType, dsp_core::LaneMixer::Harmonic);
    EXPECT_EQ (lane (0).contentType, dsp_core::LaneMixer::Harmonic) << "other lanes are untouched";
}

// The morph path and the restore path have to pick the same lanes within the limit; otherwise a
// saved state would sound different after loading. The repeated text ends in a plus, and the final
// x completes it.
TEST_F (EquationHandler, AMorphChangeDrawsTheLanesARestoreDrawsWithinTheSameWork)
{
    // A hostile state: every lane an equation of m heavy enough that only a few of them fit in
    // the work one restore may cost.
    const auto heavy = juce::String::repeatedString ("sin(x+m)+", 120) + "x";
    dsp_core::LaneMixer source;
    source.numLanes = dsp_core::LaneMixer::maxLanes;
    for (int i = 0; i < source.numLanes; ++i)
    {
        source.lanes[static_cast<size_t> (i)].contentType = dsp_core::LaneMixer::Equation;
        source.lanes[static_cast<size_t> (i)].equationText = heavy;
    }
    // One tree feeds both sides: the shared mixer, which the handler redraws, and the fresh mixers
    // read at each morph. Any difference in the tables therefore comes from the drawing.
    const auto tree = source.toValueTree();
    mixer->fromValueTree (tree);

    // The second morph is compared with a fresh restore too, so nothing left over from the first
    // pass, drawn or not, may influence the result.
    for (const double m : { 0.3, 0.8 })
    {
        SCOPED_TRACE (m);
        handler->reevaluateEquationLanes (m);

        dsp_core::LaneMixer restored;
        dsp_core::readLaneMixerAtMorph (restored, tree, m);
        int drawn = 0;
        for (int i = 0; i < mixer->numLanes; ++i)
        {
            EXPECT_EQ (lane (i).table, restored.lanes[static_cast<size_t> (i)].table) << "lane " << i;
            // A lane counts as drawn when at least one sample is not zero, since a lane beyond the
            // limit holds only zeros.
            drawn += std::any_of (lane (i).table.begin(), lane (i).table.end(), [] (double v) { return v != 0.0; }) ? 1 : 0;
        }
        // The bounds keep the comparison meaningful: with no lane drawn, or with all of them
        // drawn, the tables could agree without the limit ever being tested.
        EXPECT_GT (drawn, 0);
        EXPECT_LT (drawn, 20) << "the others lie beyond the work and read as silence";
        EXPECT_EQ ((int) mixer->equationLanesNotDrawn.size(), mixer->numLanes - drawn) << "and are named";
        EXPECT_EQ (mixer->equationLanesNotDrawn, restored.equationLanesNotDrawn);
    }
}

// A hundred lanes of ordinary two- and three-function equations of m play, every one, after a
// Morph change, after a save and reload at that Morph, and after undoing back to them.
TEST_F (EquationHandler, AHundredOrdinaryEquationLanesAllPlayAfterMorphAndReload)
{
    // The counterpart to the heavy case: these texts are light enough for every lane to fit into
    // the limited work.
    for (const char* text : { "tanh(3*x)*cos(m*pi*x/2) + 0.1*sin(5*pi*x)",
                              "tanh(2*x) + 0.2*tanh(6*x*m)^2 - 0.1*sin(3*pi*x)*cos(pi*x*m)" })
    {
        SCOPED_TRACE (text);
        dsp_core::LaneMixer source;
        source.numLanes = dsp_core::LaneMixer::maxLanes;
        for (int i = 0; i < source.numLanes; ++i)
        {
            source.lanes[static_cast<size_t> (i)].contentType = dsp_core::LaneMixer::Equation;
            source.lanes[static_cast<size_t> (i)].equationText = text;
        }
        mixer->fromValueTree (source.toValueTree());

        // As applying it draws it, with no limit.
        selected = 0;
        // Must be set before apply, which reads it through the callback, and must equal the 0.6
        // passed to the two calls below, or the curves would differ.
        morph = 0.6;
        ASSERT_TRUE (apply (text).success);
        // One copy serves as reference for all lanes, because they share the text and the morph.
        // It is taken before re-evaluation draws lane 0 again.
        const auto applied = lane (0).table;

        handler->reevaluateEquationLanes (0.6);
        dsp_core::LaneMixer reloaded;
        dsp_core::readLaneMixerAtMorph (reloaded, mixer->toValueTree(), 0.6);
        for (int i = 0; i < mixer->numLanes; ++i)
        {
            ASSERT_EQ (lane (i).table, applied) << "after Morph, lane " << i;
            ASSERT_EQ (reloaded.lanes[static_cast<size_t> (i)].table, applied) << "after reload, lane " << i;
        }
        // Equal tables alone would not show a lane wrongly listed as skipped, so both lists have
        // to be empty as well.
        EXPECT_TRUE (mixer->equationLanesNotDrawn.empty());
        EXPECT_TRUE (reloaded.equationLanesNotDrawn.empty());
    }
}

// The lane's own flag decides, not the default used by apply. In the second round a slot left from
// the first would match in text and differ only in its flag, which the check on normalize catches.
TEST_F (EquationHandler, UncachedLaneIsCompiledWithItsOwnNormalizationOnItsFirstMorphChange)
{
    // An equation lane as a preset load leaves it: text, flag and type, no cached slot.
    for (const bool normalized : { true, false })
    {
        SCOPED_TRACE (normalized ? "normalised" : "as written");
        mixer->initializeDefaultLanes();
        handler->reevaluateEquationLanes (0.0); // no equation lane: the cache keeps what it had
        lane (5).contentType = dsp_core::LaneMixer::Equation;
        lane (5).equationText = "x*m";
        lane (5).equationNormalized = normalized;
        // 0.3 is none of the values expected at the ends, so the checks below can pass only if the
        // lane was really redrawn.
        lane (5).table.assign (16384, 0.3);

        handler->reevaluateEquationLanes (0.5);

        ASSERT_NE (handler->cachedSlot (5), nullptr);
        EXPECT_EQ (handler->cachedSlot (5)->normalize, normalized);
        // At morph 0.5 the curve x*m runs from -0.5 to 0.5 as written; divided by its peak of 0.5
        // it runs from -1 to 1.
        EXPECT_NEAR (lane (5).table[0], normalized ? -1.0 : -0.5, 1e-12);
        EXPECT_NEAR (lane (5).table[16383], normalized ? 1.0 : 0.5, 1e-12);
    }
}

// Equal text is not enough for reuse: the slot also has to match the lane's flag. A slot kept here
// would leave the end at 0.5 instead of 1.0.
TEST_F (EquationHandler, CachedSlotIsRebuiltWhenTheLaneFlagChanges)
{
    ASSERT_TRUE (apply ("x/2", false).success);
    lane (2).equationNormalized = true; // as an undo would restore it, the text unchanged
    handler->reevaluateEquationLanes (0.0);
    EXPECT_TRUE (handler->cachedSlot (2)->normalize);
    EXPECT_NEAR (lane (2).table[16383], 1.0, 1e-12);
}

// The texts are written straight into the lanes, as a restored state could hold them. Lane 6 fails
// to compile; lane 7 compiles but divides by zero at this morph. Both keep the table they had.
TEST_F (EquationHandler, LanesThatCannotCompileOrRenderKeepTheirCurves)
{
    lane (6).contentType = dsp_core::LaneMixer::Equation;
    lane (6).equationText = "x*(";
    lane (7).contentType = dsp_core::LaneMixer::Equation;
    lane (7).equationText = "1/(x+m)";
    const auto six = lane (6).table;
    const auto seven = lane (7).table;

    handler->reevaluateEquationLanes (1.0); // x + 1 = 0 at the first sample

    EXPECT_EQ (lane (6).table, six);
    EXPECT_EQ (lane (7).table, seven);
}

// The same apply raises the version by two outside a batch. Inside one it raises nothing, and
// closing the batch gives a single notification for both changes.
TEST_F (EquationHandler, NotificationsAreHeldBackWhileABatchIsOpen)
{
    mixer->beginBatchUpdate();
    // Read after the batch is opened, so that only the apply and the closing are measured.
    const auto versionBefore = mixer->version.load();
    ASSERT_TRUE (apply ("x^3").success);
    EXPECT_EQ (mixer->version.load(), versionBefore);
    mixer->endBatchUpdate();
    EXPECT_EQ (mixer->version.load(), versionBefore + 1);
}

} // namespace

// The semicolon before else belongs to the conditional and must not be taken as the separator
// between f(x) and f(n). The first text yields the absolute value of x, so both ends of the table
// are 1.
TEST_F (EquationHandler, StatementFormOfIfIsOneExpression)
{
    ASSERT_TRUE (apply ("if (x > 0) x; else -x", false).success);
    EXPECT_NEAR (lane (2).table[0], 1.0, 1e-12);
    EXPECT_NEAR (lane (2).table[16383], 1.0, 1e-12);

    selected = 3;
    ASSERT_TRUE (apply ("if (n = 1) 1; else 0", false).success);
    EXPECT_TRUE (handler->cachedSlot (3)->harmonicForm);
    EXPECT_NEAR (lane (3).table[12000], gridX (12000), 1e-12) << "the first harmonic only: the identity";
}
