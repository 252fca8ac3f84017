#include "Runtime/Core/Logging/LogUtility.h"

#include <set>
#include <string>

#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Core/Startup/RuntimeStatic.h"
#include "Runtime/Core/Threads/Mutex.h"

namespace
{
struct RepeatingLogMessage
{
    std::string message;
    uint32_t mode;
    int instanceID;

    bool operator<(const RepeatingLogMessage& other) const
    {
        if (instanceID != other.instanceID)
            return instanceID < other.instanceID;
        if (int32_t(mode) != int32_t(other.mode))
            return int32_t(mode) < int32_t(other.mode);
        return message.compare(other.message) < 0; // byte-wise; a prefix orders first
    }
};

using RepeatingLogMessageSet =
    std::set<RepeatingLogMessage, std::less<RepeatingLogMessage>, stl_allocator<RepeatingLogMessage, kMemUtility, 16>>;

RuntimeStatic<RepeatingLogMessageSet> s_RepeatingMessages(kMemUtility, 16, "LogMessages");
// The set has no lock of its own; the main and render threads share it. Made on first use, so it
// works for messages logged from static initialisers.
Mutex& RepeatingMessagesMutex()
{
    static Mutex s_Mutex;
    return s_Mutex;
}
} // namespace

void LogRepeatingStringWithFlags(const char* message, uint32_t mode, int instanceID)
{
    if (message == nullptr)
        message = "";
    {
        AutoLock lock(RepeatingMessagesMutex());
        RepeatingLogMessageSet* set = s_RepeatingMessages.Get();
        if (set != nullptr && !set->insert(RepeatingLogMessage{message, mode, instanceID}).second)
            return;
    }
    DebugStringToFile(message, 0, "", 0, mode, instanceID, 0, nullptr);
}

void ClearRepeatingLogMessageState()
{
    AutoLock lock(RepeatingMessagesMutex());
    if (RepeatingLogMessageSet* set = s_RepeatingMessages.Get())
        set->clear();
}
