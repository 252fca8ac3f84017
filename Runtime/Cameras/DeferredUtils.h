#pragma once
// What the screen-space lighting loops share: the lighting-layer stencil bits, the full-screen quad
// and the light volume meshes, the list of a lighting pass's lights with their shadow maps, the
// light cookie, and the depth helpers (a resolved depth texture, forward objects added to the
// deferred depth, the depth-normals texture made from the G-buffer).
//
// The shadow maps themselves come through ShadowMapServices: until the shadow-map pipeline
// installs them, no light prepares a map, and only maps already in the camera's cache are used.
// Main thread, except ApplySH, which render jobs call with their own cache.
#include <cstdint>

#include "Runtime/Cameras/RenderLoop.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Camera;
class GfxDevice;
class Material;
class Mesh;
class RenderTexture;
class ShadowMapCache;
class SharedLightData;
class SHConstantCache;
class Texture;
struct ActiveLight;
struct LightProbeContext;
struct RenderNode;
struct ShaderPassContext;
struct ShadowCachingData;
struct ShadowMapJobHeader;

// Kinds of the temporary textures registered with the render loop.
enum
{
    kRenderLoopDepthNormalsBuffer = 4,
    kRenderLoopResolvedDepthBuffer = 5,
    kRenderLoopBasePassDepthBuffer = 6
};

const int kLightingLayerStencilBits = 4;

// Which render layers get a stencil bit so that a light can skip the layers it does not light.
struct LightingLayers
{
    // Bit L: some light of the call does not light layer L.
    uint32_t excludedLayers = 0;
    // The stencil bit (0-3) of each layer, or -1.
    int layerToStencilBit[32];
    // Layers set in excludedLayers (may exceed 4: the later ones get no bit).
    int excludedLayerCount = 0;

    // The first four excluded layers, ascending, get bits 3, 2, 1, 0.
    explicit LightingLayers(uint32_t excluded = 0);
};

// The complement of the AND of the lights' culling masks; lights with mask 0 are skipped.
uint32_t CalculateLightingLayers(const ActiveLights& lights);
// The stencil bits of the layers a light of this culling mask does not light (0 for all ones).
uint32_t LightMask(uint32_t cullingMask, const LightingLayers& layers);

// One light of a lighting pass: its prepared shadow job (one reference held) or cached map.
struct LightingContext
{
    const ActiveLight* light = nullptr;
    ShadowMapJobHeader* shadowJob = nullptr;
    const ShadowCachingData* cachedShadow = nullptr;
};

struct ActiveLightingContext
{
    int lightCount = 0;
    LightingContext* lights = nullptr; // temporary allocator
    LightingContext mainLight;
};

// The shadow-map pipeline's entry points the lighting loops call. Each may be null: no light then
// prepares or renders a map. renderShadowMaps fills the record's matrices, splits and cascades and
// returns the map (null when none could be made); computeScreenSpaceShadowMap returns the mask of
// a directional light (null when none could be made) and leaves the map to its caller;
// releaseShadowJob drops one reference of a prepared job.
struct ShadowMapServices
{
    ShadowMapJobHeader* (*prepareShadowMaps)(const CullResults& cull, const ActiveLight& light,
                                             const MinMaxAABB& receiverBounds) = nullptr;
    RenderTexture* (*renderShadowMaps)(ShadowMapJobHeader* job, ShaderPassContext& context,
                                       ShadowCachingData& record) = nullptr;
    RenderTexture* (*computeScreenSpaceShadowMap)(Camera& camera, const SharedLightData& light,
                                                  RenderTexture* shadowMap, int shadowType, int shadowProjection,
                                                  ShaderPassContext& context) = nullptr;
    void (*releaseShadowJob)(ShadowMapJobHeader* job) = nullptr;
};
const ShadowMapServices& GetShadowMapServices();
void SetShadowMapServices(const ShadowMapServices& services);

// The lights of the pass (visible ones, main light apart) with their cached maps, and for the
// others, when shadows are on at the quality level, a prepared shadow job each.
void SetupActiveLightsContext(ActiveLightingContext& context, const ActiveLights& lights, const CullResults& cull,
                              ShadowMapCache* cache, const MinMaxAABB& receiverBounds);
// Drops the jobs' references and frees the light array.
void CleanupActiveLightsContext(ActiveLightingContext& context);

// The quad over rect (viewport units) at the given depth; each corner's camera-space point is its
// normal.
void RenderFullScreenQuad(GfxDevice& device, const Camera& camera, const ChannelAssigns* channels,
                          const RectT<float>& rect, float depth);

// How a light is drawn: a quad per eye, or one of the volume meshes with its matrix.
enum LightGeomKind
{
    kLightGeomQuad = 0,
    kLightGeomIcosahedron = 1,
    kLightGeomIcosphere = 2,
    kLightGeomPyramid = 3
};
struct LightGeom
{
    LightGeomKind kind = kLightGeomQuad;
    Matrix4x4f matrix;
    int quadCount = 1; // two on a single-pass stereo device
};
LightGeom CalculateLightGeom(const ActiveLight& light, const Vector3f& position, const Matrix4x4f& lightToWorld,
                             bool asQuad, bool singlePassStereo);
// Draws it; a volume mesh that does not exist draws nothing.
void RenderLightGeom(GfxDevice& device, const Camera& camera, const ActiveLight& light, const Vector3f& position,
                     const Matrix4x4f& lightToWorld, bool asQuad, const ChannelAssigns* channels);
// Every sub-mesh of the mesh under the matrix with the applied pass's channels; nothing without
// either.
void DrawMeshWithChannels(GfxDevice& device, const ChannelAssigns* channels, Mesh* mesh, const Matrix4x4f& matrix);
// Finds "icosahedron.fbx", "icosphere.fbx" and "pyramid.fbx" among the built-in resources,
// keeping each one found before while it is alive.
void InitLightMeshes();
int GetLightMeshInstanceID(LightGeomKind kind);

// The light's cookie as "_LightTexture0" on the material, else the default spot cookie.
Texture* AssignCookieToMaterial(const SharedLightData& light, Material* material);

// On OpenGL ES 3 and OpenGL Core devices the active depth is copied into a new "Deferred Depth"
// texture and the outputs are set; otherwise (or when no texture can be had) they stay.
void ResolveDepthIntoTextureIfNeeded(GfxDevice& device, RenderLoop& loop, int depthFormat, RenderTexture*& texture,
                                     TextureID& textureID, bool& resolved);

// The shadow-receiving forward objects with a forward sub-shader (all of them with allObjects)
// into the given surfaces' depth. Changes no render target when none qualifies.
void RenderForwardObjectsIntoDepth(RenderLoopContext& context, RenderTexture* target,
                                   const dynamic_array<RenderObjectData>* objects, RenderSurfaceHandle color,
                                   RenderSurfaceHandle depth, int width, int height, bool allObjects);

// "Camera DepthNormals" drawn from the screen buffers with "Hidden/Internal-CombineDepthNormals";
// null without the shader or without a texture.
RenderTexture* CombineDepthNormalsTexture(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects);

// One entry of a pre-pass draw order: an index into the object list.
struct PrePassRenderData
{
    int index;
};
// "Deferred BasePassDepth": the objects with a pre-pass sub-shader, in the given order, drawn with
// their "PREPASSBASE" passes into a cleared depth texture of the camera's size (registered with the
// render loop). Null, drawing nothing, when no texture can be had; order entries outside the list
// are skipped.
RenderTexture* RenderBasePassDepth(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects,
                                   const dynamic_array<PrePassRenderData>& order, ShaderPassContext& pass);

// The node's material of the slot (null past its slots or for an empty slot).
Material* GetRenderNodeMaterial(const RenderNode& node, int materialIndex);

// The G-buffer's stencil state, the base pass of both loops: every drawn pixel takes the object's
// stencil bits (write mask kDeferredGBufferStencilWriteMask, read 0xFF, compare always, replace on
// pass, keep on fail and depth fail).
GfxStencilState MakeGBufferStencilState();
// "tavlo_Ambient" for the lighting passes: the flat ambient colour, in linear space when rendering is.
void SetDeferredAmbient(GfxDevice& device);
// Within shadow range: the depth, or the depth less the bounds' reach along the view, is at most
// the shadow distance.
bool IsWithinShadowRange(float cameraDepth, const Vector3f& extents, const Matrix4x4f& worldToCamera,
                         float shadowDistance);
// The shadow receivers' bounds: grown by a box; empty while nothing grew them.
void GrowBounds(MinMaxAABB& bounds, const MinMaxAABB& box);
bool IsEmptyBounds(const MinMaxAABB& bounds);
// Appends every item to the forward list (the path leaves them to the forward pass).
void HandAllToForward(const dynamic_array<RenderObjectData>& objects, dynamic_array<RenderObjectData>& remaining);

// The node's SH (the ambient probe without light probes) into the cache, sent only on change.
void ApplySH(SHConstantCache& cache, const LightProbeContext& probes, const RenderNode& node, bool usesLightProbes);
