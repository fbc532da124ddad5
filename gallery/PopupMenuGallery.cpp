#include "gallery/EditorGalleryRoot.h"
#include "gallery/GalleryTheme.h"

#include "plugin/PluginAudioProcessor.h"
#include "plugin/editor/PluginProcessorEditor.h"
#include "plugin/editor/SettingsStrip.h"
#include "ui_core/InlineComboBox.h"

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace popup_menu_gallery_cases {

namespace
{
// A combo box's item list opened over the editor (inside it, so the snapshot shows it), in the look
// the combo gives its popup, its chosen item highlighted.
void renderComboPopup (gallery::Sink& sink, PluginProcessorEditor& editor, ui_core::InlineComboBox& combo,
                       const juce::String& name)
{
    ui_core::ComboBoxPopupLookAndFeel look;
    look.setStyle (combo.getStyle().popup);
    auto menu = combo.buildPopupMenu();
    menu.setLookAndFeel (&look);
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withParentComponent (&editor)
                            .withTargetComponent (&combo)
                            .withMinimumWidth (combo.getWidth())
                            .withInitiallySelectedItem (combo.getSelectedId()));
    sink.render (name, editor, 530, 615);
    juce::PopupMenu::dismissAllActiveMenus();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

void renderPopupMenus (gallery::Sink& sink)
{
    // A popup menu places itself on a display, even inside a parent component.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;
    gallery::withEditorRoot (sink, "halvo-gallery-popups", [&sink]
    {
        PluginAudioProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditorIfNeeded());
        auto& editor = static_cast<PluginProcessorEditor&> (*created);
        editor.setSize (530, 615);
        const auto& widgets = editor.getSettingsStrip()->getWidgets();
        renderComboPopup (sink, editor, *widgets.clipMode, "clip-combo-popup");
        renderComboPopup (sink, editor, *widgets.oversampling, "oversampling-combo-popup");
    });
}

static gallery::Registration reg { "popup-menus", renderPopupMenus };
} // namespace

} // namespace popup_menu_gallery_cases
