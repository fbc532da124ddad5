/*
 * Saves one lane's curve as a preset file, from choosing a start folder through the save box and
 * the overwrite question to the write and its result. Folders may be slow to answer, so looking
 * and writing are handed to services and continue in callbacks. Those callbacks hold a weak
 * reference and do nothing to a saver that has gone, and a shared flag tells the matching timer
 * whether the answer has come. The lane travels as an index and is checked again before each use,
 * while the curve is copied when the write is requested.
 */
#include "plugin/editor/CurvePresetSaver.h"

#include "gui/ArtistSettings.h"
#include "plugin/PluginAudioProcessor.h"
#include "service/AtomicFileWriter.h"
#include "service/DelayedCall.h"
#include "service/FileLookups.h"
#include "service/TransferFunctionPresetSerializer.h"
#include "service/UserFolderWork.h"
#include "service/WriteProblem.h"
#include "transfer_function_editor/tools/PresetTool.h"

namespace
{
// Kept without a dot: the chooser's pattern adds "*." in front, and JUCE's extension functions
// accept it either way.
constexpr const char* curveExtension = "tfunc";

juce::File homeFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}
} // namespace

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
    // A lane without a table has nothing to write, so no box opens for it.
    if (controller->getLaneMixer().lanes[(size_t) lane].table.empty())
        return;

    const auto userFolder = processor.transferFunctionPresets != nullptr ? processor.transferFunctionPresets->userDirectory
                                                                         : juce::File();
    // An empty File means no preset folder is known, so there is nothing to look up or wait for.
    if (userFolder == juce::File())
    {
        openSaveBox (lane, userFolder);
        return;
    }

    // The box opens in the user's folder once a look at it answers; one that does not answer in
    // good time is said, and the box opens in the home folder, so the curve can go elsewhere.
    juce::WeakReference<CurvePresetSaver> weakThis (this);
    // Shared by the lookup and the timer below: whichever comes first sets it and opens the box,
    // and the other returns. A folder that answers after the timer has fired therefore opens no
    // second box.
    auto opened = std::make_shared<bool> (false);
    Service::FileLookups::lookThen (userFolder, [weakThis, opened, lane, userFolder] (Service::FileLookups::Kind kind)
    {
        if (weakThis == nullptr || *opened)
            return;
        *opened = true;
        // Anything but a folder, such as a missing path or a plain file, falls back to the home
        // folder.
        weakThis->openSaveBox (lane, kind == Service::FileLookups::Kind::folder ? userFolder : homeFolder());
    });
    // The lookup may have called back before returning, and then no timer is needed.
    if (*opened)
        return;
    Service::callAfterDelay (Service::UserFolderWork::answerTimeMs, [weakThis, opened, lane, userFolder]
    {
        if (weakThis == nullptr || *opened)
            return;
        *opened = true;
        weakThis->tellWaiting ("The folder " + userFolder.getFileName() + " does not answer");
        weakThis->openSaveBox (lane, homeFolder());
    });
}

void CurvePresetSaver::openSaveBox (int lane, const juce::File& startFolder)
{
    // Tested again because this can run from a callback, well after the first test.
    if (! dialogs.chooseFile)
        return;
    juce::WeakReference<CurvePresetSaver> weakThis (this);
    // A cancelled box gives no file, and the save ends there without a message.
    dialogs.chooseFile (dialogTitle, startFolder, juce::String ("*.") + curveExtension,
                        [weakThis, lane] (std::optional<juce::File> chosen)
                        {
                            if (weakThis != nullptr && chosen.has_value())
                                weakThis->saveChosenFile (lane, *chosen);
                        });
}

void CurvePresetSaver::saveChosenFile (int laneIndex, const juce::File& chosen)
{
    // "wave" and "wave.txt" both become "wave.tfunc", while "wave.TFUNC" stays as typed because
    // the comparison ignores case.
    const auto target = chosen.hasFileExtension (curveExtension) ? chosen : chosen.withFileExtension (curveExtension);

    // The forced extension can land on a file the chooser never showed, so the question is about
    // the file really written: looked at off this thread, as the folder may not answer.
    juce::WeakReference<CurvePresetSaver> weakThis (this);
    auto answered = std::make_shared<bool> (false);
    Service::FileLookups::lookThen (target, [weakThis, answered, laneIndex, target] (Service::FileLookups::Kind kind)
    {
        *answered = true;
        if (weakThis != nullptr)
            weakThis->saveChosenFileLookedAt (laneIndex, target, kind == Service::FileLookups::Kind::file);
    });
    // Already true when the lookup answered within the call, so the waiting message is armed only
    // for an answer still to come.
    if (! *answered)
        tellWaitingLater (target.getParentDirectory(), answered);
}

// Writes at once when no file is at the target or no overwrite dialog is set; otherwise the write
// waits for a yes, and a no leaves the file as it is.
void CurvePresetSaver::saveChosenFileLookedAt (int laneIndex, const juce::File& target, bool exists)
{
    if (! exists || ! dialogs.confirmOverwrite)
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

// Calls done with false straight away when the lane is no longer there, otherwise with the outcome
// once the write has landed. If the saver is destroyed first, done is not called.
void CurvePresetSaver::saveLaneCurveToFile (int laneIndex, const juce::File& file, std::function<void (bool)> done)
{
    auto* controller = processor.controller.get();
    if (controller == nullptr || ! controller->getLaneMixer().isValidLaneIndex (laneIndex))
    {
        if (done)
            done (false);
        return;
    }

    // The curve is taken now; the artist name is read with the write, as the settings folder may
    // not answer either.
    const auto table = controller->getLaneMixer().lanes[(size_t) laneIndex].table;
    const auto folder = file.getParentDirectory();
    // The running number gives each of this saver's saves a key of its own: two saves to the same
    // path end in ":1" and ":2", so the second cannot pick up the first one's result.
    const auto key = "curve save:" + file.getFullPathName() + ":" + juce::String (++saves);
    // Captures the file and table by value and not the saver, so the write does not depend on the
    // saver's lifetime. The result must be cast back to exactly CurveWritten.
    Service::UserFolderWork::Work work = [file, table] (const Service::UserFolderWork::Progress&)
    {
        return std::any (writeCurve (file, table));
    };

    juce::WeakReference<CurvePresetSaver> weakThis (this);
    auto answered = std::make_shared<bool> (false);
    // The flag is set before the weak reference is tested, so an answer counts as arrived whatever
    // has become of the saver.
    auto land = [weakThis, answered, laneIndex, file, table, done] (const CurveWritten& written)
    {
        *answered = true;
        if (weakThis == nullptr)
            return;
        weakThis->curveWritten (laneIndex, file, table, written);
        if (done)
            done (written.written);
    };
    // The result comes by one of two ways: in the return value, handled just below, or later, when
    // the callback asks again under the same key and takes what is fresh. Both end in land.
    const auto known = Service::UserFolderWork::ask (key, folder, Service::UserFolderWork::newRound(), work,
                                                     [key, folder, work, land]
                                                     {
                                                         if (const auto found = Service::UserFolderWork::ask (key, folder, 0, work, {}).fresh;
                                                             found.has_value())
                                                             land (std::any_cast<CurveWritten> (*found));
                                                     });
    if (known.fresh.has_value())
        land (std::any_cast<CurveWritten> (*known.fresh));
    if (! *answered)
        tellWaitingLater (folder, answered);
}

CurvePresetSaver::CurveWritten CurvePresetSaver::writeCurve (const juce::File& file, const std::vector<double>& table)
{
    const auto artist = ArtistSettings::readArtistName();
    // Serialized before the disk is touched, so a curve that cannot be serialized creates neither
    // folder nor file.
    const auto serialized = Service::TransferFunctionPresetSerializer::serialize (table, artist);
    if (! serialized.ok)
        return {};

    // A failed write leaves any existing file whole.
    file.getParentDirectory().createDirectory();
    if (const auto outcome = Service::AtomicFileWriter::writeVia (file, Service::AtomicFileWriter::temporaryFileFor (file),
                                                                  serialized.data.getData(), serialized.data.getSize());
        ! outcome)
        return { false, Service::WriteProblem::sentence ("Couldn't save \"" + file.getFileName() + "\"", file, outcome.systemError), artist };

    // The artist goes back with the result so that the preset tool shows the name that was written
    // into the file, without reading the settings again.
    return { true, {}, artist };
}

void CurvePresetSaver::curveWritten (int laneIndex, const juce::File& file, const std::vector<double>& table, const CurveWritten& written)
{
    if (! written.written)
    {
        if (written.problem.isNotEmpty() && dialogs.tellFailure)
            dialogs.tellFailure (written.problem);
        return;
    }

    // The lane keeps its old source when its curve changed since the click, or when the write
    // failed: pointing it at a file that holds something else would reload the wrong curve later.
    auto* controller = processor.controller.get();
    if (controller != nullptr && controller->getLaneMixer().isValidLaneIndex (laneIndex))
    {
        auto& lane = controller->getLaneMixer().lanes[(size_t) laneIndex];
        // By now the index may belong to another lane. Comparing the whole table covers that case
        // as well as an edit, since the path is set only where the curve equals the one in the
        // file.
        if (lane.table == table)
            lane.presetSourcePath = file.getFullPathName();
    }
    // Both the callback and the tool it returns may be null; the file is saved either way.
    if (auto* tool = activePresetTool ? activePresetTool() : nullptr)
    {
        tool->setPresetName (file.getFileNameWithoutExtension());
        tool->setPresetAuthor (written.artist);
    }
}

void CurvePresetSaver::tellWaitingLater (const juce::File& folder, std::shared_ptr<bool> answered)
{
    juce::WeakReference<CurvePresetSaver> weakThis (this);
    // Only reports the delay and cancels nothing: a write that answers after the message still
    // lands. The flag is held by shared pointer because the function that created it has returned
    // by then.
    Service::callAfterDelay (Service::UserFolderWork::answerTimeMs + 50, [weakThis, folder, answered]
    {
        if (weakThis != nullptr && ! *answered)
            weakThis->tellWaiting ("The folder " + folder.getFileName() + " does not answer");
    });
}

void CurvePresetSaver::tellWaiting (const juce::String& message)
{
    if (onWaiting)
        onWaiting (message);
}
