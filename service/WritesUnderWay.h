#pragma once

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

} // namespace Service
