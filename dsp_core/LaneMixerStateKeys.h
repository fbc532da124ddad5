#pragma once

#include <juce_core/juce_core.h>

/** Tree types and property keys of the "LaneMixer" state tree and the legacy
    "LayeredTransferFunction" tree. */
namespace dsp_core::lane_mixer_keys
{

// Tree types
inline const juce::Identifier laneMixer { "LaneMixer" };
inline const juce::Identifier lane { "Lane" };
inline const juce::Identifier splineAnchors { "SplineAnchors" };
inline const juce::Identifier anchor { "Anchor" };
inline const juce::Identifier gesture { "Gesture" };

// "LaneMixer"
inline const juce::Identifier formatVersion { "formatVersion" };
inline const juce::Identifier numLanes { "numLanes" };
inline const juce::Identifier nextLaneId { "nextLaneId" };
inline const juce::Identifier tableSize { "tableSize" };
inline const juce::Identifier mixerMode { "mixerMode" };
inline const juce::Identifier blendAmount { "blendAmount" };

// "Lane"
inline const juce::Identifier index { "index" };
inline const juce::Identifier laneId { "laneId" };
inline const juce::Identifier amplitude { "amplitude" };
inline const juce::Identifier blendDepth { "blendDepth" };
inline const juce::Identifier modulationDepthSlot1 { "modulationDepth_slot1" };
inline const juce::Identifier modulationDepthSlot2 { "modulationDepth_slot2" };
inline const juce::Identifier modulationDepth { "modulationDepth" }; // read from versions below 7 only
inline const juce::Identifier contentType { "contentType" };
inline const juce::Identifier harmonicNumber { "harmonicNumber" };
inline const juce::Identifier harmonicStrength { "harmonicStrength" };
inline const juce::Identifier equationText { "equationText" };
inline const juce::Identifier equationNormalize { "equationNormalize" }; // written only when false
inline const juce::Identifier presetSourcePath { "presetSourcePath" };
inline const juce::Identifier customName { "customName" }; // the typed name, else the curve's, else the one shown
inline const juce::Identifier userNamed { "userNamed" };   // on a typed name: an unmarked one is the curve's
inline const juce::Identifier oddSymmetryEnabled { "oddSymmetryEnabled" };
inline const juce::Identifier curveDataF32 { "curveDataF32" };
inline const juce::Identifier curveData { "curveData" }; // float64 samples of older writers, read only

// "Anchor" and "Gesture"
inline const juce::Identifier x { "x" };
inline const juce::Identifier y { "y" };
inline const juce::Identifier tangent { "tangent" };
inline const juce::Identifier homeX { "homeX" };
inline const juce::Identifier homeY { "homeY" };
inline const juce::Identifier samples { "samples" };
inline const juce::Identifier count { "count" };

// Legacy "LayeredTransferFunction" (read only)
inline const juce::Identifier layeredTransferFunction { "LayeredTransferFunction" };
inline const juce::Identifier coefficients { "coefficients" };
inline const juce::Identifier baseLayer { "BaseLayer" };
inline const juce::Identifier tableData { "tableData" };
inline const juce::Identifier splineLayer { "SplineLayer" };
inline const juce::Identifier anchors { "Anchors" };
inline const juce::Identifier hasCustomTangent { "hasCustomTangent" };

} // namespace dsp_core::lane_mixer_keys
