// A host that opens and closes the editor while a folder the user added to the preset scan lies
// on a mount whose files never answer (a network share gone quiet): neither the open nor the
// close stands in that folder, and the close returns at once, every time.
#include "RawVst3Host.h"
#include "../support/RescuedWork.h"
#include "../support/StalledFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace stalled_folder_cases
{
namespace
{
/** Points the plug-in's settings at a folder of the test's own while it lives. */
class ScopedConfigHome
{
public:
    explicit ScopedConfigHome (const juce::File& folder)
    {
        if (const char* was = std::getenv ("XDG_CONFIG_HOME"))
            previous = was;
        ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedConfigHome()
    {
        if (previous.has_value())
            ::setenv ("XDG_CONFIG_HOME", previous->c_str(), 1);
        else
            ::unsetenv ("XDG_CONFIG_HOME");
    }

private:
    std::optional<std::string> previous;
};
} // namespace

TEST (Vst3HostStalledFolder, TheEditorOpensAndClosesAtOnceWhileAScanFolderDoesNotAnswer)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";

    const juce::TemporaryFile home;
    const auto config = home.getFile();
    ASSERT_TRUE (config.createDirectory().wasOk());
    halvo_test::StalledFolder stalled (config.getChildFile ("Network Share"));
    if (! stalled.isMounted())
        GTEST_SKIP() << "no FUSE mount here: " << stalled.getWhyNot();

    // The user added the share to both kinds' scans (the settings file as the browser writes it).
    const auto path = stalled.getFolder().getFullPathName();
    const auto settings = config.getChildFile ("Halvo Instruments/custom-scan-paths.xml");
    ASSERT_TRUE (settings.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (settings.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"plvPaths\" val=\""
                                           + path + "\"/>\n  <VALUE name=\"tfuncPaths\" val=\"" + path + "\"/>\n</PROPERTIES>\n"));
    const ScopedConfigHome configHome (config);

    raw_vst3::Host host;
    ASSERT_TRUE (host.isReady());
    const auto rescue = [&] { stalled.release(); return true; };

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        bool opened = false;
        ASSERT_TRUE (halvo_test::returnsUnrescued ([&] { opened = host.openEditor(); }, rescue, std::chrono::seconds (10)))
            << "the editor's open stood in the folder";
        ASSERT_TRUE (opened);
        host.pumpUi (500); // what the open started runs meanwhile

        const auto started = juce::Time::getMillisecondCounterHiRes();
        EXPECT_TRUE (halvo_test::returnsUnrescued ([&] { host.closeEditor(); }, rescue, std::chrono::seconds (10)))
            << "the editor's close waited for the folder";
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 3000.0) << "the editor's close took seconds (it takes well under one when nothing waits)";
    }
    EXPECT_TRUE (stalled.isMounted()) << "the folder had to be let go";
}

} // namespace stalled_folder_cases
