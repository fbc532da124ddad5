#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>
#include <string>
#include <vector>

namespace test_support
{

/** What one parameter's listeners hear, in order and from whatever thread: "begin", "value",
    "end"; and how many of the calls came on a thread other than this process's message thread. */
class ParameterEventLog final : private juce::AudioProcessorParameter::Listener
{
public:
    explicit ParameterEventLog (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ParameterEventLog() override { parameter.removeListener (this); }

    std::vector<std::string> events() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return heard;
    }

    int offMessageThread() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return callsOffMessageThread;
    }

private:
    void parameterValueChanged (int, float) override { add ("value"); }
    void parameterGestureChanged (int, bool starting) override { add (starting ? "begin" : "end"); }

    void add (const char* event)
    {
        const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        const std::lock_guard<std::mutex> guard (lock);
        heard.emplace_back (event);
        callsOffMessageThread += onMessageThread ? 0 : 1;
    }

    juce::AudioProcessorParameter& parameter;
    mutable std::mutex lock;
    std::vector<std::string> heard;
    int callsOffMessageThread = 0;
};

} // namespace test_support
