#pragma once
// The calls of the binding groups whose sources register them; each group's exporter runs its
// registration.

void RegisterApplicationInternalCalls();
void RegisterAsyncOperationInternalCalls();
void RegisterCameraInternalCalls();
void RegisterDebugInternalCalls();
void RegisterGraphicsSettingsInternalCalls();
void RegisterQualitySettingsInternalCalls();
void RegisterRandomInternalCalls();
void RegisterRenderSettingsInternalCalls();
void RegisterRenderingCommandBufferInternalCalls();
void RegisterRendererInternalCalls();
void RegisterSceneInternalCalls();
void RegisterSceneManagerInternalCalls();
void RegisterSceneUtilityInternalCalls();
void RegisterTimeInternalCalls();
