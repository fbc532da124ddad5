/*
 * Runs a Python server script as a child process and drives it over HTTP on the loopback address.
 * The constructor learns the port from the first line the script prints, and the port stays 0 if
 * that fails. Control calls and queries all go through control(), which opens a fresh connection
 * per request and parses the reply's body as JSON. Nothing is cached here, so each query shows the
 * server's state at that moment. The free functions at the end read headers out of the recorded
 * requests that the queries return.
 */
#include "support/LoopbackServer.h"

namespace community_test
{

namespace
{
    juce::File serverScript()
    {
        return juce::File (HALVO_TESTS_DIR).getChildFile ("service/community/community_test_server.py");
    }

    // The system interpreter directly when there is one: version-manager shims on PATH can take
    // seconds to start.
    juce::String pythonExecutable()
    {
        for (const auto* candidate : { "/usr/bin/python3", "/usr/local/bin/python3" })
            if (juce::File (candidate).existsAsFile())
                return candidate;

        return "python3";
    }

    // Takes one byte at a time, since asking for more could block waiting for output the running
    // script has yet to write. The newline is dropped, and a stream that ends early yields what
    // came before.
    juce::String readLine (juce::ChildProcess& process, int maxChars)
    {
        juce::String line;

        for (int i = 0; i < maxChars; ++i)
        {
            char c = 0;

            if (process.readProcessOutput (&c, 1) != 1 || c == '\n')
                break;

            line << c;
        }

        return line;
    }
}

LoopbackServer::LoopbackServer()
{
    if (! process.start (juce::StringArray { pythonExecutable(), serverScript().getFullPathName() }, juce::ChildProcess::wantStdOut))
        return;

    const auto line = readLine (process, 64);

    // "PORT 40123" gives 40123. Any other first line leaves port at 0, which isRunning() reports
    // as not running.
    if (line.startsWith ("PORT "))
        port = line.fromFirstOccurrenceOf ("PORT ", false, false).getIntValue();
}

LoopbackServer::~LoopbackServer()
{
    if (port > 0)
        control ("shutdown", "{}", true);

    // The shutdown request has to come first: this gives the script up to 3 seconds to exit by
    // itself before it is killed.
    if (process.isRunning() && ! process.waitForProcessToFinish (3000))
        process.kill();
}

juce::var LoopbackServer::control (const juce::String& action, const juce::String& bodyJson, bool isPost)
{
    // A plain socket rather than juce::WebInputStream: the curl-based stream idles about 100 ms
    // before every exchange, which would add up over the many control calls of a test run.
    juce::StreamingSocket socket;

    if (! socket.connect ("127.0.0.1", port, 5000))
        return {};

    juce::String request;
    // Content-Length counts UTF-8 bytes, not characters: "é" counts as 2. "Connection: close"
    // matters to the read loop below, which takes the closed connection as the end of the reply.
    request << (isPost ? "POST" : "GET") << " /__control/" << action << " HTTP/1.1\r\n"
            << "Host: 127.0.0.1:" << port << "\r\n"
            << "Content-Type: application/json\r\n"
            << "Content-Length: " << (int) bodyJson.getNumBytesAsUTF8() << "\r\n"
            << "Connection: close\r\n\r\n"
            << bodyJson;

    if (socket.write (request.toRawUTF8(), (int) request.getNumBytesAsUTF8()) < 0)
        return {};

    juce::MemoryOutputStream reply;
    char buffer[8192];

    for (;;)
    {
        // The 5 seconds apply to each wait for data, not to the whole reply.
        if (socket.waitUntilReady (true, 5000) != 1)
            break;

        const auto got = socket.read (buffer, (int) sizeof (buffer), false);

        if (got <= 0)
            break;

        reply.write (buffer, (size_t) got);
    }

    const auto text = reply.toUTF8();
    // The body starts after the first blank line. The status line is not looked at, and a reply
    // cut off before that blank line gives a void var.
    return juce::JSON::parse (text.fromFirstOccurrenceOf ("\r\n\r\n", false, false));
}

void LoopbackServer::reset (const juce::String& configJson)     { control ("reset", configJson, true); }
void LoopbackServer::configure (const juce::String& configJson) { control ("configure", configJson, true); }
void LoopbackServer::addFaults (const juce::String& rulesJson)  { control ("faults", rulesJson, true); }
void LoopbackServer::releaseHangs()                             { control ("release", "{}", true); }
juce::var LoopbackServer::tokenState()                          { return control ("state", {}, false); }

juce::StringArray LoopbackServer::activeCatalogSlugs()
{
    juce::StringArray slugs;

    const auto reply = control ("catalog", {}, false);

    if (const auto* list = reply["active"].getArray())
        for (const auto& slug : *list)
            slugs.add (slug.toString());

    return slugs;
}

juce::Array<juce::var> LoopbackServer::requests()
{
    const auto reply = control ("requests", {}, false);

    if (const auto* list = reply.getArray())
        return *list;

    return {};
}

juce::Array<juce::var> LoopbackServer::requestsTo (const juce::String& path)
{
    juce::Array<juce::var> matching;

    for (const auto& request : requests())
        if (request["path"].toString() == path)
            matching.add (request);

    return matching;
}

bool LoopbackServer::waitForRequests (int n, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    // The count is tested before the clock, so requests already recorded succeed even with a
    // timeout of 0.
    while (requests().size() < n)
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (5);
    }

    return true;
}

juce::String headerOf (const juce::var& request, const juce::String& name)
{
    // Headers are a list of [name, value] pairs, so a name may occur twice; the first match wins.
    if (const auto* headers = request["headers"].getArray())
        for (const auto& pair : *headers)
            if (pair[0].toString().equalsIgnoreCase (name))
                return pair[1].toString();

    return {};
}

// Tells a header sent with an empty value from an absent one, which headerOf() returns alike.
bool hasHeader (const juce::var& request, const juce::String& name)
{
    if (const auto* headers = request["headers"].getArray())
        for (const auto& pair : *headers)
            if (pair[0].toString().equalsIgnoreCase (name))
                return true;

    return false;
}

} // namespace community_test
