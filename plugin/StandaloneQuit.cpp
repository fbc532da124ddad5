#include "plugin/StandaloneQuit.h"

#include "service/LeftBehindThreads.h"

#include <cstdio>
#include <cstdlib>

StandaloneQuit::StandaloneQuit (StandaloneSettings& s, Session& ses) : settings (s), session (ses)
{
}

juce::String StandaloneQuit::save()
{
    // Everything the window and the holder would set while going is set now, so the one checked
    // write holds it all and the end has nothing left to write.
    record();
    return settings.saveNow();
}

void StandaloneQuit::finish (int exitCode)
{
    // Sets the same values again (no write follows) unless something changed since the close
    // request, or the loop ended without one.
    record();

    // The processor goes only once no audio callback can reach it; the device stays open.
    session.stopAudio();
    session.deletePlugin();

    // Nobody is left to tell a failure to: the user was told at the close request.
    settings.onSaveFailed = nullptr;
    settings.saveNow();

    // A thread left behind with a write that must land (a token for the keyring) gets the time
    // the statics would give it at a normal exit, which this one skips.
    Service::LeftBehindThreads::waitUntilNoneAwaited (Service::LeftBehindThreads::unloadWaitMs);

    endProcess (exitCode);
}

void StandaloneQuit::record()
{
    session.recordPluginState();
    session.recordWindowAndDevice();
}

void StandaloneQuit::endProcessNow (int exitCode)
{
    std::fflush (nullptr);
    std::_Exit (exitCode);
}
