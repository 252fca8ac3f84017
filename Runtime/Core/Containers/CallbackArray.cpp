/*
 * Logs a full callback list as a failed check, without stopping registration's caller.
 */
#include "Runtime/Core/Containers/CallbackArray.h"

void ReportCallbackRegistrationFailed()
{
    DebugStringToFile("Callback registration failed. Increase kMaxCallback.", 0, "", __LINE__, kLogModeFailedCheck);
}
