#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <string>

namespace test_support
{

/** What the host hears from a processor, per parameter and in order: 'b' gesture begin, 'v' value,
    'e' gesture end; and the last value each parameter reported. */
class HostGestureLog final : public juce::AudioProcessorListener
{
public:
    explicit HostGestureLog (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostGestureLog() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        add ('v', index);
        lastValues[index] = value;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { add ('b', index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add ('e', index); }

    void clear()
    {
        perParameter.clear();
        lastValues.clear();
    }

    /** The events of each parameter that heard any, keyed by parameter id. */
    std::map<juce::String, std::string> byId() const
    {
        std::map<juce::String, std::string> result;
        for (const auto& [index, events] : perParameter)
            result[idOf (index)] = events;
        return result;
    }

    /** The last value each parameter reported, keyed by parameter id. */
    std::map<juce::String, float> lastValueById() const
    {
        std::map<juce::String, float> result;
        for (const auto& [index, value] : lastValues)
            result[idOf (index)] = value;
        return result;
    }

private:
    void add (char kind, int index) { perParameter[index].push_back (kind); }

    juce::String idOf (int index) const
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]))
            return withId->paramID;
        return "#" + juce::String (index);
    }

    juce::AudioProcessor& processor;
    std::map<int, std::string> perParameter;
    std::map<int, float> lastValues;
};

/** One gesture: a begin, at least one value, an end, and nothing outside them. */
inline bool isOneGesture (const std::string& events)
{
    return events.size() >= 3 && events.front() == 'b' && events.back() == 'e'
           && events.find_first_not_of ('v', 1) == events.size() - 1;
}

} // namespace test_support
