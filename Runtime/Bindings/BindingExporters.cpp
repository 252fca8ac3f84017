#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Bindings/BindingGroupCalls.h"

#include <string>
#include <vector>

#include "Runtime/Mono/InternalCallRegistration.h"

// Groups whose managed classes the engine assembly does not have yet register nothing; each gains
// its calls with its classes. The game-object, asset-bundle-manifest, gradient and math groups
// have sources of their own, and so has the input group.
// The application, time, debug, random, resources-operation and scene groups register the calls
// of their own sources.

// The Graphics classes in their table order, with their number of calls. Their sources hold them
// grouped otherwise, so the group gathers its calls and registers them class by class.
const GraphicsBindingsClass kGraphicsBindingsClasses[kGraphicsBindingsClassCount] = {
    {"OcclusionArea", 4},     {"OcclusionPortal", 2},       {"RenderSettings", 48},    {"QualitySettings", 57},
    {"MeshFilter", 4},        {"CombineInstance", 1},       {"SkinnedMeshRenderer", 17}, {"LensFlare", 8},
    {"Renderer", 54},         {"Projector", 16},            {"Skybox", 2},             {"TrailRenderer", 27},
    {"LineRenderer", 28},     {"MaterialPropertyBlock", 26}, {"RenderBufferHelper", 5}, {"Graphics", 28},
    {"LightProbes", 6},       {"LightmapSettings", 9},      {"GeometryUtility", 3},    {"Screen", 20},
    {"GL", 37},               {"MeshRenderer", 2},          {"StaticBatchingUtility", 2},
};

namespace
{
// "TavloEngine.Renderer::get_enabled" belongs to "Renderer".
bool BelongsTo(const std::string& call, const char* className)
{
    const std::string prefix = std::string("TavloEngine.") + className + "::";
    return call.compare(0, prefix.size(), prefix) == 0;
}
} // namespace

void ExportGraphicsBindings()
{
    std::vector<CapturedInternalCall> calls;
    SetInternalCallCapture(&calls);
    RegisterRenderSettingsInternalCalls();
    RegisterQualitySettingsInternalCalls();
    RegisterRendererInternalCalls();
    RegisterLineRendererInternalCalls();
    RegisterLightmapAndSceneEffectInternalCalls();
    RegisterMaterialPropertyBlockInternalCalls();
    RegisterGraphicsInternalCalls();
    RegisterScreenInternalCalls();
    RegisterGLInternalCalls();
    SetInternalCallCapture(nullptr);

    std::vector<bool> registered(calls.size(), false);
    for (const GraphicsBindingsClass& graphicsClass : kGraphicsBindingsClasses)
        for (size_t i = 0; i < calls.size(); ++i)
            if (!registered[i] && BelongsTo(calls[i].name, graphicsClass.name))
            {
                scripting_add_internal_call(calls[i].name.c_str(), calls[i].function);
                registered[i] = true;
            }
    // A call of a class the table does not name still gets its function, after the table's.
    for (size_t i = 0; i < calls.size(); ++i)
        if (!registered[i])
            scripting_add_internal_call(calls[i].name.c_str(), calls[i].function);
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
