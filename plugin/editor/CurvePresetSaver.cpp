#include "plugin/editor/CurvePresetSaver.h"

#include "gui/ArtistSettings.h"
#include "plugin/PluginAudioProcessor.h"
#include "service/AtomicFileWriter.h"
#include "service/TransferFunctionPresetSerializer.h"
#include "service/WriteProblem.h"
#include "transfer_function_editor/tools/PresetTool.h"

namespace
{
constexpr const char* curveExtension = "tfunc";
}

CurvePresetSaver::CurvePresetSaver (PluginAudioProcessor& p, juce::Component* dialogOwner)
    : dialogs (Gui::makeNativeSaveDialogs (chooser, dialogOwner)), processor (p)
{
}

CurvePresetSaver::~CurvePresetSaver() = default;

void CurvePresetSaver::saveSelectedLaneCurve()
{
    auto* controller = processor.controller.get();
    if (controller == nullptr || ! controller->hasValidSelectedLane() || ! dialogs.chooseFile)
        return;

    // The lane is remembered now: the selection may change while the dialog is open.
    const int lane = controller->getSelectedLane();
    if (controller->getLaneMixer().lanes[(size_t) lane].table.empty())
        return;

    const auto startFolder = processor.transferFunctionPresets != nullptr ? processor.transferFunctionPresets->userDirectory
                                                                          : juce::File();
    juce::WeakReference<CurvePresetSaver> weakThis (this);
    dialogs.chooseFile (dialogTitle, startFolder, juce::String ("*.") + curveExtension,
                        [weakThis, lane] (std::optional<juce::File> chosen)
                        {
                            if (weakThis != nullptr && chosen.has_value())
                                weakThis->saveChosenFile (lane, *chosen);
                        });
}

void CurvePresetSaver::saveChosenFile (int laneIndex, const juce::File& chosen)
{
    const auto target = chosen.hasFileExtension (curveExtension) ? chosen : chosen.withFileExtension (curveExtension);

    // The forced extension can land on a file the chooser never showed, so the question is about
    // the file really written.
    if (! target.existsAsFile() || ! dialogs.confirmOverwrite)
    {
        saveLaneCurveToFile (laneIndex, target);
        return;
    }

    juce::WeakReference<CurvePresetSaver> weakThis (this);
    dialogs.confirmOverwrite (target, [weakThis, laneIndex, target] (bool replace)
                              {
                                  if (weakThis != nullptr && replace)
                                      weakThis->saveLaneCurveToFile (laneIndex, target);
                              });
}

bool CurvePresetSaver::saveLaneCurveToFile (int laneIndex, const juce::File& file)
{
    auto* controller = processor.controller.get();
    if (controller == nullptr || ! controller->getLaneMixer().isValidLaneIndex (laneIndex))
        return false;

    auto& lane = controller->getLaneMixer().lanes[(size_t) laneIndex];
    const auto artist = ArtistSettings::readArtistName();
    const auto written = Service::TransferFunctionPresetSerializer::serialize (lane.table, artist);
    if (! written.ok)
        return false;

    // A failed write leaves any existing file whole, and the lane keeps its old source: pointing
    // it at a file that holds something else would reload the wrong curve later.
    file.getParentDirectory().createDirectory();
    if (const auto outcome = Service::AtomicFileWriter::writeVia (file, Service::AtomicFileWriter::temporaryFileFor (file),
                                                                  written.data.getData(), written.data.getSize());
        ! outcome)
    {
        if (dialogs.tellFailure)
            dialogs.tellFailure (Service::WriteProblem::sentence ("Couldn't save \"" + file.getFileName() + "\"", file,
                                                                 outcome.systemError));
        return false;
    }

    lane.presetSourcePath = file.getFullPathName();
    if (auto* tool = activePresetTool ? activePresetTool() : nullptr)
    {
        tool->setPresetName (file.getFileNameWithoutExtension());
        tool->setPresetAuthor (artist);
    }
    return true;
}
