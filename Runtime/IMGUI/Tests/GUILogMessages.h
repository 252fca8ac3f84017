#pragma once
// The messages a capture holds, each without the source location the log appends, one per line.
#include <string>

#include "Tests/Support/LogCapture.h"

inline std::string GUILogMessages(const LogCapture& log)
{
    std::string out;
    for (const LogCapture::Line& line : log.Lines())
        out += line.text.substr(0, line.text.find('\n')) + "\n";
    return out;
}
