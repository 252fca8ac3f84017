#include "Runtime/Core/Logging/FailureGuard.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"

const char* GuardFunctionName(const char* prettyFunction, char* name, unsigned capacity)
{
    if (capacity == 0)
        return name;
    name[0] = '\0';
    if (prettyFunction == nullptr)
        return name;
    // The name ends at the first parenthesis outside template arguments and starts after the space
    // before it (outside template arguments too): the return type and the parameters fall away.
    const char* end = prettyFunction;
    for (int depth = 0; *end != '\0'; ++end)
    {
        if (*end == '<')
            ++depth;
        else if (*end == '>' && depth > 0)
            --depth;
        else if (*end == '(' && depth == 0)
            break;
    }
    const char* begin = end;
    for (int depth = 0; begin > prettyFunction; --begin)
    {
        const char c = begin[-1];
        if (c == '>')
            ++depth;
        else if (c == '<' && depth > 0)
            --depth;
        else if (c == ' ' && depth == 0)
            break;
    }
    size_t length = size_t(end - begin);
    if (length > capacity - 1)
        length = capacity - 1;
    memcpy(name, begin, length);
    name[length] = '\0';
    return name;
}

void LogGuardFailure(const char* prettyFunction, int line, const char* message)
{
    char function[256];
    GuardFunctionName(prettyFunction, function, sizeof(function));
    // Engine messages pass an empty file name; the line still names the origin.
    DebugStringToFile(Format("%s: %s", function, message != nullptr ? message : "").c_str(), 0, "", line,
                      kLogModeError);
}
