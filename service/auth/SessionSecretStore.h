#pragma once

#include "service/auth/SecretStore.h"

#include <map>
#include <mutex>

namespace Service
{

/** Secrets held in this process's memory only: gone when the plug-in is unloaded, never written
    anywhere. Thread-safe. */
class SessionSecretStore final : public SecretStore
{
public:
    bool store (const juce::String& key, const juce::String& value) override;
    std::optional<juce::String> load (const juce::String& key) override;
    bool remove (const juce::String& key) override;

private:
    std::mutex lock;
    std::map<juce::String, juce::String> values;
};

} // namespace Service
