#include "Runtime/Mono/InternalCallRegistration.h"

#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Core/Modules/ModuleManager.h"
#include "Runtime/Mono/MonoInitialize.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Player/GameCenter.h"

namespace
{
// The core binding groups in registration order (the Game Center group comes after them, in a
// shell that has the service).
const BindingsExporter sMonoBindingsRegistration[] = {
    &ExportBaseClassBindings,
    &ExportLayerMaskBindings,
    &ExportSortingLayerBindings,
    &ExportCrashReporterBindings,
    &ExportAssetBundleBindings,
    &ExportAssetBundleManifestBindings,
    &ExportCachingBindings,
    &ExportGradientBindings,
    &ExportCullingGroupBindings,
    &ExportGraphicsBindings,
    &ExportSplashScreenBindings,
    &ExportMeshBindings,
    &ExportReflectionProbeBindings,
    &ExportRenderingClassesBindings,
    &ExportTextureBindings,
    &ExportGUIElementBindings,
    &ExportGizmoBindings,
    &ExportFlareLayerBindings,
    &ExportMathBindings,
    &ExportColorUtilityBindings,
    &ExportAsyncOperationBindings,
    &ExportTavloEngineObjectBindings,
    &ExportCameraBindings,
    &ExportComponentBindings,
    &ExportComputeShaderBindings,
    &ExportGameObjectBindings,
    &ExportMonoBehaviourBindings,
    &ExportTransformBindings,
    &ExportLODBindings,
    &ExportShaderBindings,
    &ExportTimeBindings,
    &ExportBehaviourBindings,
    &ExportDebugBindings,
    &ExportDisplayBindings,
    &ExportLightBindings,
    &ExportDynamicGIBindings,
    &ExportGIDebugVisualisationBindings,
    &ExportRandomBindings,
    &ExportInputBindings,
    &ExportApplicationBindings,
    &ExportSpritesBindings,
    &ExportLightProbeBindings,
    &ExportLightProbeProxyVolumeBindings,
    &ExportCursorBindings,
    &ExportPlayerPrefsBindings,
    &ExportBillboardRendererBindings,
    &ExportDirectorPlayerBindings,
    &ExportPlayableStructsBindings,
    &ExportRenderingCommandBufferBindings,
    &ExportRectTransformBindings,
    &ExportSphericalHarmonicsL2Bindings,
    &ExportRuntimeUndoBindings,
    &ExportResourcesBindings,
    &ExportNetworkingBindings,
    &ExportPingBindings,
    &ExportTextAssetBindings,
    &ExportUtilsBindings,
    &ExportPlayerConnectionBindings,
    &ExportSubstanceUtilityBindings,
    &ExportWindZoneBindings,
    &ExportSceneBindings,
    &ExportSceneManagerBindings,
    &ExportSceneUtilityBindings,
    &ExportProfilerBindings,
};

std::vector<std::string>& RegisteredNames()
{
    static std::vector<std::string> s_Names;
    return s_Names;
}

std::vector<CapturedInternalCall>* s_Capture = nullptr;
} // namespace

void SetInternalCallCapture(std::vector<CapturedInternalCall>* capture)
{
    s_Capture = capture;
}

void scripting_add_internal_call(const char* name, const void* function)
{
    if (s_Capture != nullptr)
    {
        s_Capture->push_back(CapturedInternalCall{name, function});
        return;
    }
    RegisteredNames().push_back(name);
    // Raw where the runtime offers it: else every call from a script passes through the runtime's
    // blocking-region enter and leave (thread-local look-ups each), which mean nothing under the
    // signal-based suspension the engine starts the runtime with: a collection stops a thread
    // wherever it is. Looked up each time: the library may be another one since the last call.
    using AddRawCall = void (*)(const char*, const void*);
    if (const auto addRaw =
            reinterpret_cast<AddRawCall>(LookUpOptionalMonoFunction("mono_dangerous_add_raw_internal_call")))
        addRaw(name, function);
    else
        mono_add_internal_call(name, function);
}

std::vector<std::string> GetRegisteredInternalCallNames()
{
    return RegisteredNames();
}

const BindingsExporter* GetMonoBindingsRegistration(int& count)
{
    count = int(sizeof(sMonoBindingsRegistration) / sizeof(sMonoBindingsRegistration[0]));
    return sMonoBindingsRegistration;
}

void RegisterAllInternalCalls()
{
    for (BindingsExporter exporter : sMonoBindingsRegistration)
        exporter();
    if (GameCenter::ShellHasGameService())
        ExportGameCenterServicesBindings();
    // The first load registers the statically linked modules, which fills the registrar list.
    ModuleManager& manager = *ModuleManager::Get();
    manager.Load();
    manager.GetRegisterICallsCallbacks().Invoke();
}
