#pragma once
// The stages a camera render runs through: the rendering paths' loops, motion vectors, the late
// depth passes, the skybox and the command buffers of a camera event. RenderLoop's driver and
// Camera::Render call them through one table, so that each stage can grow on its own while the
// order of the render stays in one place. The table starts with the functions below.
//
// The paths' loops are ForwardRenderLoop.h, DeferredRenderLoop.h and PrePassRenderLoop.h, motion
// vectors MotionVectorRenderLoop.h; the skybox stage draws through Skybox.h; a camera event
// flattens and executes the camera's command buffers of that event (the lights' events run in
// the shadow code). Halos, flares, the GUI layer and the post-render overlays have no entries
// until their components install them.
//
// Main thread.
#include "Runtime/Cameras/RenderLoop.h"

class Camera;
class Material;
class RenderTexture;
class Shader;
class SharedRendererScene;
struct ShaderPassContext;
struct ShaderReplaceData;

using RenderObjectList = dynamic_array<RenderObjectData>;

struct RenderLoopStageHooks
{
    // opaque: the opaque part (else transparent); clear: clear the target first. renderFlags are
    // the Camera::RenderFlag bits the loop sets the camera up with again. Items whose sub-shader is
    // unset get the one the loop chose.
    void (*forward)(RenderLoopContext& context, RenderObjectList& objects, const CullResults& cull, bool opaque,
                    bool disableDynamicBatching, bool clear, int renderFlags) = nullptr;
    // The items the path cannot draw go to remaining; depth, depthNormals and depthFlag are the
    // textures it leaves for the late depth passes.
    void (*deferred)(RenderLoopContext& context, RenderObjectList& objects, RenderObjectList& remaining,
                     const CullResults& cull, RenderTexture*& depth, RenderTexture*& depthNormals,
                     bool& depthFlag) = nullptr;
    void (*prePass)(RenderLoopContext& context, RenderObjectList& objects, RenderObjectList& remaining,
                    const CullResults& cull, RenderTexture*& depth, RenderTexture*& depthNormals,
                    bool& depthFlag) = nullptr;
    void (*motionVectors)(RenderLoopContext& context) = nullptr;
    void (*depthPass)(const RenderObjectList& objects, SharedRendererScene* scene, const ShaderReplaceData& data,
                      bool opaque, ShaderPassContext& pass) = nullptr;
    void (*shaderReplacement)(const RenderObjectList& objects, SharedRendererScene* scene, Shader* shader,
                              const char* tag, ShaderPassContext& pass) = nullptr;
    void (*skybox)(Material* material, Camera& camera) = nullptr;
    // Flattens the camera's command buffers of the event and executes them.
    void (*cameraEvent)(Camera& camera, int event, ShaderPassContext& pass) = nullptr;
    // The post layers the lighting components draw: halos, then the lens flares of a camera with
    // an enabled flare layer, both from the camera's view.
    void (*halos)(const CullResults* cull, ShaderPassContext& pass, const Matrix4x4f& worldToCamera) = nullptr;
    void (*flares)(Camera& camera, const Matrix4x4f& worldToCamera) = nullptr;
    // The camera's enabled GUI layer, over the camera rectangle with the camera's culling mask.
    void (*guiLayer)(Camera& camera, const Rectf& rect, unsigned cullingMask, ShaderPassContext& pass) = nullptr;
    // Debug overlays drawn over the image of an enabled (or standalone) camera after its post-render
    // callbacks; the module that draws them installs it and decides whether there is anything to draw.
    void (*postRenderOverlays)(Camera& camera) = nullptr;
};

// The table in use; SetRenderLoopStageHooks replaces it whole (a null entry skips that stage).
const RenderLoopStageHooks& GetRenderLoopStageHooks();
void SetRenderLoopStageHooks(const RenderLoopStageHooks& hooks);
// The table of the functions below.
RenderLoopStageHooks GetDefaultRenderLoopStageHooks();

// Defined in ForwardRenderLoop.cpp, DeferredRenderLoop.cpp, PrePassRenderLoop.cpp and
// MotionVectorRenderLoop.cpp.
void DoForwardShaderRenderLoop(RenderLoopContext& context, RenderObjectList& objects, const CullResults& cull,
                               bool opaque, bool disableDynamicBatching, bool clear, int renderFlags);
void DoDeferredRenderLoop(RenderLoopContext& context, RenderObjectList& objects, RenderObjectList& remaining,
                          const CullResults& cull, RenderTexture*& depth, RenderTexture*& depthNormals,
                          bool& depthFlag);
void DoPrePassRenderLoop(RenderLoopContext& context, RenderObjectList& objects, RenderObjectList& remaining,
                         const CullResults& cull, RenderTexture*& depth, RenderTexture*& depthNormals, bool& depthFlag);
void DoMotionVectorRenderLoop(RenderLoopContext& context);
void RenderSceneDepthPass(const RenderObjectList& objects, SharedRendererScene* scene, const ShaderReplaceData& data,
                          bool opaque, ShaderPassContext& pass);
void RenderSceneShaderReplacement(const RenderObjectList& objects, SharedRendererScene* scene, Shader* shader,
                                  const char* tag, ShaderPassContext& pass);
void RenderSkyboxMaterial(Material* material, Camera& camera);
void RenderCameraEventCommandBuffers(Camera& camera, int event, ShaderPassContext& pass);

// The sub-shader of the replacement shader an object with this shader draws with, or -1 when the
// object is not drawn in the view. Without a replacement, the object shader's active sub-shader.
// tagValue: the material's value of the tag (-1 for none: the object shader's own value is taken).
int CalculateSubShaderIndexToUse(const Shader* shader, const ShaderReplaceData& data, int tagValue = -1);
// The same with the material's override of the tag as the value (a null material has none).
int CalculateSubShaderIndexToUse(const Material* material, const Shader* shader, const ShaderReplaceData& data);
