#include "service/library/DesktopTrash.h"

#include <gio/gio.h>

#include <memory>

namespace Service::DesktopTrash
{

namespace
{
/** The file through GIO's local file system only: the default one may load desktop modules that
    talk to daemons, which a plug-in must not wait for. */
struct LocalFile
{
    explicit LocalFile (const juce::File& file)
        : handle (g_vfs_get_file_for_path (g_vfs_get_local(), file.getFullPathName().toRawUTF8()))
    {
    }

    ~LocalFile()
    {
        if (handle != nullptr)
            g_object_unref (handle);
    }

    LocalFile (const LocalFile&) = delete;
    LocalFile& operator= (const LocalFile&) = delete;

    GFile* handle;
};

/** The file, when it is an existing file GIO can name; null otherwise. */
std::unique_ptr<LocalFile> localFileOf (const juce::File& file)
{
    if (! file.isAbsolutePath (file.getFullPathName()) || ! file.existsAsFile())
        return nullptr;

    auto local = std::make_unique<LocalFile> (file);
    return local->handle != nullptr ? std::move (local) : nullptr;
}
} // namespace

bool canTake (const juce::File& file)
{
    const auto local = localFileOf (file);
    if (local == nullptr)
        return false;

    GError* error = nullptr;
    auto* info = g_file_query_info (local->handle, G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
                                    nullptr, &error);
    if (info == nullptr)
    {
        g_clear_error (&error);
        return false;
    }

    const bool can = g_file_info_has_attribute (info, G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH)
                     && g_file_info_get_attribute_boolean (info, G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH);
    g_object_unref (info);
    return can;
}

bool moveToTrash (const juce::File& file)
{
    const auto local = localFileOf (file);
    if (local == nullptr)
        return false;

    GError* error = nullptr;
    const bool moved = g_file_trash (local->handle, nullptr, &error) != FALSE;
    g_clear_error (&error);
    return moved && ! file.exists();
}

} // namespace Service::DesktopTrash
