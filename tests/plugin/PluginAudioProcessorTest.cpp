#include <gtest/gtest.h>

#include "plugin/PluginAudioProcessor.h"

TEST (PluginAudioProcessorLayout, AcceptsMatchingMonoOrStereoMainBusesOnly)
{
    PluginAudioProcessor processor;
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out, sidechain; bool supported; };
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), Set::disabled(), true },
        { Set::mono(), Set::mono(), Set::disabled(), true },
        { Set::mono(), Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::stereo(), Set::mono(), true },
        { Set::mono(), Set::stereo(), Set::disabled(), false },
        { Set::stereo(), Set::mono(), Set::disabled(), false },
        { Set::create5point1(), Set::create5point1(), Set::disabled(), false },
        { Set::stereo(), Set::stereo(), Set::create5point1(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.inputBuses.add (c.sidechain);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported)
            << c.in.getDescription() << " / " << c.out.getDescription() << " / " << c.sidechain.getDescription();
    }
}
