#pragma once

namespace Service
{

/**
    The one instance of `T` for the whole process, built on first use, for state that threads left
    running (a look at a folder that does not answer) keep using after everyone who asked has
    gone. It is never destroyed under them: as the statics go (the process's exit, or the module's
    unload once nothing of it is left running), it is deleted only when `T::isIdle()` says no
    thread still uses it, and otherwise left to the process.
*/
template <typename T>
T& processWideInstance()
{
    struct Owner
    {
        T* const object = new T();

        ~Owner()
        {
            if (object->isIdle())
                delete object;
        }
    };

    static Owner owner;
    return *owner.object;
}

} // namespace Service
