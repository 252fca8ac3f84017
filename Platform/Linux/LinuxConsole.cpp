/*
 * Picks the destination of console lines and opens it on demand. OpenConsole hands back a file
 * that is already set; otherwise the player settings decide between standard output and the player
 * log. Opening the log also points descriptors 1 and 2 at it, so direct writes to either land
 * there too.
 */
#include "Platform/Linux/LinuxConsole.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Player/PlayerSettings.h"

namespace
{
bool CreateFolderWithParents(const std::string& path)
{
    // Searching from index 1 skips a leading slash, which would give an empty first part: "/a/b"
    // makes "/a", then "/a/b".
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1))
    {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

std::string PlayerLogPath()
{
    const char* custom = GetCustomLogFile();
    const char* home = GetStringFromEnv("HOME");
    if (home[0] != 0)
    {
        const std::string folder = AppendPathName(home, ".config/tavlo3d");
        CreateFolderWithParents(folder);
        if (custom[0] != 0)
            return custom;
        return AppendPathName(folder, "Player.log");
    }
    // Without HOME, an empty custom name makes the result empty, which the caller takes as
    // standard output.
    return custom;
}
} // namespace

FILE* OpenPlayerLogConsole()
{
    const std::string path = PlayerLogPath();
    SetConsoleLogPath(path.c_str());
    if (path.empty())
    {
        // Without a home folder there is no log file: keep the lines on standard output.
        SetConsoleFile(stdout);
        return stdout;
    }
    FILE* file = fopen(path.c_str(), "w+");
    if (file == nullptr)
        return nullptr;
    // Only after the open succeeded: a failed attempt repeats at every console line and must not
    // leave a duplicated descriptor behind each time.
    SaveStdoutForRedirection();
    // Text still buffered belongs to the old destinations, so it must go out before the
    // descriptors change.
    fflush(stdout);
    fflush(stderr);
    if (dup2(fileno(file), STDOUT_FILENO) < 0)
        fprintf(stderr, "Failed to redirect stdout to the console file %s.\n", path.c_str());
    if (dup2(fileno(file), STDERR_FILENO) < 0)
        fprintf(stderr, "Failed to redirect stderr to the console file %s.\n", path.c_str());
    SetConsoleFile(file);
    return file;
}

FILE* OpenConsole()
{
    if (FILE* file = GetConsoleFile())
        return file;
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // Nothing is stored here, so a later call decides again once settings exist; the branch below
    // stores stdout, which settles it.
    if (settings == nullptr)
        return stdout;
    if (!settings->usePlayerLog)
    {
        SetConsoleFile(stdout);
        return stdout;
    }
    return OpenPlayerLogConsole();
}

void DumpCallstackConsole(const char*, const char*, int)
{
}

bool IsDebuggerPresent()
{
    return false;
}

void DeveloperConsole_OpenConsoleFile()
{
    ErrorString("Opening Console File is not supported on this platform.");
}
