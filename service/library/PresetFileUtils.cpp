/*
 * Edits the metadata stored inside a preset file and derives display text and preset kind for
 * callers. Both updates take the same path: the whole file is parsed into a tree, its metadata
 * node is found or created, properties are set in memory, and the whole tree is serialized back
 * over the file. Nothing is cached between calls, so each update starts from what is on disk. An
 * invalid tree is the sign of a failed read, and it ends an update before anything is written.
 */
#include "service/library/PresetFileUtils.h"

#include "service/AtomicFileWriter.h"
#include "service/BinaryTreeGuard.h"
#include "service/PresetFileLimits.h"
#include "service/PresetLoadFailure.h"
#include "service/TransferFunctionPresetSerializer.h"
#include "service/WriteProblem.h"

#include <juce_data_structures/juce_data_structures.h>

namespace Service::PresetFileUtils
{

namespace
{
// Both formats use the same names for their metadata node and its fields.
namespace Ids = TransferFunctionPresetSerializer::Ids;

/** First format versions that carry every metadata field. */
constexpr int minimumTransferFunctionVersion = 4;
constexpr int minimumPluginPresetVersion = 2;

juce::ValueTree readPresetTree (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return {};

    juce::MemoryBlock bytes;

    if (! readPresetFile (file, bytes))
        return {};

    return BinaryTreeGuard::read (bytes.getData(), bytes.getSize()).tree;
}

// ValueTree handles share their data, so setting properties on the returned node changes root
// itself; a node created here is attached before it is returned.
juce::ValueTree metadataNodeOf (juce::ValueTree& root)
{
    auto node = root.getChildWithName (Ids::metadata);

    if (! node.isValid())
    {
        node = juce::ValueTree (Ids::metadata);
        root.addChild (node, 0, nullptr);
    }

    return node;
}

bool writePresetTree (const juce::File& file, const juce::ValueTree& root, int* systemError = nullptr)
{
    juce::MemoryBlock bytes;
    {
        // The stream trims the block to the bytes written only when it is flushed or destroyed, so
        // this scope must end before bytes.getSize() is used.
        juce::MemoryOutputStream out (bytes, false);
        root.writeToStream (out);
    }

    // Writes a temporary file of this write, checks it and renames it over the file.
    const auto written = AtomicFileWriter::writeVia (file, AtomicFileWriter::temporaryFileFor (file), bytes.getData(), bytes.getSize());

    if (systemError != nullptr)
        *systemError = written.systemError;

    return written.written;
}

void raiseFormatVersion (juce::ValueTree& root, PresetType type)
{
    // A ".tfunc" tree at version 3 becomes 4, while one at 5 keeps its number. A missing version
    // counts as 0, and the minimum of 0 for other types leaves such a tree without one.
    const int minimum = type == PresetType::TransferFunction ? minimumTransferFunctionVersion
                      : type == PresetType::Plugin           ? minimumPluginPresetVersion
                                                             : 0;
    const int version = root.getProperty (Ids::formatVersion, 0);

    if (version < minimum)
        root.setProperty (Ids::formatVersion, minimum, nullptr);
}

// An empty value means "keep what is stored", so this helper cannot clear a field.
void setIfNotEmpty (juce::ValueTree& node, const juce::Identifier& id, const juce::String& value)
{
    if (value.isNotEmpty())
        node.setProperty (id, value, nullptr);
}
} // namespace

juce::String formatDisplayName (const juce::String& name, const juce::String& artist, const juce::String& description)
{
    auto text = name;

    if (artist.isNotEmpty())
        text << " by " << artist;

    if (description.isNotEmpty())
        text << " : " << description;

    return text;
}

PresetType presetTypeForFile (const juce::File& file)
{
    if (file.hasFileExtension ("plvpreset"))
        return PresetType::Plugin;

    if (file.hasFileExtension ("tfunc"))
        return PresetType::TransferFunction;

    return PresetType::Other;
}

bool updateMetadata (const juce::File& file, const BrowserMetadata& metadata, juce::String* why)
{
    // Returns false in every case, so a failure can be reported and returned in one statement.
    const auto tell = [why] (const juce::String& reason)
    {
        if (why != nullptr)
            *why = reason;

        return false;
    };

    auto root = readPresetTree (file);

    if (! root.isValid())
        return tell (describePresetLoadFailure (whyPresetFileFailed (file))); // as a load of it says

    auto node = metadataNodeOf (root);
    // Set without an emptiness test, so clearing a field in the metadata clears it in the file;
    // other properties of the node, such as the remote slug, stay.
    node.setProperty (Ids::name, metadata.name, nullptr);
    node.setProperty (Ids::description, metadata.description, nullptr);
    node.setProperty (Ids::tags, metadata.tags, nullptr);
    node.setProperty (Ids::artist, metadata.author, nullptr);

    raiseFormatVersion (root, presetTypeForFile (file));

    if (int systemError = 0; ! writePresetTree (file, root, &systemError))
        return tell (WriteProblem::describe (file, systemError));

    return true;
}

bool updateRemoteSlug (const juce::File& file, const juce::String& slug, const juce::String& name,
                       const juce::String& description, const juce::StringArray& tags, const juce::String& artist,
                       int* systemError)
{
    // Cleared before the read, so a file that cannot be parsed leaves 0 rather than a caller's old
    // value.
    if (systemError != nullptr)
        *systemError = 0;

    auto root = readPresetTree (file);

    if (! root.isValid())
        return false;

    auto node = metadataNodeOf (root);
    setIfNotEmpty (node, Ids::remoteSlug, slug);
    setIfNotEmpty (node, Ids::name, name);
    setIfNotEmpty (node, Ids::description, description);

    // "Fuzz" and "Tape" are stored as "Fuzz, Tape", which PresetLibraryIndex::parseTags splits at
    // the comma and trims.
    if (! tags.isEmpty())
        node.setProperty (Ids::tags, tags.joinIntoString (", "), nullptr);

    setIfNotEmpty (node, Ids::artist, artist);
    return writePresetTree (file, root, systemError);
}

} // namespace Service::PresetFileUtils
