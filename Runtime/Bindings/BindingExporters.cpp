#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Bindings/BindingGroupCalls.h"

// Groups whose managed classes the engine assembly does not have yet register nothing; each gains
// its calls with its classes. The game-object, asset-bundle-manifest, gradient and math groups
// have sources of their own, and so has the input group.
// The application, time, debug, random, resources-operation and scene groups register the calls
// of their own sources.

// Graphics classes in their table order: the render and quality settings, the renderers, the
// lightmaps, light probes and scene effects, the material property blocks, then drawing and
// immediate drawing.
void ExportGraphicsBindings()
{
    RegisterRenderSettingsInternalCalls();
    RegisterQualitySettingsInternalCalls();
    RegisterRendererInternalCalls();
    RegisterLineRendererInternalCalls();
    RegisterLightmapAndSceneEffectInternalCalls();
    RegisterMaterialPropertyBlockInternalCalls();
    RegisterGraphicsInternalCalls();
    RegisterGLInternalCalls();
}

void ExportMeshBindings()
{
    RegisterMeshInternalCalls();
}

void ExportRenderingClassesBindings()
{
    RegisterGraphicsSettingsInternalCalls();
}

// The 2D textures and their base, the stacked and sparse textures, then the render textures.
void ExportTextureBindings()
{
    RegisterTextureInternalCalls();
    RegisterTextureStackInternalCalls();
    RegisterRenderTextureInternalCalls();
}

void ExportFlareLayerBindings()
{
}

void ExportAsyncOperationBindings()
{
    RegisterAsyncOperationInternalCalls();
}

void ExportCameraBindings()
{
    RegisterCameraInternalCalls();
}

// The compute shader calls, then the compute buffer calls.
void ExportComputeShaderBindings()
{
    RegisterComputeShaderInternalCalls();
    RegisterComputeBufferInternalCalls();
}

// The shader calls, the material calls, then the variant collection's.
void ExportShaderBindings()
{
    RegisterShaderInternalCalls();
    RegisterMaterialInternalCalls();
    RegisterShaderVariantCollectionInternalCalls();
}

void ExportTimeBindings()
{
    RegisterTimeInternalCalls();
}

void ExportDebugBindings()
{
    RegisterDebugInternalCalls();
}

void ExportLightBindings()
{
    RegisterLightInternalCalls();
}

void ExportRandomBindings()
{
    RegisterRandomInternalCalls();
}

void ExportApplicationBindings()
{
    RegisterApplicationInternalCalls();
}

void ExportSpritesBindings()
{
    RegisterSpritesInternalCalls();
}

void ExportLightProbeBindings()
{
    RegisterLightProbeGroupInternalCalls();
}

void ExportLightProbeProxyVolumeBindings()
{
    RegisterLightProbeProxyVolumeInternalCalls();
}

void ExportBillboardRendererBindings()
{
    RegisterBillboardRendererInternalCalls();
}

void ExportRenderingCommandBufferBindings()
{
    RegisterRenderingCommandBufferInternalCalls();
}

// The network classes, then the bit streams and the master server.
void ExportNetworkingBindings()
{
    RegisterNetworkingInternalCalls();
}

// The hash, download, log-writer and event-queue calls.
void ExportUtilsBindings()
{
    RegisterUtilsInternalCalls();
}

// The procedural materials, then their textures.
void ExportSubstanceUtilityBindings()
{
    RegisterSubstanceUtilityInternalCalls();
}

void ExportSceneBindings()
{
    RegisterSceneInternalCalls();
}

void ExportSceneManagerBindings()
{
    RegisterSceneManagerInternalCalls();
}

void ExportSceneUtilityBindings()
{
    RegisterSceneUtilityInternalCalls();
}
