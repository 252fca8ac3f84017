#pragma once
// A browser-side WebSocket client in a process of its own: Tests/Support/WsPythonClient.py over
// Debian's python3-websockets, run by /usr/bin/python3 (tools/packages.txt installs the module
// there). Driven by command lines on its input; its event lines are read with a deadline, and the
// server's pings it reports are counted on the way.
#include <sys/types.h>

#include <string>
#include <vector>

class WsPythonClient
{
public:
    WsPythonClient() = default;
    ~WsPythonClient();
    WsPythonClient(const WsPythonClient&) = delete;
    WsPythonClient& operator=(const WsPythonClient&) = delete;

    // Starts the client against the port on 127.0.0.1 asking for the sub-protocol ("-": none);
    // a mute client never answers pings. Answers its first line: "open PROTOCOL", "refused ...",
    // "missing ..." (no websockets module), or "" when the process could not start or said nothing.
    std::string Start(int port, const std::string& protocol, bool mute = false, int timeoutMs = 15000);
    // One command line to the client; false when it cannot be written.
    bool Command(const std::string& line);
    // The next line starting with the prefix, within the time ("" when none came); "ping" lines
    // before it are counted (and returned only when the prefix is "ping").
    std::string Expect(const std::string& prefix, int timeoutMs = 10000);
    // Closes the client's input and waits for it to end.
    void Finish();

    int pingsSeen = 0;
    std::string lastPing;           // the hex payload of the last ping
    std::vector<std::string> lines; // every line read, for failure messages

    // The message for a test to fail with when a first line says the module is missing.
    static std::string MissingModuleMessage(const std::string& firstLine);

private:
    std::string ReadLine(int timeoutMs);

    pid_t m_Pid = -1;
    int m_Input = -1;
    int m_Output = -1;
    std::string m_Buffer;
};

// Bytes as the client's lines write them, in lower-case hex.
std::string WsHex(const std::vector<unsigned char>& bytes);
