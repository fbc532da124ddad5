#pragma once

#include "transfer_function_editor/EditingToolBase.h"
#include "ui_core/IconButton.h"
#include "ui_core/NumberBox.h"

#include <memory>

namespace transfer_function_editor
{

// The strip of a harmonic lane: the harmonic number (1 to 200, stepped by the two arrows) and the
// strength in percent (-100 to 100). Each change of either is one undo step on the controller.
class HarmonicTool : public EditingToolBase
{
public:
    static constexpr int minHarmonic = 1;
    static constexpr int maxHarmonic = 200;
    static constexpr double maxStrengthPercent = 100.0;

    explicit HarmonicTool (Controllers::CurveEditorController& controllerToUse);
    ~HarmonicTool() override;

    void resized() override;
    // Shows the selected lane's harmonic and strength; changes nothing.
    void activate (const Snapshot& before) override;
    void refreshTheme() override;

    // Applies a harmonic number (clamped to 1..200) to the selected lane as "Set Lane Harmonic";
    // nothing when it is the number already shown.
    void setHarmonicNumber (int n);
    // The strength box's change: clamped to +-100 %, applied as "Set Harmonic Strength" on a
    // harmonic lane only.
    void setStrengthPercent (double percent);

    int getHarmonicNumber() const noexcept { return harmonicNumber; }
    double getStrengthPercent() const noexcept { return strengthPercent; }

    ui_core::IconButton& getPreviousButton() noexcept { return *previousButton; }
    ui_core::IconButton& getNextButton() noexcept { return *nextButton; }
    ui_core::NumberBox& getHarmonicBox() noexcept { return harmonicBox; }
    ui_core::NumberBox& getStrengthBox() noexcept { return strengthBox; }

private:
    void applyStyles();

    std::unique_ptr<ui_core::IconButton> previousButton;
    std::unique_ptr<ui_core::IconButton> nextButton;
    ui_core::NumberBox harmonicBox { "Harmonic" };
    ui_core::NumberBox strengthBox { "Strength" };
    int harmonicNumber = 1;
    double strengthPercent = 100.0;
};

} // namespace transfer_function_editor
