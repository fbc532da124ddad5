#include "dsp_core/LaneMixer.h"

#include "dsp_core/CurveOperations.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace dsp_core
{

namespace
{
inline double gridX (int k) noexcept
{
    return (2.0 * k) / (LaneMixer::tableSize - 1) - 1.0;
}

// One default lane: its harmonic and its two weights.
struct DefaultHarmonicLane
{
    int harmonicNumber;
    double amplitude;
    double blendDepth;
};

// Lane 0 is the audible identity; the odd harmonics above it fade in with Morph, each at half
// the depth of the one before.
constexpr DefaultHarmonicLane defaultLanes[LaneMixer::defaultLaneCount] = {
    { 1, 1.0, 0.0 },        { 3, 0.0, 1.0 },       { 5, 0.0, 0.5 },        { 7, 0.0, 0.25 },
    { 9, 0.0, 0.125 },      { 11, 0.0, 0.0625 },   { 13, 0.0, 0.03125 },   { 15, 0.0, 0.015625 },
    { 17, 0.0, 0.0078125 }, { 19, 0.0, 0.00390625 }
};
} // namespace

//==============================================================================
LaneMixer::Lane::Lane (const Lane& other)
    : table (other.table),
      contentType (other.contentType),
      harmonicNumber (other.harmonicNumber),
      harmonicStrength (other.harmonicStrength),
      anchors (other.anchors),
      equationText (other.equationText),
      equationNormalized (other.equationNormalized),
      presetSourcePath (other.presetSourcePath),
      customName (other.customName),
      contentName (other.contentName),
      oddSymmetryEnabled (other.oddSymmetryEnabled),
      laneId (other.laneId)
{
    copyWeightsFrom (other);
}

LaneMixer::Lane::Lane (Lane&& other) noexcept
    : table (std::move (other.table)),
      contentType (other.contentType),
      harmonicNumber (other.harmonicNumber),
      harmonicStrength (other.harmonicStrength),
      anchors (std::move (other.anchors)),
      equationText (std::move (other.equationText)),
      equationNormalized (other.equationNormalized),
      presetSourcePath (std::move (other.presetSourcePath)),
      customName (std::move (other.customName)),
      contentName (std::move (other.contentName)),
      oddSymmetryEnabled (other.oddSymmetryEnabled),
      laneId (other.laneId)
{
    copyWeightsFrom (other);
}

LaneMixer::Lane& LaneMixer::Lane::operator= (const Lane& other)
{
    if (this != &other)
    {
        table = other.table;
        copyWeightsFrom (other);
        contentType = other.contentType;
        harmonicNumber = other.harmonicNumber;
        harmonicStrength = other.harmonicStrength;
        anchors = other.anchors;
        equationText = other.equationText;
        equationNormalized = other.equationNormalized;
        presetSourcePath = other.presetSourcePath;
        customName = other.customName;
        contentName = other.contentName;
        oddSymmetryEnabled = other.oddSymmetryEnabled;
        laneId = other.laneId;
    }
    return *this;
}

LaneMixer::Lane& LaneMixer::Lane::operator= (Lane&& other) noexcept
{
    if (this != &other)
    {
        table = std::move (other.table);
        copyWeightsFrom (other);
        contentType = other.contentType;
        harmonicNumber = other.harmonicNumber;
        harmonicStrength = other.harmonicStrength;
        anchors = std::move (other.anchors);
        equationText = std::move (other.equationText);
        equationNormalized = other.equationNormalized;
        presetSourcePath = std::move (other.presetSourcePath);
        customName = std::move (other.customName);
        contentName = std::move (other.contentName);
        oddSymmetryEnabled = other.oddSymmetryEnabled;
        laneId = other.laneId;
    }
    return *this;
}

void LaneMixer::Lane::copyWeightsFrom (const Lane& other) noexcept
{
    amplitude.store (other.amplitude.load());
    blendDepth.store (other.blendDepth.load());
    setModulationDepth (0, other.modulationDepth[0].load());
    setModulationDepth (1, other.modulationDepth[1].load());
}

void LaneMixer::Lane::setModulationDepth (int slot, double value) noexcept
{
    // The value replaced comes from the exchange itself, so two writers at once each count their
    // own change and the count stays exact.
    const double replaced = modulationDepth[(size_t) slot].exchange (value);
    if (nonzeroDepthCounts == nullptr)
        return;
    if (const int change = (value != 0.0 ? 1 : 0) - (replaced != 0.0 ? 1 : 0); change != 0)
        (*nonzeroDepthCounts)[(size_t) slot].fetch_add (change, std::memory_order_relaxed);
}

//==============================================================================
LaneMixer::ScopedBatchUpdate::ScopedBatchUpdate (LaneMixer& mixerToBatch)
    : mixer (mixerToBatch)
{
    mixer.beginBatchUpdate();
}

LaneMixer::ScopedBatchUpdate::~ScopedBatchUpdate()
{
    mixer.endBatchUpdate();
}

//==============================================================================
LaneMixer::LaneMixer()
    : harmonicBasis (std::make_shared<HarmonicBasis> (maxHarmonicNumber))
{
    harmonicBasis->build (-1.0, 1.0);
    countModulationDepthsOfRecords();
    initializeDefaultLanes();
}

LaneMixer::LaneMixer (std::shared_ptr<HarmonicBasis> builtBasis)
    : harmonicBasis (std::move (builtBasis))
{
    countModulationDepthsOfRecords();
    initializeDefaultLanes();
}

void LaneMixer::countModulationDepthsOfRecords() noexcept
{
    // The records start as default lanes, at zero depths: nothing to count yet.
    for (auto& lane : lanes)
        lane.nonzeroDepthCounts = &nonzeroDepthCounts;
}

int LaneMixer::getNonzeroModulationDepthCount (int slot) const noexcept
{
    return nonzeroDepthCounts[(size_t) slot].load (std::memory_order_relaxed);
}

LaneMixer::~LaneMixer()
{
    changeListener = nullptr;
}

//==============================================================================
int LaneMixer::addLane()
{
    const auto lock = lockContent();
    if (numLanes >= maxLanes)
        return -1;

    const int index = numLanes;
    lanes[(size_t) index] = Lane();
    ++numLanes;

    // The lowest harmonic no harmonic lane uses yet; with at most 99 other lanes one is free.
    int harmonic = 1;
    for (; harmonic < maxHarmonicNumber; ++harmonic)
    {
        const bool taken = std::any_of (lanes.begin(), lanes.begin() + numLanes, [harmonic] (const Lane& lane) {
            return lane.contentType == Harmonic && lane.harmonicNumber == harmonic;
        });
        if (! taken)
            break;
    }

    auto& lane = lanes[(size_t) index];
    lane.amplitude.store (0.0);
    lane.laneId = nextLaneId++;

    setLaneHarmonic (index, harmonic, 1.0);
    notifyContentChanged();
    return index;
}

int LaneMixer::duplicateLane (int laneIndex)
{
    const auto lock = lockContent();
    if (numLanes >= maxLanes || ! isValidLaneIndex (laneIndex))
        return -1;

    Lane copy (lanes[(size_t) laneIndex]);

    // Keep Scan mode on the lane it was on: the insertion shifts every lane above the source.
    if (numLanes > 1)
    {
        double position = (numLanes - 1) * scanPosition.load();
        if (std::ceil (position) >= laneIndex + 1)
            position += 1.0;
        scanPosition.store (std::clamp (position / numLanes, 0.0, 1.0));
    }

    for (int k = numLanes - 1; k > laneIndex; --k)
        lanes[(size_t) k + 1] = std::move (lanes[(size_t) k]);
    ++numLanes;

    auto& duplicate = lanes[(size_t) laneIndex + 1];
    duplicate = std::move (copy);
    duplicate.laneId = nextLaneId++;
    duplicate.amplitude.store (0.0);
    // Nobody typed the copy's name: it is its curve's, counted apart from the source's and gone
    // when another curve is loaded into the copy.
    if (duplicate.customName.isNotEmpty())
        duplicate.contentName = std::exchange (duplicate.customName, {});

    notifyContentChanged();
    return laneIndex + 1;
}

bool LaneMixer::removeLane (int laneIndex)
{
    const auto lock = lockContent();
    if (! isValidLaneIndex (laneIndex) || numLanes <= 1)
        return false;

    lanes[(size_t) laneIndex].table = {};
    for (int k = laneIndex; k < numLanes - 1; ++k)
        lanes[(size_t) k] = std::move (lanes[(size_t) k + 1]);
    lanes[(size_t) numLanes - 1] = Lane();
    --numLanes;

    notifyContentChanged();
    return true;
}

//==============================================================================
void LaneMixer::setLaneCurve (int laneIndex, const std::vector<double>& samples)
{
    setLaneCurve (laneIndex, samples.data(), static_cast<int> (samples.size()));
}

void LaneMixer::setLaneCurve (int laneIndex, const double* samples, int numSamples)
{
    const auto lock = lockContent();
    if (! isValidLaneIndex (laneIndex))
        return;

    auto& table = lanes[(size_t) laneIndex].table;
    const int count = samples != nullptr ? std::clamp (numSamples, 0, tableSize) : 0;
    table.assign (samples, samples + count);
    table.resize (tableSize, 0.0);
    // Every curve set from outside passes here: none may carry a sample the mix cannot play.
    curve_ops::makeSamplesFinite (table.data(), table.size());

    notifyContentChanged();
}

void LaneMixer::setLaneHarmonic (int laneIndex, int harmonicNumber, double strength)
{
    const auto lock = lockContent();
    if (! isValidLaneIndex (laneIndex))
        return;

    auto& lane = lanes[(size_t) laneIndex];
    lane.table.resize (tableSize);
    lane.contentType = Harmonic;

    if (harmonicNumber == 0)
    {
        lane.harmonicNumber = 0;
        lane.harmonicStrength = 1.0;
        setLaneDefaultCurve (laneIndex);
        return;
    }

    // A non-finite strength (from a damaged state, say) would fill the lane with NaN; the
    // default strength keeps the lane audible and finite instead.
    const double s = std::isfinite (strength) ? std::clamp (strength, -1.0, 1.0) : 1.0;
    lane.harmonicNumber = harmonicNumber;
    lane.harmonicStrength = s;
    fillHarmonicTable (lane, harmonicNumber, s);

    notifyContentChanged();
}

void LaneMixer::setLaneDefaultCurve (int laneIndex)
{
    const auto lock = lockContent();
    if (! isValidLaneIndex (laneIndex))
        return;

    auto& table = lanes[(size_t) laneIndex].table;
    table.resize (tableSize);
    for (int k = 0; k < tableSize; ++k)
        table[(size_t) k] = std::tanh (2.0 * gridX (k));
    curve_ops::normalizePeak (table);

    notifyContentChanged();
}

void LaneMixer::fillHarmonicTable (Lane& lane, int harmonicNumber, double strength)
{
    lane.table.resize (tableSize);

    // The basis holds exactly these curves on the same grid, so reuse it when it can.
    if (const double* source = harmonicBasis != nullptr ? harmonicBasis->getTable (harmonicNumber) : nullptr)
    {
        for (int k = 0; k < tableSize; ++k)
            lane.table[(size_t) k] = strength * source[k];
        return;
    }

    for (int k = 0; k < tableSize; ++k)
        lane.table[(size_t) k] = strength * harmonicCurveValue (harmonicNumber, gridX (k));
}

//==============================================================================
bool LaneMixer::storeParameter (std::atomic<double>& target, double value)
{
    // NaN never compares equal, so it is always stored (and announced).
    if (target.load() == value)
        return false;
    target.store (value);
    return true;
}

void LaneMixer::setLaneAmplitude (int laneIndex, double value)
{
    if (isValidLaneIndex (laneIndex) && storeParameter (lanes[(size_t) laneIndex].amplitude, value))
        notifyParameterChanged();
}

void LaneMixer::setLaneBlendDepth (int laneIndex, double value)
{
    if (isValidLaneIndex (laneIndex)
        && storeParameter (lanes[(size_t) laneIndex].blendDepth, std::clamp (value, -1.0, 1.0)))
        notifyParameterChanged();
}

void LaneMixer::setLaneModulationDepth (int laneIndex, int slot, double value)
{
    if (! isValidLaneIndex (laneIndex) || (slot != 0 && slot != 1))
        return;
    auto& lane = lanes[(size_t) laneIndex];
    const double clamped = std::clamp (value, -1.0, 1.0);
    // NaN never compares equal, so it is always stored (and announced).
    if (lane.modulationDepth[(size_t) slot].load() == clamped)
        return;
    lane.setModulationDepth (slot, clamped);
    notifyParameterChanged();
}

void LaneMixer::setModulationValue (int slot, double value)
{
    if ((slot != 0 && slot != 1) || ! storeParameter (modulationValues[(size_t) slot], value))
        return;

    // The audio thread calls this while the message thread adds and removes lanes, so it reads
    // neither the lane count nor the lanes: the count of nonzero depths covers every record, and
    // every lane past the live ones holds a default lane's zero depths.
    if (nonzeroDepthCounts[(size_t) slot].load (std::memory_order_relaxed) != 0)
        announceParameterChange (true, true);
}

std::atomic<double>& LaneMixer::weightOf (Lane& lane, LaneWeight weight) noexcept
{
    switch (weight)
    {
        case BlendDepth:       return lane.blendDepth;
        case ModulationDepth0: return lane.modulationDepth[0];
        case ModulationDepth1: return lane.modulationDepth[1];
        case Amplitude:
        default:               return lane.amplitude;
    }
}

double LaneMixer::readWeight (const Lane& lane, LaneWeight weight) noexcept
{
    return weightOf (const_cast<Lane&> (lane), weight).load(); // a read: nothing is stored
}

void LaneMixer::storeWeight (Lane& lane, LaneWeight weight, double value) noexcept
{
    if (weight == ModulationDepth0 || weight == ModulationDepth1)
        lane.setModulationDepth (weight == ModulationDepth0 ? 0 : 1, value);
    else
        weightOf (lane, weight).store (value);
}

void LaneMixer::setLaneWeight (Lane& lane, LaneWeight weight, double value) noexcept
{
    storeWeight (lane, weight, value);
    announceParameterChange (false, false);
}

void LaneMixer::setScanPosition (double value)
{
    if (storeParameter (scanPosition, std::clamp (value, 0.0, 1.0)))
        notifyParameterChanged();
}

void LaneMixer::setBlendAmount (double value)
{
    if (storeParameter (blendAmount, std::clamp (value, 0.0, 1.0)))
        notifyParameterChanged();
}

//==============================================================================
void LaneMixer::setMixerMode (int newMode)
{
    mixerMode = newMode;
    notifyContentChanged();
}

void LaneMixer::setExtrapolationMode (int newMode)
{
    const auto lock = lockContent();
    extrapolationMode = newMode;
    notifyContentChanged();
}

void LaneMixer::setSoftClipEnabled (bool enabled)
{
    const auto lock = lockContent();
    softClipEnabled = enabled;
    notifyContentChanged();
}

void LaneMixer::initializeDefaultLanes()
{
    const auto lock = lockContent();
    for (int i = 0; i < defaultLaneCount; ++i)
    {
        const auto& defaults = defaultLanes[i];
        auto& lane = lanes[(size_t) i];
        lane = Lane();
        lane.amplitude.store (defaults.amplitude);
        lane.blendDepth.store (defaults.blendDepth);
        lane.contentType = Harmonic;
        lane.harmonicNumber = defaults.harmonicNumber;
        lane.harmonicStrength = 1.0;
        lane.oddSymmetryEnabled = true;
        lane.laneId = i;
        fillHarmonicTable (lane, defaults.harmonicNumber, 1.0);
    }

    for (int i = defaultLaneCount; i < maxLanes; ++i)
        lanes[(size_t) i] = Lane();

    numLanes = defaultLaneCount;
    nextLaneId = defaultLaneCount;
    mixerMode = Blend;
}

void LaneMixer::resetToDefault()
{
    const auto lock = lockContent();
    initializeDefaultLanes();
    notifyContentChanged();
}

bool LaneMixer::copyMixFrom (const LaneMixer& source)
{
    const auto lock = source.lockContent();

    // What the mix and a Morph redraw read of a lane; names, paths and harmonic numbers are not.
    const auto content = source.contentVersion.load();
    const bool copyContent = ! contentCopied || content != copiedContentVersion;
    if (copyContent)
    {
        numLanes = source.numLanes;
        for (int i = 0; i < std::min (numLanes, maxLanes); ++i)
        {
            const auto& from = source.lanes[(size_t) i];
            auto& to = lanes[(size_t) i];
            to.table = from.table;
            to.contentType = from.contentType;
            to.anchors = from.anchors;
            to.equationText = from.equationText;
            to.equationNormalized = from.equationNormalized;
        }
        extrapolationMode = source.extrapolationMode;
        softClipEnabled = source.softClipEnabled;
        contentCopied = true;
        copiedContentVersion = content;
    }

    for (int i = 0; i < std::min (numLanes, maxLanes); ++i)
    {
        const auto& from = source.lanes[(size_t) i];
        auto& to = lanes[(size_t) i];
        to.amplitude.store (from.amplitude.load());
        to.blendDepth.store (from.blendDepth.load());
        for (int slot = 0; slot < 2; ++slot)
            to.setModulationDepth (slot, from.modulationDepth[(size_t) slot].load());
    }

    mixerMode.store (source.mixerMode.load());
    scanPosition.store (source.scanPosition.load());
    blendAmount.store (source.blendAmount.load());
    for (size_t slot = 0; slot < modulationValues.size(); ++slot)
        modulationValues[slot].store (source.modulationValues[slot].load());
    return copyContent;
}

//==============================================================================
void LaneMixer::beginBatchUpdate()
{
    // An inner batch joins the outer one, so the outer batch's changes are neither announced
    // early nor forgotten.
    if (batchDepth++ > 0)
        return;

    parameterChangedInBatch.store (false);
    contentChangedInBatch.store (false);
    batchActive.store (true);
}

void LaneMixer::endBatchUpdate()
{
    if (batchDepth > 1)
    {
        --batchDepth;
        return;
    }
    batchDepth = 0;

    batchActive.store (false);
    const bool parameterChanged = parameterChangedInBatch.exchange (false);
    const bool contentChanged = contentChangedInBatch.exchange (false);

    // Each counter before version, as every announcement does (see announceParameterChange). A
    // batch counts as content unless it changed parameters alone: code inside it may have
    // written lanes directly and left the announcement to the batch.
    if (contentChanged || ! parameterChanged)
        contentVersion.fetch_add (1);
    if (parameterChanged)
        parameterVersion.fetch_add (1);
    version.fetch_add (1);

    callListener();
}

void LaneMixer::setChangeListener (std::function<void()> listener)
{
    changeListener = std::move (listener);
}

void LaneMixer::notifyContentChanged()
{
    if (batchActive.load())
    {
        contentChangedInBatch.store (true);
        // The batch may have closed between the two loads and missed the flag: then announce
        // the change here rather than lose it.
        if (batchActive.load())
            return;
    }

    announceContentChange();
}

void LaneMixer::notifyContentChangedNow()
{
    announceContentChange();
}

void LaneMixer::announceContentChange()
{
    contentVersion.fetch_add (1);
    version.fetch_add (1);
    callListener();
}

void LaneMixer::notifyParameterChanged()
{
    announceParameterChange (false, true);
}

void LaneMixer::announceParameterChange (bool byModulation, bool withListener)
{
    if (batchActive.load())
    {
        parameterChangedInBatch.store (true);
        if (batchActive.load())
            return;
    }

    // In this order, so a reader that loads version, parameterVersion, then modulationVersion
    // never counts more parameter than modulation steps for a change that modulation alone made.
    // The content counter is not touched: a content reader is never misled by a parameter change
    // caught half-way.
    if (byModulation)
        modulationVersion.fetch_add (1);
    parameterVersion.fetch_add (1);
    version.fetch_add (1);
    if (withListener)
        callListener();
}

void LaneMixer::callListener()
{
    if (changeListener)
        changeListener();
}

} // namespace dsp_core
