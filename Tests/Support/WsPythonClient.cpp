/*
 * Runs a Python WebSocket client as a child process and talks to it in text lines over two pipes.
 * Start spawns it and returns its first line; Command then writes to its input, and Expect pulls
 * lines through ReadLine, which keeps unread bytes in m_Buffer between calls. Finish closes the
 * input, drains the output and reaps the process; the destructor calls it too. A value of -1 in
 * the pid or a descriptor means there is none.
 */
#include "Tests/Support/WsPythonClient.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

namespace
{
constexpr const char kPython[] = "/usr/bin/python3";
}

WsPythonClient::~WsPythonClient()
{
    Finish();
}

std::string WsPythonClient::Start(int port, const std::string& protocol, bool mute, int timeoutMs)
{
    int input[2], output[2];
    if (pipe(input) != 0)
        return "";
    if (pipe(output) != 0)
    {
        close(input[0]);
        close(input[1]);
        return "";
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    // The child must not keep the parent's ends. Holding the write end of its own input, it would
    // never see that input end when Finish closes it.
    posix_spawn_file_actions_addclose(&actions, input[1]);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    // These strings must live until posix_spawn returns, because argv only points into them.
    const std::string script = TAVLO_WS_PYTHON_CLIENT;
    const std::string portText = std::to_string(port);
    std::vector<char*> argv = {const_cast<char*>(kPython), const_cast<char*>(script.c_str()),
                               const_cast<char*>(portText.c_str()), const_cast<char*>(protocol.c_str())};
    if (mute)
        argv.push_back(const_cast<char*>("mute"));
    argv.push_back(nullptr);
    // posix_spawn reports failure through its return value, and the pid is then unspecified, hence
    // the reset.
    if (posix_spawn(&m_Pid, kPython, &actions, nullptr, argv.data(), environ) != 0)
        m_Pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends; while it held output[1], reading would never reach the
    // end after the child exits.
    close(input[0]);
    close(output[1]);
    m_Input = input[1];
    m_Output = output[0];
    if (m_Pid < 0)
        return "";
    return ReadLine(timeoutMs);
}

bool WsPythonClient::Command(const std::string& line)
{
    if (m_Input < 0)
        return false;
    const std::string text = line + "\n";
    size_t done = 0;
    // A pipe may take only part of the text, so the rest is written in further rounds.
    while (done < text.size())
    {
        const ssize_t n = write(m_Input, text.data() + done, text.size() - done);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Buffered lines are served before the deadline is checked. An empty result means time ran out,
// the output closed, or the line itself was empty.
std::string WsPythonClient::ReadLine(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true)
    {
        const size_t end = m_Buffer.find('\n');
        if (end != std::string::npos)
        {
            std::string line = m_Buffer.substr(0, end);
            // One read can bring several lines: from "open x" and "ping ab" the first is returned
            // and the second waits in the buffer.
            m_Buffer.erase(0, end + 1);
            lines.push_back(line);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (m_Output < 0 || left <= 0)
            return "";
        pollfd fd{m_Output, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, where the remaining time is worked
        // out afresh and decides.
        if (poll(&fd, 1, int(left)) <= 0)
            continue;
        char chunk[4096];
        const ssize_t n = read(m_Output, chunk, sizeof(chunk));
        if (n <= 0)
        {
            close(m_Output);
            // Marked closed, so later calls return at once after the buffered lines. A last piece
            // without a newline is never returned.
            m_Output = -1;
            return "";
        }
        m_Buffer.append(chunk, size_t(n));
    }
}

std::string WsPythonClient::Expect(const std::string& prefix, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true)
    {
        // The time is one budget for all lines read here, so a stream of pings cannot extend it.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return "";
        const std::string line = ReadLine(int(left));
        if (line.empty())
            return "";
        // Pings are counted only here, not when Start or Finish reads them. "ping 0aff" leaves
        // "0aff" in lastPing.
        if (line.rfind("ping ", 0) == 0)
        {
            ++pingsSeen;
            lastPing = line.substr(5);
        }
        // Lines that do not match are skipped for good, though ReadLine has kept them in lines.
        if (line.rfind(prefix, 0) == 0)
            return line;
    }
}

// A second call does nothing, as the pid and both descriptors are reset.
void WsPythonClient::Finish()
{
    if (m_Input >= 0)
        close(m_Input);
    m_Input = -1;
    if (m_Pid > 0)
    {
        // The client ends at the end of its input; one that hangs is not waited for forever.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        // Zero means still running; the pid or an error ends the loop. Once the output has closed,
        // the empty poll serves as a 10 ms sleep so that the loop does not spin.
        while (waitpid(m_Pid, &status, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                kill(m_Pid, SIGKILL);
                // Blocks only until the kill takes effect, and reaps the process so that no zombie
                // stays.
                waitpid(m_Pid, &status, 0);
                break;
            }
            // Its output is drained meanwhile, so that a client writing at its end never blocks.
            if (m_Output >= 0)
                ReadLine(20);
            else
                poll(nullptr, 0, 10);
        }
    }
    m_Pid = -1;
    if (m_Output >= 0)
        close(m_Output);
    m_Output = -1;
}

std::string WsPythonClient::MissingModuleMessage(const std::string& firstLine)
{
    // With no space in the line, find gives npos, and adding 1 wraps to 0, so the whole line is
    // used.
    return "/usr/bin/python3 cannot import the websockets module (" + firstLine.substr(firstLine.find(' ') + 1) +
           "): install Debian's python3-websockets (tools/packages.txt lists it; tools/bootstrap installs it)";
}

std::string WsHex(const std::vector<unsigned char>& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const unsigned char b : bytes)
    {
        // High half first: byte 0x0A becomes "0a".
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}
