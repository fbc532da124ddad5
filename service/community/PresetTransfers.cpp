/*
 * Moves preset files to and from the service as raw bytes, and turns names and tags into forms
 * that can be stored or sent. A download is fetched without credentials, and its file name is
 * settled from the headers before the body is read; an upload carries the access token and so has
 * stricter address and redirect rules. Both attach their stream to the shared canceller and a
 * deadline before connecting, and read the reply under a size cap. Failures come back as text in
 * the result, with status 0 when the exchange itself broke.
 */
#include "service/community/PresetTransfers.h"

#include "service/community/CappedBodyReader.h"
#include "service/community/CommunityErrors.h"
#include "service/community/RequestDeadline.h"
#include "service/community/ServiceAddress.h"

#include <cstring>

namespace Service
{

namespace
{
    constexpr int maxLeafNameLength = 200;
    constexpr int redirectsForDownloads = 5;

    // Windows reserves these names whatever extension follows, so only the part before the first
    // dot counts: "com1.plvpreset" gives "COM1" and is reserved, while "COM10" has five characters
    // and is not.
    bool isReservedDeviceName (const juce::String& name)
    {
        const auto stem = name.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();

        if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
            return true;

        return stem.length() == 4 && (stem.startsWith ("COM") || stem.startsWith ("LPT"))
               && juce::CharacterFunctions::isDigit (stem[3]);
    }

    // Windows drops trailing dots and blanks when it creates a file, so a name that kept them
    // would not match the file on disk.
    juce::String withoutTrailingDotsAndBlanks (juce::String name)
    {
        while (name.isNotEmpty() && (name.getLastCharacter() == '.' || juce::CharacterFunctions::isWhitespace (name.getLastCharacter())))
            name = name.dropLastCharacters (1);

        return name;
    }
}

juce::String PresetTransfers::downloadUrl (const juce::String& baseUrl, const juce::String& slug)
{
    // Escaping keeps the slug a single path segment: "a/b" goes out as "a%2Fb".
    return baseUrl + "/api/download/" + juce::URL::addEscapeChars (slug, true);
}

juce::String PresetTransfers::fileNameFromContentDisposition (const juce::String& header)
{
    // A header with only the extended "filename*=" form does not match here and yields an empty
    // name, so downloadFileName falls back to the slug.
    if (! header.contains ("filename="))
        return {};

    auto name = header.fromFirstOccurrenceOf ("filename=", false, false);

    if (name.startsWithChar ('"'))
        name = name.substring (1);

    // For filename="Pad.tfunc"; size=3 the opening quote is already gone, so the cut at the
    // closing quote leaves Pad.tfunc. An unquoted value has no quote to cut at and ends at the
    // semicolon instead.
    return name.upToFirstOccurrenceOf ("\"", false, false)
               .upToFirstOccurrenceOf (";", false, false)
               .trim();
}

juce::String PresetTransfers::safeLeafName (const juce::String& candidate)
{
    // Last path component, whichever separator the sender used.
    auto name = candidate.fromLastOccurrenceOf ("/", false, false)
                         .fromLastOccurrenceOf ("\\", false, false);

    juce::String cleaned;

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        // Replacing rather than dropping keeps the rest of the name readable. The colon matters
        // most: "C:Bass" becomes "C_Bass" and can no longer point at a drive.
        const bool refused = c < 0x20 || c == 0x7f || juce::String ("<>:\"|?*").containsChar (c);
        cleaned += refused ? juce::juce_wchar ('_') : c;
    }

    cleaned = withoutTrailingDotsAndBlanks (cleaned.trim());

    while (cleaned.startsWithChar ('.'))   // no parent references, no hidden files
        cleaned = cleaned.substring (1).trimStart();

    // Names made only of dots and blanks, such as "..", end here; callers must treat empty as no
    // usable name.
    if (cleaned.isEmpty())
        return {};

    if (isReservedDeviceName (cleaned))
        cleaned = "_" + cleaned;

    // The extension survives the cut because it decides the kind of file: 250 characters ending in
    // ".plvpreset" keep 190 of the stem plus those 10, 200 in all. A tail of 20 characters or more
    // is not taken for an extension and is cut with the rest. Without a dot, "extension" is the
    // whole name, so nothing is kept apart.
    if (cleaned.length() > maxLeafNameLength)
    {
        const auto extension = cleaned.fromLastOccurrenceOf (".", true, false);
        const auto keep = extension.length() < 20 && extension.length() < cleaned.length() ? extension : juce::String();
        cleaned = withoutTrailingDotsAndBlanks (cleaned.substring (0, maxLeafNameLength - keep.length())) + keep;
    }

    return cleaned;
}

juce::String PresetTransfers::downloadFileName (const juce::String& contentDisposition,
                                                const juce::String& slug, const juce::String& extension)
{
    if (auto fromHeader = safeLeafName (fileNameFromContentDisposition (contentDisposition)); fromHeader.isNotEmpty())
        return fromHeader;

    const auto suffix = extension.isNotEmpty() ? "." + extension : juce::String();

    // The slug is reduced on its own first, since an unusable slug joined to the suffix would
    // leave just the extension's text as a name. The second pass brings slug and suffix together
    // back under the length limit.
    if (const auto slugLeaf = safeLeafName (slug); slugLeaf.isNotEmpty())
        return safeLeafName (slugLeaf + suffix);

    return safeLeafName ("download" + suffix);
}

juce::String PresetTransfers::nameOfKind (const juce::String& leafName, const juce::String& extension)
{
    if (extension.isEmpty() || leafName.isEmpty())
        return leafName;

    const auto wanted = "." + extension;
    auto stem = leafName;

    // The length test keeps a name that is nothing but an extension from becoming an empty stem.
    // "Bass.tfunc" wanted as "plvpreset" becomes "Bass.plvpreset"; a name already of the right
    // kind loses its extension here and regains it below.
    for (const auto* known : { ".plvpreset", ".tfunc" })
        if (stem.endsWithIgnoreCase (known) && stem.length() > (int) std::strlen (known))
            stem = stem.dropLastCharacters ((int) std::strlen (known));

    return safeLeafName (stem + wanted);
}

bool PresetTransfers::isPresetFileName (const juce::String& leafName)
{
    for (const auto* extension : { ".plvpreset", ".tfunc" })
    {
        const auto matches = juce::File::areFileNamesCaseSensitive() ? leafName.endsWith (extension)
                                                                     : leafName.endsWithIgnoreCase (extension);

        // At least one character must precede the extension, so ".tfunc" alone does not count.
        if (matches && leafName.length() > (int) std::strlen (extension))
            return true;
    }

    return false;
}

DownloadedPreset PresetTransfers::fetchBytes (const juce::String& baseUrl, const juce::String& slug,
                                              const juce::String& extension, int timeoutMs, size_t maxBytes,
                                              WebStreamCanceller& canceller)
{
    DownloadedPreset result;

    if (! ServiceAddress::isWebAddress (baseUrl))
    {
        result.error = CommunityErrorText::unsupportedAddress;
        result.errorKind = communityErrorOther;
        return result;
    }

    juce::WebInputStream stream (juce::URL::createWithoutParsing (downloadUrl (baseUrl, slug)), false);
    // Following redirects is acceptable because this request carries no token, unlike sendUpload.
    stream.withConnectionTimeout (timeoutMs)
          .withNumRedirectsToFollow (redirectsForDownloads);

    // The attachment and deadline must come after the stream, so that they are destroyed first and
    // the watcher has ended before the stream goes.
    const WebStreamCanceller::ScopedAttachment attachment (canceller, stream);
    const RequestDeadline deadline (stream, timeoutMs);

    // Used both before and after a status has been stored, hence the reset to 0: a 200 whose body
    // breaks off must not look like an answer.
    const auto failExchange = [&]
    {
        result.httpStatus = 0;  // no usable exchange, whatever status line may have arrived
        result.error = exchangeFailureText (stream, deadline);
        result.errorKind = errorKindForExchangeError (result.error);
        return result;
    };

    if (! attachment.active() || ! stream.connect (nullptr) || stream.getStatusCode() <= 0 || stream.isError())
        return failExchange();

    result.httpStatus = stream.getStatusCode();

    if (! isSuccessStatus (result.httpStatus))
    {
        result.error = httpStatusText (result.httpStatus);
        result.errorKind = errorKindForStatus (result.httpStatus);
        return result;
    }

    const auto headers = stream.getResponseHeaders();
    auto disposition = headers["Content-Disposition"];

    // HTTP header names ignore letter case, so the lower-case spelling is tried as well.
    if (disposition.isEmpty())
        disposition = headers["content-disposition"];

    result.fileName = downloadFileName (disposition, slug, extension);

    auto body = readCappedBody (stream, maxBytes);

    switch (body.outcome)
    {
        case CappedBody::Outcome::tooLarge:
            result.error = CommunityErrorText::tooLarge;
            result.errorKind = communityErrorOther;
            return result;

        case CappedBody::Outcome::broken:
            return failExchange();

        case CappedBody::Outcome::complete:
            break;
    }

    // The service said nothing of the body's size and the connection closed before any of it:
    // the reply may have ended inside its headers, which nobody can tell from a complete one.
    // Every whole download declares its length or comes in chunks.
    if (body.data.isEmpty() && stream.getTotalLength() < 0
        && ! headers.containsKey ("Transfer-Encoding") && ! headers.containsKey ("transfer-encoding"))
    {
        result.httpStatus = 0;
        result.error = CommunityErrorText::damaged;
        result.errorKind = communityErrorDamaged;
        return result;
    }

    // An empty body is never a preset; treating it as one would report success for nothing.
    if (body.data.isEmpty())
    {
        result.error = CommunityErrorText::emptyDownload;
        result.errorKind = communityErrorOther;
        return result;
    }

    // The only place data is filled, so a result with bytes is always a complete, successful
    // download.
    result.data = std::move (body.data);
    return result;
}

juce::StringArray PresetTransfers::splitTags (const juce::String& tagsText)
{
    juce::StringArray pieces;
    pieces.addTokens (tagsText, ",", "\"");

    juce::StringArray tags;

    // Neighbouring commas produce empty pieces, which are dropped: "pad, , bass" gives "pad" and
    // "bass".
    for (const auto& piece : pieces)
        if (const auto tag = piece.trim(); tag.isNotEmpty())
            tags.add (tag);

    return tags;
}

juce::String PresetTransfers::tagsJson (const juce::String& tagsText)
{
    juce::Array<juce::var> array;

    for (const auto& tag : splitTags (tagsText))
        array.add (tag);

    // Text without tags still gives a valid empty array, so the upload's tags field is always
    // JSON.
    return juce::JSON::toString (juce::var (array), true);
}

HttpResponse PresetTransfers::sendUpload (const juce::String& baseUrl, const juce::String& accessToken,
                                          const UploadFields& fields, const juce::String& fileName,
                                          const juce::MemoryBlock& fileData, int timeoutMs, size_t maxReplyBytes,
                                          WebStreamCanceller& canceller)
{
    HttpResponse response;

    // Checked before the URL is built, because the access token goes out with the request.
    if (! ServiceAddress::mayCarryCredentials (baseUrl))
    {
        response.error = CommunityErrorText::insecureAddress;
        return response;
    }

    // With data to upload attached, JUCE sends these parameters as multipart form fields instead
    // of in the query string.
    const auto url = juce::URL::createWithoutParsing (baseUrl + "/api/upload")
                         .withParameter ("title", fields.title)
                         .withParameter ("description", fields.description)
                         .withParameter ("tags", tagsJson (fields.tags))
                         .withParameter ("type", fields.type)
                         .withDataToUpload ("file", fileName, fileData, "application/octet-stream");

    juce::WebInputStream stream (url, true);
    stream.withConnectionTimeout (timeoutMs)
          .withNumRedirectsToFollow (0)
          .withExtraHeaders ("Authorization: Bearer " + accessToken);

    const WebStreamCanceller::ScopedAttachment attachment (canceller, stream);
    const RequestDeadline deadline (stream, timeoutMs);

    if (! attachment.active() || ! stream.connect (nullptr) || stream.getStatusCode() <= 0 || stream.isError())
    {
        response.error = exchangeFailureText (stream, deadline);
        return response;
    }

    const auto status = stream.getStatusCode();
    const auto body = readCappedBody (stream, maxReplyBytes);

    if (body.outcome == CappedBody::Outcome::broken)
    {
        response.error = exchangeFailureText (stream, deadline);
        return response;
    }

    // Set only once the body is known not to be broken. An oversized reply therefore reports its
    // real status together with an error, while a broken one keeps 0.
    response.status = status;

    if (body.outcome == CappedBody::Outcome::tooLarge)
    {
        response.error = CommunityErrorText::tooLarge;
        return response;
    }

    response.body = juce::String::fromUTF8 (static_cast<const char*> (body.data.getData()), (int) body.data.getSize());
    return response;
}

} // namespace Service
