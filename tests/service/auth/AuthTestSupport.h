#pragma once

#include "service/AppDataPaths.h"
#include "service/auth/SessionSecretStore.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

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

/** A keyring that answers only once the test opens its gate (or after ten seconds, so a fault
    cannot hang the run), and notes every call made on the message thread. */
class GatedVault final : public Service::SecretStore
{
public:
    struct State
    {
        std::mutex lock;
        std::condition_variable opened;
        bool open = false;
        VaultHandle::Vault vault;
        std::atomic<int> finishedCalls { 0 };
        std::atomic<int> callsOnMessageThread { 0 };

        void openGate()
        {
            const std::lock_guard<std::mutex> guard (lock);
            open = true;
            opened.notify_all();
        }
    };

    explicit GatedVault (std::shared_ptr<State> s) : state (std::move (s)), inner (std::shared_ptr<VaultHandle::Vault> (state, &state->vault)) {}

    bool store (const juce::String& key, const juce::String& value) override
    {
        enter();
        const auto result = inner.store (key, value);
        ++state->finishedCalls;
        return result;
    }

    std::optional<juce::String> load (const juce::String& key) override
    {
        enter();
        auto result = inner.load (key);
        ++state->finishedCalls;
        return result;
    }

    bool remove (const juce::String& key) override
    {
        enter();
        const auto result = inner.remove (key);
        ++state->finishedCalls;
        return result;
    }

private:
    void enter()
    {
        if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
            ++state->callsOnMessageThread;

        std::unique_lock<std::mutex> guard (state->lock);
        state->opened.wait_for (guard, std::chrono::seconds (10), [this] { return state->open; });
    }

    std::shared_ptr<State> state;
    VaultHandle inner;
};

} // namespace auth_test
