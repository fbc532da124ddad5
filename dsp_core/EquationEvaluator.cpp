#include "dsp_core/EquationEvaluator.h"

#include <muParser.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace dsp_core
{

namespace
{

//==============================================================================
// Translation of the lane equation language into the engine's syntax, token by token. Working on
// tokens (not on the raw text) keeps numbers such as "1e-3", names such as "exp" and operators
// such as "<=" intact while names are lower-cased and multiplications are made explicit.

struct Token
{
    enum class Kind
    {
        Number,
        Name,
        Open,
        Close,
        Comma,
        Operator
    };

    Kind kind;
    std::string text;
};

bool isLetter (char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }
bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

char toLower (char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char> (c - 'A' + 'a') : c; }

std::size_t scanNumber (const std::string& s, std::size_t i)
{
    const auto length = s.size();

    while (i < length && isDigit (s[i]))
        ++i;

    if (i < length && s[i] == '.')
    {
        ++i;
        while (i < length && isDigit (s[i]))
            ++i;
    }

    // An exponent only when digits follow, so "2e" stays a number followed by a name.
    if (i < length && (s[i] == 'e' || s[i] == 'E'))
    {
        auto j = i + 1;
        if (j < length && (s[j] == '+' || s[j] == '-'))
            ++j;

        if (j < length && isDigit (s[j]))
        {
            i = j;
            while (i < length && isDigit (s[i]))
                ++i;
        }
    }

    return i;
}

std::optional<std::string> translateOperator (const std::string& op)
{
    if (op == "=" || op == "==")
        return std::string ("==");
    if (op == "<>" || op == "!=")
        return std::string ("!=");
    if (op == "&" || op == "&&")
        return std::string ("&&");
    if (op == "|" || op == "||")
        return std::string ("||");
    if (op == ":=")
        return std::nullopt; // assignment has no meaning in a lane curve

    return op;
}

/** Splits a text into tokens; nullopt for characters the language does not know. */
std::optional<std::vector<Token>> tokenize (const std::string& s)
{
    static const char* const twoCharOperators[] = { "==", "!=", "<>", "<=", ">=", ":=", "&&", "||" };
    static const std::string singleCharOperators = "+-*/%^<>=?:&|!";

    std::vector<Token> tokens;
    std::size_t i = 0;

    while (i < s.size())
    {
        const char c = s[i];

        if (isSpace (c))
        {
            ++i;
            continue;
        }

        if (isDigit (c) || (c == '.' && i + 1 < s.size() && isDigit (s[i + 1])))
        {
            const auto end = scanNumber (s, i);
            tokens.push_back ({ Token::Kind::Number, s.substr (i, end - i) });
            i = end;
            continue;
        }

        if (isLetter (c))
        {
            std::string name;
            while (i < s.size() && (isLetter (s[i]) || isDigit (s[i]) || s[i] == '_'))
                name += toLower (s[i++]);

            if (name == "and")
                tokens.push_back ({ Token::Kind::Operator, "&&" });
            else if (name == "or")
                tokens.push_back ({ Token::Kind::Operator, "||" });
            else
                tokens.push_back ({ Token::Kind::Name, name });

            continue;
        }

        if (c == '(' || c == '[' || c == '{')
        {
            tokens.push_back ({ Token::Kind::Open, "(" });
            ++i;
            continue;
        }

        if (c == ')' || c == ']' || c == '}')
        {
            tokens.push_back ({ Token::Kind::Close, ")" });
            ++i;
            continue;
        }

        if (c == ',')
        {
            tokens.push_back ({ Token::Kind::Comma, "," });
            ++i;
            continue;
        }

        std::string op;
        for (auto* candidate : twoCharOperators)
            if (s.compare (i, 2, candidate) == 0)
                op = candidate;

        if (op.empty() && singleCharOperators.find (c) != std::string::npos)
            op = std::string (1, c);

        if (op.empty())
            return std::nullopt;

        const auto translated = translateOperator (op);
        if (! translated)
            return std::nullopt;

        tokens.push_back ({ Token::Kind::Operator, *translated });
        i += op.size();
    }

    return tokens;
}

bool needsImplicitMultiplication (const Token& previous, const Token& next) noexcept
{
    using Kind = Token::Kind;

    if (previous.kind == Kind::Number)
        return next.kind == Kind::Name || next.kind == Kind::Open;

    if (previous.kind == Kind::Close)
        return next.kind == Kind::Open || next.kind == Kind::Name || next.kind == Kind::Number;

    return false;
}

std::optional<std::string> translateToEngineSyntax (const std::string& text)
{
    const auto tokens = tokenize (text);
    if (! tokens || tokens->empty())
        return std::nullopt;

    auto isWord = [] (const Token& t) { return t.kind == Token::Kind::Number || t.kind == Token::Kind::Name; };

    // Tokens are joined without blanks (the engine wants a function name right before its
    // bracket); only two words in a row keep a blank, so they stay two tokens and fail as such.
    std::string result;
    for (std::size_t i = 0; i < tokens->size(); ++i)
    {
        const auto& token = (*tokens)[i];

        if (i > 0)
        {
            const auto& previous = (*tokens)[i - 1];

            if (needsImplicitMultiplication (previous, token))
                result += '*';
            else if (isWord (previous) && isWord (token))
                result += ' ';
        }

        result += token.text;
    }

    return result;
}

//==============================================================================
// The function library. The engine's own function and constant tables are cleared so that exactly
// this set (and nothing the language does not name) is available.

constexpr double pi = 3.141592653589793;

double sgn (double v) { return v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0); }
double frac (double v) { return v - std::trunc (v); }
double sinc (double v) { return std::abs (v) >= std::numeric_limits<double>::epsilon() ? std::sin (v) / v : 1.0; }
double logicalNot (double v) { return v == 0.0 ? 1.0 : 0.0; }
double clampValue (double lo, double v, double hi) { return v < lo ? lo : (v > hi ? hi : v); }
double ifThenElse (double condition, double a, double b) { return condition != 0.0 ? a : b; }
double logn (double v, double base) { return std::log (v) / std::log (base); }

double root (double v, double degree)
{
    if (degree < 0.0 || std::isnan (degree))
        return std::numeric_limits<double>::quiet_NaN();

    const auto n = std::trunc (degree);
    if (v < 0.0 && std::fmod (n, 2.0) == 1.0)
        return -std::pow (-v, 1.0 / n); // odd roots of negative numbers are real

    return std::pow (v, 1.0 / n);
}

double minOf (const double* values, int count)
{
    double result = values[0];
    for (int i = 1; i < count; ++i)
        result = values[i] < result ? values[i] : result;
    return result;
}

double maxOf (const double* values, int count)
{
    double result = values[0];
    for (int i = 1; i < count; ++i)
        result = values[i] > result ? values[i] : result;
    return result;
}

double sumOf (const double* values, int count)
{
    double result = 0.0;
    for (int i = 0; i < count; ++i)
        result += values[i];
    return result;
}

double averageOf (const double* values, int count) { return sumOf (values, count) / count; }

void defineLanguage (mu::Parser& parser)
{
    using Unary = double (*) (double);
    using Binary = double (*) (double, double);

    parser.ClearConst();
    parser.ClearFun();
    parser.ClearPostfixOprt();

    parser.DefineConst ("pi", pi);
    parser.DefineConst ("epsilon", 1e-10);
    parser.DefineConst ("inf", std::numeric_limits<double>::infinity());
    parser.DefineConst ("true", 1.0);
    parser.DefineConst ("false", 0.0);

    const std::pair<const char*, Unary> unary[] = {
        { "sin", [] (double v) { return std::sin (v); } },
        { "cos", [] (double v) { return std::cos (v); } },
        { "tan", [] (double v) { return std::tan (v); } },
        { "asin", [] (double v) { return std::asin (v); } },
        { "acos", [] (double v) { return std::acos (v); } },
        { "atan", [] (double v) { return std::atan (v); } },
        { "sinh", [] (double v) { return std::sinh (v); } },
        { "cosh", [] (double v) { return std::cosh (v); } },
        { "tanh", [] (double v) { return std::tanh (v); } },
        { "asinh", [] (double v) { return std::asinh (v); } },
        { "acosh", [] (double v) { return std::acosh (v); } },
        { "atanh", [] (double v) { return std::atanh (v); } },
        { "exp", [] (double v) { return std::exp (v); } },
        { "expm1", [] (double v) { return std::expm1 (v); } },
        { "log", [] (double v) { return std::log (v); } },
        { "log10", [] (double v) { return std::log10 (v); } },
        { "log2", [] (double v) { return std::log2 (v); } },
        { "log1p", [] (double v) { return std::log1p (v); } },
        { "sqrt", [] (double v) { return std::sqrt (v); } },
        { "abs", [] (double v) { return std::abs (v); } },
        { "sgn", sgn },
        { "frac", frac },
        { "trunc", [] (double v) { return std::trunc (v); } },
        { "round", [] (double v) { return std::round (v); } }, // halves away from zero
        { "floor", [] (double v) { return std::floor (v); } },
        { "ceil", [] (double v) { return std::ceil (v); } },
        { "erf", [] (double v) { return std::erf (v); } },
        { "erfc", [] (double v) { return std::erfc (v); } },
        { "sinc", sinc },
        { "sec", [] (double v) { return 1.0 / std::cos (v); } },
        { "csc", [] (double v) { return 1.0 / std::sin (v); } },
        { "cot", [] (double v) { return 1.0 / std::tan (v); } },
        { "deg2rad", [] (double v) { return v * pi / 180.0; } },
        { "rad2deg", [] (double v) { return v * 180.0 / pi; } },
        { "not", logicalNot },
    };

    for (const auto& [name, function] : unary)
        parser.DefineFun (name, function);

    const std::pair<const char*, Binary> binary[] = {
        { "hypot", [] (double a, double b) { return std::hypot (a, b); } },
        { "atan2", [] (double a, double b) { return std::atan2 (a, b); } },
        { "pow", [] (double a, double b) { return std::pow (a, b); } },
        { "mod", [] (double a, double b) { return std::fmod (a, b); } },
        { "logn", logn },
        { "root", root },
    };

    for (const auto& [name, function] : binary)
        parser.DefineFun (name, function);

    parser.DefineFun ("clamp", clampValue);
    parser.DefineFun ("if", ifThenElse);
    parser.DefineFun ("min", minOf);
    parser.DefineFun ("max", maxOf);
    parser.DefineFun ("sum", sumOf);
    parser.DefineFun ("avg", averageOf);

    parser.DefineOprt ("%", [] (double a, double b) { return std::fmod (a, b); }, mu::prMUL_DIV, mu::oaLEFT, true);
}

} // namespace

//==============================================================================
struct EquationEvaluator::Engine
{
    explicit Engine (EquationEvaluator& owner)
    {
        defineLanguage (parser);
        parser.DefineVar ("x", &owner.x);
        parser.DefineVar ("n", &owner.n);
        parser.DefineVar ("m", &owner.m);
    }

    mu::Parser parser;
};

EquationEvaluator::EquationEvaluator()
{
    try
    {
        engine = std::make_unique<Engine> (*this);
    }
    catch (...)
    {
        engine.reset(); // compile() reports the failure
    }
}

EquationEvaluator::~EquationEvaluator() = default;

bool EquationEvaluator::compile (const juce::String& text)
{
    compiled = false;

    if (engine == nullptr || text.length() > maxTextLength)
        return false;

    try
    {
        const auto translated = translateToEngineSyntax (text.toStdString());
        if (! translated)
            return false;

        // The engine parses lazily: the first evaluation is where syntax errors surface.
        engine->parser.SetExpr (*translated);
        const auto value = engine->parser.Eval();
        juce::ignoreUnused (value);

        // "a, b" would give several results; a lane curve is one value per point.
        compiled = engine->parser.GetNumResults() == 1;
    }
    catch (...)
    {
        compiled = false;
    }

    return compiled;
}

double EquationEvaluator::evaluate() noexcept
{
    if (! compiled)
        return std::numeric_limits<double>::quiet_NaN();

    try
    {
        return engine->parser.Eval();
    }
    catch (...)
    {
        return std::numeric_limits<double>::quiet_NaN();
    }
}

} // namespace dsp_core
