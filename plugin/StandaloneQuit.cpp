#include "plugin/StandaloneQuit.h"

#include "service/LeftBehindThreads.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

StandaloneQuit::StandaloneQuit (StandaloneSettings& s, Session& ses) : settings (s), session (ses)
{
}

juce::String StandaloneQuit::save()
{
    // Everything the window and the holder would set while going is set now, so the one checked
    // write holds it all and the end has nothing left to write.
    closeRequestedAt = clock();
    record();
    return settings.saveNow();
}

void StandaloneQuit::finish (int exitCode)
{
    const auto requestedAt = closeRequestedAt >= 0.0 ? closeRequestedAt : clock();

    // Sets the same values again (no write follows) unless something changed since the close
    // request, or the loop ended without one.
    record();

    // The processor goes only once no audio callback can reach it; the device stays open.
    session.stopAudio();
    session.deletePlugin();

    // Nobody is left to tell a failure to: the user was told at the close request.
    settings.onSaveFailed = nullptr;
    settings.saveNow();

    // A thread left behind with a write that must land (a token for the keyring) gets what is
    // left of the quit's time for it; the statics, which would wait longer, are skipped.
    const auto left = (double) keyringWaitLimitMs - (clock() - requestedAt);
    if (left > 0.0)
        Service::LeftBehindThreads::waitUntilNoneAwaited ((int) std::ceil (left));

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
