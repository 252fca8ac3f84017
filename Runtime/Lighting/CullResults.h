#pragma once
// The results of one camera's cull, owned by the caller of the cull for that camera's turn: the
// parameters the camera culled with and the renderer-scene handles found visible. The render node
// queue of the visible renderers is extracted on first use and shared with the render's jobs.
//
// Renderers are culled in jobs over the five lists (SceneCulling.h); without occlusion data the
// renderer scene's nodes are all in the dynamic list.
//
// With baked occlusion data the portal query (CullStaticSceneWithUmbra) runs as jobs into the
// results' occlusion fence while the camera updates the renderers; the static list then holds only
// the baked objects the camera sees through open portals, and the other lists only renderers whose
// bounds meet what it sees. The culling jobs, the local lights and the shadow casters wait for it.
#include <cstdint>

#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Renderers/LODGroupManager.h"

class BaseRenderer;
class Camera;
class RendererScene;
struct SceneNode;
struct ShadowedLights;
class AABB;
class SharedRendererScene;
struct UmbraVisibility;
class IUmbra;
struct CullingOutput;
namespace Umbra
{
class Tome;
class DebugRenderer;
} // namespace Umbra

enum
{
    kMinimumIndicesPerPreparationJob = 500,
    // The occlusion query's jobs when the job queue has three threads or more.
    kPortalQueryJobCount = 6,
    kMaxCullingPlanes = 10,
    kLayerCullNone = 0,
    kLayerCullPlanar = 1,
    kLayerCullSpherical = 2
};

struct LODParameters
{
    bool orthographic = false;
    Vector3f cameraPosition;
    float fieldOfView = 0.0F;
    float orthoSize = 0.0F;
    int cameraPixelHeight = 0;
};

struct CullingParameters
{
    LODParameters lodParameters;
    Plane cullingPlanes[kMaxCullingPlanes];
    int cullingPlaneCount = 0;
    uint32_t cullingMask = 0;
    // Planar: far-plane distances in plane form per layer; spherical: distances from the camera
    // (0 for no limit).
    float layerFarCullDistances[32] = {};
    int layerCull = kLayerCullNone;
    Matrix4x4f worldToClipMatrix;
    Vector3f position;
};

// An extra test of a block of shadow casters of a directional light: keeps, in place and in order,
// the indices that still cast, and returns their number.
using ShadowCasterCullCallback = size_t (*)(const SceneNode* nodes, const AABB* bounds, int* indices, size_t count,
                                            void* userData);

// An extra test of the renderers of one list that passed the built-in ones: keeps, in place and in
// order, the indices that still pass, and returns their number.
using SceneCullCallback = size_t (*)(const SceneNode* nodes, const AABB* bounds, int* indices, size_t count,
                                     void* userData);

struct SceneCullingParameters : CullingParameters
{
    SceneCullCallback customCullCallback = nullptr;
    void* customCullUserData = nullptr;
    bool excludeLightmappedShadowCasters = true;
    ShadowCasterCullCallback shadowCasterCullCallback = nullptr;
    void* shadowCasterCullUserData = nullptr;
    bool cullLights = false;
    bool stereo = false;
    int renderPath = 0;
    int cameraType = 0;
    // Per LOD group manager (by identifier) the selection of every group for the culling camera;
    // null when the cull evaluates no LOD (every node then passes the LOD test).
    const LODDataArray* lodDataArray = nullptr;
    size_t lodDataArrayCount = 0;
    // The output of this cull (its occlusion flag and visibility are read by the jobs when they run).
    CullingOutput* sceneCullingOutput = nullptr;
    // The renderer scene's tome and gate states when the cull uses occlusion data, else null.
    const Umbra::Tome* umbraTome = nullptr;
    const uint8_t* umbraGateState = nullptr;
    // What the occlusion queries draw of their work into (null in play); umbraDebugFlags choose
    // what they draw (the kit's kDebugDraw flags) and go to the query with its own.
    Umbra::DebugRenderer* umbraDebugRenderer = nullptr;
    int umbraDebugFlags = 0;
};

// What the shadow-caster culling of the camera's lights hands the render loops. Shadow maps are
// not rendered yet, so it holds only the number of shadowed lights found.
struct ShadowJobData
{
    int shadowedLightCount = 0;
};

// The scene parameters the shadow casters are culled with: the camera's own, and what light
// culling needs of the camera.
struct ShadowCullData
{
    const SceneCullingParameters* sceneCullParameters = nullptr;
    Vector3f cameraPosition;
    Vector3f viewDir = Vector3f(0, 0, 1); // the camera's forward axis
    float projectionNear = 0.3F;
    float nearClip = 0.3F;
    float farClip = 1000.0F;
    // 0: no shadows are drawn.
    float shadowDistance = 0.0F;
    Matrix4x4f worldToClip;
    uint32_t cullingMask = 0;
    // For a shadow view of a projection that is not an ordinary perspective from the eye: the
    // camera's implicit projection is built from these.
    Matrix4x4f worldToCamera;
    float fieldOfView = 60.0F;
    float aspect = 1.0F;
    float projectionFar = 1000.0F;
    bool orthographic = false;
    // What the shadow maps need of the camera: its pixel size, camera-to-world matrix and whether
    // it renders in stereo.
    Vector2f viewportPixelSize = Vector2f(1.0F, 1.0F);
    Matrix4x4f cameraToWorld;
    bool stereo = false;
    // Each eye's world-to-clip matrix; set only in stereo.
    Matrix4x4f stereoWorldToClip[2];
    // The camera's per-layer cull distances (0: none) and whether they are spherical.
    float layerCullDistances[32] = {};
    bool layerCullSpherical = false;
    // With stable-fit shadows, the sphere ahead of the camera that the shadows fill.
    bool useSphericalShadowRange = false;
    Vector3f shadowRangeCentre;
    float shadowRangeRadius = 0.0F;
};

// The renderer groups a cull tests, in this order; visible indices of a group index its arrays.
enum RendererCullGroupIndex
{
    kStaticSceneRenderers = 0,
    kDynamicSceneRenderers = 1,
    kGlobalIntermediateRenderers = 2,
    kCameraIntermediateRenderers = 3,
    kTreeRenderers = 4,
    kRendererCullGroupCount = 5
};

struct RendererCullGroup
{
    const AABB* boundingBoxes = nullptr;
    const SceneNode* sceneNodes = nullptr;
    size_t count = 0;
};

// The arrays of one cull. Without occlusion data the renderer scene's renderers are all in the
// dynamic group; there is no terrain, so no trees.
struct RendererCullData
{
    RendererCullGroup groups[kRendererCullGroupCount];
};

// Indices into one renderer list. Its room is allocated before the jobs that fill it run (to the
// list's renderer count), so that they write into it without ever growing it; it owns its array.
struct IndexList
{
    int* indices = nullptr;
    int size = 0; // valid entries
    int reservedSize = 0;

    IndexList() = default;
    ~IndexList();
    IndexList(const IndexList&) = delete;
    IndexList& operator=(const IndexList&) = delete;

    int* begin() { return indices; }
    int* end() { return indices + size; }
    const int* begin() const { return indices; }
    const int* end() const { return indices + size; }
    int& operator[](int i) { return indices[i]; }
    int operator[](int i) const { return indices[i]; }
};

// Room for capacity indices (16-byte aligned, TempJobAlloc), none of them valid; an earlier array is
// freed first.
void InitIndexList(IndexList& list, int capacity);
void DestroyIndexList(IndexList& list);
// Empties the list, with room for at least capacity indices (allocated only when it has less).
void ResetIndexList(IndexList& list, int capacity);

// Per group, the visible indices into it. With occlusion data the static list's array is the
// visibility's object array, and the flag says whether the query answered (a failed query turns it
// off for this cull: every list then goes by planes).
struct CullingOutput
{
    IndexList visible[kRendererCullGroupCount];
    bool useUmbraOcclusionCulling = false;
    UmbraVisibility* umbraVisibility = nullptr;
    size_t GetTotalCount() const
    {
        size_t total = 0;
        for (const IndexList& list : visible)
            total += size_t(list.size);
        return total;
    }
};
// Room in each list of output for its group's renderer count.
void CreateCullingOutput(const RendererCullData& cullData, CullingOutput& output);
// Frees the lists' arrays.
void DestroyCullingOutput(CullingOutput& output);

struct CullResults
{
    CullResults() = default;
    ~CullResults();
    CullResults(const CullResults&) = delete;
    CullResults& operator=(const CullResults&) = delete;

    // The start of a cull: the active lights' group counts are cleared; with a tome the static list
    // gets room for every baked object and the visibility of the occlusion query is made over it
    // (occlusion culling on), without one there is no visibility. Waits for an earlier cull's jobs.
    void Init(const Umbra::Tome* tome);
    // Once the renderer arrays are set: lists 1 to 4, and list 0 without a visibility, are emptied
    // with room for their renderer count.
    void InitDynamic();
    // Waits for the occlusion query, the caster culling and every shadowed light's jobs.
    void CompleteFences();

    // The visible renderers' nodes (projectors and light probes included), extracted on the first
    // call; the results keep one reference. Main thread.
    SharedRendererScene& GetOrCreateSharedRendererScene();
    // Lets go of the results' reference (the scene lives on while render jobs hold theirs).
    void DestroySharedRendererScene();

    // The static occlusion query, then the culling of the renderer lists.
    JobFence occlusionCullingFence;
    // The renderer scene waits for the occlusion fence before it drops its tome.
    bool occlusionQueryRegistered = false;
    JobFence sceneCullingFence;
    // The caster culling of every shadowed light of the cull (each light's own fence is part of it).
    JobFence shadowCasterCullingFence;
    bool culled = false;
    SceneCullingParameters sceneCullParameters;
    // The module that made the output's visibility.
    IUmbra* umbra = nullptr;
    RendererCullData rendererCullData;
    CullingOutput cullingOutput;
    SharedRendererScene* sharedScene = nullptr;
    // The replacement shader and tag the cull was asked for; the render draws with them.
    ShaderReplaceData shaderReplaceData;
    ShadowJobData shadowJobData;
    ShadowCullData shadowCullData;
    // The lights of the cull, filled when the cull needs lighting.
    ActiveLights activeLights;
    // The lights whose shadow casters are culled (null when none), owned.
    ShadowedLights* shadowedLights = nullptr;
    // With occlusion data, the visible renderers of lists 1 to 4 (indices into the lists one after
    // the other, each offset by the room of the lists before it) and their boxes as (min, max)
    // pairs: further receivers of the directional lights' shadow cullers. Filled in the caster
    // fence.
    dynamic_array<int> combinedDynamicVisibleIndices = dynamic_array<int>(kMemTempJobAlloc);
    dynamic_array<Vector3f> combinedDynamicVisibleBounds = dynamic_array<Vector3f>(kMemTempJobAlloc);
    // The terrains' tree renderers chosen for this cull (the tree group's arrays).
    dynamic_array<SceneNode> treeSceneNodes = dynamic_array<SceneNode>(kMemTempJobAlloc);
    dynamic_array<AABB> treeBoundingBoxes = dynamic_array<AABB>(kMemTempJobAlloc);
    // The LOD selections the scene parameters point at, indexed by manager identifier.
    dynamic_array<LODDataArray> lodDataArray = dynamic_array<LODDataArray>(kMemTempJobAlloc);
    // The visible renderers whose game object receives OnWillRenderObject, in list order.
    dynamic_array<BaseRenderer*> onWillRenderObjectRenderers = dynamic_array<BaseRenderer*>(kMemTempJobAlloc);
    // Per renderer type with culling callbacks, its visible renderers in list order (empty for the
    // types without).
    dynamic_array<BaseRenderer*> rendererTypeLists[kRendererTypeCount] = {
        dynamic_array<BaseRenderer*>(kMemTempJobAlloc), dynamic_array<BaseRenderer*>(kMemTempJobAlloc),
        dynamic_array<BaseRenderer*>(kMemTempJobAlloc), dynamic_array<BaseRenderer*>(kMemTempJobAlloc),
        dynamic_array<BaseRenderer*>(kMemTempJobAlloc), dynamic_array<BaseRenderer*>(kMemTempJobAlloc),
        dynamic_array<BaseRenderer*>(kMemTempJobAlloc), dynamic_array<BaseRenderer*>(kMemTempJobAlloc),
        dynamic_array<BaseRenderer*>(kMemTempJobAlloc), dynamic_array<BaseRenderer*>(kMemTempJobAlloc)};
};

// Schedules the occlusion query of the parameters' camera into fence: one job, or six sharing the
// objects when the job queue has three threads or more (and no debug renderer is set), each into a
// visibility of its own, merged into the output by a combine job; a failed job turns the output's
// occlusion culling off. The parameters' gate states are copied first: scripts may open and close
// portals while the query runs. For an output that uses occlusion data (CullResults::Init with a
// tome). Main thread.
// 1 with fewer than three job threads or a debug renderer, else kPortalQueryJobCount.
int GetPortalQueryJobCount(const SceneCullingParameters& parameters);
void CullStaticSceneWithUmbra(JobFence& fence, const SceneCullingParameters& parameters, CullingOutput& output);

// A node in a LOD group passes while its group's selection for the camera holds one of its LOD
// bits. Nodes outside groups pass, and so does every node when the parameters carry no LOD data or
// none for the node's manager or group (a group added after the selection was computed).
inline bool IsNodeVisibleByLOD(const SceneCullingParameters& parameters, const SceneNode& node);

// Lists, per group of the results' cull data, every renderer inside all the planes, on a layer of
// the mask and within its layer's distance (in jobs, complete on return); with a camera and
// cullLights, culls the lights (ShadowCullData filled first). Then the after-culling callbacks hear
// the lists (the renderer scene sends its became-visible notices), OnWillRenderObject goes to the
// visible receivers in list order and, with a camera, the per-renderer-type callbacks hear theirs;
// last, the shadow casters' culling jobs start (they may run on after the return). Main thread.
void CullScene(const SceneCullingParameters& parameters, const Camera* camera, CullResults& results);
// The same without a camera: no lights and no per-type callbacks.
void CullScene(const SceneCullingParameters& parameters, CullResults& results);
// Every camera intermediate renderer is visible (its list holds 0 to count - 1, the other lists
// are empty) and, with cullLights, the lights are culled; nothing else is tested. Main thread.
void CullIntermediateRenderersOnly(const SceneCullingParameters& parameters, CullResults& results);
// Waits for every job the cull left running (the shadow casters' culling of its lights). Main thread.
void SyncFenceCullResults(CullResults& results);
// Takes out of the visible lists the renderers destroyed or disabled since the cull, whose nodes wait
// for removal (the lists keep their order). Main thread, while the renderer scene defers removals.
void DropRenderersPendingRemoval(CullResults& results);
// Sends OnWillRenderObject to each renderer in order while the renderer scene refuses additions and
// removals. Main thread.
void InvokeOnWillRenderObject(const dynamic_array<BaseRenderer*>& renderers);
// Hands the culling-output callbacks of each renderer type that has some the visible renderers of
// that type (in list order), with the camera and its world-to-camera matrix; types without
// callbacks, or without visible renderers, are skipped. Main thread, after CullScene.
void SendRendererTypeCullingCallbacks(const CullResults& results, const Camera& camera);

inline bool IsNodeVisibleByLOD(const SceneCullingParameters& parameters, const SceneNode& node)
{
    if (node.lodGroupIndex == 0 || node.lodIndexArray >= parameters.lodDataArrayCount)
        return true;
    const LODDataArray& data = parameters.lodDataArray[node.lodIndexArray];
    if (data.masks == nullptr || node.lodGroupIndex >= data.count)
        return true;
    return (data.masks[node.lodGroupIndex] & node.lodMask) != 0;
}
