/*
 * Words each report as one message and sends it through tell(), which shows it at once or keeps it
 * for the open batch; show() stamps the time from which text() measures its age.
 */
#include "plugin/editor/PresetLoadNotice.h"

#include "service/PresetLoadFailure.h"

void PresetLoadNotice::failed (const juce::File& file)
{
    failed (file, Service::whyPresetFileFailed (file));
}

void PresetLoadNotice::failed (const juce::File& file, Service::PresetLoadFailure why)
{
    tell (Service::presetLoadFailureMessage (file, why));
}

void PresetLoadNotice::loadedLate (const juce::String& name)
{
    tell ("Loaded " + name + ": the file answered late");
}

void PresetLoadNotice::say (const juce::String& message)
{
    tell (message);
}

void PresetLoadNotice::missingInForce (const juce::File& file)
{
    tell (Service::presetInForceMissingMessage (file));
}

void PresetLoadNotice::tell (const juce::String& message)
{
    if (batchDepth == 0)
    {
        show (message);
        return;
    }
    if (firstFailure.isEmpty())
        firstFailure = message;
    else
        ++moreFailures;
}

PresetLoadNotice::Batch::~Batch()
{
    // The count drops before anything is tested, so an inner batch lowers it too and leaves its
    // messages to the outermost.
    if (--notice.batchDepth > 0 || notice.firstFailure.isEmpty())
        return;
    auto message = notice.firstFailure;
    if (notice.moreFailures > 0)
        message << " (and " << notice.moreFailures << " more that couldn't be loaded)";
    // Emptied before show(), so that a batch opened from onShown starts with nothing collected.
    notice.firstFailure.clear();
    notice.moreFailures = 0;
    notice.show (message);
}

void PresetLoadNotice::clear()
{
    current.clear();
}

juce::String PresetLoadNotice::text() const
{
    // Unsigned subtraction keeps the age right when the counter wraps: shown at 4294967290 and
    // asked at 10, it is 16.
    if (current.isEmpty() || clock() - shownAt >= holdMs)
        return {};
    return current;
}

juce::uint32 PresetLoadNotice::clock() const
{
    return now ? now() : juce::Time::getMillisecondCounter();
}

void PresetLoadNotice::show (const juce::String& message)
{
    current = message;
    shownAt = clock();
    if (onShown)
        onShown (message);
}
