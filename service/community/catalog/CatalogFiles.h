#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace Service::CatalogFiles
{

/** Files larger than this are not read: no real catalog comes near it, and reading one whole
    into memory would only stall the editor. */
constexpr juce::int64 maxReadBytes = 256 * 1024 * 1024;

/** Temporary files older than this are left over from a write that never finished. */
constexpr juce::int64 staleTemporaryAgeMs = 60 * 60 * 1000;

/** A temporary sibling of the target that no other write uses: the target's name, a random
    part and ".tmp" ("community-catalog.xml.<random>.tmp"). Plug-in instances that save the
    catalog at the same moment then never write into each other's temporary file. */
juce::File uniqueTemporaryFileFor (const juce::File& target);

/**
    Writes the tree as an XML document (UTF-8 declaration, CR LF line ends, attributes wrapped
    at 60 columns) to a unique temporary sibling, then renames it over the target in one step,
    so the target is always either the old or the new complete document. Creates the target's
    folder when missing. On any failure the temporary file is deleted, the target stays as it
    was, and false is returned.
*/
bool writeTreeAsXmlFile (const juce::File& target, const juce::ValueTree& tree);

/** The document element of an XML file; null when the file is missing, too large or not XML. */
std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file);

/** Deletes temporary files of the target ("<name>*.tmp" beside it) older than the given age,
    left behind by writes that a crash interrupted. Younger ones may belong to a write that is
    running right now in another instance. */
void removeStaleTemporaries (const juce::File& target, juce::int64 minimumAgeMs = staleTemporaryAgeMs);

} // namespace Service::CatalogFiles
