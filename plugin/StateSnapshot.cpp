#include "plugin/StateSnapshot.h"

#include "transfer_function_editor/controllers/EditingStateComparison.h"

#include <cmath>

namespace plugin_undo
{

namespace
{
constexpr double parameterTolerance = 1e-6;

bool sameSettings (const StateSnapshot& a, const StateSnapshot& b)
{
    // A snapshot taken without settings says nothing about them.
    if (! a.hasSettings || ! b.hasSettings)
        return a.hasSettings == b.hasSettings;

    return a.oversampling == b.oversampling && a.dcBlocking == b.dcBlocking && a.overflowMode == b.overflowMode
           && a.gainLink == b.gainLink && a.autoNormalize == b.autoNormalize
           // The link's reference is heard only while the link is on.
           && (! a.gainLink || std::abs (a.gainLinkReference - b.gainLinkReference) <= parameterTolerance);
}

bool sameParameterValues (const StateSnapshot& a, const StateSnapshot& b)
{
    if (a.parameterValues.size() != b.parameterValues.size())
        return false;

    for (const auto& [id, value] : a.parameterValues)
    {
        const auto other = b.parameterValues.find (id);
        if (other == b.parameterValues.end() || ! (std::abs ((double) value - (double) other->second) <= parameterTolerance))
            return false;
    }
    return true;
}
} // namespace

bool operator== (const StateSnapshot& a, const StateSnapshot& b)
{
    if (a.controllers.size() != b.controllers.size() || a.presetPath != b.presetPath || a.mixerMode != b.mixerMode)
        return false;

    for (const auto& [id, snapshot] : a.controllers)
    {
        const auto other = b.controllers.find (id);
        // Gestures count too: recording one leaves the anchors where they are.
        if (other == b.controllers.end() || ! transfer_function_editor::Controllers::editingStatesMatch (snapshot, other->second))
            return false;
    }

    // Parameters and settings take part, so that a step that only moves knobs or switches (a
    // preset load that touches no lane, say) is still recorded and can be undone.
    return sameParameterValues (a, b) && sameSettings (a, b);
}

} // namespace plugin_undo
