#include "Tests/Support/LogCapture.h"

#include <atomic>
#include <cstdio>

namespace
{
std::atomic<LogCapture*> s_Active{nullptr};
// Held while a capture is made or ends and while a line goes into the active one: a thread that
// logs (a mixer or a job) never writes into a capture that is ending.
std::mutex s_Guard;
}

LogCapture::LogCapture()
{
    std::lock_guard<std::mutex> guard(s_Guard);
    m_PreviousHandler = GetLogEntryHandler();
    m_Previous = s_Active.load();
    s_Active.store(this);
    SetLogEntryHandler(&LogCapture::Handler);
}

LogCapture::~LogCapture()
{
    std::lock_guard<std::mutex> guard(s_Guard);
    s_Active.store(m_Previous);
    SetLogEntryHandler(m_PreviousHandler);
}

bool LogCapture::Handler(LogType type, const char* format, va_list args)
{
    std::lock_guard<std::mutex> guard(s_Guard);
    LogCapture* capture = s_Active.load();
    if (capture == nullptr)
        return true;
    va_list copy;
    va_copy(copy, args);
    const int needed = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(needed > 0 ? size_t(needed) : 0, '\0');
    if (needed > 0)
        vsnprintf(text.data(), size_t(needed) + 1, format, args);
    std::lock_guard<std::mutex> lock(capture->m_Mutex);
    capture->m_Lines.push_back(Line{type, std::move(text)});
    return false;
}

std::string LogCapture::Text() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::string all;
    for (const Line& line : m_Lines)
        all += line.text;
    return all;
}

std::vector<LogCapture::Line> LogCapture::Lines() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Lines;
}

size_t LogCapture::Count() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Lines.size();
}

void LogCapture::Clear()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Lines.clear();
}
