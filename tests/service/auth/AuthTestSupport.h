#pragma once

#include "service/AppDataPaths.h"
#include "service/auth/SessionSecretStore.h"

#include <atomic>
#include <memory>

namespace auth_test
{

/** A temporary user root (deleted afterwards) that the paths layer points at while it lives. */
class TempUserRoot
{
public:
    TempUserRoot()
        : root (juce::File::createTempFile ("halvo-auth-test")),
          created (root.createDirectory()),
          roots (root, root.getChildFile ("common"))
    {
    }

    ~TempUserRoot() { root.deleteRecursively(); }

    juce::File propertiesFile() const { return Service::AppDataPaths::propertiesFile ("halvo-auth"); }

    /** The value of a key as the file on disk holds it (what a restart would read). */
    juce::String savedValue (const juce::String& key) const
    {
        const auto xml = juce::XmlDocument::parse (propertiesFile());
        if (xml == nullptr)
            return {};

        for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == key)
                return value->getStringAttribute ("val");

        return {};
    }

    bool fileHasKey (const juce::String& key) const
    {
        const auto xml = juce::XmlDocument::parse (propertiesFile());
        if (xml == nullptr)
            return false;

        for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == key)
                return true;

        return false;
    }

    const juce::File root;

private:
    bool created;
    Service::AppDataPaths::ScopedRoots roots;
};

/** Secrets that outlive the store owning this handle, as a keyring outlives a plug-in instance;
    several handles over one vault stand for several instances of one user. */
class VaultHandle final : public Service::SecretStore
{
public:
    struct Vault
    {
        Service::SessionSecretStore secrets;
        std::atomic<bool> refuseWrites { false };
        std::atomic<int> stores { 0 };
    };

    explicit VaultHandle (std::shared_ptr<Vault> v) : vault (std::move (v)) {}

    bool store (const juce::String& key, const juce::String& value) override
    {
        ++vault->stores;
        return ! vault->refuseWrites && vault->secrets.store (key, value);
    }

    std::optional<juce::String> load (const juce::String& key) override { return vault->secrets.load (key); }
    bool remove (const juce::String& key) override { return vault->secrets.remove (key); }

private:
    std::shared_ptr<Vault> vault;
};

} // namespace auth_test
