#pragma once

#include "plugin/PresetCreditReader.h"
#include "service/PresetLoadFailure.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace plugin_core
{

/**
    The preset files the user picks (an arrow step, a browser row, a menu), read off the message
    thread: the file may lie on a mount that stopped answering, and the message thread, the host's
    UI thread, never waits for it. The read goes through the shared preset reads (their bound on
    threads holds); its bytes are applied on the message thread when it lands. The newest pick
    wins: an answer is applied only while no later pick, nor any other change of what plays, came
    after it, and nothing the user did since (PresetPickReads::userChanges): what they did after
    the pick wins over it. Message thread only.
*/
class PresetPickReads
{
public:
    /** How a pick ended. */
    struct Landed
    {
        bool loaded = false;
        /** Why the file was refused; none for one that was loaded, or is no longer there. */
        std::optional<Service::PresetLoadFailure> refusal;
        /** The file had been said not to answer before its read landed. */
        bool afterNotAnswering = false;
    };

    /** Applies the file's bytes (with its undo step); false when they are refused. */
    using Apply = std::function<bool (const void* data, int size, const juce::File& file)>;
    using Done = std::function<void (const Landed&)>;

    explicit PresetPickReads (PresetCreditReader& reader);
    ~PresetPickReads();

    /** What the user has changed so far, as a count (UserChanges); a pick lands only while it
        stands where it stood at the pick. None: nothing counts. */
    std::function<std::uint64_t()> userChanges;
    /** Whether the user is in the middle of an edit (a stroke, a drag): a pick landing then is
        dropped, as the edit came after it. */
    std::function<bool()> userEditing;

    /** Reads the file and applies it. `done` runs once it was applied or refused: before this
        returns when the read answered within UserFolderWork::patienceMs (none but in tests), else
        on the message thread as it lands; never for a pick superseded meanwhile, or dropped for
        what the user changed since. `notAnswering`
        runs once the read has been under way for UserFolderWork::answerTimeMs while the pick is
        still the newest. */
    void pick (const juce::File& file, Apply apply, Done done, std::function<void()> notAnswering = {});

    /** Drops the pick still waiting for its read, if any: something later set what plays. */
    void supersede();

    /** The file of the pick still waiting for its read; an empty File when there is none. */
    juce::File pendingFile() const;
    /** Whether the pick still waiting was said not to answer. */
    bool isPendingSaidNotAnswering() const { return pending.has_value() && pending->saidNotAnswering; }

    PresetPickReads (const PresetPickReads&) = delete;
    PresetPickReads& operator= (const PresetPickReads&) = delete;

private:
    struct Pending
    {
        juce::File file;
        Apply apply;
        Done done;
        std::function<void()> notAnswering;
        std::uint64_t changesAtPick = 0;
        bool saidNotAnswering = false;
    };

    std::uint64_t changesNow() const { return userChanges ? userChanges() : 0; }

    void land (std::uint64_t number, const PresetCreditReader::Answer& answer);
    void tellNotAnswering (std::uint64_t number);

    PresetCreditReader& reader;
    std::uint64_t picks = 0;
    std::optional<Pending> pending;
    /** Late answers hold it weakly: once this is gone they do nothing. */
    std::shared_ptr<PresetPickReads*> self;
};

} // namespace plugin_core
