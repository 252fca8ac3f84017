#include "Runtime/Core/Utilities/Argv.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"

namespace
{
int s_Argc = 0;
const char** s_Argv = nullptr;
bool s_IsBatchmode = false;
bool s_IsTestRun = false;
bool s_IsAutomated = false;

std::vector<std::string>& RelaunchArguments()
{
    static std::vector<std::string> s_RelaunchArguments;
    return s_RelaunchArguments;
}

bool IsOption(const char* argument, const char* name)
{
    return argument != nullptr && argument[0] == '-' && StrICmp(argument + 1, name) == 0;
}

int FindOption(const char* name)
{
    for (int i = 0; i < s_Argc; ++i)
    {
        if (IsOption(s_Argv[i], name))
            return i;
    }
    return -1;
}
} // namespace

void SetupArgv(int argc, const char** argv)
{
    s_Argc = argv != nullptr && argc > 0 ? argc : 0;
    s_Argv = argv;
    s_IsBatchmode = HasARGV("batchmode");
    s_IsTestRun = HasARGV("runTests") || HasARGV("runEditorTests");
    s_IsAutomated = HasARGV("automated");
    if (HasARGV("stackTraceLogType"))
    {
        // The value is compared with its letter case, unlike option names.
        const std::string value = GetFirstValueForARGV("stackTraceLogType");
        if (value == "None")
            SetStackTraceLogType(kStackTraceLogNone);
        else if (value == "ScriptOnly")
            SetStackTraceLogType(kStackTraceLogScriptOnly);
        else if (value == "Full")
            SetStackTraceLogType(kStackTraceLogFull);
    }
}

bool HasARGV(const char* name)
{
    return FindOption(name) >= 0;
}

std::vector<std::string> GetValuesForARGV(const char* name)
{
    std::vector<std::string> values;
    const int option = FindOption(name);
    if (option < 0)
        return values;
    values.reserve(size_t(s_Argc));
    for (int i = option + 1; i < s_Argc; ++i)
    {
        if (s_Argv[i] == nullptr || s_Argv[i][0] == '-')
            break;
        values.emplace_back(s_Argv[i]);
    }
    return values;
}

std::string GetFirstValueForARGV(const char* name)
{
    const int option = FindOption(name);
    if (option < 0 || option + 1 >= s_Argc || s_Argv[option + 1] == nullptr || s_Argv[option + 1][0] == '-')
        return std::string();
    return std::string(s_Argv[option + 1]);
}

int GetArgc()
{
    return s_Argc;
}

const char** GetArgv()
{
    return s_Argv;
}

std::vector<std::string> GetAllArguments()
{
    std::vector<std::string> arguments;
    for (int i = 1; i < s_Argc; ++i)
        arguments.emplace_back(s_Argv[i] != nullptr ? s_Argv[i] : "");
    return arguments;
}

bool IsBatchmode()
{
    return s_IsBatchmode;
}

void SetIsBatchmode(bool batchmode)
{
    s_IsBatchmode = batchmode;
}

bool IsTestRun()
{
    return s_IsTestRun;
}

bool IsHumanControllingUs()
{
    return !(s_IsAutomated || s_IsBatchmode);
}

void PrintARGV()
{
    for (int i = 0; i < s_Argc; ++i)
    {
        // Options match in any letter case, so the password is hidden after every spelling.
        if (i > 0 && IsOption(s_Argv[i - 1], "password"))
            printf_console("(hidden)\n");
        else
            printf_console("%s\n", s_Argv[i] != nullptr ? s_Argv[i] : "");
    }
}

void SetRelaunchApplicationArguments(const std::vector<std::string>& arguments)
{
    RelaunchArguments() = arguments;
}

std::vector<std::string> GetRelaunchApplicationArguments()
{
    return RelaunchArguments();
}

void CheckBatchModeErrorString(const std::string& error)
{
    if (error.empty())
        return;
    DebugStringToFile(error.c_str(), 0, "", __LINE__, kLogModeError);
    if (!IsBatchmode())
        return;
    ResetStdout();
    printf_console("\nAborting batchmode due to failure:\n%s\n\n", error.c_str());
    exit(1);
}
