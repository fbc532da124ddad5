#pragma once

namespace Service
{

/**
    The one instance of `T` for the whole process, built on first use, for state that threads left
    running (a look at a folder that does not answer) keep using after everyone who asked has
    gone. It is never destroyed under them: as the statics go (the process's exit, or the module's
    unload once nothing of it is left running), it is deleted only when `T::isIdle()` says no
    thread still uses it, and otherwise left to the process. A `T` that runs a thread of its own
    has `T::letThreadsGo()` called first, to leave one still running behind (LeavableThread).
*/
template <typename T>
T& processWideInstance()
{
    struct Owner
    {
        T* const object = new T();

        ~Owner()
        {
            if constexpr (requires (T& t) { t.letThreadsGo(); })
                object->letThreadsGo();

            if (object->isIdle())
                delete object;
        }
    };

    static Owner owner;
    return *owner.object;
}

} // namespace Service
