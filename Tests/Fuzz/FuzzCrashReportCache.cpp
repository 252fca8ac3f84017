// Sequences of logged messages and stack traces from the input through the crash-report handler's
// log callback and its cache of distinct exceptions, with flushes and capture switches between
// them. No web requests run, so reports are built and dropped. The cache must never hold more
// than its limit plus the one that closes it, and a closed handler must stay closed and empty.
#include <cstdlib>
#include <string>

#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Telemetry/CrashReporting/CrashReportHandler.h"
#include "Tests/Fuzz/FuzzAnalyticsSeeds.h"
#include "Tests/Fuzz/FuzzSupport.h"

using TavloEngine::CrashReporting::CrashReportHandler;

namespace
{
void Check(bool condition)
{
    if (!condition)
        abort();
}

std::string Take(fuzz::Input& input)
{
    const uint8_t low = input.Byte();
    const uint8_t high = input.Byte();
    const size_t length = std::min<size_t>(size_t(low) | (size_t(high) << 8), input.Remaining());
    const std::string text(reinterpret_cast<const char*>(input.Cursor()), length);
    input.Skip(length);
    return text;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &fuzzanalytics::WriteCrashReportCacheSeeds);
    fuzz::SilenceLog();
    fuzz::StartRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    CrashReportHandler handler(TavloStr("http://127.0.0.1:9"), TavloStr("fuzz"));
    bool capture = true;
    // At most 2,000 messages per input.
    for (int logged = 0; logged < 2000 && input.Remaining() > 0; ++logged)
    {
        const uint8_t type = input.Byte();
        if (type == 0xF0)
        {
            handler.FlushReports();
            Check(handler.GetCachedCount() == 0);
            continue;
        }
        if (type == 0xF1)
        {
            capture = !capture;
            handler.SetCaptureExceptions(capture);
            continue;
        }
        const std::string message = Take(input);
        const std::string trace = Take(input);
        const bool wasOpen = handler.IsOpen();
        GlobalCallbacks::Get().logCallback.Invoke(message, trace, int(type & 7), true);
        Check(handler.GetCachedCount() <= CrashReportHandler::kMaxCachedReports);
        if (!wasOpen)
            Check(!handler.IsOpen() && handler.GetCachedCount() == 0);
    }
    return 0;
}
