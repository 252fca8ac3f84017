#include "Platform/Linux/OpenURLLinux.h"

#include <cerrno>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"

namespace
{
std::string s_Program = "xdg-open";
}

void SetOpenURLProgram(const std::string& program)
{
    s_Program = program;
}

void OpenURL(const std::string& url)
{
    // The handler reads an argument that begins with '-' as one of its options, not as a URL.
    if (!url.empty() && url[0] == '-')
    {
        ErrorString("OpenURL refused: the URL begins with '-'");
        return;
    }
    // The handler runs in a grandchild: the child that starts it ends at once and is reaped here,
    // so the handler belongs to init and never lingers as our zombie, however long it runs.
    const std::string program = s_Program;
    const pid_t child = fork();
    if (child == -1)
    {
        ErrorString(Format("Error spawning child process: %s", strerror(errno)).c_str());
        return;
    }
    if (child == 0)
    {
        const pid_t handler = fork();
        if (handler == 0)
        {
            execlp(program.c_str(), program.c_str(), url.c_str(), static_cast<char*>(nullptr));
            _exit(255);
        }
        _exit(handler == -1 ? 255 : 0);
    }
    while (waitpid(child, nullptr, 0) == -1 && errno == EINTR)
    {
    }
}
