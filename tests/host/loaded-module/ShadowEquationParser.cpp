// A library with a build of the equation parser of its own, loaded by a host into its global scope
// before the plug-in, as a host linked against Debian's shared libmuparser loads it. Linked with
// the same muparser, it exports what that library's template code defines with default visibility
// (its maps of names, its list of value readers, its locale), under the names the module's copy
// of the parser uses too.
#include <muParser.h>

extern "C" __attribute__ ((visibility ("default"))) double halvoShadowParserEvaluate (double x)
{
    mu::Parser parser;
    parser.DefineVar ("x", &x);
    parser.SetExpr ("x * 2");
    return parser.Eval();
}
