#pragma once
// One shadowed light of a camera's cull turned into a filled shadow map and the values that sample
// it, in three stages:
// - PrepareShadowMaps (main thread) waits for the light's caster culling, chooses the cascade
//   splits, map size and format, flattens the visible casters into the header's own node queue
//   and schedules PrepareShadowMapsJob;
// - PrepareShadowMapsJob (a worker) collects the casters' drawable parts and their bounds, and
//   computes every matrix the map needs: the six cube faces of a point light, the spot's view and
//   projection, or the directional cascades laid out in one atlas, with their world-to-shadow
//   matrices;
// - RenderShadowMaps (main thread) gets a temporary map, sets the light's constants and hands the
//   drawing to ShadowMapJob graphics jobs (one per cube face group or per 128 casters when graphics
//   jobs are on, else one). The light's command buffers run before the casters (after the clear)
//   and, in each job, after them; the global values the after-map buffers set are then applied to
//   the caller's context too.
// The header is reference counted: the caller's reference and those the device holds while the
// jobs run. Nothing else touches it until RenderShadowMaps has waited for prepareFence.
#include <cstdint>

#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/ShadowCasterCulling.h"
#include "Runtime/Cameras/ShadowCasterRendering.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class RenderTexture;
class SharedLightData;
struct ActiveLight;
struct CullResults;
struct CullingOutput;
struct RendererCullData;
struct ShaderPassContext;
struct ShadowCachingData;
struct ShadowMapJobHeaderScratch;

// The camera's shadow view as the map jobs read it (a copy per header).
struct ShadowMapView
{
    Matrix4x4f cullWorldToClip;
    Matrix4x4f cullClipToWorld;
    Matrix4x4f implicitProjection;
    Matrix4x4f cameraToWorld;
    Plane shadowCullPlanes[6];
    Plane cameraCullPlanes[6];
    Vector3f eyePos;
    Vector2f viewportPixelSize;
    float projectionNear = 0.3F;
    float projectionFar = 1000.0F;
    float cameraNear = 0.3F;
    float cameraFar = 1000.0F;
    float shadowDistance = 0.0F;
    float fieldOfView = 60.0F;
    bool orthographic = false;
    bool stereo = false;
    ShaderReplaceData shaderReplaceData;
};

struct ShadowMapJobHeader : GfxDeviceAsyncCommand::Arg
{
    ShadowMapJobHeader();
    // Drops the light reference.
    ~ShadowMapJobHeader() override;
    ShadowMapJobHeader(const ShadowMapJobHeader&) = delete;
    ShadowMapJobHeader& operator=(const ShadowMapJobHeader&) = delete;

    SharedLightData* light = nullptr;
    // A copy of the caller's receiver bounds: the caller's box need not outlive the jobs.
    MinMaxAABB receiverBounds;
    int shadowProjection = 0;
    int shadowMapWidth = 0;
    int shadowMapHeight = 0;
    bool isCubeMap = false;
    int resolutionShift = 0;
    int customResolution = -1;
    float shadowNearPlaneOffset = 0.0F;
    int shadowMapFormat = 3;
    Matrix4x4f stableFitProjection;
    Matrix4x4f stableFitCameraToWorld;
    MinMaxAABB casterBounds;
    ShadowMapView jobData;
    dynamic_array<ShadowCasterData> casters{kMemTempJobAlloc};
    dynamic_array<ShadowCasterPartData> casterParts{kMemTempJobAlloc};
    int lightType = 0;
    float lightRange = 0.0F;
    int shadowType = 0;
    float shadowBias = 0.0F;
    float shadowNormalBias = 0.0F;
    float shadowNear = 0.2F;
    Vector3f lightPos;
    Vector3f lightDir = Vector3f(0, 0, 1);
    RenderNodeQueue renderNodeQueue{kMemTempJobAlloc};
    // The nodes of the light's command buffers run before and after the map. A queue of their own:
    // growing the casters' queue would move the bounds the casters point at.
    RenderNodeQueue eventNodeQueue{kMemTempJobAlloc};
    Matrix4x4f worldToShadow[4];
    JobFence prepareFence;
    ShadowCascadeInfo cascades[4];
    Vector4f splitSpheres[4];
    float splitDistances[5] = {};
    float splitPercentages[5] = {};
    int cascadeColumns = 1;
    int cascadeRows = 1;
    int cascadeWidth = 0;
    int cascadeHeight = 0;
    int cascadeTotal = 0;
    int cascadeCount = 1;
    Matrix4x4f faceView[6];
    Matrix4x4f faceProj[6];
    Vector3f faceDir[6];
    Matrix4x4f spotView;
    Matrix4x4f spotProj;
    bool useCascadedShadowMaps = false;
    bool reversedZ = false;
    int qualityShadows = 0;
    float qualityShadowDistance = 0.0F;
    // The jobs' scratches, freed with the header: the device lets go of the header only after each
    // job is done with its scratch.
    dynamic_array<ShadowMapJobHeaderScratch*> scratches{kMemTempJobAlloc};
};

// Null, with nothing scheduled, when the receiver bounds are empty, the light has no shadowed entry
// in the cull, extraction gives nothing, or the device cannot render the light's map. The caller
// owns the returned reference (ReleaseShadowMapJobHeader).
ShadowMapJobHeader* PrepareShadowMaps(const CullResults& cull, const ActiveLight& light,
                                      const MinMaxAABB& receiverBounds);
// The worker half of the preparation (scheduled by PrepareShadowMaps; callable directly on a header
// whose queue is filled).
void PrepareShadowMapsJob(ShadowMapJobHeader* header);

// Hands the light's visible casters to the renderer types that asked to see them (trails and lines
// rebuild their geometry for the view): per type, its renderers with the current camera and the
// light's world-to-local matrix. Main thread.
void SendCullingCallbacks(const CullingOutput& visibleCasters, const RendererCullData& lists,
                          const SharedLightData& light);
// The filled map (a temporary texture the caller releases), or null when none could be had.
RenderTexture* RenderShadowMaps(ShadowMapJobHeader& header, ShaderPassContext& context);
// Drops one reference; the last one destroys the header.
void ReleaseShadowMapJobHeader(ShadowMapJobHeader* header);
// A header's values a receiving pass reads (the map itself is the caller's).
void FillShadowCachingData(const ShadowMapJobHeader& header, RenderTexture* map, ShadowCachingData& out);

// Makes the lighting loops use these stages (installed once at start-up; tests install it too).
void InstallShadowMapServices();
