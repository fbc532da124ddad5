#include "service/community/catalog/CatalogFiles.h"

#include "service/AtomicFileWriter.h"

namespace Service::CatalogFiles
{

juce::File uniqueTemporaryFileFor (const juce::File& target)
{
    return target.getSiblingFile (target.getFileName() + "." + juce::Uuid().toString() + ".tmp");
}

bool writeTreeAsXmlFile (const juce::File& target, const juce::ValueTree& tree)
{
    if (target.getFullPathName().isEmpty() || target.isDirectory())
        return false;

    const auto xml = tree.createXml();

    if (xml == nullptr || ! target.getParentDirectory().createDirectory())
        return false;

    juce::MemoryOutputStream document;
    xml->writeTo (document, juce::XmlElement::TextFormat());
    return AtomicFileWriter::writeVia (target, uniqueTemporaryFileFor (target), document.getData(), document.getDataSize());
}

std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > maxReadBytes)
        return nullptr;

    return juce::XmlDocument (file).getDocumentElement();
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
        if (now - entry.getModificationTime().toMilliseconds() >= minimumAgeMs)
            entry.getFile().deleteFile();
    }
}

} // namespace Service::CatalogFiles
