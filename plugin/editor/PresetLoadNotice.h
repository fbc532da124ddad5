#pragma once

#include "service/PresetLoadFailure.h"

#include <juce_core/juce_core.h>

#include <functional>

/**
    What the status line says about presets that could not be loaded. A refused file is named at
    once with the reason ("Couldn't load B: the file is damaged"); inside a batch (one arrow press
    that passes several files) the first is named when the batch ends, with how many more were
    passed. The text holds for holdMs, until the next preset loads, or until it is cleared.
    Message thread only.
*/
class PresetLoadNotice
{
public:
    static constexpr juce::uint32 holdMs = 8000;

    /** Milliseconds of a steady clock; juce::Time::getMillisecondCounter unless replaced. */
    std::function<juce::uint32()> now;
    /** Called with each new text, so that an open browser can repeat it in its own status row. */
    std::function<void (const juce::String&)> onShown;

    /** The file was refused; its reason is read from the file now. */
    void failed (const juce::File& file);
    /** The file was refused for a reason already known. */
    void failed (const juce::File& file, Service::PresetLoadFailure why);
    /** A preset said not to answer did answer after all, and plays now: said in place of what
        was said about it. */
    void loadedLate (const juce::String& name);
    /** The preset in force names a file that is no longer there. */
    void missingInForce (const juce::File& file);
    /** Anything else about files the user acted on ("Couldn't copy Lead: the disk is full", "The
        folder Presets does not answer"), as a failure is told. */
    void say (const juce::String& message);
    void clear();

    /** The text in force, empty when there is none or it has run out. */
    juce::String text() const;

    /** Collects the failures of one user action into one text, shown when the outermost batch
        ends. */
    class Batch
    {
    public:
        explicit Batch (PresetLoadNotice& n) : notice (n) { ++notice.batchDepth; }
        ~Batch();

    private:
        PresetLoadNotice& notice;
        JUCE_DECLARE_NON_COPYABLE (Batch)
    };

private:
    juce::uint32 clock() const;
    void show (const juce::String& message);
    void tell (const juce::String& message);

    juce::String current;
    juce::uint32 shownAt = 0;
    int batchDepth = 0;
    juce::String firstFailure; // of the open batch
    int moreFailures = 0;
};
