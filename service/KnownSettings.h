#pragma once

#include "service/SettingsWriter.h"

#include <juce_core/juce_core.h>

#include <functional>

/**
    The values of a properties file of the product's own settings folder (SettingsFile's layout)
    as far as they are known without a look at the disk, which may not answer: the file as last
    read (SettingsFolderCache) with the values set this session over them until they are known to
    be on disk (for the rest of the session when the disk refused them). Setting a value never
    touches the disk: the file is read and written on the settings writer's thread, only when it
    does not hold the values already.
*/
namespace Service::KnownSettings
{

/** The values known now; those set this session alone (and no defaults) before the file's first
    read has ended. `whenRead` runs on the message thread once the read under way ends, once for
    each `teller` (SettingsFolderCache::known). */
juce::StringPairArray values (const juce::File& file, std::function<void()> whenRead = {}, const void* teller = nullptr);

/** Keeps the values at once and hands them to the settings writer (latest wins: a later set's
    write carries all values set before). The keys `removed` are gone at once and from the file
    with that write. `written` is told on the writer's thread. */
void set (const juce::File& file, const juce::StringPairArray& values, SettingsWriter::Written written,
          const juce::StringArray& removed = {});

} // namespace Service::KnownSettings
