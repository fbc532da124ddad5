#pragma once

#include <functional>
#include <utility>

namespace transfer_function_editor
{

// Puts a callable into another object's callback slot for a while and gives the slot back what
// it held before: on reset and on destruction. Installing again while installed keeps the
// callable saved the first time, so a repeated connection never saves its own handler as the
// "before".
template <typename Signature>
class CallbackOverride
{
public:
    using Callback = std::function<Signature>;

    CallbackOverride() = default;
    ~CallbackOverride() { reset(); }

    CallbackOverride (CallbackOverride&& other) noexcept
        : slot (std::exchange (other.slot, nullptr)), saved (std::move (other.saved))
    {
        other.saved = nullptr;
    }

    CallbackOverride& operator= (CallbackOverride&& other) noexcept
    {
        if (this != &other)
        {
            reset();
            slot = std::exchange (other.slot, nullptr);
            saved = std::move (other.saved);
            other.saved = nullptr;
        }
        return *this;
    }

    CallbackOverride (const CallbackOverride&) = delete;
    CallbackOverride& operator= (const CallbackOverride&) = delete;

    void install (Callback& target, Callback replacement)
    {
        if (slot != &target)
        {
            reset();
            slot = &target;
            saved = std::move (target);
        }
        target = std::move (replacement);
    }

    void reset()
    {
        if (slot != nullptr)
            *slot = std::move (saved);
        slot = nullptr;
        saved = nullptr;
    }

    bool isInstalled() const noexcept { return slot != nullptr; }

private:
    Callback* slot = nullptr;
    Callback saved;
};

} // namespace transfer_function_editor
