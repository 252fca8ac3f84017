#include "Runtime/Bindings/BindingExporters.h"

// Groups whose managed classes the engine assembly does not have yet register nothing; each gains
// its calls with its classes. The game-object, asset-bundle-manifest, gradient and math groups
// have sources of their own, and so has the input group.

void ExportCrashReporterBindings()
{
}

void ExportAssetBundleBindings()
{
}

void ExportCachingBindings()
{
}

void ExportCullingGroupBindings()
{
}

void ExportGraphicsBindings()
{
}

void ExportSplashScreenBindings()
{
}

void ExportMeshBindings()
{
}

void ExportReflectionProbeBindings()
{
}

void ExportRenderingClassesBindings()
{
}

void ExportTextureBindings()
{
}

void ExportGUIElementBindings()
{
}

void ExportGizmoBindings()
{
}

void ExportFlareLayerBindings()
{
}

void ExportColorUtilityBindings()
{
}

void ExportAsyncOperationBindings()
{
}

void ExportCameraBindings()
{
}

void ExportComputeShaderBindings()
{
}

void ExportLODBindings()
{
}

void ExportShaderBindings()
{
}

void ExportTimeBindings()
{
}

void ExportDebugBindings()
{
}

void ExportDisplayBindings()
{
}

void ExportLightBindings()
{
}

void ExportDynamicGIBindings()
{
}

void ExportGIDebugVisualisationBindings()
{
}

void ExportRandomBindings()
{
}

void ExportApplicationBindings()
{
}

void ExportSpritesBindings()
{
}

void ExportLightProbeBindings()
{
}

void ExportLightProbeProxyVolumeBindings()
{
}

void ExportCursorBindings()
{
}

void ExportPlayerPrefsBindings()
{
}

void ExportBillboardRendererBindings()
{
}

void ExportDirectorPlayerBindings()
{
}

void ExportPlayableStructsBindings()
{
}

void ExportRenderingCommandBufferBindings()
{
}

void ExportSphericalHarmonicsL2Bindings()
{
}

void ExportRuntimeUndoBindings()
{
}

void ExportNetworkingBindings()
{
}

void ExportPingBindings()
{
}

void ExportTextAssetBindings()
{
}

void ExportUtilsBindings()
{
}

void ExportPlayerConnectionBindings()
{
}

void ExportSubstanceUtilityBindings()
{
}

void ExportWindZoneBindings()
{
}

void ExportSceneBindings()
{
}

void ExportSceneManagerBindings()
{
}

void ExportSceneUtilityBindings()
{
}

void ExportProfilerBindings()
{
}

void ExportMotionBindings()
{
}
