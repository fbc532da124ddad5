#include "gallery/GalleryTheme.h"

#include "ui_core/ThemeOverlayPanel.h"
#include "ui_core/theme/PanelStyleBuilders.h"

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace theme_overlay_gallery_cases {

namespace
{
// The editor's window behind the overlay, which draws nothing outside its card.
class EditorBackdrop : public juce::Component
{
public:
    explicit EditorBackdrop (bool editorLook)
    {
        if (editorLook)
            overlay.setStyle (ui_core::theme::makeThemeOverlayStyle());
        addAndMakeVisible (overlay);
    }

    void paint (juce::Graphics& g) override { g.fillAll (ui_core::theme::palette()[5]); }
    void resized() override { overlay.setBounds (getLocalBounds()); }

    ui_core::ThemeOverlayPanel overlay;
};

struct OverlayCase
{
    const char* name;
    bool editorLook;
    ui_core::ThemeOverlayValues values;
};

void renderOverlays (gallery::Sink& sink)
{
    gallery::applyVariant (sink.variant());

    const OverlayCase cases[] = {
        { "overlay-editor-style", true, {} },
        { "overlay-changed", true, { 0.62f, 0.31f, 1.75f, 0.4f, true, 0.25f } },
        { "overlay-glow-off", true, { 0.011f, 0.086f, 1.0f, 1.0f, false, 0.716f } },
        { "overlay-record-defaults", false, {} },
    };
    for (const auto& c : cases)
    {
        EditorBackdrop backdrop (c.editorLook);
        backdrop.overlay.setWorkingValues (c.values);
        sink.render (c.name, backdrop, 530, 615);
    }

    // OK on a full disk: the card grows to say why above its buttons.
    {
        EditorBackdrop backdrop (true);
        backdrop.overlay.setWorkingValues ({ 0.62f, 0.31f, 1.75f, 0.4f, true, 0.25f });
        backdrop.overlay.setProblem ("Couldn't save the colors: the disk is full");
        sink.render ("overlay-not-saved", backdrop, 530, 615);
    }

    // Too small a window: the card keeps its size, centred and cut at the edges.
    EditorBackdrop small (true);
    sink.render ("overlay-small-window", small, 300, 340);
}

gallery::Registration registration { "theme-overlay", renderOverlays };
} // namespace

} // namespace theme_overlay_gallery_cases
