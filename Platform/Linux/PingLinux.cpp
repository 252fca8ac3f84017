#include "Platform/Linux/PingLinux.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/LegacyNetwork/NetworkManager.h"
#include "Runtime/LegacyNetwork/Ping.h"

namespace
{
std::string s_PingProgram = "/bin/ping";
unsigned s_PollIntervalMicroseconds = 500000;

const int kPollCount = 12;
const size_t kReadSize = 256;

// The address goes to ping as an argument: anything that ping could read as an option, or that is
// not one plain word, is refused rather than passed on.
bool IsPlainAddress(const char* address)
{
    if (address[0] == '\0' || address[0] == '-')
        return false;
    for (const char* c = address; *c; ++c)
    {
        const unsigned char ch = static_cast<unsigned char>(*c);
        if (ch <= ' ' || ch == 0x7f)
            return false;
    }
    return true;
}

void ReadSome(int descriptor, std::string& output)
{
    char buffer[kReadSize];
    const ssize_t got = read(descriptor, buffer, sizeof(buffer));
    if (got > 0)
        output.append(buffer, static_cast<size_t>(got));
}

bool SetNonBlocking(int descriptor)
{
    return fcntl(descriptor, F_SETFL, O_NONBLOCK) == 0;
}

// Runs in the forked child: only descriptor set-up before exec.
[[noreturn]] void RunPing(const char* program, const char* address, const int pipe[2])
{
    dup2(pipe[1], STDOUT_FILENO);
    dup2(pipe[1], STDERR_FILENO);
    close(pipe[0]);
    execl(program, program, "-qnc", "1", address, static_cast<char*>(nullptr));
    const int error = errno;
    char message[512];
    const int length = snprintf(message, sizeof(message), "Error spawning child process '%s'! (%s, %i)", program,
                                strerror(error), error);
    if (length > 0)
    {
        const ssize_t written = write(STDOUT_FILENO, message, static_cast<size_t>(length));
        (void)written;
    }
    _exit(1);
}

// Runs the ping and returns its output; exitedWell tells whether it ended by itself with status 0.
bool RunAndCollect(const char* program, const char* address, std::string& output, bool& exitedWell)
{
    exitedWell = false;
    int descriptors[2];
    if (pipe(descriptors) != 0)
    {
        ErrorString(Format("Error creating pipe! (%s, %i)", strerror(errno), errno).c_str());
        return false;
    }
    if (!SetNonBlocking(descriptors[0]) || !SetNonBlocking(descriptors[1]))
    {
        ErrorString(Format("Unable to set non-blocking pipe! (%s, %i)", strerror(errno), errno).c_str());
        close(descriptors[0]);
        close(descriptors[1]);
        return false;
    }
    const pid_t child = fork();
    if (child == -1)
    {
        ErrorString(Format("Error forking process! (%s, %i)", strerror(errno), errno).c_str());
        close(descriptors[0]);
        close(descriptors[1]);
        return false;
    }
    if (child == 0)
        RunPing(program, address, descriptors);
    close(descriptors[1]);

    int status = 0;
    pid_t reaped = 0;
    int waitError = 0;
    int poll = 0;
    for (; poll < kPollCount; ++poll)
    {
        reaped = waitpid(child, &status, WNOHANG);
        waitError = errno;
        if (reaped != 0)
            break;
        ReadSome(descriptors[0], output);
        usleep(s_PollIntervalMicroseconds);
    }
    if (reaped == 0)
    {
        // Still running at the last look: end it, and reap it so that it leaves no zombie.
        kill(child, SIGKILL);
        while (waitpid(child, nullptr, 0) == -1 && errno == EINTR)
        {
        }
    }
    ReadSome(descriptors[0], output);
    close(descriptors[0]);

    // One that was not found finished within the first polls has timed out, whatever it did then.
    const bool timedOut = poll >= kPollCount - 1;
    if (timedOut)
        return true;
    if (reaped == child)
        exitedWell = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    else
        exitedWell = reaped == -1 && waitError == ECHILD; // reaped elsewhere: its output is all we have
    return true;
}
} // namespace

void SetPingProgram(const std::string& path)
{
    s_PingProgram = path;
}

void SetPingPollInterval(unsigned microseconds)
{
    s_PollIntervalMicroseconds = microseconds;
}

void PingImpl(Ping* ping)
{
    ping->SetTime(-1);
    ping->SetIsDone(false);
    char address[256];
    snprintf(address, sizeof(address), "%s", ping->GetIP().c_str());

    if (!IsPlainAddress(address))
    {
        ErrorString("Ping refused: the address is empty, begins with '-' or holds blanks or control characters");
    }
    else
    {
        std::string output;
        bool exitedWell = false;
        if (RunAndCollect(s_PingProgram.c_str(), address, output, exitedWell))
        {
            if (!exitedWell)
            {
                ErrorString(output.c_str());
            }
            else
            {
                const size_t summary = output.rfind(" = ");
                float minimum = 0.0f;
                if (summary != std::string::npos && sscanf(output.c_str() + summary, "%*s%f", &minimum) == 1)
                    ping->SetTime(static_cast<int32_t>(minimum));
                else
                    ErrorString(Format("Error parsing ping output!\n%s", output.c_str()).c_str());
            }
        }
    }
    ping->SetIsDone(true);
    ping->Release();
}

namespace
{
// The network manager's ping thread measures through this worker in every program the shell is in.
const bool s_PingImplementationInstalled = (SetPingImplementation(&PingImpl), true);
} // namespace
