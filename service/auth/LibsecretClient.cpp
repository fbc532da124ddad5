#include "service/auth/LibsecretClient.h"

#include <libsecret/secret.h>

#if defined (__linux__)
 #include <dlfcn.h>
#endif

namespace Service
{

namespace
{
#if defined (__linux__)
/**
    Keeps libsecret loaded for the rest of the process, from the moment this code is loaded.

    libsecret registers GObject types (SecretService, SecretBackend, ...) with GObject, which is
    never unloaded: its type table keeps pointing into libsecret for good. A host that unloads
    the plug-in's module would unload libsecret with it (nothing else holds it), and the next
    load would bring a fresh copy whose registration fails ("cannot register existing type")
    and whose first keyring call then waits for ever. So libsecret, the one library this module
    pulls in that registers types and is not already marked never-unloaded (GLib, GObject, GIO
    and GModule are), is marked so here. The module itself stays unloadable: a host gets its
    memory back, less libsecret's.

    The library is found by one of its own functions rather than by name, so that whatever file
    the dynamic linker loaded it from is the one kept; RTLD_NOLOAD loads nothing new.
*/
struct KeepLibsecretLoaded
{
    KeepLibsecretLoaded()
    {
        Dl_info info {};
        if (::dladdr (reinterpret_cast<void*> (&secret_password_lookup_sync), &info) != 0 && info.dli_fname != nullptr)
            kept = ::dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }

    void* kept = nullptr; // never closed: no-delete makes closing it meaningless anyway
};

const KeepLibsecretLoaded keepLibsecretLoaded;
#endif

const SecretSchema& schema()
{
    static const SecretSchema instance = [] {
        SecretSchema s {};
        s.name = "com.halvoinstruments.Auth";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = { "application", SECRET_SCHEMA_ATTRIBUTE_STRING };
        s.attributes[1] = { "key", SECRET_SCHEMA_ATTRIBUTE_STRING };
        s.attributes[2] = { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING };
        return s;
    }();
    return instance;
}

/** Owns a GError and tells whether a call failed. */
struct ErrorSlot
{
    GError* error = nullptr;
    ~ErrorSlot()
    {
        if (error != nullptr)
            g_error_free (error);
    }
    bool failed() const noexcept { return error != nullptr; }
};
} // namespace

LibsecretClient::LibsecretClient() : LibsecretClient (Options {}) {}

LibsecretClient::LibsecretClient (Options optionsToUse) : options (std::move (optionsToUse)) {}

SecretServiceClient::Reply LibsecretClient::store (const juce::String& key, const juce::String& value)
{
    ErrorSlot slot;
    const auto label = "Halvo Instruments: " + key;
    const char* collection = options.collection.isEmpty() ? nullptr : options.collection.toRawUTF8();

    const auto stored = secret_password_store_sync (&schema(), collection, label.toRawUTF8(), value.toRawUTF8(),
                                                    nullptr, &slot.error,
                                                    "application", options.application.toRawUTF8(),
                                                    "key", key.toRawUTF8(),
                                                    nullptr);

    // A keyring that cannot be unlocked (no prompt possible) is as good as none.
    return (stored && ! slot.failed()) ? Reply::done : Reply::unavailable;
}

SecretServiceClient::Reply LibsecretClient::lookup (const juce::String& key, juce::String& value)
{
    ErrorSlot slot;
    gchar* found = secret_password_lookup_sync (&schema(), nullptr, &slot.error,
                                                "application", options.application.toRawUTF8(),
                                                "key", key.toRawUTF8(),
                                                nullptr);

    if (slot.failed())
    {
        if (found != nullptr)
            secret_password_free (found);
        return Reply::unavailable;
    }

    if (found == nullptr)
        return Reply::absent;

    value = juce::String::fromUTF8 (found);
    secret_password_free (found); // wipes the memory before freeing it
    return Reply::done;
}

SecretServiceClient::Reply LibsecretClient::clear (const juce::String& key)
{
    ErrorSlot slot;
    const auto removed = secret_password_clear_sync (&schema(), nullptr, &slot.error,
                                                     "application", options.application.toRawUTF8(),
                                                     "key", key.toRawUTF8(),
                                                     nullptr);

    if (slot.failed())
        return Reply::unavailable;

    return removed ? Reply::done : Reply::absent;
}

} // namespace Service
