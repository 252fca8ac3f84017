#include "Runtime/Bindings/BindingExporters.h"

// Groups whose managed classes the engine assembly does not have yet register nothing; each gains
// its calls with its classes. The game-object, asset-bundle-manifest, gradient and math groups
// have sources of their own, and so has the input group.
// So have the application, time, debug, random, resources, operation and scene groups.

void ExportBaseClassBindings()
{
}

void ExportLayerMaskBindings()
{
}

void ExportSortingLayerBindings()
{
}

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

void ExportTavloEngineObjectBindings()
{
}

void ExportCameraBindings()
{
}

void ExportComponentBindings()
{
}

void ExportComputeShaderBindings()
{
}

void ExportMonoBehaviourBindings()
{
}

void ExportTransformBindings()
{
}

void ExportLODBindings()
{
}

void ExportShaderBindings()
{
}

void ExportBehaviourBindings()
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

void ExportRectTransformBindings()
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

void ExportProfilerBindings()
{
}

void ExportMotionBindings()
{
}
