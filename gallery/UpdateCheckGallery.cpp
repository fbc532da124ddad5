/*
 * Renders the update dialog for each outcome of a check, without any network access. Fixed reply
 * texts and build numbers go through the service's own interpretation, and the result is shown in
 * an overlay that a slot places over a plain backdrop. A failed service answer takes a separate
 * path, as it needs a status code as well as a text. The last picture shows the bare dialog with
 * the pointer over its download button.
 */
#include "gallery/GalleryTheme.h"

#include "gui/OverlaySlot.h"
#include "gui/UpdateCheckDialog.h"
#include "service/update/UpdateReply.h"
#include "ui_core/theme/ThemePalette.h"

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace update_check_gallery_cases {

namespace
{
// A plain stand-in for the editor behind the dialog.
class EditorBackdrop : public juce::Component
{
public:
    void paint (juce::Graphics& g) override { g.fillAll (ui_core::theme::palette()[5]); }
};

void renderOutcomes (gallery::Sink& sink)
{
    gallery::applyVariant (sink.variant());

    // A null reply means the check is still running, while an empty one is a finished check that
    // brought no text. build is the version the reply is compared with.
    struct Case { const char* name; const char* reply; const char* build; };
    const Case cases[] = {
        { "update-checking", nullptr, "1.1.0" },
        { "update-no-connection", "", "1.1.0" },
        { "update-unparsable", "<html>maintenance</html>", "1.1.0" },
        { "update-development-build", R"({"version": "1.2.0", "changes": ["New lane mixer", "Faster curve editing"]})", "dev-20240611" },
        { "update-available", R"({"version": "1.10.0", "downloadWindows": "https://example.invalid/setup.exe",
                                  "changes": ["New lane mixer", "Faster curve editing", "A long change line that has to wrap onto a second line in the dialog"]})", "1.1.0" },
        { "update-up-to-date", R"({"version": "1.1.0"})", "1.1.0" },
        { "update-up-to-date-with-download", R"({"version": "1.1.0", "downloadWindows": "https://example.invalid/setup.exe"})", "1.1.0" },
    };
    for (const auto& c : cases)
    {
        EditorBackdrop editor;
        editor.setSize (530, 615);
        Gui::OverlaySlot slot;
        auto overlay = std::make_unique<UpdateCheckOverlay>();
        // The null test must come first, so that only real strings reach the interpretation; build
        // goes unused while checking.
        overlay->dialog.showOutcome (c.reply == nullptr ? Service::checkingForUpdates() : Service::interpretUpdateReply (c.reply, c.build));
        // The slot takes over the overlay, leaving the local pointer empty, so later calls go
        // through the returned reference. editor is declared before slot and therefore outlives
        // it.
        auto& shown = slot.show (std::move (overlay), editor);
        shown.resized();
        sink.render (c.name, editor, 530, 615);
    }

    {
        EditorBackdrop editor;
        editor.setSize (530, 615);
        Gui::OverlaySlot slot;
        auto overlay = std::make_unique<UpdateCheckOverlay>();
        // Status 503 with an empty body stands for a server that answered but couldn't serve the
        // request.
        overlay->dialog.showOutcome (Service::interpretUpdateAnswer ({ 503, {} }, "1.1.0"));
        auto& shown = slot.show (std::move (overlay), editor);
        shown.resized();
        sink.render ("update-service-error", editor, 530, 615);
    }

    UpdateCheckDialog hovered;
    // The outcome is set before rendering because the picture's height is read from the dialog.
    // The reply offers a newer version and a download, so there is a button to hover over.
    hovered.showOutcome (Service::interpretUpdateReply (R"({"version": "2.0", "downloadWindows": "https://example.invalid/d"})", "1.1.0"));
    sink.render ("update-hover-download", hovered, 380, hovered.getHeight(),
                 [&] (juce::Component&) { hovered.downloadBtn->setState (juce::Button::buttonOver); });
}

gallery::Registration outcomesPage { "update-check", renderOutcomes };
} // namespace

} // namespace update_check_gallery_cases
