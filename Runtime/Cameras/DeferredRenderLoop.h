#pragma once
// The deferred shading loop: a camera's opaque objects write their surface data into a G-buffer of
// four colour targets sharing the camera target's depth-stencil buffer, each pixel classified in
// stencil; the reflection probes and then the lights are added into the fourth target (the light
// buffer), which the final pass turns into the camera target's colour (HDR cameras light their
// target directly). Objects the path cannot draw go to the forward list, drawn after by the
// driver's forward pass.
//
// The stencil bits: 0x80 covered by a G-buffer object, 0x40 neither lightmapped nor probe-lit,
// 0x20 outside the shadow distance, 0x10 the scratch bit of a marked light or probe volume,
// 0x0F the object's lighting-layer bit.
//
// A draw continues the batch on equal material, state key, shader, pass, lightmaps and stencil
// value, an instancing bit that agrees with an instanced batch's and per-renderer properties that
// fit the batch (equal, or taken per instance by an instanced batch).
//
// Main thread, apart from the sort, collect and render jobs named below.
#include <cstdint>
#include <memory>

#include "Runtime/Cameras/DeferredUtils.h"
#include "Runtime/Cameras/DrawCaches.h"
#include "Runtime/Cameras/RenderJobRanges.h"
#include "Runtime/Cameras/RenderLoop.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Lighting/ReflectionProbesContext.h"
#include "Runtime/Shaders/ShaderPassContext.h"

class Camera;
class GfxDevice;
class Material;
struct ReflectionProbeData;
class RenderNodeQueue;
class RenderTexture;
struct SharedLightmapSettingsData;

using RenderObjectList = dynamic_array<RenderObjectData>;

// The property names and materials every deferred pass shares.
namespace DeferredPrivate
{
extern Material* s_LightMaterial;
extern Material* s_ReflectionsMaterial;
extern const Lumivex::FastPropertyName kSLPropLightPos;
extern const Lumivex::FastPropertyName kSLPropLightDir;
extern const Lumivex::FastPropertyName kSLPropLightColor;
extern const Lumivex::FastPropertyName kSLPropLightTexture0;
extern const Lumivex::FastPropertyName kSLPropLightBuffer;
extern const Lumivex::FastPropertyName kSLPropLightAsQuad;
extern const Lumivex::FastPropertyName kSLPropStencilNonBackground;
extern const Lumivex::FastPropertyName kSLPropShadowMapTexture;
extern const Lumivex::FastPropertyName kSLPropCameraDepthTexture;
extern const Lumivex::FastPropertyName kSLPropCameraNormalsTexture;
extern const Lumivex::FastPropertyName kSLPropLastCameraDepthTexture;
extern const Lumivex::FastPropertyName kSLPropLastCameraNormalsTexture;
extern const Lumivex::FastPropertyName kSLPropCameraReflectionsTexture;
extern const Lumivex::FastPropertyName kSLPropMainCameraGBufferTexture[4];
extern const Lumivex::FastPropertyName kSLPropSrcBlend;
extern const Lumivex::FastPropertyName kSLPropDstBlend;
} // namespace DeferredPrivate

enum
{
    kDeferredStencilCovered = 0x80,
    kDeferredStencilNotBakedLit = 0x40,
    kDeferredStencilOutsideShadowDistance = 0x20,
    kDeferredStencilMarking = 0x10,
    kDeferredGBufferStencilWriteMask = 0xEF
};

// Bits of the per-object flags.
enum
{
    kDeferredObjectInShadowDistance = 1,
    kDeferredObjectDrawnForward = 2
};

// Camera command-buffer events of the loop.
enum
{
    kDeferredEventBeforeGBuffer = 4,
    kDeferredEventAfterGBuffer = 5,
    kDeferredEventBeforeLighting = 6,
    kDeferredEventAfterLighting = 7,
    kDeferredEventBeforeFinalPass = 8,
    kDeferredEventAfterFinalPass = 9,
    kDeferredEventBeforeReflections = 21,
    kDeferredEventAfterReflections = 22
};

const int kGBufferTargetCount = 4;
// Render-loop kinds of the G-buffer targets (target index + 10) and of the reflection buffer.
const int kRenderLoopGBufferBuffer0 = 10;
const int kRenderLoopReflectionsBuffer = 14;
const int kDeferredMinObjectsPerJob = 128;
// The deferred render path group of a shader's best sub-shaders.
const int kDeferredRenderPathGroup = 4;

// The stencil value a G-buffer object writes; layerStencilBit -1 for a layer without one.
uint32_t CalculateDeferredStencilValue(bool lightmapped, bool usesLightProbes, bool inShadowDistance,
                                       int layerStencilBit);

// The render jobs' ranges: per job max(n / workers + 1, 128) objects, at least one (empty) range.
using DeferredJobRange = RenderJobRange;
void CalculateDeferredJobRanges(uint32_t objectCount, int workers, dynamic_array<DeferredJobRange>& ranges);

// Whether the node counts as lit by light probes: it asks for them, is not lightmapped and the
// scene has tetrahedra and baked probes.
bool IsUsingLightProbesForRendering(const RenderNode& node, bool hasTetrahedra, bool hasBakedProbes);
bool IsDeferredLightmapped(const RenderNode& node);

// The draw order: sort key, queue, static batches, a coarse nearest-first band, lightmaps,
// material, mesh subset, then nearest first. No final tie-break: equal objects compare false.
struct RenderDeferredObjectSorter
{
    bool roughFrontToBack = false;
    const RenderNodeQueue* queue = nullptr;

    bool operator()(const RenderObjectData& a, const RenderObjectData& b) const;
};

struct DeferredRenderLoopScratch;

// The eight probe vectors and the two cubemaps through the target (the built-ins table, and a
// batch's pending sheet when the target has one), the cubemaps also into the context's sheet.
void SetDeferredReflections(const DrawCacheTarget& target, ShaderPassContext& context, const ReflectionSample& sample);
// With the reflections pass, objects sample the black cube in both slots (the pass adds the probes
// per pixel); without it, the context's default sample.
ReflectionSample MakeDeferredReflectionSample(bool reflectionsPass, const ReflectionProbesContext& probes);

// The loop is made with one reference (the temp-job label) and let go of with
// ReleaseDeferredRenderLoop; the device holds a reference per render job while it runs, and the
// loop owns its jobs' scratches and keeps the render-loop context, so all outlive jobs that run
// after the entry point has returned.
class DeferredRenderLoop : public GfxDeviceAsyncCommand::Arg
{
public:
    DeferredRenderLoop();
    // Frees the render jobs' scratches, drops the context's and the lightmap settings' references.
    ~DeferredRenderLoop() override;
    DeferredRenderLoop(const DeferredRenderLoop&) = delete;
    DeferredRenderLoop& operator=(const DeferredRenderLoop&) = delete;

    // Binds and clears the targets and hands the objects to the render jobs. False, with nothing
    // bound and no target kept, when a target cannot be had.
    bool RenderGBuffer(RenderTexture* target, RenderTexture* gbuffer[kGBufferTargetCount], bool hdr,
                       JobFence& collectFence, const DeferredRenderLoopScratch* templateScratch, int& count);
    void RenderFinalPass(RenderTexture* target, RenderTexture* lightBuffer);
    void RenderLighting(ActiveLightingContext& lights, RenderTexture* target,
                        RenderTexture* const gbuffer[kGBufferTargetCount], const Vector4f& fade,
                        const LightingLayers& layers, bool forwardReceiversInRange);
    void RenderReflections(RenderTexture* target, RenderTexture** reflections);
    void AddReflectionsToEmission(RenderTexture* reflections, RenderTexture* emission);

    // Keeps a reference to the context until the loop goes.
    void SetContext(RenderLoopContext& context);

    RenderLoopContext* m_Context = nullptr;
    // The scene's lightmap settings, held for the whole render (null without settings).
    std::shared_ptr<const SharedLightmapSettingsData> m_LightmapSettingsData;
    // The render jobs' scratches, freed with the loop.
    dynamic_array<DeferredRenderLoopScratch*> m_Scratches = dynamic_array<DeferredRenderLoopScratch*>(kMemTempJobAlloc);
    // Made with parentheses: braces would take the label as an element of the byte array.
    RenderObjectList m_Objects = RenderObjectList(kMemTempJobAlloc);
    dynamic_array<uint8_t> m_ObjectFlags = dynamic_array<uint8_t>(kMemTempJobAlloc);
    MinMaxAABB m_ReceiverBounds;
    bool m_ForwardReceiversInRange = false;
    RenderObjectList* m_ForwardObjects = nullptr;
    LightingLayers m_LightingLayers;
    Vector4f m_LightmapDecodeValues;
    Vector4f m_RealtimeLightmapDecodeValues;
    LightProbeContext m_LightProbeContext;
    // The reflection probes and proxy volumes of the render, copied on the main thread before the
    // jobs (which may run after the managers changed them).
    ReflectionProbesContext m_ReflectionProbes = ReflectionProbesContext(kMemTempJobAlloc);
    LightProbeProxyVolumeContext m_ProxyVolumes = LightProbeProxyVolumeContext(kMemTempJobAlloc);
    // What a G-buffer draw samples when its node uses no probes (the black cube under the
    // reflections pass, which then is the only sample).
    ReflectionSample m_ReflectionSample;
    // Bit 0 the reflections pass runs; bit 1 dynamic batching is allowed.
    uint8_t m_Flags = 0;
    // The shadow distance of the render, read by the collect job.
    float m_ShadowDistance = 0.0f;
};

struct DeferredRenderLoopScratch : GfxDeviceAsyncCommand::ArgScratch
{
    // Copies the context with its apply-pass-stencil flag cleared. The loop owns the scratch.
    DeferredRenderLoopScratch(const ShaderPassContext& source, DeferredRenderLoop& loop);
    void ThreadedCleanup() override { device = nullptr; }

    ShaderPassContext m_PassContext;
    DeferredRenderLoop* m_Loop = nullptr;
    const DeviceStencilState* m_StencilState = nullptr;
    bool m_ForwardLightmappedObjects = false;
    uint32_t m_FirstObject = 0;
    uint32_t m_EndObject = 0;
};

struct CollectForwardObjectsHeader
{
    const DeferredRenderLoopScratch* templateScratch = nullptr;
    DeferredRenderLoop* loop = nullptr;
};

// Picks the forward objects, marks the objects within the shadow distance and gathers the shadow
// receivers' bounds.
void CollectForwardObjectsJob(CollectForwardObjectsHeader* header);
// The sub-shader the G-buffer draws an object with: its own, else its shader's deferred one; -1.
int GetDeferredSubShaderIndex(const RenderObjectData& object);
void DeferredRenderLoopJob(GfxDeviceAsyncCommand::ArgScratch* scratch, const GfxDeviceAsyncCommand::Arg* arg);

// Drops one reference of the loop through the device (directly without one); the last one
// deletes it.
void ReleaseDeferredRenderLoop(DeferredRenderLoop* loop);

// The states of a volume marking draw: colour off on target 0, no culling, LEqual without depth
// writes; stencil bit 4 inverted where the depth test fails, Always with mask 0 else NotEqual.
GfxBlendState MakeStencilMarkingBlendState();
GfxStencilState MakeStencilMarkingStencilState(uint32_t layerMask);
// All eight targets writing all channels, One/Zero.
GfxBlendState MakeWriteAllBlendState();
// Applies the stencil-write material and the marking states (reference layerMask | value).
const ChannelAssigns* SetRenderStateForStencilMarking(GfxDevice& device, ShaderPassContext& context, uint32_t layerMask,
                                                      uint32_t value);

// The camera's command buffers of the event (nothing without a camera).
void RunDeferredCameraEvent(Camera* camera, int event);
// A built-in vector or matrix by name (nothing for a name that is none).
void SetDeferredBuiltinVector(GfxDevice& device, const char* name, const Vector4f& value);
void SetDeferredBuiltinMatrix(GfxDevice& device, const char* name, const Matrix4x4f& value);

// The loop's two materials, made on first use from the graphics settings.
Material* GetDeferredLightMaterial();
Material* GetDeferredReflectionsMaterial();
// Forgets the materials (their objects are destroyed elsewhere); the next use makes them again.
void ResetDeferredMaterials();

// How one light of the light pass draws. Bake class: 2 for area lights, else 0 without a baked
// index, 1 for lightmapping mode 1, else 2.
struct DeferredLightDrawSetup
{
    int bakeClass = 0;
    int passCount = 1;
    uint32_t reference[2] = {0x80, 0x80};
    uint32_t readMask = 0x80; // with the layer mask
    uint32_t layerMask = 0;
    bool marking = false;  // class 0 spot or point light touching neither plane
    bool asQuad = false;   // directional, or touching both planes
    bool nearOnly = false; // spot or point light touching the near plane only: cull front, Greater
};
int CalculateDeferredLightBakeClass(const SharedLightData& light);
DeferredLightDrawSetup CalculateDeferredLightDrawSetup(const ActiveLight& light, const LightingLayers& layers);
// The stencil state of lighting pass i (marking adds bit 4 and clears it with Zero ops).
GfxStencilState MakeDeferredLightStencilState(const DeferredLightDrawSetup& setup, int pass, uint32_t& reference);
// The textures a light hands back to the pool once it is drawn: its shadow map and its mask.
struct LightReleases
{
    RenderTexture* textures[2] = {};
    void Add(RenderTexture* texture); // a texture already listed is listed once
    void ReleaseAll();
};
// What the shadow step of a light pass (deferred or pre-pass) needs of its loop.
struct LightShadowSettings
{
    RenderLoopContext* context;
    int shadowQuality;
    int shadowProjection;
    const DeviceStencilState* disabledStencil;
    const Matrix4x4f* savedView;
    const Matrix4x4f* savedProjection;
    bool forwardReceiversInRange;
};
// The light's shadow keywords and constants, and its sampled map (or screen-space mask) set as
// shadowMapTexture of lightMaterial (when there is one); whether the map is cached, and what to
// hand back after the light (releases). A directional light whose mask cannot be made draws
// unshadowed: outside stereo its own map is handed back once and nothing is cached, in stereo the
// map is cached for the other eye.
void SetupLightPassShadows(const LightingContext& entry, const SharedLightData& light,
                           const LightShadowSettings& settings, Material* lightMaterial,
                           const Lumivex::FastPropertyName& shadowMapTexture, ShaderPassContext& pass,
                           GfxDevice& device, LightReleases& releases);
// "tavlo_WorldToLight" of a point, directional or spot light; false for area lights (not written).
bool CalculateDeferredWorldToLight(const SharedLightData& light, Matrix4x4f& out);
// "tavlo_LightmapFade" and "_LightShadowData" of pass i.
void CalculateDeferredLightFadeConstants(int bakeClass, int pass, const Vector4f& fade, float shadowStrength,
                                         Vector4f& lightmapFade, Vector4f& lightShadowData);

// The probe draw order: importance ascending (a null probe counts as 1), then larger extents first.
struct ReflProbeSorter
{
    bool operator()(const ReflectionProbeData* a, const ReflectionProbeData* b) const;
};
// How a probe draws: a quad when its blended box sphere reaches both planes, else its cube from
// inside (near plane reached), from outside without marking (far plane), or marked (neither).
enum ReflectionProbeDrawKind
{
    kProbeDrawQuad = 0,
    kProbeDrawNear = 1,
    kProbeDrawFar = 2,
    kProbeDrawMarked = 3
};
ReflectionProbeDrawKind CalculateReflectionProbeDrawKind(const Vector3f& viewDir, float c0, const AABB& box,
                                                         float blendDistance, float nearPlane, float farPlane);
