/*
 * Keeps combo controls and choice parameters in step in both directions. A pick travels from the
 * control's callback through userPicked() to the parameter, then to the hook if the value moved; a
 * parameter change comes back through parameterChanged(), which turns it into an item id and shows
 * it. The updating flag, owned by the attachment and shared with its bindings, stops a shown id
 * from returning as a pick. Callbacks are installed before the initial update and removed before
 * the bindings die.
 */
#include "ui_panels/ComboBoxAttachments.h"

#include "ui_panels/ParameterValueEquality.h"

#include <cmath>

namespace ui_panels
{

// The hook and flag are kept by reference and the callback captures this, so both must outlive the
// binding and the binding must not move. The reference also lets the owner assign its hook after
// construction.
ChoiceParameterBinding::ChoiceParameterBinding (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                                                std::function<void (int)> showIdFunction, ChoiceUserChangeHook& userHook,
                                                bool& updatingFlag)
    : parameter (tree.getParameter (parameterId)),
      showId (std::move (showIdFunction)),
      hook (userHook),
      updating (updatingFlag)
{
    // An unknown id leaves the control unbound rather than failing.
    jassert (parameter != nullptr);
    if (parameter != nullptr)
        attachment = std::make_unique<RealtimeSafeParameterAttachment> (
            *parameter, [this] (float value) { parameterChanged (value); }, tree.undoManager);
}

ChoiceParameterBinding::~ChoiceParameterBinding() = default;

void ChoiceParameterBinding::sendInitialUpdate()
{
    if (attachment != nullptr)
        attachment->sendInitialUpdate();
}

int ChoiceParameterBinding::choiceCount() const
{
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter);
    return choice != nullptr ? choice->choices.size() : -1;
}

// Snaps to a legal value, normalises it and scales it to the item ids. With five choices, plain
// value 2 normalises to 0.5, and 4 * 0.5 + 1 gives id 3.
int ChoiceParameterBinding::idForValue (float plainValue) const
{
    const auto n = choiceCount();
    if (n < 0)
        return 0;
    // An empty range would divide by zero when normalised, so the sole choice gets id 1 directly.
    if (n <= 1)
        return 1;
    const auto& range = parameter->getNormalisableRange();
    const auto normalised = range.convertTo0to1 (range.snapToLegalValue (plainValue));
    return juce::roundToInt ((float) (n - 1) * normalised) + 1;
}

void ChoiceParameterBinding::parameterChanged (float plainValue)
{
    const auto id = idForValue (plainValue);
    if (id == 0)
        return;
    // Makes userPicked() ignore a callback the control may fire in response; the setter restores
    // the old value on leaving the scope.
    const juce::ScopedValueSetter<bool> guard (updating, true);
    showId (id);
}

void ChoiceParameterBinding::userPicked (int id)
{
    if (updating || attachment == nullptr)
        return;
    const auto n = choiceCount();
    if (n < 0)
        return;

    // A one-choice parameter always holds its first choice; its range is empty, so converting
    // through it would only produce NaN for the host.
    if (n <= 1)
        return;

    // With five choices, id 4 gives 3 / 4 = 0.75. The clamp takes an id outside 1 to n, such as 0,
    // to the nearest end.
    const auto normalised = juce::jlimit (0.0f, 1.0f, (float) (id - 1) / (float) (n - 1));
    const auto before = parameter->getValue();
    // A complete gesture: begin, value, end, and nothing at all when the value is already set.
    attachment->setValueAsCompleteGesture (parameter->convertFrom0to1 (normalised));
    const auto after = parameter->getValue();

    if (hook && ! plugin_core::parameterValuesEqual (before, after))
        hook (before, after);
}

//==============================================================================
InlineComboBoxAttachment::InlineComboBoxAttachment (juce::AudioProcessorValueTreeState& tree,
                                                    const juce::String& parameterId, ui_core::InlineComboBox& comboToBind)
    : combo (comboToBind),
      binding (tree, parameterId, [this] (int id) { combo.setSelectedId (id); }, onUserChange, updating)
{
    combo.onSelectionChanged = [this] (int id) { binding.userPicked (id); };
    binding.sendInitialUpdate();
}

// The body runs before the members are destroyed, so the combo, which may live longer, is left
// without a lambda into a dead binding.
InlineComboBoxAttachment::~InlineComboBoxAttachment()
{
    combo.onSelectionChanged = nullptr;
}

//==============================================================================
namespace
{
void storeAndRepaint (ui_components::LfoDivFlavorCombo& combo, int& field, int id)
{
    if (field == id)
        return;
    field = id;
    combo.repaint();
}
} // namespace

// One flag serves both bindings, so while either parameter is being shown, picks of division and
// flavour are both ignored.
LfoDivFlavorAttachment::LfoDivFlavorAttachment (juce::AudioProcessorValueTreeState& tree,
                                                const juce::String& divisionParameterId,
                                                const juce::String& flavorParameterId,
                                                ui_components::LfoDivFlavorCombo& comboToBind)
    : combo (comboToBind),
      division (tree, divisionParameterId, [this] (int id) { storeAndRepaint (combo, combo.division, id); },
                onDivisionUserChange, updating),
      flavor (tree, flavorParameterId, [this] (int id) { storeAndRepaint (combo, combo.flavor, id); },
              onFlavorUserChange, updating)
{
    combo.onSelectionChanged = [this] (int id) { division.userPicked (id); };
    combo.onFlavorChanged = [this] (int id) { flavor.userPicked (id); };
    division.sendInitialUpdate();
    flavor.sendInitialUpdate();
}

LfoDivFlavorAttachment::~LfoDivFlavorAttachment()
{
    combo.onSelectionChanged = nullptr;
    combo.onFlavorChanged = nullptr;
}

} // namespace ui_panels
