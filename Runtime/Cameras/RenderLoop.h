#pragma once
// The camera's render loop: per render a reference-counted context that the loops' jobs share,
// and the split of the camera's render nodes into opaque and transparent draw items (one per node
// material) with their sort distances. Main thread; jobs only read a context handed to them.
#include <cstdint>

#include "Runtime/Cameras/ImageFilters.h"
#include "Runtime/Cameras/RenderLoopStats.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/ThreadSharedObject.h"
#include "Runtime/Lighting/CullResults.h"

class Camera;
class RenderNodeQueue;
class ShadowMapCache;
struct ShaderPassContext;
class RenderTexture;
class Shader;
class SharedRendererScene;
struct RenderLoop;

// Queues up to this one draw in the opaque part.
const int kLastOpaqueRenderQueue = 2500;
// The queue of a material whose shader gives none.
const int kGeometryRenderQueue = 2000;
const int kRenderLoopTempBufferCount = 16;

// One draw: a render node with one of its materials. Flat, so jobs copy it by value.
struct RenderObjectData
{
    Shader* shader;
    int32_t materialInstanceID;
    uint32_t nodeIndex;
    int16_t queue;
    uint16_t subsetIndex;
    int16_t subShaderIndex; // -1 without a replacement shader
    uint16_t materialIndex;
    float distance;    // sort distance: view z, or minus the squared distance to the camera
    float cameraDepth; // in front of the camera
    uint32_t meshSubsetKey;
};

class RenderLoopContext : public ThreadSharedObject
{
public:
    explicit RenderLoopContext(MemLabelIdentifier label);
    // Drops the shared scene's reference.
    ~RenderLoopContext() override;

    Camera* camera = nullptr;
    // Copies of the cull results' shadow data, so that jobs never read the results.
    ShadowJobData shadowJobData;
    CullingParameters shadowCullingParameters;
    ShadowMapCache* shadowMapCache = nullptr;
    // Set for each render by the loop; identity and zero until then, never left unset.
    Matrix4x4f worldToCameraMatrix = Matrix4x4f::identity;
    Rectf renderRect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    Vector3f cameraPosition = Vector3f(0.0f, 0.0f, 0.0f);
    bool sortOrthographic = false;
    bool renderLoopFlag = false;
    bool replacementShaderInUse = false;
    SharedRendererScene* sharedScene = nullptr;
    RenderNodeQueue* nodeQueue = nullptr;
    RenderNodeQueue* commandBufferQueue = nullptr;
    dynamic_array<RenderObjectData> opaqueObjects;
    dynamic_array<RenderObjectData> transparentObjects;
    // Used by the late depth passes; always without a shader.
    ShaderReplaceData shaderReplaceData;
    RenderLoop* renderLoop = nullptr;
    // What the loops of this render recorded, summed over their jobs (each adds its own record
    // when it ends, so it is complete once the device has run them).
    RenderLoopStats stats;
};

struct RenderLoop
{
    explicit RenderLoop(Camera& owner) : camera(&owner) {}

    // Fills the context's camera fields for this render and forgets (does not release) the
    // temporary buffers of the last one.
    void PrepareFrame(bool loopFlag, bool replacementShaderInUse);

    Camera* camera;
    RenderLoopContext* context = nullptr;
    RenderTexture* tempBuffers[kRenderLoopTempBufferCount] = {};
    ImageFilters imageFilters;
};

inline ImageFilters& GetRenderLoopImageFilters(RenderLoop& loop)
{
    return loop.imageFilters;
}

RenderLoop* CreateRenderLoop(Camera& camera);
// Null is ignored.
void DeleteRenderLoop(RenderLoop* loop);
bool IsInitializedRenderLoop(const RenderLoop& loop);
void AddRenderLoopTempBuffer(RenderLoop* loop, int type, RenderTexture* texture);
// Type 1 is the active render texture; the others are the stored slots.
RenderTexture* GetRenderLoopTempBuffer(RenderLoop* loop, int type);

// A new context for this render, holding a reference to the scene. A context left over from a
// render that was not cleaned up loses the loop's reference first (jobs keep theirs).
void InitializeRenderLoopContext(Camera* camera, SharedRendererScene& scene, RenderLoop* loop);
// Splits the context's node queue into its opaque and transparent draw items; with a replacement
// shader in the cull results, items carry it and its sub-shader, and objects it has no sub-shader
// for give none.
void BuildRenderObjectLists(RenderLoopContext& context, const CullResults* cull = nullptr);
// One camera render's drawing: the object lists, the path's opaque loop (deferred leftovers drawn
// forward), the skybox, motion vectors, the after-opaque image filters, the transparent items and
// the late depth textures. The wireframe state and the camera's matrices are restored after.
void DoRenderLoop(RenderLoop& loop, int renderingPath, CullResults& cull, ShadowMapCache* cache, bool loopFlag);
// One image-filter chain between its camera events (12/13 after opaque, 18/19 final).
void RenderImageFilters(RenderLoop& loop, RenderTexture* target, bool afterOpaque);
// The camera's projection (jittered or not) and view on the device.
void ApplyPerspectiveMatrix(const Camera& camera, bool jittered);
// Drops the loop's reference to its context; the last holder frees it and its scene reference.
void CleanupAfterRenderLoop(RenderLoop& loop);
