#pragma once
// Captures the console lines the engine prints while the capture is alive, formatted byte for
// byte, with their log types; nothing reaches the console meanwhile. Captures nest (the innermost
// one sees the lines). Lines from any thread are captured.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"

class LogCapture
{
public:
    struct Line
    {
        LogType type;
        std::string text;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Everything captured, concatenated.
    std::string Text() const;
    std::vector<Line> Lines() const;
    size_t Count() const;
    void Clear();

private:
    static bool Handler(LogType type, const char* format, va_list args);

    mutable std::mutex m_Mutex;
    std::vector<Line> m_Lines;
    LogEntryHandler m_PreviousHandler = nullptr;
    LogCapture* m_Previous = nullptr;
};

// Fixture giving every test a capture of its own.
class LogCaptureTest : public testing::Test
{
protected:
    LogCapture m_Log;
};
