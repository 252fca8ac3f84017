#pragma once
// The exporters of the core binding groups: each registers its group's internal calls with
// scripting_add_internal_call. The table of RegisterAllInternalCalls runs them in its order.

void ExportBaseClassBindings();
void ExportLayerMaskBindings();
void ExportSortingLayerBindings();
void ExportCrashReporterBindings();
void ExportAssetBundleBindings();
void ExportAssetBundleManifestBindings();
void ExportCachingBindings();
void ExportGradientBindings();
void ExportCullingGroupBindings();
void ExportGraphicsBindings();
// The classes of the Graphics group in the order it registers them, each with its number of calls.
struct GraphicsBindingsClass
{
    const char* name; // under TavloEngine
    int calls;
};
constexpr int kGraphicsBindingsClassCount = 23;
extern const GraphicsBindingsClass kGraphicsBindingsClasses[kGraphicsBindingsClassCount];
void ExportSplashScreenBindings();
void ExportMeshBindings();
void ExportReflectionProbeBindings();
void ExportRenderingClassesBindings();
void ExportTextureBindings();
void ExportGUIElementBindings();
void ExportGizmoBindings();
void ExportFlareLayerBindings();
void ExportMathBindings();
void ExportColorUtilityBindings();
void ExportAsyncOperationBindings();
void ExportTavloEngineObjectBindings();
void ExportCameraBindings();
void ExportComponentBindings();
void ExportComputeShaderBindings();
void ExportGameObjectBindings();
void ExportMonoBehaviourBindings();
void ExportTransformBindings();
void ExportLODBindings();
void ExportShaderBindings();
void ExportTimeBindings();
void ExportBehaviourBindings();
void ExportDebugBindings();
void ExportDisplayBindings();
void ExportLightBindings();
void ExportDynamicGIBindings();
void ExportGIDebugVisualisationBindings();
void ExportRandomBindings();
void ExportInputBindings();
void ExportApplicationBindings();
void ExportSpritesBindings();
void ExportLightProbeBindings();
void ExportLightProbeProxyVolumeBindings();
void ExportCursorBindings();
void ExportPlayerPrefsBindings();
void ExportBillboardRendererBindings();
void ExportDirectorPlayerBindings();
void ExportPlayableStructsBindings();
void ExportRenderingCommandBufferBindings();
void ExportRectTransformBindings();
void ExportSphericalHarmonicsL2Bindings();
void ExportRuntimeUndoBindings();
void ExportResourcesBindings();
void ExportNetworkingBindings();
void ExportPingBindings();
void ExportTextAssetBindings();
void ExportUtilsBindings();
void ExportPlayerConnectionBindings();
void ExportSubstanceUtilityBindings();
void ExportWindZoneBindings();
void ExportSceneBindings();
void ExportSceneManagerBindings();
void ExportSceneUtilityBindings();
void ExportProfilerBindings();
// Groups with an exporter that neither the table nor a module registrar runs.
void ExportMotionBindings();
void ExportAndroidJNIBindings();
void ExportSpeechBindings();
void ExportGameCenterServicesBindings();
// Exporters that register nothing (ExportFlareLayerBindings, above, is the one the table runs).
void ExportAndroidInputBindings();
void ExportAndroidJavaBindings();
void ExportCommon2DBindings();
void ExportEventProviderBindings();
void ExportHandheldBindings();
void ExportSecurityPublicBindings();
void ExportiOSDeviceBindings();
void ExportiOSInputBindings();
void ExportiOSNotificationsBindings();
void ExportiOSReplayKitBindings();
void ExportOnDemandResourcesBindings();
void ExportTVBindings();
void ExportSamsungTVBindings();
void ExportPPtrRemapperBindings();
void ExportSerializedStateReaderBindings();
void ExportSerializedStateWriterBindings();
void ExportTizenBindings();
void ExportWindowsCryptoBindings();
void ExportWindowsDirectoryBindings();
void ExportWindowsFileBindings();
void ExportWSAApplicationBindings();
void ExportWSACursorBindings();
void ExportWSALauncherBindings();
void ExportWSATilesBindings();
