#include "service/SettingsFile.h"

#include "service/SettingsFolderCache.h"
#include "service/SettingsFolderRead.h"
#include "service/SettingsWriter.h"
#include "service/WriteProblem.h"

#include <unistd.h>

namespace Service
{

namespace
{
const juce::Identifier rootTag { "PROPERTIES" };
const juce::Identifier valueTag { "VALUE" };
const juce::Identifier nameAttribute { "name" };
const juce::Identifier valueAttribute { "val" };

/** No settings file comes near this; a larger one is not read into memory. */
constexpr juce::int64 maxReadBytes = 16 * 1024 * 1024;
} // namespace

SettingsFile::SettingsFile (const juce::File& f) : file (f)
{
    load();
}

SettingsFile::~SettingsFile()
{
    saveIfNeeded();
}

void SettingsFile::load()
{
    juce::MemoryBlock text;

    if (! readSettingsFolderFile (file, maxReadBytes, text))
        return;

    const auto values = valuesIn (text.toString());
    const juce::ScopedLock guard (getLock());
    getAllProperties().addArray (values);
}

juce::StringPairArray SettingsFile::valuesIn (const juce::String& text)
{
    juce::StringPairArray values (false); // keys as PropertySet keeps them, letter case included
    const auto document = juce::parseXMLIfTagMatches (text, rootTag.toString());

    if (document == nullptr)
        return values;

    for (const auto* element : document->getChildWithTagNameIterator (valueTag.toString()))
    {
        const auto name = element->getStringAttribute (nameAttribute);

        if (name.isEmpty())
            continue;

        values.set (name, element->getFirstChildElement() != nullptr
                              ? element->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                              : element->getStringAttribute (valueAttribute));
    }
    return values;
}

std::optional<juce::String> SettingsFile::documentWith (const juce::StringPairArray& values, const juce::StringArray& removed)
{
    bool holdsThem = true;
    {
        const juce::ScopedLock guard (getLock());
        for (const auto& key : removed)
        {
            holdsThem = holdsThem && ! containsKey (key);
            getAllProperties().remove (juce::StringRef (key));
        }
        for (int i = 0; i < values.size(); ++i)
        {
            const auto& key = values.getAllKeys()[i];
            holdsThem = holdsThem && containsKey (key) && getValue (key) == values.getAllValues()[i];
            // Straight into the set: laying them over is no change of this object to be saved.
            getAllProperties().set (key, values.getAllValues()[i]);
        }
    }
    if (holdsThem)
        return std::nullopt;
    return createDocument();
}

void SettingsFile::propertyChanged()
{
    const juce::ScopedLock guard (getLock());
    needsWriting = true;
    ++changes;
}

bool SettingsFile::needsToBeSaved() const
{
    const juce::ScopedLock guard (getLock());
    return needsWriting;
}

juce::String SettingsFile::createDocument()
{
    juce::XmlElement document (rootTag);

    {
        const juce::ScopedLock guard (getLock());
        const auto& properties = getAllProperties();

        for (int i = 0; i < properties.size(); ++i)
        {
            auto* element = document.createNewChildElement (valueTag);
            element->setAttribute (nameAttribute, properties.getAllKeys()[i]);

            // A value that is an XML document is kept as one, as juce::PropertiesFile does.
            if (auto child = juce::parseXML (properties.getAllValues()[i]))
                element->addChildElement (child.release());
            else
                element->setAttribute (valueAttribute, properties.getAllValues()[i]);
        }
    }

    return document.toString();
}

AtomicFileWriter::Outcome SettingsFile::saveIfNeeded()
{
    return needsToBeSaved() ? save() : AtomicFileWriter::Outcome { true, 0 };
}

AtomicFileWriter::Outcome SettingsFile::save()
{
    // One save at a time, so an older document never lands over a newer one. The values' lock is
    // held only while the document is made: a thread that reads or sets a value (the message
    // thread) never waits for a save under way on another.
    const std::lock_guard writing (writeOrder);

    std::uint64_t revision = 0;
    juce::String document;
    {
        const juce::ScopedLock guard (getLock());
        revision = changes;
        document = createDocument();
    }

    const auto written = writeDocument (document);

    // A change made during the write is not on disk yet.
    const juce::ScopedLock guard (getLock());
    if (written && changes == revision)
        needsWriting = false;

    return written;
}

AtomicFileWriter::Outcome SettingsFile::writeDocument (const juce::String& document) const
{
    return writeDocumentTo (file, document);
}

void SettingsFile::saveLater (std::function<void (const AtomicFileWriter::Outcome&)> written)
{
    {
        const juce::ScopedLock guard (getLock());
        needsWriting = false;
    }
    SettingsWriter::handOver (file, createDocument(), std::move (written));
}

AtomicFileWriter::Outcome SettingsFile::writeDocumentTo (const juce::File& target, const juce::String& document)
{
    if (const auto made = target.getParentDirectory().createDirectory(); made.failed())
        return { false, 0 };   // the folder's state says why

    // An empty folder in the file's place (what a read refused) gives way; a full one stays.
    if (target.isDirectory())
        ::rmdir (target.getFullPathName().toRawUTF8());

    const auto text = document.toUTF8();
    const auto written = AtomicFileWriter::writeVia (target, AtomicFileWriter::temporaryFileFor (target), text.getAddress(),
                                                     text.sizeInBytes() - 1, AtomicFileWriter::Sync::toDisk);
    // What readers of the folder know from now on, without a look at it.
    if (written)
        SettingsFolderCache::noteWritten (target, document);
    return written;
}

juce::String SettingsFile::describeFailure (const juce::String& what, const AtomicFileWriter::Outcome& outcome) const
{
    return WriteProblem::sentence (what, file, outcome.systemError);
}

} // namespace Service
