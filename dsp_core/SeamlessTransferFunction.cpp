#include "dsp_core/SeamlessTransferFunction.h"

namespace dsp_core
{

SeamlessTransferFunction::SeamlessTransferFunction()
    : syncMixBuffer (static_cast<size_t> (TransferTable::tableSize), 0.0)
{
    for (int k = 0; k < displayPoints; ++k)
        visualizerMixCurve[static_cast<size_t> (k)] = 2.0 * static_cast<double> (k) / static_cast<double> (displayPoints - 1) - 1.0;
}

SeamlessTransferFunction::~SeamlessTransferFunction()
{
    // No thread may reach the renderer or the dispatcher once they start going away, and a
    // callback of theirs running on the message thread ends before anything here changes.
    laneMixer.setChangeListener ({});
    if (visualizerDispatcher != nullptr)
        visualizerDispatcher->stopDeliveries();
    if (renderer != nullptr)
        renderer->stopDeliveries();

    if (renderer != nullptr)
        renderer->setDispatcher (nullptr);
    if (visualizerDispatcher != nullptr)
        visualizerDispatcher->stop();
    if (renderer != nullptr)
        renderer->stop();

    visualizerCallback = nullptr;
    visualizerDispatcher.reset();
    renderer.reset();
}

void SeamlessTransferFunction::startSeamlessUpdates()
{
    laneMixer.setChangeListener ({});

    renderer = std::make_unique<EventDrivenRenderer> (laneMixer, tables);
    visualizerDispatcher = std::make_unique<VisualizerUpdateDispatcher> (laneMixer);
    attachDispatcherTargets();
    renderer->setDispatcher (visualizerDispatcher.get());

    // Captures this object, not the renderer, so it always reaches the current one. It may run
    // on the audio thread: it only posts asynchronous updates.
    laneMixer.setChangeListener ([this] { onMixerChanged(); });

    renderer->renderNow();
    visualizerDispatcher->refreshNow();
}

void SeamlessTransferFunction::onMixerChanged()
{
    // The render's update takes the display along (see EventDrivenRenderer): a request of the
    // display's own, raised here, would be collected by the shared poll and keep it at its quick
    // pace whenever the poll's round came before the render's.
    if (auto* r = renderer.get())
        r->requestRender();
    else if (auto* d = visualizerDispatcher.get())
        d->triggerAsyncUpdate();
}

void SeamlessTransferFunction::attachDispatcherTargets()
{
    if (visualizerDispatcher == nullptr)
        return;

    visualizerDispatcher->setTarget (visualizerMixCurve.data(), visualizerCallback);
    visualizerDispatcher->setSelectedLaneTarget (selectedLaneCurve.data(), &selectedLaneIndex);
}

void SeamlessTransferFunction::renderSynchronously()
{
    laneMixer.renderByMode (syncMixBuffer.data());
    if (renderer != nullptr)
        renderer->publish (syncMixBuffer.data());
    else
        publishMix (laneMixer, tables, syncMixBuffer.data());

    VisualizerUpdateDispatcher::resampleToDisplay (syncMixBuffer.data(), visualizerMixCurve.data());

    if (laneMixer.isValidLaneIndex (selectedLaneIndex))
    {
        const auto& table = laneMixer.lanes[static_cast<size_t> (selectedLaneIndex)].table;
        if (table.size() == static_cast<size_t> (TransferTable::tableSize))
            VisualizerUpdateDispatcher::resampleToDisplay (table.data(), selectedLaneCurve.data());
    }

    if (visualizerCallback)
        visualizerCallback();
}

void SeamlessTransferFunction::setVisualizerCallback (std::function<void()> callback)
{
    visualizerCallback = std::move (callback);
    attachDispatcherTargets();
}

void SeamlessTransferFunction::setSelectedLane (int laneIndex)
{
    if (laneIndex == selectedLaneIndex)
        return;

    selectedLaneIndex = laneIndex;
    if (visualizerDispatcher != nullptr)
        visualizerDispatcher->triggerAsyncUpdate();
}

void SeamlessTransferFunction::refreshVisualizer()
{
    if (visualizerDispatcher != nullptr)
        visualizerDispatcher->refreshNow();
}

void SeamlessTransferFunction::setOffline (bool offline) noexcept
{
    if (auto* r = renderer.get())
        r->setOffline (offline);
}

void SeamlessTransferFunction::prepareBlock (bool offline, double morph)
{
    setOffline (offline);
    auto* r = renderer.get();
    if (! offline || r == nullptr)
        return;

    const auto own = morphLanes.prepareOfflineBlock (morph);
    r->renderForOfflineBlock (own.lanes, own.version, own.redrawn);
}

void SeamlessTransferFunction::processBlock (juce::AudioBuffer<double>& buffer) noexcept
{
    tables.processBlock (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

} // namespace dsp_core
