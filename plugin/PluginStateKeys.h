#pragma once

#include <juce_core/juce_core.h>

/** Tree types and keys of the plug-in state block. Stored in host projects: never rename. */
namespace plugin_core::state_keys
{

// The four trees of the block, in order.
inline const juce::Identifier parameters { "PARAMETERS" };
inline const juce::Identifier pluginSettings { "PluginSettings" };
inline const juce::Identifier laneMixer { "LaneMixer" };
inline const juce::Identifier automationMappings { "AutomationMappings" };

// What an older state may hold in place of "LaneMixer".
inline const juce::Identifier layeredTransferFunction { "LayeredTransferFunction" };

// "PARAMETERS" children (JUCE's own layout of the parameter tree)
inline const juce::Identifier param { "PARAM" };
inline const juce::Identifier id { "id" };
inline const juce::Identifier value { "value" };

// "PluginSettings"
inline const juce::Identifier oversampling { "oversampling" };
inline const juce::Identifier dcBlocking { "dcBlocking" };
inline const juce::Identifier overflowMode { "overflowMode" };
inline const juce::Identifier gainLink { "gainLink" };
inline const juce::Identifier gainLinkReference { "gainLinkReference" }; // absent in older states
inline const juce::Identifier hysteresis { "hysteresis" };
inline const juce::Identifier autoNormalize { "autoNormalize" };
inline const juce::Identifier softClipping { "softClipping" }; // older states, read only

// Additions to "LaneMixer"
inline const juce::Identifier editingMode { "editingMode" };
inline const juce::Identifier currentPresetPath { "currentPresetPath" };
inline const juce::Identifier currentPresetName { "currentPresetName" }; // only for a preset without a file (a preview)
// A preview's credit, which no file holds for a restore to read again; also a file's, beside
// "currentPresetCreditKept".
inline const juce::Identifier currentPresetArtist { "currentPresetArtist" };
inline const juce::Identifier currentPresetDescription { "currentPresetDescription" };
// True when the two keys above (absent: empty) also hold the credit of the file in
// "currentPresetPath", so that a restore need not read the file for it. Older states lack it:
// their file is read for its credit; older readers ignore it, and the credit beside a path.
inline const juce::Identifier currentPresetCreditKept { "currentPresetCreditKept" };
inline const juce::Identifier oddSymmetryEnabled { "oddSymmetryEnabled" }; // of the legacy tree

// "AutomationMappings"
inline const juce::Identifier slot { "Slot" };
inline const juce::Identifier index { "index" };
inline const juce::Identifier laneId { "laneId" };
inline const juce::Identifier kind { "kind" };
// The values of slots no lane is bound to, when any is not 0: six bytes per slot (kind, index,
// the value as a little-endian float32 in the group's units). A reader that does not know the key
// ignores it.
inline const juce::Identifier heldValues { "heldValues" };

} // namespace plugin_core::state_keys
