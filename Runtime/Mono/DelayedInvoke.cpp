/*
 * Turns a script's request to call a method by name into a delayed call whose user data is a
 * private copy of the name. InvokeDelayed checks the times, copies the name and schedules
 * ForwardInvokeDelayed; ForwardInvokeDelayedCleanup frees the copy. Cancelling and querying find
 * requests again by behaviour, by that same callback and, when a name is given, by comparing text.
 */
#include "Runtime/Mono/DelayedInvoke.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/ManagerContext.h"

namespace
{
constexpr int kInvokeMode = DelayedCallManager::kRunFixedFrameRate | DelayedCallManager::kRunDynamicFrameRate;
// The smallest repeat rate accepted (0 means once); the single-precision value 0x3727C5AC.
constexpr float kMinimumRepeatRate = 0.00001f;

// The length + 1 takes the terminator along: "Fire" copies 5 bytes. The block must be freed under
// kMemMono, as ForwardInvokeDelayedCleanup does.
char* CopyName(const char* name)
{
    const size_t length = std::strlen(name);
    char* copy = static_cast<char*>(TAVLO_MALLOC(kMemMono, length + 1));
    std::memcpy(copy, name, length + 1);
    return copy;
}

// Does not free the name, because a repeating request needs it again on its next run. An object
// that is no MonoBehaviour or has no script instance is passed over.
CallObjectState ForwardInvokeDelayed(Object* object, void* userData)
{
    MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(object);
    if (behaviour != nullptr && behaviour->GetInstance() != nullptr)
        behaviour->CallMethodInactive(static_cast<const char*>(userData));
    return kCallObjectFinished;
}

CallObjectState ForwardInvokeDelayedCleanup(void* userData)
{
    TAVLO_FREE(kMemMono, userData);
    return kCallObjectFinished;
}

// Compares text, not pointers, since each request holds its own copy of the name. The match is
// exact and case-sensitive.
bool ShouldCancelInvoke(void* callUserData, void* name)
{
    return std::strcmp(static_cast<const char*>(callUserData), static_cast<const char*>(name)) == 0;
}

// May give null, so callers test it: cancelling then does nothing and IsInvoking answers false.
DelayedCallManager* InvokeCalls()
{
    return dynamic_pptr_cast<DelayedCallManager>(GetManagerPtrFromContext(ManagerContext::kDelayedCallManager));
}
} // namespace

InvokeDelayedResult CheckInvokeDelayed(float delay, float repeatRate)
{
    // Written as a negated acceptance so that NaN, which fails both comparisons, is refused here.
    // The bound itself is refused too, while positive infinity passes and is caught by the next
    // test.
    if (!(repeatRate > kMinimumRepeatRate || repeatRate == 0.0f))
        return kInvokeRepeatRateTooSmall;
    // Refused here rather than by the manager, so that the script hears of it.
    if (!std::isfinite(delay) || !std::isfinite(repeatRate))
        return kInvokeNotFinite;
    return kInvokeScheduled;
}

InvokeDelayedResult InvokeDelayed(MonoBehaviour& behaviour, const char* methodName, float delay, float repeatRate)
{
    const InvokeDelayedResult check = CheckInvokeDelayed(delay, repeatRate);
    if (check != kInvokeScheduled)
        return check;
    // Reached only after the check, so a refusal allocates nothing. A null name is stored as "",
    // which the by-name cancel and query also substitute, so they still match it.
    CallDelayed(&ForwardInvokeDelayed, PPtr<Object>(&behaviour), delay,
                CopyName(methodName != nullptr ? methodName : ""), repeatRate, &ForwardInvokeDelayedCleanup,
                kInvokeMode);
    return kInvokeScheduled;
}

const char* InvokeDelayedRefusalMessage(InvokeDelayedResult result)
{
    switch (result)
    {
    case kInvokeRepeatRateTooSmall:
        return "Invoke repeat rate has to be larger than 0.00001F)";
    case kInvokeNotFinite:
        return "Invoke delay and repeat rate have to be finite numbers of seconds";
    default:
        return nullptr;
    }
}

void CancelInvoke(MonoBehaviour& behaviour, const char* methodName)
{
    // The const_cast only fits the untyped parameter; ShouldCancelInvoke just reads the name.
    if (DelayedCallManager* calls = InvokeCalls())
        calls->CancelCallDelayed(PPtr<Object>(&behaviour), &ForwardInvokeDelayed, &ShouldCancelInvoke,
                                 const_cast<char*>(methodName != nullptr ? methodName : ""));
}

void CancelInvoke(MonoBehaviour& behaviour)
{
    if (DelayedCallManager* calls = InvokeCalls())
        calls->CancelCallDelayed(PPtr<Object>(&behaviour), &ForwardInvokeDelayed, nullptr, nullptr);
}

bool IsInvoking(MonoBehaviour& behaviour)
{
    const DelayedCallManager* calls = InvokeCalls();
    return calls != nullptr && calls->HasDelayedCall(PPtr<Object>(&behaviour), &ForwardInvokeDelayed, nullptr, nullptr);
}

bool IsInvoking(MonoBehaviour& behaviour, const char* methodName)
{
    const DelayedCallManager* calls = InvokeCalls();
    return calls != nullptr &&
           calls->HasDelayedCall(PPtr<Object>(&behaviour), &ForwardInvokeDelayed, &ShouldCancelInvoke,
                                 const_cast<char*>(methodName != nullptr ? methodName : ""));
}
