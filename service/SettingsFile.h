#pragma once

#include "service/AtomicFileWriter.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace Service
{

/**
    A settings file in JUCE's properties-file XML layout (root "PROPERTIES", one "VALUE" element
    per key with the attributes "name" and "val", an XML value as the element's child), read and
    written like a juce::PropertiesFile, except that every save goes through AtomicFileWriter
    (synced to the device before the rename, so a session that ends finds it whole): on
    a full or read-only disk the file on disk stays as it was, the values stay in memory marked
    as unsaved, and the caller learns why (describeFailure). The next save writes them all again.

    Changes are saved when the owner saves, and when the object goes (a failure then is silent,
    so an owner that must tell the user saves first). The values are guarded by the property set's
    lock, which a save holds only while it copies them: reading or setting a value never waits for
    a save under way on another thread.
*/
class SettingsFile : public juce::PropertySet
{
public:
    /** Reads the file; a missing, unreadable or foreign one gives an empty set. */
    explicit SettingsFile (const juce::File& file);
    ~SettingsFile() override;

    const juce::File& getFile() const noexcept { return file; }

    /** True while values in memory differ from what the last save put on disk. */
    bool needsToBeSaved() const;

    /** Writes the values when they changed since the last save that worked. */
    AtomicFileWriter::Outcome saveIfNeeded();
    /** Writes the values now. */
    AtomicFileWriter::Outcome save();

    /** `what` and why this file could not take the write ("Couldn't save the artist name: the
        disk is full"). */
    juce::String describeFailure (const juce::String& what, const AtomicFileWriter::Outcome& outcome) const;

    /** The values a document in this layout holds (none for text of another kind). */
    static juce::StringPairArray valuesIn (const juce::String& text);

    /** Lays the values over those read and drops the keys `removed` (without marking them as
        changed) and returns the document of them all, or nothing when the file held every one of
        them already and none of those keys. */
    std::optional<juce::String> documentWith (const juce::StringPairArray& values, const juce::StringArray& removed = {});

    /** The document a save writes. */
    juce::String createDocument();

    /** Writes a document made by createDocument in the file's place, as a save does (synced to the
        device); for an owner that writes copies of the values on a thread of its own. */
    AtomicFileWriter::Outcome writeDocument (const juce::String& document) const;
    static AtomicFileWriter::Outcome writeDocumentTo (const juce::File& target, const juce::String& document);

    /** Hands the values as they are now to the writer thread (SettingsWriter), never waiting;
        `written` is told there, with the outcome of the write that carried them or newer ones.
        The values count as saved once handed over. */
    void saveLater (std::function<void (const AtomicFileWriter::Outcome&)> written);

protected:
    void propertyChanged() override;

private:
    void load();

    const juce::File file;
    bool needsWriting = false;   // under the property set's lock
    std::uint64_t changes = 0;   // under the property set's lock
    std::mutex writeOrder;

    JUCE_DECLARE_NON_COPYABLE (SettingsFile)
};

} // namespace Service
