#pragma once
// CrashReportHandler: posts every distinct exception that the player logs, once, as JSON to the
// crash-reporting endpoint, and later how often each recurred. Exceptions are told apart by a
// 128-bit key of the first 255 bytes of the message and the first 4,096 of the stack trace. The
// repeat counts go out at every flush (session pause, player quit) and at closing; a flush empties
// the cache, so the next occurrence is sent at once again. Over 100 distinct exceptions, or over
// 10,000 repeats of one since it was last sent, the handler sends what it holds and closes: the
// rest of the session is not captured.
//
// Threads: the log callback runs on whichever thread logged the exception; flushes on the main
// thread. One recursive lock guards the cache, the counters and every send from the cache (closing
// may happen inside a log callback that holds it). The open and capture flags are read before the
// lock is taken. Reports go to the web-request queue from the thread that logged.
#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Threads/Mutex.h"

namespace TavloEngine
{
namespace CrashReporting
{
class CrashReportEvent
{
public:
    static constexpr size_t kMaxMessageLength = 255;
    static constexpr size_t kMaxStackTraceLength = 65535;
    static constexpr size_t kKeyMessageLength = 255;
    static constexpr size_t kKeyStackTraceLength = 4096;

    // Cuts the texts to their maxima; counter 1. The handler fills in the version and platform facts.
    CrashReportEvent(const TavloStr& projectId, const TavloStr& message, const TavloStr& stackTrace);
    CrashReportEvent(const CrashReportEvent&) = default;

    static Hash128 GetCacheKeyFor(const TavloStr& message, const TavloStr& stackTrace);
    // Compact JSON: project_id, message, stack_trace, version, os, cpu, gfx, counter.
    std::string ToJsonString() const;

    TavloStr m_ProjectId;
    TavloStr m_Message;
    TavloStr m_StackTrace;
    TavloStr m_Version;
    TavloStr m_Os;
    TavloStr m_Cpu;
    TavloStr m_Gfx;
    uint32_t m_Counter = 1;
};

class CrashReportHandler
{
public:
    static constexpr size_t kMaxCachedReports = 100;
    static constexpr uint32_t kMaxRepeats = 10000;
    // The log type of exceptions; no other is reported.
    static constexpr int kLogTypeException = 4;

    // Registers its callbacks (quit, exit play mode, log, scripting-domain reload).
    CrashReportHandler(const TavloStr& endpointUrl, const TavloStr& projectId);
    // Closes (sending pending repeat counts).
    ~CrashReportHandler();
    CrashReportHandler(const CrashReportHandler&) = delete;
    CrashReportHandler& operator=(const CrashReportHandler&) = delete;

    void HandleLog(const TavloStr& message, const TavloStr& stackTrace, int logType);
    static void HandleLogCallback(const void* handler, const std::string& message, const std::string& stackTrace,
                                  int logType, bool mainThread);
    static void DidReloadMonoDomainCallback(const void* handler);
    // Sends every entry with a non-zero counter, then empties the cache: the count sent.
    unsigned FlushReports();
    static void HandleFlushReports(const void* handler);
    bool SendReport(CrashReportEvent& event);
    void CloseService();

    void RegisterGlobalCallbacks();
    void UnregisterGlobalCallbacks();

    bool IsOpen() const { return m_Open.load(std::memory_order_acquire); }
    bool GetCaptureExceptions() const { return m_CaptureExceptions.load(std::memory_order_acquire); }
    void SetCaptureExceptions(bool capture) { m_CaptureExceptions.store(capture, std::memory_order_release); }
    const TavloStr& GetReportUrl() const { return m_ReportUrl; }
    size_t GetCachedCount();

private:
    std::atomic<bool> m_Open{true};
    std::atomic<bool> m_CaptureExceptions{true};
    TavloStr m_ReportUrl;
    TavloStr m_ProjectId;
    TavloStr m_Version;
    TavloStr m_Os;
    TavloStr m_Cpu;
    TavloStr m_Gfx;
    Mutex m_Mutex;
    std::map<Hash128, CrashReportEvent> m_Cache;
};

} // namespace CrashReporting
} // namespace TavloEngine
