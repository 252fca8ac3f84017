/*
 * Spawns the service with two pipes as its standard input and output and talks to it in whole
 * lines. The constructor waits up to ten seconds for a first line such as "port 5000" and keeps
 * the number. Later lines come through the same buffer, so text read past one line is kept for the
 * next call. The destructor ends the service and collects its exit.
 */
#pragma once
// The connection-tester service (Tests/Support/TestConnectionTester.cpp) in a process of its own:
// started with its answer, read line by line, stopped by closing its input.
#include <arpa/inet.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "Kits/RakNet/RakNetTypes.h"

extern char** environ;

class ConnectionTesterProcess
{
public:
    ConnectionTesterProcess(const char* program, const std::string& answer)
    {
        int input[2], output[2];
        if (pipe(input) != 0)
            return;
        if (pipe(output) != 0)
        {
            close(input[0]);
            close(input[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        // The child must not keep the write end of its own input, or it would not see the end of
        // input when the parent closes its copy.
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        char* argv[] = {const_cast<char*>(program), const_cast<char*>(answer.c_str()), nullptr};
        if (posix_spawn(&m_Pid, program, &actions, nullptr, argv, environ) != 0)
            m_Pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's copy of the write end closed, reading ends once the child is gone, so
        // a failed spawn leaves the port 0 without the full wait.
        close(input[0]);
        close(output[1]);
        m_Input = input[1];
        m_Output = output[0];
        const std::string line = NextLine(10000);
        if (line.rfind("port ", 0) == 0)
            m_Port = uint16_t(std::stoi(line.substr(5)));
    }
    ~ConnectionTesterProcess()
    {
        // The input is closed before the wait: the service runs until its input ends, so waiting
        // first would hang.
        if (m_Input >= 0)
            close(m_Input);
        if (m_Pid > 0)
            waitpid(m_Pid, nullptr, 0);
        if (m_Output >= 0)
            close(m_Output);
    }
    ConnectionTesterProcess(const ConnectionTesterProcess&) = delete;
    ConnectionTesterProcess& operator=(const ConnectionTesterProcess&) = delete;

    SystemAddress Address() const { return SystemAddress(inet_addr("127.0.0.1"), m_Port); }
    // 0 when the service did not start.
    uint16_t Port() const { return m_Port; }
    // The next line the service printed; empty when none came in time.
    std::string NextLine(int timeoutMs)
    {
        for (;;)
        {
            const size_t end = m_Buffered.find('\n');
            if (end != std::string::npos)
            {
                const std::string line = m_Buffered.substr(0, end);
                m_Buffered.erase(0, end + 1);
                return line;
            }
            // The timeout applies to each wait for more bytes, not to the whole call. A part line
            // stays buffered when it runs out.
            pollfd readable{m_Output, POLLIN, 0};
            if (m_Output < 0 || poll(&readable, 1, timeoutMs) <= 0)
                return "";
            char chunk[256];
            const ssize_t got = read(m_Output, chunk, sizeof(chunk));
            if (got <= 0)
                return "";
            m_Buffered.append(chunk, size_t(got));
        }
    }

private:
    pid_t m_Pid = -1;
    int m_Input = -1;
    int m_Output = -1;
    uint16_t m_Port = 0;
    std::string m_Buffered;
};
