#include "Runtime/Mono/ExceptionToLineAndPath.h"

#include <stdlib.h>

#include "Runtime/Persistence/FileSystem/File.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"

namespace
{
// One frame's source from position `from` on: path and line, and the position of the ':' that
// separates them. The separator is the last ':' before the frame's ')', so that a drive-letter
// path ("C:\...") keeps its own colon.
bool ReadFrame(const std::string& trace, size_t from, std::string& path, int& line, size_t& colon)
{
    const size_t at = trace.find("(at ", from);
    if (at == std::string::npos)
        return false;
    const size_t start = at + 4;
    const size_t close = trace.find(')', start);
    const size_t searchEnd = close == std::string::npos ? trace.size() : close;
    if (searchEnd == start)
        return false;
    colon = trace.rfind(':', searchEnd - 1);
    if (colon == std::string::npos || colon < start)
        return false;
    path = trace.substr(start, colon - start);
    for (char& c : path)
    {
        if (c == '\\')
            c = '/';
    }
    line = atoi(trace.c_str() + colon + 1);
    return true;
}
} // namespace

void ExceptionToLineAndPath(const std::string& stackTrace, int& line, std::string& path)
{
    if (!FileSystemIsMounted())
        return;
    std::string firstPath;
    int firstLine = 0;
    size_t colon = 0;
    if (!ReadFrame(stackTrace, 0, firstPath, firstLine, colon))
        return;
    path = firstPath;
    line = firstLine;
    const std::string currentDirectory = File::GetCurrentDirectory();
    if (firstPath.empty() || firstPath.find(':') == std::string::npos ||
        (!currentDirectory.empty() && firstPath.compare(0, currentDirectory.size(), currentDirectory) == 0))
        return;

    std::string framePath;
    int frameLine = 0;
    while (ReadFrame(stackTrace, colon, framePath, frameLine, colon))
    {
        if (framePath.empty() || framePath.find(':') == std::string::npos)
        {
            path = framePath;
            line = frameLine;
            return;
        }
    }
}
