#pragma once

#include <array>
#include <functional>

/**
    The editor's 16 ms tick as an ordered list of duties. Each duty has a fixed place; a place
    left empty is skipped, so views that poll (hover popups, indicators, click-away checks) join
    the tick by filling their place without touching the order.
*/
class EditorTick
{
public:
    enum class Duty
    {
        levelMeter,
        logoHold,
        logoMenuClickAway,
        modSlotClickAway,
        hysteresisPopup,
        modulationIndicators,
        surgePopup,
        count
    };

    static constexpr int dutyCount = (int) Duty::count;

    void set (Duty duty, std::function<void()> work) { duties[(size_t) duty] = std::move (work); }
    bool isSet (Duty duty) const noexcept { return static_cast<bool> (duties[(size_t) duty]); }

    /** Runs every filled duty, in the order of Duty. */
    void run() const
    {
        for (const auto& duty : duties)
            if (duty)
                duty();
    }

    /** Empties every duty, so nothing calls into the owner any more. */
    void clear()
    {
        for (auto& duty : duties)
            duty = nullptr;
    }

private:
    std::array<std::function<void()>, (size_t) Duty::count> duties;
};
