#pragma once
// Calls of a behaviour's parameterless script methods by name after a delay, once or repeatedly.
// Each request is a delayed call keyed by the behaviour's instance identifier (mode 3: the first
// fixed-step or frame pass once due), so it dies with the behaviour and survives its disabling.
// Main thread only.
class MonoBehaviour;

enum InvokeDelayedResult
{
    kInvokeScheduled,
    // The repeat rate is neither 0 nor above 0.00001 (negative, too small or NaN).
    kInvokeRepeatRateTooSmall,
    // The delay or repeat rate is not finite, which the delayed-call manager refuses.
    kInvokeNotFinite
};

// Whether InvokeDelayed would accept the delay and rate (checked before anything is made, so that
// a binding can raise first).
InvokeDelayedResult CheckInvokeDelayed(float delay, float repeatRate);
// Nothing is scheduled unless the result is kInvokeScheduled; the script bindings raise the
// matching exception (see InvokeDelayedRefusalMessage).
InvokeDelayedResult InvokeDelayed(MonoBehaviour& behaviour, const char* methodName, float delay, float repeatRate);
// The text a refusal raises into the script, null for kInvokeScheduled.
const char* InvokeDelayedRefusalMessage(InvokeDelayedResult result);

void CancelInvoke(MonoBehaviour& behaviour, const char* methodName);
void CancelInvoke(MonoBehaviour& behaviour);
bool IsInvoking(MonoBehaviour& behaviour);
bool IsInvoking(MonoBehaviour& behaviour, const char* methodName);
