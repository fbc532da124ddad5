/*
 * Runs the editor's update check against a small HTTP server on the loopback interface. A test
 * hands the server's address to the editor, starts the check and pumps the message loop until the
 * dialog shows an outcome, while the server answers on its own thread. The server can also hold
 * its reply, which lets two tests close the editor in the middle of a request and look for late
 * results or leftover threads. The last test checks the default options without any server.
 */
#include "EditorFixture.h"

#include "service/LeftBehindThreads.h"
#include "support/ThreadCount.h"

#include <sys/socket.h>

#include <atomic>
#include <mutex>
#include <thread>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace editor_update_check_test_cases {

namespace
{

/** A one-route HTTP server on 127.0.0.1: answers every request with one status and body, or
    holds it until released. Records each request line. */
class LoopbackUpdateServer
{
public:
    LoopbackUpdateServer (int replyStatus, juce::String replyBody, bool holdReplies = false)
        : status (replyStatus), body (std::move (replyBody)), hold (holdReplies)
    {
        // Port 0 lets the system pick a free port, which baseUrl() reads back. The listener is
        // bound before the worker starts, so the worker never waits on an unbound socket.
        listening = listener.createListener (0, "127.0.0.1");
        worker = std::thread ([this] { serve(); });
    }

    ~LoopbackUpdateServer()
    {
        // Set before the join, because both the accept loop and the hold loop end on this flag. A
        // reply still held at this point is let go, so a server that was never released can be
        // destroyed too.
        stopping = true;
        listener.close();
        worker.join();
    }

    bool isListening() const { return listening; }
    juce::String baseUrl() const { return "http://127.0.0.1:" + juce::String (listener.getBoundPort()); }
    void release() { hold = false; }

    juce::StringArray requestLines()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return lines;
    }

private:
    void serve()
    {
        while (! stopping)
        {
            // The short wait of 20 ms brings the loop back to the stopping flag regularly even
            // when no client connects.
            if (listener.waitUntilReady (true, 20) != 1)
                continue;
            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
            if (client == nullptr)
                continue;

            juce::MemoryBlock received;
            char buffer[1024];
            // A request may arrive in several pieces, so reading goes on until the blank line that
            // ends the headers. A client that closes, fails or stays silent for a second ends the
            // reading as well.
            while (! received.toString().contains ("\r\n\r\n") && client->waitUntilReady (true, 1000) == 1)
            {
                const int n = client->read (buffer, (int) sizeof (buffer), false);
                if (n <= 0)
                    break;
                received.append (buffer, (size_t) n);
            }
            {
                // The request line is recorded before the reply is held, so a test can wait for
                // requestLines() to grow and know that the client is now waiting for its answer.
                // The lock is released before the hold, or requestLines() would block for as long
                // as the reply is held.
                const std::lock_guard<std::mutex> guard (lock);
                lines.add (received.toString().upToFirstOccurrenceOf ("\r\n", false, false));
            }
            while (hold && ! stopping)
                std::this_thread::sleep_for (std::chrono::milliseconds (5));

            // Content-Length counts bytes, so the length is taken from the UTF-8 form and not from
            // the number of characters.
            const auto utf8 = body.toStdString();
            const auto reply = "HTTP/1.1 " + std::to_string (status) + " Reply\r\nContent-Type: application/json\r\n"
                               "Content-Length: " + std::to_string (utf8.size()) + "\r\nConnection: close\r\n\r\n" + utf8;
            // The client may be gone already (a closed editor): no SIGPIPE for the test process.
            [[maybe_unused]] const auto sent = ::send (client->getRawSocketHandle(), reply.data(), reply.size(), MSG_NOSIGNAL);
            client->close();
        }
    }

    const int status;
    const juce::String body;
    // Atomic because the test's thread clears it through release() while the worker polls it.
    std::atomic<bool> hold;
    std::atomic<bool> stopping { false };
    juce::StreamingSocket listener;
    bool listening = false;
    std::mutex lock;
    juce::StringArray lines;
    std::thread worker;
};

class EditorUpdateCheckTest : public settings_editor_test::EditorFixture
{
protected:
    // Call this after the editor is open and before checkForUpdates(). A failed assertion in here
    // returns from this helper only, and the calling test runs on.
    void pointAt (const LoopbackUpdateServer& server)
    {
        ASSERT_TRUE (server.isListening());
        UpdateChecker::Options options;
        options.serviceBaseUrl = server.baseUrl();
        options.openInBrowser = [this] (const juce::String& url) { opened.add (url); };
        editor->setUpdateCheckOptions (options);
    }

    // Null until a check has created the checker and its overlay, and the tests look the dialog up
    // afresh rather than keep the pointer.
    UpdateCheckDialog* dialog() const
    {
        auto* checker = editor->getUpdateChecker();
        auto* overlay = checker != nullptr ? checker->getOverlay() : nullptr;
        return overlay != nullptr ? &overlay->dialog : nullptr;
    }

    // Needs a check that was already started, since the checker is used here without a null test.
    // A check that is no longer running is not enough: the dialog must also have replaced its
    // progress text, or the message would be compared too early.
    bool checkFinishes()
    {
        return pumpUntil ([this] { return ! editor->getUpdateChecker()->isCheckRunning()
                                          && dialog() != nullptr && dialog()->getMessage() != "Checking for updates..."; });
    }

    juce::StringArray opened;
};

TEST_F (EditorUpdateCheckTest, AsksTheInjectedServiceAndShowsTheOutcomeOverTheEditor)
{
    // Each row pairs a reply with the dialog it must lead to. A newer version shows the download
    // button only in the row whose link points to the server's own host; a link elsewhere or none
    // leaves it hidden. A version given as the number 2 reads as v2, 1.1 counts as equal to the
    // installed 1.1.0, and status 500 is an error even though its body names version 9.0.
    struct Case { int status; const char* body; const char* title; const char* message; bool download; };
    const Case cases[] = {
        { 200, R"({"version": "1.10.0", "changes": ["Faster"], "downloadWindows": "https://127.0.0.1/s.exe"})",
          "Update Available", "A new version is available: v1.10.0\nYou have: v1.1.0", true },
        { 200, R"({"version": "1.10.0", "downloadWindows": "https://x.invalid/s.exe"})",
          "Update Available", "A new version is available: v1.10.0\nYou have: v1.1.0", false },
        { 200, R"({"version": 2})", "Update Available", "A new version is available: v2\nYou have: v1.1.0", false },
        { 200, R"({"version": "1.1"})", "You're Up to Date", "You are running the latest version. (v1.1.0)", false },
        { 500, R"({"version": "9.0"})", "Update Check", "Unable to check for updates.\nThe update service answered with an error (HTTP 500).", false },
        { 200, "<html>", "Update Check", "Unable to parse update information from server.", false },
    };
    openEditor();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.body);
        // A fresh server for each case starts with an empty request list, so the comparison below
        // also proves that the check sent exactly one request.
        LoopbackUpdateServer server (c.status, c.body);
        pointAt (server);
        editor->checkForUpdates();
        // No message loop has run since the call, so the dialog must be up at once, before the
        // answer arrives.
        ASSERT_NE (dialog(), nullptr);
        EXPECT_EQ (editor->getUpdateChecker()->getOverlay()->getParentComponent(), editor.get());
        EXPECT_EQ (editor->getUpdateChecker()->getOverlay()->getBounds(), editor->getLocalBounds());

        ASSERT_TRUE (checkFinishes());
        EXPECT_EQ (dialog()->getTitle(), c.title);
        EXPECT_EQ (dialog()->getMessage(), c.message);
        EXPECT_EQ (dialog()->downloadBtn->isVisible(), c.download);
        EXPECT_EQ (dialog()->getWidth(), 380);
        EXPECT_EQ (server.requestLines(), juce::StringArray ("GET /api/plugins/pellucite-distortion/version HTTP/1.1"));
        dialog()->closeBtn->onClick();
        pump();
    }
}

TEST_F (EditorUpdateCheckTest, TheOverlayFollowsTheEditorsSize)
{
    openEditor();
    LoopbackUpdateServer server (200, R"({"version": "1.1.0"})");
    pointAt (server);
    editor->checkForUpdates();
    ASSERT_TRUE (checkFinishes());
    // Resized after the check has finished, so the overlay has to follow a later change and not
    // just take its size when it is created.
    editor->setSize (1000, 800);
    EXPECT_EQ (editor->getUpdateChecker()->getOverlay()->getBounds(), editor->getLocalBounds());
}

TEST_F (EditorUpdateCheckTest, ClosingTheEditorDuringACheckDropsItsResult)
{
    LoopbackUpdateServer server (200, R"({"version": "2.0"})", true);
    openEditor();
    pointAt (server);
    editor->checkForUpdates();
    // Waits until the request has reached the server; otherwise the editor might close before
    // there was anything to cancel.
    ASSERT_TRUE (pumpUntil ([&] { return server.requestLines().size() == 1; }));

    editor.reset();  // cancels the request; its thread ends on its own
    server.release();
    pump (50);       // nothing was posted for the closed editor
    EXPECT_EQ (server.requestLines().size(), 1);
}

TEST_F (EditorUpdateCheckTest, ClosingTheEditorAndInstanceDuringAHangingCheckLeavesNoThreadBehind)
{
    LoopbackUpdateServer server (200, R"({"version": "2.0"})", true);  // never answers until the end
    ASSERT_TRUE (server.isListening());

    // One editor opened and closed first, so that what JUCE starts once per process already runs.
    openEditor();
    editor.reset();
    pump();

    // Counted while the server's worker already runs, so that thread is part of both counts and
    // does not distort the comparison.
    const auto threadsBefore = halvo_test::processThreadCount();
    const auto started = juce::Time::getMillisecondCounter();
    {
        auto instance = std::make_unique<PluginAudioProcessor>();
        std::unique_ptr<PluginProcessorEditor> closing (dynamic_cast<PluginProcessorEditor*> (instance->createEditor()));
        ASSERT_NE (closing, nullptr);

        UpdateChecker::Options options;
        options.serviceBaseUrl = server.baseUrl();
        options.requestTimeoutMs = 60000;  // only the cancel may end the request
        closing->setUpdateCheckOptions (options);
        closing->checkForUpdates();
        ASSERT_TRUE (pumpUntil ([&] { return server.requestLines().size() == 1; }));

        // The editor goes before its processor, as JUCE requires.
        closing.reset();
        instance.reset();
    }
    // Covers creating the instance, sending the request and tearing both down, but not the wait
    // for leftover threads below. The unsigned difference stays right even if the millisecond
    // counter wraps.
    const auto elapsed = juce::Time::getMillisecondCounter() - started;

    // The threads left to finish on their own end without the server's answer: the cancel ends
    // the request.
    EXPECT_TRUE (Service::LeftBehindThreads::waitUntilNoneRun (10000));
    EXPECT_EQ (halvo_test::settledThreadCount (threadsBefore), threadsBefore);
    EXPECT_LT (elapsed, 30000u); // a generous liveness limit: only the cancel ends the minute-long request
    // Released only after the thread checks, so the server's answer cannot be what ended the
    // request.
    server.release();
    pump (20);
}

TEST (EditorUpdateAddress, TheProductAddressIsFixedAndHttps)
{
    const juce::String address = UpdateChecker::Options().serviceBaseUrl;
    EXPECT_TRUE (address.startsWith ("https://")) << address;
    EXPECT_GT (UpdateChecker::Options().requestTimeoutMs, 0);
}

} // namespace

} // namespace editor_update_check_test_cases
