#pragma once
// The analytics module's script calls: TavloEngine.Analytics.TavloAnalyticsHandler (the service,
// shared by reference) and TavloEngine.Analytics.CustomEventData (a custom event a script builds),
// and the crash-report capture switch of TavloEngine.CrashReportHandler.CrashReportHandler.

void ExportTavloAnalyticsHandlerBindings();
void ExportCustomEventDataBindings();
void ExportCrashReportHandlerBindings();
