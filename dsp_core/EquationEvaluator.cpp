#include "dsp_core/EquationEvaluator.h"

#include <muParser.h>

#include <algorithm>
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
        Semicolon,
        Operator
    };

    Kind kind;
    std::string text;
    std::size_t at = 0; // offset of the token in the text written, for saying where a fault lies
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

// The engine spellings of the logic operators written as words. Made of characters the
// tokenizer never passes on, so a text can only reach them through the words.
constexpr const char* nandOperator = "~&";
constexpr const char* norOperator = "~|";
constexpr const char* xorOperator = "~^";
constexpr const char* xnorOperator = "~=";

std::optional<std::string> wordOperator (const std::string& name)
{
    if (name == "and")
        return std::string ("&&");
    if (name == "or")
        return std::string ("||");
    if (name == "nand")
        return std::string (nandOperator);
    if (name == "nor")
        return std::string (norOperator);
    if (name == "xor")
        return std::string (xorOperator);
    if (name == "xnor")
        return std::string (xnorOperator);

    return std::nullopt;
}

/** Splits a text into tokens; nullopt for characters the language does not know. */
std::optional<std::vector<Token>> tokenize (const std::string& s, std::size_t* refusedAt = nullptr)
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
            tokens.push_back ({ Token::Kind::Number, s.substr (i, end - i), i });
            i = end;
            continue;
        }

        if (isLetter (c))
        {
            const auto start = i;
            std::string name;
            while (i < s.size() && (isLetter (s[i]) || isDigit (s[i]) || s[i] == '_'))
                name += toLower (s[i++]);

            if (const auto word = wordOperator (name))
                tokens.push_back ({ Token::Kind::Operator, *word, start });
            else
                tokens.push_back ({ Token::Kind::Name, name, start });

            continue;
        }

        if (c == '(' || c == '[' || c == '{')
        {
            tokens.push_back ({ Token::Kind::Open, "(", i });
            ++i;
            continue;
        }

        if (c == ')' || c == ']' || c == '}')
        {
            tokens.push_back ({ Token::Kind::Close, ")", i });
            ++i;
            continue;
        }

        if (c == ',')
        {
            tokens.push_back ({ Token::Kind::Comma, ",", i });
            ++i;
            continue;
        }

        if (c == ';')
        {
            tokens.push_back ({ Token::Kind::Semicolon, ";", i });
            ++i;
            continue;
        }

        std::string op;
        for (auto* candidate : twoCharOperators)
            if (s.compare (i, 2, candidate) == 0)
                op = candidate;

        if (op.empty() && singleCharOperators.find (c) != std::string::npos)
            op = std::string (1, c);

        const auto translated = op.empty() ? std::nullopt : translateOperator (op);
        if (! translated)
        {
            if (refusedAt != nullptr)
                *refusedAt = i;
            return std::nullopt;
        }

        tokens.push_back ({ Token::Kind::Operator, *translated, i });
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

//==============================================================================
// The statement form "if (c) a; else b" (also with "{ }" blocks and chained "else if") is one
// expression in the language; it becomes the engine's "(c) ? (a) : (b)". Any other ";" would
// separate statements, which a lane curve has no use for, and fails.

using TokenRange = std::pair<std::size_t, std::size_t>; // [first, last)

/** What the rewriting could not make sense of: the word at fault, where it is written, and the
    fix in the words of the form. */
struct RewriteFault
{
    std::size_t at = 0;
    std::string subject, fix;
};

constexpr const char* ifForm = "if (condition) a else b";

bool isName (const std::vector<Token>& tokens, std::size_t i, const char* name)
{
    return i < tokens.size() && tokens[i].kind == Token::Kind::Name && tokens[i].text == name;
}

/** The index of the bracket closing the one at `open`, or nullopt. */
std::optional<std::size_t> matchingClose (const std::vector<Token>& tokens, std::size_t open, std::size_t last)
{
    int depth = 0;
    for (auto i = open; i < last; ++i)
    {
        if (tokens[i].kind == Token::Kind::Open)
            ++depth;
        else if (tokens[i].kind == Token::Kind::Close && --depth == 0)
            return i;
    }
    return std::nullopt;
}

/** The first comma at the range's own bracket depth, or the range's end. */
std::size_t endOfArgument (const std::vector<Token>& tokens, TokenRange range)
{
    int depth = 0;
    for (auto i = range.first; i < range.second; ++i)
    {
        const auto kind = tokens[i].kind;
        depth += kind == Token::Kind::Open ? 1 : (kind == Token::Kind::Close ? -1 : 0);
        if (depth == 0 && kind == Token::Kind::Comma)
            return i;
    }
    return range.second;
}

bool rewriteRange (const std::vector<Token>& tokens, TokenRange range, std::vector<Token>& out, RewriteFault* fault);

/** Where in the text a token made by the rewriting stands: at the token `index` names, or at
    the end of the text when there is none. */
std::size_t positionOf (const std::vector<Token>& tokens, std::size_t index)
{
    if (index < tokens.size())
        return tokens[index].at;
    return tokens.empty() ? 0 : tokens.back().at + tokens.back().text.size();
}

bool appendGroup (const std::vector<Token>& tokens, TokenRange range, std::vector<Token>& out, RewriteFault* fault)
{
    out.push_back ({ Token::Kind::Open, "(", positionOf (tokens, range.first > 0 ? range.first - 1 : 0) });
    if (! rewriteRange (tokens, range, out, fault))
        return false;
    out.push_back ({ Token::Kind::Close, ")", positionOf (tokens, range.second) });
    return true;
}

/** Rewrites the statement-form if starting at `i` (the "if" token); its alternative runs to the
    end of the range or of the function argument it sits in. Gives the index after it. */
std::optional<std::size_t> rewriteIfStatement (const std::vector<Token>& tokens, std::size_t i, std::size_t close, std::size_t last, std::vector<Token>& out,
                                               RewriteFault* fault)
{
    const auto refuse = [fault] (std::size_t at, std::string subject, std::string fix) -> std::optional<std::size_t>
    {
        if (fault != nullptr && fault->subject.empty())
            *fault = { at, std::move (subject), std::move (fix) };
        return std::nullopt;
    };

    // The consequent runs to the "else" at its own bracket depth, a ";" right before it allowed.
    std::size_t consequentEnd = close + 1;
    int depth = 0;
    for (; consequentEnd < last; ++consequentEnd)
    {
        const auto& token = tokens[consequentEnd];
        depth += token.kind == Token::Kind::Open ? 1 : (token.kind == Token::Kind::Close ? -1 : 0);
        if (depth != 0)
            continue;
        if (token.kind == Token::Kind::Name && token.text == "else")
            break;
        if (token.kind == Token::Kind::Semicolon && ! isName (tokens, consequentEnd + 1, "else"))
            return refuse (token.at, "\";\"", "separates statements, and a curve is one expression: " + std::string (ifForm)); // a statement list
        if (token.kind == Token::Kind::Semicolon)
            break;
    }

    // Without an "else" the curve would have no value where the condition fails.
    if (consequentEnd == close + 1)
        return refuse (tokens[i].at, "\"if\"", "needs a value after its condition: " + std::string (ifForm));
    if (consequentEnd >= last)
        return refuse (tokens[i].at, "\"if\"", "needs an \"else\" and a value for where its condition fails: " + std::string (ifForm));

    const auto elseIndex = tokens[consequentEnd].kind == Token::Kind::Semicolon ? consequentEnd + 1 : consequentEnd;
    const auto alternativeEnd = endOfArgument (tokens, { elseIndex + 1, last });
    if (alternativeEnd == elseIndex + 1)
        return refuse (tokens[elseIndex].at, "\"else\"", "needs a value after it: " + std::string (ifForm));

    out.push_back ({ Token::Kind::Open, "(", tokens[i].at });
    if (! appendGroup (tokens, { i + 2, close }, out, fault))
        return std::nullopt;
    out.push_back ({ Token::Kind::Operator, "?", tokens[close].at });
    if (! appendGroup (tokens, { close + 1, consequentEnd }, out, fault))
        return std::nullopt;
    out.push_back ({ Token::Kind::Operator, ":", tokens[consequentEnd].at });
    if (! appendGroup (tokens, { elseIndex + 1, alternativeEnd }, out, fault))
        return std::nullopt;
    out.push_back ({ Token::Kind::Close, ")", positionOf (tokens, alternativeEnd) });
    return alternativeEnd;
}

bool rewriteRange (const std::vector<Token>& tokens, TokenRange range, std::vector<Token>& out, RewriteFault* fault)
{
    for (auto i = range.first; i < range.second; ++i)
    {
        const auto& token = tokens[i];

        if (token.kind == Token::Kind::Semicolon)
            return false;

        if (token.kind != Token::Kind::Open && ! (isName (tokens, i, "if") && i + 1 < range.second && tokens[i + 1].kind == Token::Kind::Open))
        {
            out.push_back (token);
            continue;
        }

        const auto open = token.kind == Token::Kind::Open ? i : i + 1;
        const auto close = matchingClose (tokens, open, range.second);
        if (! close)
            return false;

        // "if (c, a, b)" is the function; "if (c) a; else b" the statement form.
        if (token.kind == Token::Kind::Name && endOfArgument (tokens, { open + 1, *close }) == *close)
        {
            const auto next = rewriteIfStatement (tokens, i, *close, range.second, out, fault);
            if (! next)
                return false;
            i = *next - 1; // the loop steps onto the comma (or the end) after the alternative
            continue;
        }

        if (token.kind == Token::Kind::Name)
            out.push_back (token);
        if (! appendGroup (tokens, { open + 1, *close }, out, fault))
            return false;
        i = *close;
    }
    return true;
}

/** The text in the engine's syntax. `origins`, when given, receives for each character of the
    result the offset in `text` it came from, so that the engine's positions can be told in the
    user's terms. */
std::optional<std::string> translateToEngineSyntax (const std::string& text, std::vector<std::size_t>* origins = nullptr,
                                                    RewriteFault* fault = nullptr)
{
    const auto rawTokens = tokenize (text);
    if (! rawTokens || rawTokens->empty())
        return std::nullopt;

    std::vector<Token> rewritten;
    if (! rewriteRange (*rawTokens, { 0, rawTokens->size() }, rewritten, fault))
        return std::nullopt;

    auto isWord = [] (const Token& t) { return t.kind == Token::Kind::Number || t.kind == Token::Kind::Name; };

    // Tokens are joined without blanks (the engine wants a function name right before its
    // bracket); only two words in a row keep a blank, so they stay two tokens and fail as such.
    std::string result;
    for (std::size_t i = 0; i < rewritten.size(); ++i)
    {
        const auto& token = rewritten[i];

        if (i > 0)
        {
            const auto& previous = rewritten[i - 1];

            if (needsImplicitMultiplication (previous, token))
                result += '*';
            else if (isWord (previous) && isWord (token))
                result += ' ';
        }

        if (origins != nullptr)
        {
            origins->resize (result.size(), token.at);
            // Names and numbers keep their length; a translated operator points at its start.
            const bool sameLength = token.kind == Token::Kind::Name || token.kind == Token::Kind::Number;
            for (std::size_t k = 0; k < token.text.size(); ++k)
                origins->push_back (token.at + (sameLength ? k : 0));
        }

        result += token.text;
    }

    return result;
}

//==============================================================================
// Saying what is wrong with a text that does not compile, in the user's terms: what is missing or
// unexpected, and the column (from 1, in characters) of the text written where it lies.

juce::String quoted (const juce::String& t) { return "\"" + t + "\""; }

juce::String columnOf (const std::string& text, std::size_t offset)
{
    offset = std::min (offset, text.size());
    return "column " + juce::String (juce::String::fromUTF8 (text.data(), (int) offset).length() + 1);
}

/** The text as written from `offset` to the next token (or the end), without blanks. */
juce::String writtenAt (const std::string& text, const std::vector<Token>& tokens, std::size_t offset)
{
    auto end = text.size();
    for (const auto& token : tokens)
        if (token.at > offset)
            end = std::min (end, token.at);
    offset = std::min (offset, text.size());
    return juce::String::fromUTF8 (text.data() + offset, (int) (end - offset)).trim();
}

/** The operand written right before `offset` (a name, a number or a bracketed group), for a fix
    that keeps it; empty when there is none. */
juce::String operandBefore (const std::string& text, std::size_t offset)
{
    const auto tokens = tokenize (text.substr (0, offset)).value_or (std::vector<Token>());
    if (tokens.empty())
        return {};
    const auto& last = tokens.back();
    if (last.kind == Token::Kind::Name || last.kind == Token::Kind::Number)
        return juce::String::fromUTF8 (text.data() + last.at, (int) last.text.size());
    if (last.kind != Token::Kind::Close)
        return {};
    int depth = 0;
    for (auto i = tokens.size(); i-- > 0;)
    {
        depth += tokens[i].kind == Token::Kind::Close ? 1 : (tokens[i].kind == Token::Kind::Open ? -1 : 0);
        if (depth == 0)
            return juce::String::fromUTF8 (text.data() + tokens[i].at, (int) (last.at + 1 - tokens[i].at));
    }
    return {};
}

/** The fix for a character of typesetting or another keyboard that the language spells in ASCII
    (": use \"-\""), empty for any other. */
juce::String fixForForeignCharacter (const juce::String& character, const std::string& text, std::size_t offset)
{
    struct Spelling
    {
        juce::juce_wchar written;
        const char* ascii;
    };
    static constexpr Spelling operators[] = {
        { 0x2212, "-" }, { 0x2013, "-" }, { 0x2014, "-" }, { 0x00D7, "*" }, { 0x00B7, "*" }, { 0x22C5, "*" },
        { 0x00F7, "/" }, { 0x2264, "<=" }, { 0x2265, ">=" }, { 0x2260, "!=" }, { 0x03C0, "pi" },
    };
    static constexpr Spelling powers[] = { { 0x00B2, "^2" }, { 0x00B3, "^3" } };

    const auto c = character[0];
    for (const auto& spelling : operators)
        if (spelling.written == c)
            return ": use " + quoted (spelling.ascii);

    for (const auto& spelling : powers)
        if (spelling.written == c)
        {
            const auto base = operandBefore (text, offset);
            return ": use " + juce::String (spelling.ascii) + (base.isNotEmpty() ? ", as in " + base + spelling.ascii : juce::String());
        }

    if (c == 0x221A)
        return ": use sqrt(...)";
    return {};
}

/** A fault found before the engine sees the text: a character the language lacks, or brackets
    that do not pair. Empty when there is neither. */
juce::String describeTextProblem (const std::string& text)
{
    std::size_t refusedAt = 0;
    const auto tokens = tokenize (text, &refusedAt);
    if (! tokens)
    {
        if (text.compare (refusedAt, 2, ":=") == 0)
            return "\":=\" at " + columnOf (text, refusedAt) + " assigns, and a curve cannot";
        const auto character = juce::String::fromUTF8 (text.data() + refusedAt, (int) (text.size() - refusedAt)).substring (0, 1);
        return quoted (character) + " at " + columnOf (text, refusedAt) + " is not part of the language"
               + fixForForeignCharacter (character, text, refusedAt);
    }

    std::vector<std::size_t> unclosed;
    for (const auto& token : *tokens)
    {
        if (token.kind == Token::Kind::Open)
        {
            unclosed.push_back (token.at);
        }
        else if (token.kind == Token::Kind::Close)
        {
            if (unclosed.empty())
                return quoted (juce::String::charToString ((juce::juce_wchar) (unsigned char) text[token.at]))
                       + " at " + columnOf (text, token.at) + " closes nothing";
            unclosed.pop_back();
        }
    }

    if (! unclosed.empty())
    {
        const auto open = (unsigned char) text[unclosed.back()];
        const char close = open == '[' ? ']' : (open == '{' ? '}' : ')');
        return quoted (juce::String::charToString ((juce::juce_wchar) close)) + " is missing: the "
               + quoted (juce::String::charToString ((juce::juce_wchar) open)) + " at " + columnOf (text, unclosed.back())
               + " is never closed";
    }

    return {};
}

/** True when the text names the variable (one letter, either case) as a name of its own: the x
    of "exp(x)", not the one inside "exp" or "max". Words and numbers are read as the tokenizer
    reads them, whatever else the text holds (a slip it refuses included). */
bool namesVariable (const std::string& text, char variable)
{
    for (std::size_t i = 0; i < text.size();)
    {
        if (isDigit (text[i]) || (text[i] == '.' && i + 1 < text.size() && isDigit (text[i + 1])))
        {
            i = scanNumber (text, i);
        }
        else if (isLetter (text[i]))
        {
            const auto start = i;
            while (i < text.size() && (isLetter (text[i]) || isDigit (text[i]) || text[i] == '_'))
                ++i;
            if (i - start == 1 && toLower (text[start]) == variable)
                return true;
        }
        else
        {
            ++i;
        }
    }
    return false;
}

/** True when the text is written in n and not in x: a harmonic text as its writer meant it. A
    text that names neither (a constant, or a slip such as "y*2") is no harmonic text. */
bool writtenInHarmonics (const std::string& text)
{
    return ! namesVariable (text, 'x') && namesVariable (text, 'n');
}

/** A "," written between two digits ("3,5"), where a decimal point was meant, told with the fix.
    Empty when there is none. */
juce::String describeDecimalComma (const std::string& text)
{
    const auto tokens = tokenize (text).value_or (std::vector<Token>());
    for (std::size_t i = 1; i + 1 < tokens.size(); ++i)
    {
        const auto& before = tokens[i - 1];
        const auto& after = tokens[i + 1];
        const auto digits = [] (const Token& t) { return t.kind == Token::Kind::Number && std::all_of (t.text.begin(), t.text.end(), isDigit); };
        if (tokens[i].kind != Token::Kind::Comma || ! digits (before) || ! digits (after)
            || before.at + before.text.size() != tokens[i].at || tokens[i].at + 1 != after.at)
            continue;
        return "the \",\" at " + columnOf (text, tokens[i].at) + " starts a second value, and a curve takes one: use \".\" for decimals: "
               + juce::String (before.text + "." + after.text);
    }
    return {};
}

/** A conditional "a ? b" without its ":" part, told with the fix at the "?" that lacks it. */
juce::String describeMissingColon (const std::string& text)
{
    std::vector<std::size_t> open;
    for (const auto& token : tokenize (text).value_or (std::vector<Token>()))
    {
        if (token.kind == Token::Kind::Operator && token.text == "?")
            open.push_back (token.at);
        else if (token.kind == Token::Kind::Operator && token.text == ":" && ! open.empty())
            open.pop_back();
    }
    const auto where = open.empty() ? juce::String() : " at " + columnOf (text, open.back());
    return "\"?\"" + where + " needs its \":\" part: a ? b : c";
}

/** A function named without its brackets ("sin x"), told with the fix. Empty when every function
    name is followed by its bracket. */
juce::String describeBareFunction (const std::string& text, const mu::funmap_type& functions)
{
    const auto tokens = tokenize (text).value_or (std::vector<Token>());
    for (std::size_t i = 0; i < tokens.size(); ++i)
    {
        const auto& token = tokens[i];
        if (token.kind != Token::Kind::Name || functions.find (token.text) == functions.end())
            continue;
        if (i + 1 < tokens.size() && tokens[i + 1].kind == Token::Kind::Open)
            continue;

        const auto name = juce::String (token.text);
        if (token.text == "if")
            return quoted (name) + " at " + columnOf (text, token.at) + " needs brackets around its condition: " + ifForm;

        const bool argumentFollows = i + 1 < tokens.size() && (tokens[i + 1].kind == Token::Kind::Name || tokens[i + 1].kind == Token::Kind::Number);
        const bool harmonic = writtenInHarmonics (text);
        const auto argument = argumentFollows ? juce::String (tokens[i + 1].text) : juce::String (harmonic ? "n" : "x");
        return quoted (name) + " at " + columnOf (text, token.at) + " needs brackets: " + name + "(" + argument + ")";
    }
    return {};
}

/** The operand written from token `i` on (a signed name, number, call or bracketed group), as
    written; empty when none starts there. */
juce::String operandFrom (const std::string& text, const std::vector<Token>& tokens, std::size_t i)
{
    if (i >= tokens.size())
        return {};
    const auto start = tokens[i].at;
    if (tokens[i].kind == Token::Kind::Operator && (tokens[i].text == "-" || tokens[i].text == "+"))
        ++i;
    if (i >= tokens.size())
        return {};

    auto last = i;
    if (tokens[i].kind == Token::Kind::Name && i + 1 < tokens.size() && tokens[i + 1].kind == Token::Kind::Open)
        ++last;
    else if (tokens[i].kind != Token::Kind::Open && tokens[i].kind != Token::Kind::Name && tokens[i].kind != Token::Kind::Number)
        return {};

    if (tokens[last].kind == Token::Kind::Open)
    {
        const auto close = matchingClose (tokens, last, tokens.size());
        if (! close)
            return {};
        last = *close;
    }
    const auto end = tokens[last].at + tokens[last].text.size();
    return juce::String::fromUTF8 (text.data() + start, (int) (end - start));
}

/** The slips most often typed, told with their fix: a power written "**", Euler's number written
    "e", and a curve written as an equation ("y = ..."). Empty when there is none. */
juce::String describeCommonSlip (const std::string& text, const mu::ParserBase& parser)
{
    const auto tokens = tokenize (text).value_or (std::vector<Token>());
    const auto isOperator = [&] (std::size_t i, const char* op) { return i < tokens.size() && tokens[i].kind == Token::Kind::Operator && tokens[i].text == op; };
    const auto known = [&] (const std::string& name)
    {
        return name == "x" || name == "n" || name == "m" || parser.GetFunDef().count (name) != 0 || parser.GetConst().count (name) != 0;
    };

    for (std::size_t i = 0; i + 1 < tokens.size(); ++i)
    {
        if (isOperator (i, "*") && isOperator (i + 1, "*") && tokens[i + 1].at == tokens[i].at + 1)
        {
            const auto base = i > 0 ? operandBefore (text, tokens[i].at) : juce::String();
            const auto exponent = operandFrom (text, tokens, i + 2);
            const auto example = base.isNotEmpty() && exponent.isNotEmpty() ? base + "^" + exponent : juce::String ("x^2");
            return "\"**\" at " + columnOf (text, tokens[i].at) + " is no power here: use ^, as in " + example;
        }
    }

    for (std::size_t i = 0; i < tokens.size(); ++i)
    {
        if (tokens[i].kind != Token::Kind::Name || tokens[i].text != "e" || known ("e"))
            continue;
        const auto exponent = isOperator (i + 1, "^") ? operandFrom (text, tokens, i + 2) : juce::String();
        const auto power = exponent.isNotEmpty() ? "e^" + exponent : juce::String ("e");
        auto argument = exponent.isNotEmpty() ? exponent : juce::String ("1");
        if (argument.startsWithChar ('(') && argument.endsWithChar (')'))
            argument = argument.substring (1, argument.length() - 1);
        return "\"e\" at " + columnOf (text, tokens[i].at) + " is no name of the language: write " + power + " as exp(" + argument + ")";
    }

    // A head "y =" or "g(x) =" before the curve: the name is unknown, the "=" a single one.
    std::size_t equals = 1;
    if (tokens.size() > 1 && tokens[1].kind == Token::Kind::Open)
        if (const auto close = matchingClose (tokens, 1, tokens.size()))
            equals = *close + 1;
    if (! tokens.empty() && tokens[0].kind == Token::Kind::Name && ! known (tokens[0].text) && isOperator (equals, "==")
        && text.compare (tokens[equals].at, 2, "==") != 0 && equals + 1 < tokens.size())
    {
        const auto head = juce::String::fromUTF8 (text.data() + tokens[0].at, (int) (tokens[equals].at + 1 - tokens[0].at));
        const auto rightHandSide = juce::String::fromUTF8 (text.data() + tokens[equals + 1].at, (int) (text.size() - tokens[equals + 1].at)).trim();
        return quoted (head) + " names the curve, and the field holds only its value: write only the right-hand side: " + rightHandSide;
    }
    return {};
}

/** A fault of the rewriting, told at its column. */
juce::String describeRewriteFault (const std::string& text, const RewriteFault& fault)
{
    if (fault.subject.empty())
        return {};
    return juce::String (fault.subject) + " at " + columnOf (text, fault.at) + " " + juce::String (fault.fix);
}

/** The engine's refusal, told at the column of the text written. */
juce::String describeEngineProblem (const mu::ParserError& error, const std::string& text, const std::vector<std::size_t>& origins)
{
    const auto tokens = tokenize (text).value_or (std::vector<Token>());
    const int position = error.GetPos();
    const bool placed = position >= 0 && (std::size_t) position < origins.size();
    const auto offset = placed ? origins[(std::size_t) position] : text.size();
    const auto where = placed ? " at " + columnOf (text, offset) : juce::String (" at the end");
    const auto written = placed ? writtenAt (text, tokens, offset) : juce::String();
    const auto name = juce::String (error.GetToken());

    switch (error.GetCode())
    {
        case mu::ecMISSING_PARENS:      return "\")\" is missing";
        case mu::ecUNEXPECTED_EOF:      return "the expression ends where a value is expected";
        case mu::ecMISSING_ELSE_CLAUSE: return describeMissingColon (text);
        case mu::ecUNASSIGNABLE_TOKEN:
        {
            const auto unknown = "unknown name " + quoted (written.isNotEmpty() ? written : name) + where;
            // Neither x nor n: the curve's own variable was mistyped.
            const bool namesAVariable = namesVariable (text, 'x') || namesVariable (text, 'n');
            return namesAVariable ? unknown : unknown + ": a curve is written in x, its harmonics in n";
        }
        case mu::ecTOO_MANY_PARAMS:
        {
            const auto decimal = describeDecimalComma (text);
            return decimal.isNotEmpty() ? decimal : "too many arguments for " + quoted (name) + where;
        }
        case mu::ecTOO_FEW_PARAMS:      return "too few arguments for " + quoted (name) + where;
        case mu::ecUNEXPECTED_ARG_SEP:  return "unexpected \",\"" + where;
        default:                        break;
    }

    return written.isNotEmpty() ? "unexpected " + quoted (written) + where : "error" + where;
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
double truth (double v) { return v != 0.0 ? 1.0 : 0.0; }

// The remainder of a / b. fmod is exact and takes a step per bit of the quotient, thousands of
// steps for a divisor hundreds of orders of magnitude below the dividend; such a remainder lies
// below the dividend's own precision (it is smaller than b, and b is smaller than a ulp of a) and
// reads as a signed zero at once.
double remainderOf (double a, double b)
{
    if (std::isfinite (a) && std::isfinite (b) && b != 0.0 && std::abs (a) * 0x1p-60 > std::abs (b))
        return std::copysign (0.0, a);
    return std::fmod (a, b);
}

// Rounds to `places` decimals (0 ... 16, fractions dropped), halves away from zero.
double roundn (double v, double places)
{
    const auto p = std::pow (10.0, std::clamp (std::floor (places), 0.0, 16.0));
    return v < 0.0 ? std::ceil (v * p - 0.5) / p : std::floor (v * p + 0.5) / p;
}

double inRange (double lo, double v, double hi) { return lo <= v && v <= hi ? 1.0 : 0.0; }

// The inverse of clamp: a value inside the range snaps to its nearer bound, others stay.
double inverseClamp (double lo, double v, double hi)
{
    if (v <= lo || v >= hi)
        return v;
    return v - lo < hi - v ? lo : hi;
}

// Standard normal cumulative distribution.
double ncdf (double v) { return 0.5 * std::erfc (-v / std::sqrt (2.0)); }

// Equal within the language's epsilon, relative to the larger magnitude (at least 1).
double nearlyEqual (double a, double b)
{
    return std::abs (a - b) <= std::max (1.0, std::max (std::abs (a), std::abs (b))) * 1e-10 ? 1.0 : 0.0;
}

double notNearlyEqual (double a, double b) { return 1.0 - nearlyEqual (a, b); }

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

double productOf (const double* values, int count)
{
    double result = 1.0;
    for (int i = 0; i < count; ++i)
        result *= values[i];
    return result;
}

double allTrue (const double* values, int count)
{
    for (int i = 0; i < count; ++i)
        if (values[i] == 0.0)
            return 0.0;
    return 1.0;
}

double anyTrue (const double* values, int count)
{
    for (int i = 0; i < count; ++i)
        if (values[i] != 0.0)
            return 1.0;
    return 0.0;
}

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
        { "deg2grad", [] (double v) { return v * 400.0 / 360.0; } },
        { "grad2deg", [] (double v) { return v * 360.0 / 400.0; } },
        { "ncdf", ncdf },
        { "not", logicalNot },
    };

    for (const auto& [name, function] : unary)
        parser.DefineFun (name, function);

    const std::pair<const char*, Binary> binary[] = {
        { "hypot", [] (double a, double b) { return std::hypot (a, b); } },
        { "atan2", [] (double a, double b) { return std::atan2 (a, b); } },
        { "pow", [] (double a, double b) { return std::pow (a, b); } },
        { "mod", remainderOf },
        { "logn", logn },
        { "root", root },
        { "roundn", roundn },
        { "equal", nearlyEqual },
        { "not_equal", notNearlyEqual },
    };

    for (const auto& [name, function] : binary)
        parser.DefineFun (name, function);

    parser.DefineFun ("clamp", clampValue);
    parser.DefineFun ("iclamp", inverseClamp);
    parser.DefineFun ("inrange", inRange);
    parser.DefineFun ("if", ifThenElse);
    parser.DefineFun ("min", minOf);
    parser.DefineFun ("max", maxOf);
    parser.DefineFun ("sum", sumOf);
    parser.DefineFun ("avg", averageOf);
    parser.DefineFun ("mul", productOf);
    parser.DefineFun ("mand", allTrue);
    parser.DefineFun ("mor", anyTrue);

    parser.DefineOprt ("%", remainderOf, mu::prMUL_DIV, mu::oaLEFT, true);

    // nand binds like "and", the others like "or".
    parser.DefineOprt (nandOperator, [] (double a, double b) { return 1.0 - truth (a) * truth (b); }, mu::prLAND, mu::oaLEFT, true);
    parser.DefineOprt (norOperator, [] (double a, double b) { return truth (a) + truth (b) == 0.0 ? 1.0 : 0.0; }, mu::prLOR, mu::oaLEFT, true);
    parser.DefineOprt (xorOperator, [] (double a, double b) { return truth (a) != truth (b) ? 1.0 : 0.0; }, mu::prLOR, mu::oaLEFT, true);
    parser.DefineOprt (xnorOperator, [] (double a, double b) { return truth (a) == truth (b) ? 1.0 : 0.0; }, mu::prLOR, mu::oaLEFT, true);
}

} // namespace

static int costOf (const mu::ParserByteCode& program)
{
    int cost = 1;
    const auto* step = program.GetBase();
    for (std::size_t i = 0; step != nullptr && i < program.GetSize(); ++i)
    {
        switch (step[i].Cmd)
        {
            case mu::cmFUNC:
            case mu::cmFUNC_STR:
            case mu::cmFUNC_BULK:
            case mu::cmPOW:
                cost += EquationEvaluator::functionCallCost;
                break;
            default:
                cost += 1;
                break;
        }
    }
    return cost;
}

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
    problem.clear();

    if (engine == nullptr)
        return false;

    if (text.length() > maxTextLength)
    {
        problem = "longer than " + juce::String (maxTextLength) + " characters";
        return false;
    }

    const auto written = text.toStdString();
    std::vector<std::size_t> origins;

    try
    {
        RewriteFault fault;
        const auto translated = translateToEngineSyntax (written, &origins, &fault);
        if (! translated)
        {
            problem = describeTextProblem (written);
            if (problem.isEmpty())
                problem = describeRewriteFault (written, fault);
            return false;
        }

        // The engine parses lazily: the first evaluation is where syntax errors surface.
        engine->parser.SetExpr (*translated);
        const auto value = engine->parser.Eval();
        juce::ignoreUnused (value);

        // "a, b" would give several results; a lane curve is one value per point.
        compiled = engine->parser.GetNumResults() == 1;
        evaluationCost = compiled ? costOf (engine->parser.GetByteCode()) : 0;
        if (! compiled)
        {
            problem = describeDecimalComma (written);
            if (problem.isEmpty())
                problem = "it gives several values (separated by \",\"), and a curve takes one";
        }
    }
    catch (const mu::ParserError& error)
    {
        // Unpaired brackets are told by the brackets written, whatever the engine made of them.
        compiled = false;
        try
        {
            problem = describeTextProblem (written);
            if (problem.isEmpty())
                problem = describeCommonSlip (written, engine->parser);
            if (problem.isEmpty())
                problem = describeBareFunction (written, engine->parser.GetFunDef());
            if (problem.isEmpty())
                problem = describeEngineProblem (error, written, origins);
        }
        catch (...)
        {
            problem.clear();
        }
    }
    catch (...)
    {
        compiled = false;
        problem.clear();
    }

    return compiled;
}

bool isWrittenInHarmonics (const juce::String& text)
{
    return writtenInHarmonics (text.toStdString());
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
