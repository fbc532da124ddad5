#pragma once

#include "service/SettingsWriter.h"

#include <atomic>

namespace Service
{

/**
    Counts the writes handed to the settings' writer whose outcome is still to be told to an
    object that lives for the whole process (processWideInstance), so that the object is deleted as
    the statics go (a host unloading the plug-in) once no write is left to tell it, and is left to
    the process only while one is held up.
*/
class WritesUnderWay
{
public:
    void handedOver() noexcept { count.fetch_add (1); }
    void told() noexcept { count.fetch_sub (1); }
    bool none() const noexcept { return count.load() == 0; }

private:
    std::atomic<int> count { 0 };
};

/**
    Hands the settings' writer a rewrite of `file` that `make` builds when its turn comes, on behalf
    of the process-wide `Session` (its `instance()` and its `writes`): the session hears whether
    it landed (`landed`), then `written` is told, and only then does the write stop counting as
    under way for the session.
*/
template <typename Session, typename Landed>
void handOverCounted (const juce::File& file, SettingsWriter::MakeDocument make, Landed landed,
                      SettingsWriter::Written written)
{
    Session::instance().writes.handedOver();
    SettingsWriter::handOverMade (file, std::move (make),
                                  [landed = std::move (landed), written = std::move (written)] (const AtomicFileWriter::Outcome& outcome)
    {
        auto& session = Session::instance();
        landed (session, (bool) outcome);
        if (written)
            written (outcome);
        session.writes.told();
    });
}

} // namespace Service
