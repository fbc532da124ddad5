#pragma once

// Everything spline: curve evaluation and rendering, tangent rules, editing helpers, odd-symmetry
// classification, fitting and gesture resampling.

#include "dsp_core/AnchorPoint.h"
#include "dsp_core/spline/GestureResampling.h"
#include "dsp_core/spline/OddSymmetry.h"
#include "dsp_core/spline/SplineCurve.h"
#include "dsp_core/spline/SplineEditing.h"
#include "dsp_core/spline/SplineFitting.h"
#include "dsp_core/spline/SplineTangents.h"
#include "dsp_core/spline/SplineTypes.h"
