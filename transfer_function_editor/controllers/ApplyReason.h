#pragma once

namespace plugin_core
{

// Why an editing snapshot is being applied. Restoring treats every reason alike; the value
// documents the caller's intent.
enum class ApplyReason : int
{
    UndoRedo = 1,  // undo, redo or a cancelled transaction
    PresetLoad = 2 // a transfer-function or preset load of the processor
};

} // namespace plugin_core
