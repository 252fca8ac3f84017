/*
 * Holds the table of function pointers through which a camera render reaches its stages, along
 * with small adapters that fit some of them to the table's signatures. Callers fetch the table,
 * test an entry for null and call it. The sub-shader choice for replacement rendering is also made
 * here, and BuildRenderObjectLists uses it to pick or drop items.
 */
#include "Runtime/Cameras/RenderLoopStages.h"

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/DepthPass.h"
#include "Runtime/Cameras/RenderLoop.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/ReplacementPass.h"
#include "Runtime/Cameras/Skybox.h"
#include "Runtime/Renderers/RenderEventsContext.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderUtilities.h"

namespace
{
RenderLoopStageHooks s_RenderLoopStageHooks = GetDefaultRenderLoopStageHooks();
} // namespace

const RenderLoopStageHooks& GetRenderLoopStageHooks()
{
    // This refers to the live table, so a caller that keeps the reference sees a later replacement
    // at once.
    return s_RenderLoopStageHooks;
}

void SetRenderLoopStageHooks(const RenderLoopStageHooks& hooks)
{
    // To change one stage, copy the current table, alter that entry and pass the copy back; a
    // fresh struct would turn off the others.
    s_RenderLoopStageHooks = hooks;
}

RenderLoopStageHooks GetDefaultRenderLoopStageHooks()
{
    RenderLoopStageHooks hooks;
    hooks.forward = &DoForwardShaderRenderLoop;
    hooks.deferred = &DoDeferredRenderLoop;
    hooks.prePass = &DoPrePassRenderLoop;
    hooks.motionVectors = &DoMotionVectorRenderLoop;
    // This function has two overloads; the entry's pointer type selects the one taking the scene
    // by pointer.
    hooks.depthPass = &RenderSceneDepthPass;
    hooks.shaderReplacement = &RenderSceneShaderReplacement;
    hooks.skybox = &RenderSkyboxMaterial;
    hooks.cameraEvent = &RenderCameraEventCommandBuffers;
    return hooks;
}

void RenderSceneDepthPass(const RenderObjectList& objects, SharedRendererScene* scene, const ShaderReplaceData& data,
                          bool forbidDynamicBatching, ShaderPassContext& pass)
{
    // Dereferencing the scene selects the overload that takes a reference, so this does not call
    // itself.
    if (scene != nullptr)
        RenderSceneDepthPass(objects, *scene, data, forbidDynamicBatching, pass);
}

void RenderSceneShaderReplacement(const RenderObjectList& objects, SharedRendererScene* scene, Shader* shader,
                                  const char* tag, ShaderPassContext& pass)
{
    if (scene != nullptr)
        RenderSceneShaderReplacement(objects, *scene, shader, tag, pass);
}

void RenderSkyboxMaterial(Material* material, Camera& camera)
{
    Skybox::RenderSkybox(material, camera);
}

void RenderCameraEventCommandBuffers(Camera& camera, int event, ShaderPassContext& pass)
{
    RenderEventsContext& events = camera.GetRenderEventsContext();
    // The event is validated before it is used to look up a buffer list.
    if (!events.IsValidEvent(event) || events.GetCommandBuffers(event).empty())
        return;
    // The event's draws get nodes of their own, gone with the queue after the execution.
    RenderNodeQueue queue(kMemTempJobAlloc);
    events.FlattenCommandBuffers(event, pass, queue);
    events.ExecuteCommandBuffers(event, pass, queue);
}

int CalculateSubShaderIndexToUse(const Shader* shader, const ShaderReplaceData& data, int tagValue)
{
    if (data.replacementShader == nullptr)
        return shader != nullptr && shader->GetLumivexShader() != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    // Without a tag to match, every object draws with the replacement's first sub-shader.
    if (data.replacementTagID < 0)
        return 0;
    int value = tagValue;
    // A material's value of 7 is used as it is; the object shader's tag is read only when the
    // value is negative.
    if (value < 0)
    {
        const Lumivex::IntShader* form = shader != nullptr ? shader->GetLumivexShader() : nullptr;
        value = form != nullptr ? form->GetTag(data.replacementTagID, true) : -1;
    }
    if (value < 0 || data.replacementShader->GetLumivexShader() == nullptr)
        return -1;
    return data.replacementShader->GetSubShaderWithTagValue(data.replacementTagID, value);
}

int CalculateSubShaderIndexToUse(const Material* material, const Shader* shader, const ShaderReplaceData& data)
{
    // The override is looked up only when a replacement will compare tags; otherwise -1 leaves the
    // choice to the shader.
    const int overridden = material != nullptr && data.replacementShader != nullptr && data.replacementTagID >= 0
                               ? material->GetOverrideTag(data.replacementTagID)
                               : -1;
    return CalculateSubShaderIndexToUse(shader, data, overridden);
}
