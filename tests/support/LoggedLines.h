#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

namespace halvo_test
{

/** Keeps what is logged (juce::Logger) while it lives. */
struct LoggedLines final : juce::Logger
{
    LoggedLines() { juce::Logger::setCurrentLogger (this); }
    ~LoggedLines() override { juce::Logger::setCurrentLogger (nullptr); }

    void logMessage (const juce::String& message) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        lines.add (message);
    }

    /** How many lines name the file's full path. */
    int naming (const juce::File& file)
    {
        const std::lock_guard<std::mutex> guard (lock);
        int count = 0;
        for (const auto& line : lines)
            count += line.contains (file.getFullPathName()) ? 1 : 0;
        return count;
    }

    juce::String all()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return lines.joinIntoString ("\n");
    }

private:
    std::mutex lock;
    juce::StringArray lines;
};

} // namespace halvo_test
