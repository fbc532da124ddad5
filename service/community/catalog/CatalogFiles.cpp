/*
 * Reads and writes the catalog's XML files and clears away leftover temporary ones. Reading rows
 * first tries a one-pass scan of the text, and turns to the full XML reader only when the scan
 * meets something outside the plain layout. Both ways gather an element's attributes and let
 * CatalogRows make the row, so they differ in cost and in the layouts they accept. Both writers
 * refuse an unusable target, make its folder, and then pass a unique temporary sibling to
 * AtomicFileWriter.
 */
#include "service/community/catalog/CatalogFiles.h"

#include "service/AtomicFileWriter.h"
#include "service/PresetFileLimits.h"
#include "service/SettingsFolderRead.h"
#include "service/TemporaryFiles.h"
#include "service/WriteProblem.h"
#include "service/community/catalog/CatalogRows.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <signal.h>
#include <unistd.h>

namespace Service::CatalogFiles
{

juce::File uniqueTemporaryFileFor (const juce::File& target)
{
    return TemporaryFiles::forWriteOf (target);
}

juce::String describeWriteProblem (const juce::File& target, int systemError)
{
    return WriteProblem::describe (target, systemError);
}

AtomicFileWriter::Outcome writeTreeAsXmlFile (const juce::File& target, const juce::ValueTree& tree)
{
    // Tested before anything is created, so an empty path or a folder in the target's place leaves
    // no new parent folder or temporary file behind.
    if (target.getFullPathName().isEmpty() || target.isDirectory())
        return { false, EISDIR };

    // Built before the folder is made: a tree that gives no XML ends the call without touching the
    // disk.
    const auto xml = tree.createXml();

    if (xml == nullptr)
        return {};

    if (const auto made = target.getParentDirectory().createDirectory(); made.failed())
        return {};   // the folder's state says why

    juce::MemoryOutputStream document;
    xml->writeTo (document, juce::XmlElement::TextFormat());
    return AtomicFileWriter::writeVia (target, uniqueTemporaryFileFor (target), document.getData(), document.getDataSize());
}

std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file)
{
    juce::MemoryBlock text;

    if (! readSettingsFolderFile (file, maxReadBytes, text))
        return nullptr;

    // The text is decoded as a whole before parsing; getDocumentElement gives null for malformed
    // XML, and that null is passed on to the caller.
    return juce::XmlDocument (text.toString()).getDocumentElement();
}

namespace
{
    /** A one-pass reader of the catalog's own plain layout: declaration, comments, a root
        element whose children are empty elements with attributes. Anything else makes it give
        up (valid() false), and the caller falls back to the full XML reader. */
    class PlainCatalogReader
    {
    public:
        // Keeps pointers into the text and a reference to the stop function and owns neither, so
        // both must outlive the reader. The text needs no closing NUL, since reading is bounded by
        // end.
        PlainCatalogReader (const char* text, size_t size, const std::function<bool()>& stop)
            : p (text), end (text + size), shouldStop (stop) {}

        /** Reads everything; the rows, or none when the root is not the catalog's. */
        std::optional<std::vector<BrowserItem>> read()
        {
            skipByteOrderMark();
            skipProlog();

            if (! ok || ! take ('<'))
                return fail();

            // Another root: no catalog, whatever the rest holds.
            if (readName() != CatalogRows::catalogRoot.toString())
                return std::nullopt;

            // Attributes on the root are checked for form and then dropped.
            if (! skipAttributes())
                return fail();

            std::vector<BrowserItem> rows;

            // A self-closing root is a catalog with no rows: the result is an empty vector, which
            // callers can tell from none.
            if (take ('/'))
                return take ('>') ? std::optional (std::move (rows)) : fail();

            if (! take ('>'))
                return fail();

            // Passed to the conversion of each row so that text repeated across rows can be
            // shared. JUCE strings are reference counted, so the rows stay good after the pool
            // goes.
            juce::StringPool pool;

            for (;;)
            {
                skipSpace();

                // Comments and the closing tag are looked for before take ('<') below, which would
                // consume the character they begin with.
                if (startsWith ("<!--"))
                {
                    if (! skipPast ("-->"))
                        return fail();

                    continue;
                }

                if (startsWith ("</"))
                {
                    p += 2;
                    return readName() == CatalogRows::catalogRoot.toString() && (skipSpace(), take ('>')) ? std::optional (std::move (rows))
                                                                                                       : fail();
                }

                // Text between rows ends the plain reading here, because its first character isn't
                // '<'. The element's name must be there but isn't compared with anything, as in
                // the full reader.
                if (! take ('<') || readName().isEmpty())
                    return fail();

                CatalogRows::RowAttributes attributes;

                // Only "/>" may follow the attributes. A lone '>' would open an element with
                // content, which is left to the full reader.
                if (! readAttributes (attributes) || ! take ('/') || ! take ('>'))
                    return fail();

                // An element that makes no row is passed over and reading goes on.
                if (auto row = CatalogRows::catalogAttributesToItem (attributes, &pool))
                    rows.push_back (std::move (*row));

                // The question is put when the row count is a multiple of 1024, so at 1024, 2048
                // and so on, and also after elements that leave the count at 0.
                if ((rows.size() & 1023) == 0 && shouldStop && shouldStop())
                {
                    // Keeps valid() true, so that readCatalogRows returns none at once and doesn't
                    // start over with the slower full reader.
                    stopped = true;
                    return std::nullopt;
                }
            }
        }

        /** True when the text was read to its end, or reading was stopped on request. */
        bool valid() const noexcept { return ok || stopped; }

    private:
        std::optional<std::vector<BrowserItem>> fail()
        {
            ok = false;
            return std::nullopt;
        }

        bool startsWith (const char* literal) const
        {
            // The length is compared first, so memcmp never reads beyond end.
            const auto length = std::strlen (literal);
            return (size_t) (end - p) >= length && std::memcmp (p, literal, length) == 0;
        }

        bool take (char c)
        {
            if (p < end && *p == c)
            {
                ++p;
                return true;
            }

            return false;
        }

        // Moves past the next occurrence of the literal. When there is none it gives false with p
        // near the end, so callers must give up, not go on from there.
        bool skipPast (const char* literal)
        {
            const auto length = std::strlen (literal);

            for (; (size_t) (end - p) >= length; ++p)
            {
                if (std::memcmp (p, literal, length) == 0)
                {
                    p += length;
                    return true;
                }
            }

            return false;
        }

        void skipSpace()
        {
            while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
                ++p;
        }

        void skipByteOrderMark()
        {
            if (startsWith ("\xef\xbb\xbf"))
                p += 3;
        }

        void skipProlog()
        {
            for (;;)
            {
                // The tests below run from the longer prefix to the shorter: "<!--" also starts
                // with "<!", and in the other order a leading comment would be taken for a
                // document type.
                skipSpace();

                if (startsWith ("<?"))
                    ok = ok && skipPast ("?>");
                else if (startsWith ("<!--"))
                    ok = ok && skipPast ("-->");
                else if (startsWith ("<!"))
                    ok = false; // a document type may define entities: the full reader's job
                else
                    return;

                if (! ok)
                    return;
            }
        }

        static bool isNameCharacter (char c)
        {
            // Bytes from 0x80 up belong to multi-byte UTF-8 characters and are accepted unchecked,
            // so a name is never cut inside one.
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                   || c == '_' || c == '-' || c == '.' || c == ':' || (unsigned char) c >= 0x80;
        }

        juce::String readName()
        {
            const auto* start = p;

            while (p < end && isNameCharacter (*p))
                ++p;

            // An empty name makes the whole reading invalid, even where the caller only compares
            // the returned text.
            if (p == start)
                ok = false;

            return juce::String::fromUTF8 (start, (int) (p - start));
        }

        bool skipAttributes()
        {
            CatalogRows::RowAttributes ignored;
            return readAttributes (ignored);
        }

        /** Reads name="value" pairs up to the element's closing "/" or ">". */
        bool readAttributes (CatalogRows::RowAttributes& attributes)
        {
            for (;;)
            {
                skipSpace();

                if (p >= end)
                    return false;

                // The closing character is left unread, so that the caller can tell "/>" from ">".
                if (*p == '/' || *p == '>')
                    return true;

                const auto* nameStart = p;

                while (p < end && isNameCharacter (*p))
                    ++p;

                const auto nameLength = (size_t) (p - nameStart);
                skipSpace();

                if (nameLength == 0 || ! take ('='))
                    return false;

                skipSpace();

                if (p >= end || (*p != '"' && *p != '\''))
                    return false;

                const char quote = *p++;
                const auto* valueStart = p;

                while (p < end && *p != quote)
                {
                    // XML doesn't allow a bare '<' in an attribute value, so the full reader gets
                    // to judge the file.
                    if (*p == '<')
                        return false;

                    ++p;
                }

                if (p >= end)
                    return false;

                juce::String value;

                if (! decode (valueStart, p, value))
                    return false;

                // Steps over the closing quote, which the loop above stopped at.
                ++p;
                attributes.set (juce::String::fromUTF8 (nameStart, (int) nameLength), std::move (value));
            }
        }

        /** The value's text with its character references resolved. */
        static bool decode (const char* start, const char* stop, juce::String& value)
        {
            // Most of the work is saved for values without '&', which are converted in one go.
            const auto* amp = static_cast<const char*> (std::memchr (start, '&', (size_t) (stop - start)));

            if (amp == nullptr)
            {
                value = juce::String::fromUTF8 (start, (int) (stop - start));
                return true;
            }

            juce::MemoryOutputStream bytes;

            while (start < stop)
            {
                // Copying byte by byte is sound for UTF-8, since '&' never occurs inside a
                // multi-byte character. For "a&amp;b" the 'a' is copied, "amp" becomes '&', and
                // start jumps behind the semicolon to 'b'.
                if (*start != '&')
                {
                    bytes.writeByte (*start++);
                    continue;
                }

                const auto* semicolon = static_cast<const char*> (std::memchr (start, ';', (size_t) (stop - start)));

                if (semicolon == nullptr)
                    return false;

                const juce::String entity = juce::String::fromUTF8 (start + 1, (int) (semicolon - start - 1));
                juce::juce_wchar character = 0;

                if (entity == "amp")        character = '&';
                else if (entity == "lt")    character = '<';
                else if (entity == "gt")    character = '>';
                else if (entity == "quot")  character = '"';
                else if (entity == "apos")  character = '\'';
                else if (entity.startsWith ("#x") || entity.startsWith ("#X"))
                    character = (juce::juce_wchar) entity.substring (2).getHexValue32();
                else if (entity.startsWithChar ('#') && entity.length() > 1 && entity.substring (1).containsOnly ("0123456789"))
                    character = (juce::juce_wchar) entity.substring (1).getIntValue();
                else
                    return false;

                // Zero is also what a number without usable digits turns into, and 0x10ffff is the
                // last Unicode code point. "&#x41;" and "&#65;" both give 65, the letter A.
                if (character == 0 || character > 0x10ffff)
                    return false;

                bytes << juce::String::charToString (character);
                start = semicolon + 1;
            }

            value = bytes.toUTF8();
            return true;
        }

        const char* p;
        const char* const end;
        const std::function<bool()>& shouldStop;
        bool ok = true;
        bool stopped = false;
    };

    /** The rows of a catalog document through the full XML reader. */
    std::optional<std::vector<BrowserItem>> readRowsThroughDocument (const juce::File& file)
    {
        const auto catalog = readXmlFile (file);

        if (catalog == nullptr || ! catalog->hasTagName (CatalogRows::catalogRoot.toString()))
            return std::nullopt;

        std::vector<BrowserItem> rows;
        // Text children are counted too, so this may reserve more than is needed.
        rows.reserve ((size_t) catalog->getNumChildElements());

        for (const auto* element : catalog->getChildIterator())
        {
            if (element->isTextElement())
                continue;

            CatalogRows::RowAttributes attributes;

            for (int i = 0; i < element->getNumAttributes(); ++i)
                attributes.set (element->getAttributeName (i), element->getAttributeValue (i));

            if (auto row = CatalogRows::catalogAttributesToItem (attributes))
                rows.push_back (std::move (*row));
        }

        return rows;
    }
}

std::optional<std::vector<BrowserItem>> readCatalogRows (const juce::File& file, const std::function<bool()>& shouldStop)
{
    {
        // The inner block frees the file's text before the full reader loads the file again, so
        // the two copies are never held together.
        juce::MemoryBlock text;

        if (! readSettingsFolderFile (file, maxReadBytes, text))
            return std::nullopt;

        PlainCatalogReader reader (static_cast<const char*> (text.getData()), text.getSize(), shouldStop);
        auto rows = reader.read();

        // Valid without rows means another root or a stop request; a second reading would not help
        // in either case.
        if (reader.valid())
            return rows;
    }

    return readRowsThroughDocument (file);
}

AtomicFileWriter::Outcome writeCatalogRows (const juce::File& target, const std::vector<BrowserItem>& rows,
                                            const std::function<bool()>& shouldStop)
{
    if (target.getFullPathName().isEmpty() || target.isDirectory())
        return { false, EISDIR };

    if (const auto made = target.getParentDirectory().createDirectory(); made.failed())
        return {};   // the folder's state says why

    return AtomicFileWriter::writeStreamVia (target, uniqueTemporaryFileFor (target), [&] (juce::OutputStream& out)
    {
        const auto root = CatalogRows::catalogRoot.toString();
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";

        // Written as a self-closing root, the form read() turns back into an empty list.
        if (rows.empty())
        {
            out << "<" << root << "/>\r\n";
            return true;
        }

        out << "<" << root << ">\r\n";

        for (size_t i = 0; i < rows.size(); ++i)
        {
            // Asked before rows 0, 1024, 2048 and so on: 3000 rows give three questions. Returning
            // false tells the writer to abandon the file.
            if ((i & 1023) == 0 && shouldStop && shouldStop())
                return false;

            CatalogRows::writeRowElement (out, rows[i]);
        }

        out << "</" << root << ">\r\n";
        return true;
    });
}

void removeStaleTemporaries (const juce::File& target, juce::int64 minimumAgeMs)
{
    const auto folder = target.getParentDirectory();

    if (! folder.isDirectory())
        return;

    const auto now = juce::Time::getCurrentTime().toMilliseconds();

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, target.getFileName() + "*.tmp",
                                                            juce::File::findFiles))
    {
        // The age only matters while the writer isn't known to be gone. By default a file last
        // changed 61 minutes ago is deleted; one dated in the future has a negative age and stays.
        if (TemporaryFiles::writerIsGone (entry.getFile())
            || now - entry.getModificationTime().toMilliseconds() >= minimumAgeMs)
            entry.getFile().deleteFile();
    }
}

} // namespace Service::CatalogFiles
