#pragma once

#include <string>
#include <vector>

namespace host_x11
{

/** What a GTK host does with X around a plug-in's editor: windows of its own on a connection of its
    own, the XEmbed messages its socket sends, and a process-wide error handler that treats any X
    error as fatal (GDK's ends the process; this one records it, so a test can fail instead).
    Unavailable without a display. */
class HostXWindows
{
public:
    HostXWindows();
    ~HostXWindows();

    bool isAvailable() const { return display != nullptr; }

    // A mapped top-level window of the given size.
    unsigned long createWindow (int width, int height);
    void resizeWindow (unsigned long window, int width, int height);
    void destroyWindow (unsigned long window);
    std::vector<unsigned long> childrenOf (unsigned long window);

    enum XEmbedMessage : long
    {
        embeddedNotify = 0,
        windowActivate = 1,
        windowDeactivate = 2,
        focusIn = 4,
        focusOut = 5
    };
    // Sent as an embedder's socket sends it; `data` is the message's data1 (the embedder for
    // embeddedNotify).
    void sendXEmbed (unsigned long to, XEmbedMessage message, unsigned long data = 0);
    void focus (unsigned long window);
    // Waits until the server has handled everything sent.
    void sync();

    // Every X error the process's handler saw since the last call, on any connection.
    static std::vector<std::string> takeErrors();

private:
    void* display = nullptr;
};

} // namespace host_x11
