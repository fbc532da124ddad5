#pragma once

#include "service/AtomicFileWriter.h"
#include "service/library/BrowserItem.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Service::CatalogFiles
{

/** Files larger than this are not read: no real catalog comes near it, and reading one whole
    into memory would only stall the editor. */
constexpr juce::int64 maxReadBytes = 256 * 1024 * 1024;

/** Temporary files older than this are left over from a write that never finished. */
constexpr juce::int64 staleTemporaryAgeMs = 60 * 60 * 1000;

/** A temporary sibling of the target that no other write uses (TemporaryFiles::forWriteOf:
    "community-catalog.xml.<writer>.<random>.tmp"). Plug-in instances that save the catalog at the
    same moment then never write into each other's temporary file, and one left by a process that
    has gone can be told from one being written. */
juce::File uniqueTemporaryFileFor (const juce::File& target);

/** Why the target could not be written, in the words a user reads: a folder stands where the
    file goes, the folder cannot be made, or what the system answered the write with (a full
    disk, a read-only folder or disk, ...; systemError is its errno, 0 when there was none). */
juce::String describeWriteProblem (const juce::File& target, int systemError);

/**
    Writes the tree as an XML document (UTF-8 declaration, CR LF line ends, attributes wrapped
    at 60 columns) to a unique temporary sibling, then renames it over the target in one step,
    so the target is always either the old or the new complete document (AtomicFileWriter, which
    reads it back before the rename). Creates the target's folder when missing. On any failure
    the temporary file is deleted and the target stays as it was.
*/
AtomicFileWriter::Outcome writeTreeAsXmlFile (const juce::File& target, const juce::ValueTree& tree);

/** The document element of an XML file; null when the file is missing, too large or not XML. */
std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file);

/** The rows of a catalog file in file order, slugs not yet made unique; none when the file is
    missing, too large, not XML or has another root. Reads the text in one pass without building
    a document tree: an XML tree of a large catalog costs several times the file's size, and
    the heap it fragments stays with the process. Files beyond the plain layout the catalog is
    written in (child elements, text, a document type) go through the full XML reader.
    shouldStop is asked now and then; when it answers true reading ends with none. */
std::optional<std::vector<BrowserItem>> readCatalogRows (const juce::File& file, const std::function<bool()>& shouldStop = {});

/** Writes the rows as a catalog document, one "preset" element per line, streamed to a unique
    temporary sibling that is renamed over the target only once every byte is known to be on
    disk (AtomicFileWriter): the target is always either the previous or the new complete file.
    shouldStop is asked now and then; when it answers true the write is abandoned and the target
    left as it was. Not written when nothing was replaced. */
AtomicFileWriter::Outcome writeCatalogRows (const juce::File& target, const std::vector<BrowserItem>& rows,
                                            const std::function<bool()>& shouldStop = {});

/** Deletes temporary files of the target ("<name>*.tmp" beside it) left behind by writes that a
    crash interrupted: at once when the process that wrote one has gone (TemporaryFiles::
    writerIsGone), otherwise (the process may be writing it right now, or the name does not say
    which process of which machine wrote it) once older than the given age. */
void removeStaleTemporaries (const juce::File& target, juce::int64 minimumAgeMs = staleTemporaryAgeMs);

} // namespace Service::CatalogFiles
