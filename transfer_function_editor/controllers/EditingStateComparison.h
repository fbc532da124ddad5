#pragma once

#include "transfer_function_editor/Snapshot.h"

namespace transfer_function_editor::Controllers
{

// Whether two editing snapshots hold the same state for undo purposes: snapshot equality, plus
// equal morph gestures and home positions of every anchor. Recording a gesture leaves the anchor
// where it is, so plain snapshot equality would let such an edit go unrecorded and a later undo
// would silently drop the gesture.
bool editingStatesMatch (const Snapshot& a, const Snapshot& b);

// The gesture part alone: the same gesture samples and home positions, each within 1e-9.
bool morphGesturesMatch (const Snapshot& a, const Snapshot& b);

} // namespace transfer_function_editor::Controllers
