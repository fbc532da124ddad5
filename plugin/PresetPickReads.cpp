/*
 * Runs one preset file pick at a time, from the request for its bytes to the report of how it
 * ended. Each pick takes the next number from a counter, and the read's answer and the delayed
 * "not answering" call both carry that number back. They act only while it is still the newest and
 * the pick is still pending. So pick, supersede, land and tellNotAnswering share just the counter
 * and the one pending entry.
 */
#include "plugin/PresetPickReads.h"

#include "service/DelayedCall.h"
#include "service/UserFolderWork.h"

#include <juce_events/juce_events.h>

namespace plugin_core
{

PresetPickReads::PresetPickReads (PresetCreditReader& r) : reader (r), self (std::make_shared<PresetPickReads*> (this)) {}

PresetPickReads::~PresetPickReads() = default;

void PresetPickReads::pick (const juce::File& file, Apply apply, Done done, std::function<void()> notAnswering)
{
    const auto number = ++picks;
    // Set before the read is asked for, since an answer that comes at once is landed from within
    // this call and needs the entry.
    pending = Pending { file, std::move (apply), std::move (done), std::move (notAnswering), changesNow(), false };

    // What the read's thread may destroy holds nothing but a weak pointer and a number.
    const std::weak_ptr<PresetPickReads*> alive = self;
    const auto deliver = [alive, number] (const PresetCreditReader::Answer& answer)
    {
        if (const auto owner = alive.lock())
            (*owner)->land (number, answer);
    };

    if (const auto answer = reader.readWithin (file, PresetCreditReader::Look::credit, Service::UserFolderWork::patienceMs(), deliver))
    {
        land (number, *answer);
        return;
    }

    Service::callAfterDelay (Service::UserFolderWork::answerTimeMs, [alive, number]
    {
        if (const auto owner = alive.lock())
            (*owner)->tellNotAnswering (number);
    });
}

void PresetPickReads::supersede()
{
    // Raising the count turns away a read already under way: with pick 3 waiting, the count
    // becomes 4 and the answer numbered 3 is ignored.
    ++picks;
    pending.reset();
}

juce::File PresetPickReads::pendingFile() const
{
    return pending.has_value() ? pending->file : juce::File();
}

void PresetPickReads::tellNotAnswering (std::uint64_t number)
{
    if (number != picks || ! pending.has_value())
        return;
    pending->saidNotAnswering = true;
    if (pending->notAnswering)
        pending->notAnswering();
}

void PresetPickReads::land (std::uint64_t number, const PresetCreditReader::Answer& answer)
{
    if (number != picks || ! pending.has_value())
        return;

    // Taken out and cleared before apply or done run, so a pick they start is not wiped here, and
    // a second answer with the same number finds nothing.
    auto picked = std::move (*pending);
    pending.reset();

    // What the user did after the pick wins: the answer is dropped, said to fail or not.
    if (changesNow() != picked.changesAtPick || (userEditing && userEditing()))
        return;

    Landed landed;
    landed.afterNotAnswering = picked.saidNotAnswering;
    // A file read but empty counts as damaged, like one that apply refuses. A missing file leaves
    // loaded false with no refusal.
    if (answer.outcome == Service::FileReadOutcome::read)
    {
        const bool hasBytes = answer.bytes != nullptr && ! answer.bytes->isEmpty();
        landed.loaded = hasBytes && picked.apply && picked.apply (answer.bytes->getData(), (int) answer.bytes->getSize(), picked.file);
        if (! landed.loaded)
            landed.refusal = Service::PresetLoadFailure::damaged;
    }
    else if (answer.outcome != Service::FileReadOutcome::missing)
    {
        landed.refusal = answer.refusal.value_or (Service::PresetLoadFailure::unreadable);
    }

    if (picked.done)
        picked.done (landed);
}

} // namespace plugin_core
