#pragma once

#include "service/community/CommunityResults.h"
#include "service/community/HttpTransport.h"
#include "service/community/WebStreamCanceller.h"

namespace Service
{

/** A preset's bytes as the download request brought them. */
struct DownloadedPreset
{
    juce::MemoryBlock data;
    juce::String fileName;   // already reduced to a safe leaf name
    int httpStatus = 0;
    juce::String error;
    int errorKind = 0;
};

/** The text fields of an upload. */
struct UploadFields
{
    juce::String title;
    juce::String description;
    juce::String tags;        // comma-separated, as the user typed them
    juce::String type;        // "preset" or "curve"
};

/** The raw-byte download and the multipart upload, which bypass the JSON transport. */
struct PresetTransfers
{
    static juce::String downloadUrl (const juce::String& baseUrl, const juce::String& slug);

    /** The file name a Content-Disposition header gives, as written (may be unsafe or empty). */
    static juce::String fileNameFromContentDisposition (const juce::String& header);

    /** Reduces a name from the network to a plain file name that stays inside its folder: the
        last path component, no drive, no characters Windows refuses, no leading dots, no
        trailing dots or blanks, not a reserved device name, at most 200 characters. Empty when
        nothing usable is left. */
    static juce::String safeLeafName (const juce::String& candidate);

    /** The header's name when it is usable, else one made from the slug and extension, else
        "download" with the extension. */
    static juce::String downloadFileName (const juce::String& contentDisposition,
                                          const juce::String& slug, const juce::String& extension);

    /** The leaf name as a file of the kind the extension names ("tfunc", "plvpreset"): the name
        the service gives may carry the other kind's extension or none, but the row's kind
        decides what the file is. A preset extension of another kind is replaced, anything else
        keeps its name and gains the extension. An empty extension leaves the name as it is. */
    static juce::String nameOfKind (const juce::String& leafName, const juce::String& extension);

    /** True when the leaf name ends in an extension the product reads (".plvpreset", ".tfunc";
        in any letter case only where file names ignore case). Nothing else is written to disk. */
    static bool isPresetFileName (const juce::String& leafName);

    /** GET of a preset's bytes; the body must arrive whole and within maxBytes. */
    static DownloadedPreset fetchBytes (const juce::String& baseUrl, const juce::String& slug,
                                        const juce::String& extension, int timeoutMs, size_t maxBytes,
                                        WebStreamCanceller& canceller);

    /** The tags text split at commas outside double quotes, trimmed, blanks dropped. */
    static juce::StringArray splitTags (const juce::String& tagsText);

    /** The tags as a one-line JSON array of strings. */
    static juce::String tagsJson (const juce::String& tagsText);

    /** One attempt of the multipart upload, answered as a JSON exchange. */
    static HttpResponse sendUpload (const juce::String& baseUrl, const juce::String& accessToken,
                                    const UploadFields& fields, const juce::String& fileName,
                                    const juce::MemoryBlock& fileData, int timeoutMs, size_t maxReplyBytes,
                                    WebStreamCanceller& canceller);
};

} // namespace Service
