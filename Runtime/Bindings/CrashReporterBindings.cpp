// Internal calls of TavloEngine.CrashReport: this player keeps no crash reports on the device, so
// every call answers as for an empty store.
#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/ScriptingBackend.h"

namespace
{
MonoArray* CrashReport_CUSTOM_GetReports()
{
    return scripting_array_new(mono_get_string_class(), sizeof(void*), 0);
}

MonoString* CrashReport_CUSTOM_GetReportData(MonoString*, double* time)
{
    *time = 0.0;
    return nullptr;
}

bool CrashReport_CUSTOM_RemoveReport(MonoString*)
{
    return false;
}
} // namespace

void ExportCrashReporterBindings()
{
    scripting_add_internal_call("TavloEngine.CrashReport::GetReports",
                                reinterpret_cast<const void*>(&CrashReport_CUSTOM_GetReports));
    scripting_add_internal_call("TavloEngine.CrashReport::GetReportData",
                                reinterpret_cast<const void*>(&CrashReport_CUSTOM_GetReportData));
    scripting_add_internal_call("TavloEngine.CrashReport::RemoveReport",
                                reinterpret_cast<const void*>(&CrashReport_CUSTOM_RemoveReport));
}
