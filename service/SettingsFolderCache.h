#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

/**
    What the files of the product's own settings folder hold, kept for the whole process, so that
    the message thread never looks at that folder (a home folder may lie on a share that does not
    answer). Each file is read on a thread of its own, one read per file at a time however often
    it is asked for: a read that never answers holds one thread. A write of ours tells what it put
    in the file, which is known from then on.
*/
namespace Service::SettingsFolderCache
{

/** The file's text as last read, or as a write of ours left it since; empty for a missing or
    refused file; nothing before its first read has ended. Never touches the disk: the first
    read is begun here when none was. `whenRead` runs on the message thread once the read under
    way ends (MessagePosts), not when the text is known already; it replaces one the same
    `teller` (its owner, say) left for that read, so an owner that asks again and again while a
    read does not answer is told once. */
std::optional<juce::String> known (const juce::File& file, std::function<void()> whenRead = {}, const void* teller = nullptr);

/** Begins a read of the file (what another process wrote since is known once it ends), telling
    `whenRead` as `known` does; asked while a read is under way, which may have read the file
    before, it begins another once that one ends, and those waiting are told at the end of that.
    Never waits. */
void refresh (const juce::File& file, std::function<void()> whenRead = {}, const void* teller = nullptr);

/** What a write of ours put in the file, told once it landed: known at once, and a read begun
    before it does not replace it. */
void noteWritten (const juce::File& file, const juce::String& text);

/** True while a read of the file is under way. */
bool isReading (const juce::File& file);

} // namespace Service::SettingsFolderCache
