/*
 * Declares one registration function for each script-facing area, so that an exporter can run a
 * group's registration while the binding functions themselves stay private to their source. The
 * camera entry, for instance, hands a table of names and a table of functions, matched by
 * position, to RegisterInternalCallArrays.
 */
#pragma once
// The calls of the binding groups whose sources register them; each group's exporter runs its
// registration.

void RegisterApplicationInternalCalls();
void RegisterAsyncOperationInternalCalls();
void RegisterCameraInternalCalls();
void RegisterComputeBufferInternalCalls();
void RegisterDebugInternalCalls();
void RegisterGLInternalCalls();
void RegisterGraphicsInternalCalls();
void RegisterGraphicsSettingsInternalCalls();
void RegisterMaterialInternalCalls();
void RegisterMaterialPropertyBlockInternalCalls();
void RegisterMeshInternalCalls();
void RegisterQualitySettingsInternalCalls();
void RegisterRandomInternalCalls();
void RegisterRenderTextureInternalCalls();
void RegisterRenderSettingsInternalCalls();
void RegisterRenderingCommandBufferInternalCalls();
void RegisterRendererInternalCalls();
void RegisterSceneInternalCalls();
void RegisterSceneManagerInternalCalls();
void RegisterSceneUtilityInternalCalls();
void RegisterShaderInternalCalls();
void RegisterTextureInternalCalls();
void RegisterTextureStackInternalCalls();
void RegisterTimeInternalCalls();
