// A GTK host closes the plug-in's editor by destroying its own window, the one the editor sits in,
// often before it removes the view, while the embedder's XEmbed messages for the editor are still
// queued. Any X error then reaches the host's process-wide error handler, which ends a GDK host. The
// editor's X code has to keep every error of its own connection to itself.
#include "HostXWindows.h"
#include "RawVst3Host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace editor_window_gone_cases
{
namespace
{
using host_x11::HostXWindows;

std::string joined (const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += "\n  " + line;
    return text;
}

struct HostClose
{
    const char* name;
    bool windowGoesBeforeTheView; // the host destroys its window, then removes the view
    bool messagesAfterTheWindow;  // the embedder's messages reach the editor once its window is gone
};
} // namespace

TEST (Vst3HostEditorWindow, OpeningResizingAndClosingTheEditorNeverRaisesAnXErrorInTheHost)
{
    HostXWindows x;
    if (! x.isAvailable())
        GTEST_SKIP() << "no display";

    raw_vst3::Host host (raw_vst3::HostOptions { u"Ardour 7.3.0" });
    ASSERT_TRUE (host.isReady());
    HostXWindows::takeErrors();

    const HostClose closes[] = {
        { "the view removed, then the window destroyed", false, false },
        { "the window destroyed, then the view removed", true, false },
        { "the window destroyed with focus and embedding messages queued for the editor", true, true },
    };
    constexpr int roundsOfEach = 4;

    for (int round = 0; round < roundsOfEach; ++round)
    {
        for (const auto& close : closes)
        {
            SCOPED_TRACE (std::string (close.name) + ", round " + std::to_string (round + 1));
            const auto hostWindow = x.createWindow (600, 700);
            ASSERT_TRUE (host.openEditorIn (hostWindow));
            const auto editorWindows = x.childrenOf (hostWindow);
            ASSERT_FALSE (editorWindows.empty()) << "the editor did not embed its window in the host's";
            const auto editorWindow = editorWindows.front();

            // The user drags the window's edge: the host resizes its window and the view.
            x.resizeWindow (hostWindow, 700, 760);
            EXPECT_TRUE (host.resizeEditor (700, 760));
            host.pumpUi (60);

            // The socket tells the editor it is embedded and has the focus, as a GTK host does.
            x.focus (editorWindow);
            x.sendXEmbed (editorWindow, HostXWindows::embeddedNotify, hostWindow);
            x.sendXEmbed (editorWindow, HostXWindows::windowActivate);
            x.sendXEmbed (editorWindow, HostXWindows::focusIn);
            x.sync();
            if (! close.messagesAfterTheWindow)
                host.pumpUi (60);

            if (close.windowGoesBeforeTheView)
            {
                if (close.messagesAfterTheWindow)
                {
                    // What the embedder sends as it goes: handled once the windows are gone.
                    x.sendXEmbed (editorWindow, HostXWindows::focusOut);
                    x.sendXEmbed (editorWindow, HostXWindows::windowDeactivate);
                    x.sendXEmbed (editorWindow, HostXWindows::focusIn);
                    x.sendXEmbed (editorWindow, HostXWindows::embeddedNotify, hostWindow);
                }
                x.destroyWindow (hostWindow);
                x.sync();
                host.pumpUi (120); // repaints, timers and the queued messages on the gone windows
                EXPECT_TRUE (host.resizeEditor (640, 720)) << "a resize of the view whose window is gone";
                host.pumpUi (30);
                host.closeEditor();
            }
            else
            {
                host.closeEditor();
                x.destroyWindow (hostWindow);
                x.sync();
            }
            host.pumpUi (30);

            const auto errors = HostXWindows::takeErrors();
            EXPECT_TRUE (errors.empty()) << "the host's X error handler was called:" << joined (errors);
        }
    }

    // Still whole: a last open in a live window shows the editor.
    const auto hostWindow = x.createWindow (600, 700);
    ASSERT_TRUE (host.openEditorIn (hostWindow));
    EXPECT_FALSE (x.childrenOf (hostWindow).empty());
    host.closeEditor();
    x.destroyWindow (hostWindow);
    x.sync();
    EXPECT_TRUE (HostXWindows::takeErrors().empty());
}

} // namespace editor_window_gone_cases
