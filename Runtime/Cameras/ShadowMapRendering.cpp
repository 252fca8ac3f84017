/*
 * Carries one light's shadow map from culled casters to a rendered texture. PrepareShadowMaps
 * fills a reference-counted header on the calling thread and schedules PrepareShadowMapsJob, which
 * collects casters and computes matrices and cascades into that header. RenderShadowMaps waits for
 * this job, makes the map, splits the casters or cube faces into scratches and has the device run
 * ShadowMapJob on them. The header's fence guards its contents: until it completes, the job may be
 * writing them. Other code reaches these steps through a table of function pointers that is
 * installed at startup.
 */
#include "Runtime/Cameras/ShadowMapRendering.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "Runtime/Cameras/BaseRenderer.h"
#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/DeferredUtils.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/RenderLoopStages.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Cameras/ScreenSpaceShadows.h"
#include "Runtime/Cameras/ShadowCasterCullingJobs.h"
#include "Runtime/Cameras/ShadowMapCache.h"
#include "Runtime/Cameras/ShadowMapMatrices.h"
#include "Runtime/Cameras/ShadowUtilities.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Meshes/Geometry/FrustumGeometry.h"
#include "Runtime/Meshes/Geometry/Intersection.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Renderers/BillboardBatchManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

// One graphics job's share of a light's map. Owned by the header, so that it lives as long as
// the device holds the header for the job.
struct ShadowMapJobHeaderScratch : GfxDeviceAsyncCommand::ArgScratch
{
    RenderTexture* target = nullptr;
    // A copy per job, so that keywords and stencil settings changed while one job draws do not
    // reach another job or the caller.
    ShaderPassContext passContext;
    // A copy as well: a point light's job rewrites visibleCascades for each face it draws. The
    // part ranges still index the header's shared casterParts.
    dynamic_array<ShadowCasterData> casters{kMemTempJobAlloc};
    bool dynamicBatching = false;
    // First and last cube face of this job, both included; read for point lights alone.
    int firstFace = 0;
    int lastFace = 0;
};

namespace
{
// Runs one of the light's event lists with the pass stencil applied, as command buffers expect.
void RunLightEvent(SharedLightData& light, int event, ShaderPassContext& context, RenderNodeQueue& queue,
                   bool flattenOnly)
{
    const bool stencil = context.allowStencil;
    context.allowStencil = true;
    if (flattenOnly)
        light.m_RenderEvents.FlattenCommandBuffers(event, context, queue);
    else
        light.m_RenderEvents.ExecuteCommandBuffers(event, context, queue);
    context.allowStencil = stencil;
}

// Empty means a whole corner still at infinity. A box that is merely inverted at finite values
// does not count here, unlike in IsEmptyShadowCasterBounds.
bool IsEmptyReceiverBounds(const MinMaxAABB& box)
{
    return (box.m_Min.x == INFINITY && box.m_Min.y == INFINITY && box.m_Min.z == INFINITY) ||
           (box.m_Max.x == -INFINITY && box.m_Max.y == -INFINITY && box.m_Max.z == -INFINITY);
}

// One inverted axis is enough. The comparison is strict, so the flat box of a quad, with equal
// minimum and maximum on one axis, is not empty.
bool IsEmptyShadowCasterBounds(const MinMaxAABB& box)
{
    return box.m_Min.x > box.m_Max.x || box.m_Min.y > box.m_Max.y || box.m_Min.z > box.m_Max.z;
}

// A name that is no built-in vector parameter is passed over and leaves the device's values as
// they were.
void SetShadowMapBuiltinVector(GfxDevice& device, const char* name, const Vector4f& value)
{
    int index = -1;
    if (IsVectorBuiltinParam(name, &index))
        device.GetBuiltinParamValues().SetVectorParam(BuiltinShaderVectorParam(index), value);
}

Matrix4x4f ShadowMapTextureBias()
{
    Matrix4x4f bias;
    bias.SetIdentity();
    for (int r = 0; r < 3; ++r)
    {
        bias.Get(r, r) = 0.5F;
        bias.Get(r, 3) = 0.5F;
    }
    return bias;
}

// Works on a copy, so callers can keep the ordinary projection for the device and use the negated
// one for their own lookup matrices.
Matrix4x4f NegateShadowDepthRow(Matrix4x4f m, bool negate)
{
    if (negate)
        for (int c = 0; c < 4; ++c)
            m.Get(2, c) = -m.Get(2, c);
    return m;
}

// A matrix that cannot be inverted gives the identity, so callers always get defined values and no
// failure to test for.
Matrix4x4f InverseShadowMatrix(const Matrix4x4f& m)
{
    Matrix4x4f out;
    if (!InvertMatrix4x4_Full(m.GetPtr(), out.GetPtr()))
        out.SetIdentity();
    return out;
}

// Gives the tile harmless, defined matrices. It does not touch the enabled flag, which the caller
// has already cleared and which keeps the tile from being drawn.
void DisableShadowCascade(ShadowCascadeInfo& cascade)
{
    cascade.lightMatrix.SetIdentity();
    cascade.projMatrix.SetOrtho(-1, 1, -1, 1, 0.1F, 10.0F);
}

// The camera's view as the map jobs read it, from the cull's shadow data.
bool FillShadowMapView(const CullResults& cull, ShadowMapView& view)
{
    const ShadowCullData& data = cull.shadowCullData;
    ShadowCullView cullView;
    if (!SetupShadowCullView(data, cullView))
        return false;
    view.cullClipToWorld = cullView.clipToWorld;
    view.cullWorldToClip = InverseShadowMatrix(cullView.clipToWorld);
    // Both sets start with the far plane at the shadow distance; the camera's set is then moved
    // back out to the far clip plane. With a far clip of 1000 and a shadow distance of 150, plane
    // 5 moves by 850.
    for (int i = 0; i < 6; ++i)
        view.shadowCullPlanes[i] = view.cameraCullPlanes[i] = cullView.planes[i];
    view.shadowDistance = std::min(data.shadowDistance, data.farClip);
    view.cameraCullPlanes[5].distance += data.farClip - view.shadowDistance;
    view.eyePos = data.cameraPosition;
    view.viewportPixelSize = data.viewportPixelSize;
    view.projectionNear = data.projectionNear;
    // A projectionFar of 0 or less falls back to the far clip plane. The implicit projection below
    // uses the chosen value, so this has to come first.
    view.projectionFar = data.projectionFar > 0.0F ? data.projectionFar : data.farClip;
    view.cameraNear = data.nearClip;
    view.cameraFar = data.farClip;
    view.fieldOfView = data.fieldOfView;
    view.orthographic = data.orthographic;
    view.stereo = data.stereo;
    view.cameraToWorld = data.cameraToWorld;
    view.implicitProjection.SetPerspective(data.fieldOfView, data.aspect, data.projectionNear, view.projectionFar);
    view.shaderReplaceData = cull.shaderReplaceData;
    return true;
}

void PrepareShadowMapsJobFunc(void* userData)
{
    PrepareShadowMapsJob(static_cast<ShadowMapJobHeader*>(userData));
}

// Collects the drawable parts of every node and the caster bounds (for a directional light only
// the casters that touch the camera's view count, when there are any).
void CollectShadowMapCasters(ShadowMapJobHeader& header)
{
    // Gathers the casters that do not touch the camera's view, or every caster when the light is
    // not directional, since inside is then false throughout. It replaces the header's bounds at
    // the end if those stayed empty.
    MinMaxAABB outside;
    const RenderNodeQueue& queue = header.renderNodeQueue;
    const ShaderReplaceData& replace = header.jobData.shaderReplaceData;
    for (uint32_t n = 0; n < queue.GetNodeCount(); ++n)
    {
        const RenderNode& node = queue.GetNode(n);
        const AABB& bounds = node.rendererData.m_TransformInfo.worldAABB;
        const bool inside =
            header.lightType == kLightDirectional && IntersectAABBFrustumFull(bounds, header.jobData.cameraCullPlanes);
        const size_t first = header.casterParts.size();
        const StaticBatchInfo& batch = node.rendererData.m_StaticBatchInfo;
        for (int j = 0; j < node.materialCount && node.materials != nullptr; ++j)
        {
            const int id = node.materials[j].materialInstanceID;
            Material* material = id != 0 ? dynamic_cast<Material*>(Object::IDToPointer(id)) : nullptr;
            Shader* materialShader = material != nullptr ? material->GetShader() : nullptr;
            if (materialShader == nullptr)
                continue;
            // A negative index means that the material has no sub-shader to use under the current
            // replacement, and the slot casts nothing.
            const int subShader = CalculateSubShaderIndexToUse(material, materialShader, replace);
            if (subShader < 0)
                continue;
            Shader* shader = replace.replacementShader != nullptr ? replace.replacementShader : materialShader;
            int passIndex = 0;
            if (shader->GetShadowCasterPassToUse(subShader, passIndex) == nullptr)
                continue;
            // A static batch with fewer sub-meshes than the node has materials draws its last
            // sub-mesh again for the extra slots: with 2 sub-meshes, slot 3 becomes slot 1. The
            // batch's first sub-mesh is added afterwards.
            int slot = j;
            if (batch.subMeshCount != 0 && slot >= int(batch.subMeshCount))
                slot = int(batch.subMeshCount) - 1;
            ShadowCasterPartData part;
            part.subMeshIndex = int(batch.firstSubMesh) + slot;
            part.subShaderIndex = subShader;
            part.shader = shader;
            part.material = material;
            header.casterParts.push_back(part);
        }
        if (header.casterParts.size() == first)
            continue;
        ShadowCasterData caster;
        // Refers to the node inside the header's own queue, so the header keeps the bounds alive
        // for the drawing jobs that copy this caster.
        caster.worldAABB = &bounds;
        caster.nodeIndex = int(n);
        caster.visibleCascades = 1;
        caster.partsStart = first;
        caster.partsEnd = header.casterParts.size();
        header.casters.push_back(caster);
        MinMaxAABB& grown = inside ? header.casterBounds : outside;
        grown.Encapsulate(bounds.GetMin());
        grown.Encapsulate(bounds.GetMax());
    }
    // When no caster touches the view, shadows can still fall into it from outside, so the outside
    // casters' bounds are used. The cascades place their light frames by these bounds and are
    // disabled when they are empty.
    if (IsEmptyShadowCasterBounds(header.casterBounds))
        header.casterBounds = outside;
}

// Lays the cascades out as tiles of one map and fits an orthographic light camera to each slice of
// the view. Stable fit bounds the slice with a sphere; the other mode bounds the hull of slice and
// receivers. Once the tiles are set, the casters are culled against them and the enabled tiles get
// their lookup matrices.
void PrepareShadowMapCascades(ShadowMapJobHeader& header)
{
    const ShadowMapView& view = header.jobData;
    const bool stableFit = header.shadowProjection == kShadowProjStableFit;
    // Four cascades form a 2 by 2 grid, two lie side by side and any other count has one tile. A
    // map of 2048 by 1024 with two cascades thus gives two square tiles of 1024.
    header.cascadeColumns = header.cascadeCount == 4 || header.cascadeCount == 2 ? 2 : 1;
    header.cascadeRows = header.cascadeCount == 4 ? 2 : 1;
    header.cascadeWidth = header.shadowMapWidth / header.cascadeColumns;
    header.cascadeHeight = header.shadowMapHeight / header.cascadeRows;
    header.cascadeTotal = 0;
    const Matrix4x4f& lightToWorld = header.light->m_LocalToWorld;
    const Vector3f axisX = Normalize(lightToWorld.GetAxisX());
    const Vector3f axisY = Normalize(lightToWorld.GetAxisY());
    const Vector3f axisZ = header.lightDir;
    const Matrix4x4f bias = ShadowMapTextureBias();
    for (int r = 0; r < header.cascadeRows; ++r)
        for (int c = 0; c < header.cascadeColumns; ++c)
        {
            const int t = header.cascadeTotal;
            ShadowCascadeInfo& cascade = header.cascades[t];
            cascade.shadowMatrix.SetIdentity();
            cascade.outerSphereCenter = Vector3f(0, 0, 0);
            cascade.outerSphereRadius = -1.0e9F;
            cascade.enabled = false;
            // Every way out of the loop body has to call this once: it advances cascadeTotal, and
            // without it the next tile would overwrite this entry. The sphere's w holds the
            // squared radius, which can be compared with a squared distance without taking a root.
            const auto finish = [&]
            {
                header.splitSpheres[t] =
                    Vector4f(cascade.outerSphereCenter.x, cascade.outerSphereCenter.y, cascade.outerSphereCenter.z,
                             cascade.outerSphereRadius * cascade.outerSphereRadius);
                ++header.cascadeTotal;
            };
            if (IsEmptyShadowCasterBounds(header.casterBounds))
            {
                DisableShadowCascade(cascade);
                finish();
                continue;
            }
            // Scales the shadow distance. It stays 1 unless stable fit finds a smaller or larger
            // depth below.
            float x = 1.0F;
            Matrix4x4f m = view.cullClipToWorld;
            if (stableFit)
            {
                // The inverse projection takes the clip corner (1, 1, 1, 1) into view space; with
                // that corner the product is just the sum of each row. The result is then divided
                // by w, hence the test for a w near 0.
                const Matrix4x4f inverse = InverseShadowMatrix(header.stableFitProjection);
                const float w = inverse.Get(3, 0) + inverse.Get(3, 1) + inverse.Get(3, 2) + inverse.Get(3, 3);
                if (std::fabs(w) > 1.0e-7F)
                {
                    const Vector3f farCorner(
                        inverse.Get(0, 0) + inverse.Get(0, 1) + inverse.Get(0, 2) + inverse.Get(0, 3),
                        inverse.Get(1, 0) + inverse.Get(1, 1) + inverse.Get(1, 2) + inverse.Get(1, 3),
                        inverse.Get(2, 0) + inverse.Get(2, 1) + inverse.Get(2, 2) + inverse.Get(2, 3));
                    // The distance from the eye to the far corner, relative to the far plane's
                    // depth; in a perspective view it exceeds 1 because the corner lies off the
                    // axis.
                    const float rr = Magnitude(farCorner / w) / view.projectionFar;
                    const float f = CalculateShadowSphereOffset(view.orthographic, view.fieldOfView);
                    // Solves for the depth at which the slice's corner lies on a sphere centred at
                    // f times the shadow distance, with a radius of 1 - f times it. For f = 0.5
                    // and rr = 1.25, x is 0.64: at distance 100 the slice ends at depth 64, its
                    // corner is 50 from the centre at 50, and the sphere reaches exactly to 100.
                    x = (f + std::sqrt(f * f + rr * rr * (1 - f) * (1 - f) - rr * rr * f * f)) / (rr * rr);
                    // From here on the frustum corners are in view space, not in world space; the
                    // sphere's centre is taken to the world later with stableFitCameraToWorld.
                    m = inverse;
                }
            }
            // The part of the projection's depth range that gets shadows. With near 1, far 101, x
            // of 1 and a shadow distance of 51 it is 0.5.
            const float a =
                (x * view.shadowDistance - view.projectionNear) / (view.projectionFar - view.projectionNear);
            // Written as a negated comparison so that a not-a-number result leaves the tile
            // disabled too, as does a shadow distance in front of the near plane.
            if (!(a > 1.0e-5F))
            {
                finish();
                continue;
            }
            Vector3f corners[8];
            Vector3f slice[8];
            GetFrustumPoints(m, corners);
            const float range = view.projectionFar - view.projectionNear;
            // The split percentages divide the shadowed part, not the whole depth range.
            // Continuing with near 1, range 100 and a of 0.5, percentages 0 and 0.25 give view
            // distances 1 and 13.5.
            cascade.minViewDistance = view.projectionNear + range * a * header.splitPercentages[t];
            cascade.maxViewDistance = view.projectionNear + range * a * header.splitPercentages[t + 1];
            GetFrustumPortion(corners, a * header.splitPercentages[t], a * header.splitPercentages[t + 1], slice);
            dynamic_array<Vector3f> hull(kMemTempJobAlloc);
            // The hull makes the tile as tight as the visible receivers allow; an empty one means
            // that this slice has nothing to receive a shadow. Stable fit leaves the receivers
            // out, as they would change the tile's size from frame to frame.
            if (!stableFit)
            {
                CalculateFocusedLightHull(slice, header.lightDir, header.receiverBounds, hull);
                if (hull.empty())
                {
                    DisableShadowCascade(cascade);
                    finish();
                    continue;
                }
            }
            const Vector3f casterCentre = header.casterBounds.GetCenter();
            const float halfDiagonal = Magnitude(header.casterBounds.m_Max - header.casterBounds.m_Min) * 0.5F;
            // This position is a provisional frame to measure the box in. The box centre goes back
            // to the world through the same matrix, and the final position is set further down.
            cascade.lightMatrix.SetPositionAndOrthoNormalBasis(casterCentre - axisZ * (1.2F * halfDiagonal), axisX,
                                                               axisY, axisZ);
            const Vector3f origin = cascade.lightMatrix.GetPosition();
            const auto toLight = [&](const Vector3f& p)
            {
                const Vector3f d = p - origin;
                return Vector3f(Dot(d, axisX), Dot(d, axisY), Dot(d, axisZ));
            };
            MinMaxAABB box;
            if (stableFit)
            {
                // The radius follows from the slice's shape in view space alone, so turning or
                // moving the camera does not change the tile's extent or its texel size.
                Vector3f centre;
                float radius = 0.0F;
                CalculateBoundingSphereFromFrustumPoints(slice, centre, radius);
                // The view looks down negative z, so the centre's depth is the absolute value.
                // Centre depth plus radius is where the sphere ends, held to the shadow distance.
                cascade.maxViewDistance = std::min(std::fabs(centre.z) + radius, view.shadowDistance);
                const Vector3f world = header.stableFitCameraToWorld.MultiplyPoint3(centre);
                cascade.outerSphereCenter = world;
                cascade.outerSphereRadius = radius;
                const Vector3f l = toLight(world);
                box = MinMaxAABB(l - Vector3f(radius, radius, radius), l + Vector3f(radius, radius, radius));
            }
            else
            {
                for (const Vector3f& p : hull)
                    box.Encapsulate(toLight(p));
            }
            float ex = box.m_Max.x - box.m_Min.x;
            float ey = box.m_Max.y - box.m_Min.y;
            const float ez = box.m_Max.z - box.m_Min.z;
            // Widens a tile by ten texels in all, five on each side, so that neighbouring tiles
            // have a margin: an extent of 100 on 1024 texels becomes about 100.98. It has to
            // precede the texel size, which must describe the widened tile.
            if (header.cascadeCount > 1)
            {
                ex += 10.0F * ex / float(header.cascadeWidth);
                ey += 10.0F * ey / float(header.cascadeHeight);
            }
            cascade.texelSize = Vector2f(ex / float(header.cascadeWidth), ey / float(header.cascadeHeight));
            const Vector3f worldBoxCentre = cascade.lightMatrix.MultiplyPoint3(box.GetCenter());
            // The remainders are subtracted from the position below, so the light camera moves in
            // whole texels and shadow edges do not crawl with the view. With texels of 0.5 and a
            // coordinate of 10.3, 0.3 is taken off and 10 remains.
            const double sx = std::fmod(double(Dot(axisX, worldBoxCentre)), double(cascade.texelSize.x));
            const double sy = std::fmod(double(Dot(axisY, worldBoxCentre)), double(cascade.texelSize.y));
            const float h = 0.5F * ez;
            // The camera stands 1.2 h behind the box centre, so the box spans depths 0.2 h to 2.2
            // h, and near and far leave 0.1 h beyond each end. With h of 50 the planes are at 5
            // and 115; an offset of 3 pulls near back to -25, which an orthographic projection
            // accepts, and lets in casters behind the camera.
            cascade.nearPlane = -10.0F * std::max(header.shadowNearPlaneOffset, 0.0F) + 0.1F * h;
            cascade.farPlane = 2.3F * h;
            cascade.lightMatrix.SetPosition(worldBoxCentre - axisX * float(sx) - axisY * float(sy) -
                                            axisZ * (1.2F * h));
            cascade.projMatrix.SetOrtho(-ex / 2, ex / 2, -ey / 2, ey / 2, cascade.nearPlane, cascade.farPlane);
            Matrix4x4f flip;
            flip.SetScale(Vector3f(1, 1, -1));
            cascade.viewMatrix = flip * InverseShadowMatrix(cascade.lightMatrix);
            // The reversed depth row goes into worldToClip and the lookup matrix alone; projMatrix
            // stays ordinary because ShadowMapJob hands it to the device.
            cascade.worldToClip = NegateShadowDepthRow(cascade.projMatrix, header.reversedZ) * cascade.viewMatrix;
            cascade.shadowMatrix = bias * cascade.worldToClip;
            cascade.enabled = true;
            finish();
        }
    ShadowCascadeCullView cullView;
    cullView.orthographic = view.orthographic;
    for (int i = 0; i < 6; ++i)
        cullView.shadowCullPlanes[i] = view.shadowCullPlanes[i];
    cullView.cullClipToWorld = view.cullClipToWorld;
    cullView.eyePos = view.eyePos;
    cullView.cameraNear = view.cameraNear;
    cullView.shadowDistance = view.shadowDistance;
    cullView.projectionNear = view.projectionNear;
    cullView.projectionFar = view.projectionFar;
    // Holds the light's axes without a position, as one basis serves all tiles.
    Matrix4x4f lightBasis;
    lightBasis.SetPositionAndOrthoNormalBasis(Vector3f(0, 0, 0), axisX, axisY, axisZ);
    // Has to follow the loop above, as it needs every tile's final matrices and enabled flag.
    // Drawing later tests bit t of a caster's visibleCascades for tile t.
    CullDirectionalCascades(header.casters.data(), header.casters.size(), header.cascades, header.cascadeTotal,
                            lightBasis, header.lightDir, cullView, header.shadowProjection);
    for (int r = 0; r < header.cascadeRows; ++r)
        for (int c = 0; c < header.cascadeColumns; ++c)
        {
            // Row by row, the same numbering as cascadeTotal had above. A disabled tile keeps the
            // cleared matrix that PrepareShadowMapsJob gave it.
            const int t = r * header.cascadeColumns + c;
            if (header.cascades[t].enabled)
                header.worldToShadow[t] = CalculateShadowAtlasMatrix(r, c, header.cascadeRows, header.cascadeColumns) *
                                          header.cascades[t].shadowMatrix;
        }
}

bool ShadowMapUsesOpenGLConventions()
{
    return GetGraphicsCaps().usesOpenGLTextureCoords;
}

// Draws one scratch's share of the map. The header is shared by the jobs of a light, while target,
// context and casters come from the scratch. Lights that are neither point nor directional take
// the spot path. The after-map command buffers run at the end of each job.
void ShadowMapJob(GfxDeviceAsyncCommand::ArgScratch* argScratch, const GfxDeviceAsyncCommand::Arg* arg)
{
    ShadowMapJobHeaderScratch& scratch = *static_cast<ShadowMapJobHeaderScratch*>(argScratch);
    const ShadowMapJobHeader& header = *static_cast<const ShadowMapJobHeader*>(arg);
    GfxDevice& device = scratch.device != nullptr ? *scratch.device : GetGfxDevice();
    ShaderPassContext& context = scratch.passContext;
    RenderNodeQueue& queue = const_cast<RenderNodeQueue&>(header.renderNodeQueue);
    // Wireframe would leave holes in the depth that is written, so it is off while the map is
    // drawn; the caller's setting returns at the very end, after the command buffers.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    const bool backface = device.GetUserBackfaceMode();
    device.SetUserBackfaceMode(header.lightType == kLightPoint);
    const ShadowCasterPartData* parts = header.casterParts.data();
    const Matrix4x4f& order = header.jobData.cullWorldToClip;
    // Billboards face the light while its casters draw; the camera's values come back after.
    BillboardBatchManager::AutoBillboardShaderProps billboards(context.keywords, device.GetBuiltinParamValues());
    if (header.lightType == kLightPoint)
    {
        billboards.Apply(true, Matrix4x4f::identity, header.lightPos);
        for (int f = scratch.firstFace; f <= scratch.lastFace; ++f)
        {
            RenderTexture::SetActive(scratch.target, 0, f, 0, 0);
            // A point light's faces are cleared here because RenderShadowMaps clears just the
            // other kinds; each face belongs to one job, so no job wipes another's drawing.
            GraphicsHelper::Clear(7, ColorRGBAf(1, 1, 1, 1), 1.0F, 0, context);
            device.SetProjectionMatrix(header.faceProj[f]);
            device.SetViewMatrix(header.faceView[f]);
            SetClippingPlaneShaderProps(device);
            Plane planes[6];
            ExtractProjectionPlanes(header.faceProj[f] * header.faceView[f], planes);
            // Mask 15 tests planes 0 to 3, the face's four sides, and leaves near and far out. The
            // answer is stored as bit 0, which the draw below asks for with index 0, and is
            // overwritten for the next face.
            for (ShadowCasterData& caster : scratch.casters)
                caster.visibleCascades = IntersectAABBFrustum(*caster.worldAABB, planes, 15) ? 1 : 0;
            RenderCasters(0, order, context, scratch.casters.data(), scratch.casters.size(), parts, queue,
                          scratch.dynamicBatching);
        }
    }
    else if (header.lightType == kLightDirectional)
    {
        RenderTexture::SetActive(scratch.target, 0, -1, 0, 0);
        const GraphicsCaps& caps = GetGraphicsCaps();
        const bool strongNormalBias = header.shadowType == kShadowSoft && caps.shaderCaps >= 30 &&
                                      header.useCascadedShadowMaps && header.qualityShadowDistance > 0.0F &&
                                      !caps.hasHardShadowsOnly && header.qualityShadows > 1;
        // Soft shadows on capable hardware get 2.5 times the normal bias, so 0.4 becomes 1; every
        // condition above has to hold.
        const float normalScale = strongNormalBias ? 2.5F * header.shadowNormalBias : header.shadowNormalBias;
        for (int r = 0; r < header.cascadeRows; ++r)
            for (int c = 0; c < header.cascadeColumns; ++c)
            {
                const int t = r * header.cascadeColumns + c;
                const ShadowCascadeInfo& cascade = header.cascades[t];
                if (!cascade.enabled)
                    continue;
                device.SetProjectionMatrix(cascade.projMatrix);
                device.SetViewMatrix(cascade.viewMatrix);
                SetClippingPlaneShaderProps(device);
                billboards.Apply(false, cascade.viewMatrix, Vector3f(0, 0, 0));
                // Read after the projection is set, since it comes from the device's own form of
                // it. As the depth scale of an orthographic projection, it turns the light's bias
                // from a view distance into map depth, whatever the tile's depth range.
                const float m22 = device.GetDeviceProjectionMatrix().Get(2, 2);
                // The normal bias grows with the tile's coarser texel side, so a far cascade gets
                // a larger one. Texels of 0.1 by 0.08 and a scale of 0.4 give 0.04.
                SetShadowMapBuiltinVector(device, "tavlo_LightShadowBias",
                                          Vector4f(-m22 * header.shadowBias, 1.0F,
                                                   std::max(cascade.texelSize.x, cascade.texelSize.y) * normalScale,
                                                   0.0F));
                const RectInt viewport(c * header.cascadeWidth, r * header.cascadeHeight, header.cascadeWidth,
                                       header.cascadeHeight);
                device.SetViewport(viewport);
                // A single tile has no widened margin, so the scissor keeps its outermost ring of
                // texels at the cleared value instead. A tile of 1024 draws columns 1 to 1022. The
                // scissor is switched off again before the next use of the device.
                if (header.cascadeCount == 1)
                {
                    device.SetScissorRect(
                        RectInt(viewport.x + 1, viewport.y + 1, viewport.width - 2, viewport.height - 2));
                    RenderCasters(t, order, context, scratch.casters.data(), scratch.casters.size(), parts, queue,
                                  scratch.dynamicBatching);
                    device.DisableScissor();
                }
                else
                {
                    RenderCasters(t, order, context, scratch.casters.data(), scratch.casters.size(), parts, queue,
                                  scratch.dynamicBatching);
                }
            }
    }
    else
    {
        RenderTexture::SetActive(scratch.target, 0, -1, 0, 0);
        device.SetProjectionMatrix(header.spotProj);
        device.SetViewMatrix(header.spotView);
        SetClippingPlaneShaderProps(device);
        billboards.Apply(false, header.spotView, Vector3f(0, 0, 0));
        // OpenGL's clip depth runs over a length of 2 instead of 1, which doubles the bias; on
        // reversed depth, away from the light is towards smaller values, which flips its sign.
        const float scale = (ShadowMapUsesOpenGLConventions() ? 2.0F : 1.0F) * (header.reversedZ ? -1.0F : 1.0F);
        SetShadowMapBuiltinVector(device, "tavlo_LightShadowBias", Vector4f(header.shadowBias * scale, 0, 0, 0));
        RenderCasters(0, order, context, scratch.casters.data(), scratch.casters.size(), parts, queue,
                      scratch.dynamicBatching);
    }
    device.SetUserBackfaceMode(backface);
    RunLightEvent(*header.light, kLightEventAfterShadowMap, context, const_cast<RenderNodeQueue&>(header.eventNodeQueue),
                  false);
    device.SetWireframe(wireframe);
}

} // namespace

ShadowMapJobHeader::ShadowMapJobHeader()
{
    for (Matrix4x4f& m : worldToShadow)
        m.SetZero();
    // No squared distance lies below minus infinity, so a sphere that is never filled in contains
    // no point.
    for (Vector4f& s : splitSpheres)
        s = Vector4f(0, 0, 0, -INFINITY);
    spotView.SetIdentity();
    spotProj.SetIdentity();
    stableFitProjection.SetIdentity();
    stableFitCameraToWorld.SetIdentity();
}

ShadowMapJobHeader::~ShadowMapJobHeader()
{
    // A header dropped before it was rendered may still be read by its preparation job.
    CompleteFenceInternal(prepareFence);
    // The header holds the maker's reference to each scratch; a device still holding one frees it.
    for (ShadowMapJobHeaderScratch* scratch : scratches)
        GfxDevice::ReleaseAsyncScratch(scratch);
    // Gives back the reference taken in PrepareShadowMaps. The light is still null when the header
    // was dropped before that step.
    if (light != nullptr)
        light->Release();
}

void ReleaseShadowMapJobHeader(ShadowMapJobHeader* header)
{
    // The holder that takes the count from 1 to 0 deletes the header. The acquire-release order
    // makes what other threads did with the header visible before its destructor runs. The count
    // is a plain integer, so concurrent changes to it must go through an atomic reference as here.
    if (header != nullptr && std::atomic_ref<int>(header->refCount).fetch_sub(1, std::memory_order_acq_rel) == 1)
        TAVLO_DELETE(header, kMemTempJobAlloc);
}

// Returns null when the light has no usable caster list, the receiver bounds are empty, the view
// cannot be set up or a point light's cube map is unsupported. Otherwise the caller gets a header
// whose job may still be running, to be released with ReleaseShadowMapJobHeader.
ShadowMapJobHeader* PrepareShadowMaps(const CullResults& cull, const ActiveLight& active,
                                      const MinMaxAABB& receiverBounds)
{
    if (IsEmptyReceiverBounds(receiverBounds) || active.lightData == nullptr || cull.shadowedLights == nullptr ||
        active.shadowedLightIndex < 0 || size_t(active.shadowedLightIndex) >= cull.shadowedLights->lights.size())
        return nullptr;
    ShadowedLight& shadowed = *cull.shadowedLights->lights[size_t(active.shadowedLightIndex)];
    // Has to come before the callbacks and the extraction, both of which read the lists that this
    // completes.
    CompleteShadowCasterCulling(shadowed, cull.rendererCullData);
    GlobalCallbacks::Get().sceneCullingOutputReady.Invoke(&shadowed.visibleCasters, &cull.rendererCullData);
    SendCullingCallbacks(shadowed.visibleCasters, cull.rendererCullData, *active.lightData);

    const SharedLightData& light = *active.lightData;
    const QualitySettings* qualitySettings = GetQualitySettingsPtr();
    const QualitySetting defaults;
    const QualitySetting& quality = qualitySettings != nullptr ? qualitySettings->GetCurrent() : defaults;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    const bool useCascades = graphics != nullptr && graphics->GetTierSettings(caps.activeTier).useCascadedShadowMaps;

    ShadowMapJobHeader* header = TAVLO_NEW(ShadowMapJobHeader, kMemTempJobAlloc)();
    if (!FillShadowMapView(cull, header->jobData))
    {
        ReleaseShadowMapJobHeader(header);
        return nullptr;
    }
    const ShadowMapView& view = header->jobData;
    header->light = active.lightData;
    // The header can outlive the cull's use of the light, so it holds its own reference until it
    // is destroyed.
    header->light->Retain();
    header->receiverBounds = receiverBounds;
    header->customResolution = light.m_Shadows.m_CustomResolution;
    // Turns a quality level into a number of halvings: level 3 gives shift 0 and level 0 gives
    // shift 3.
    header->resolutionShift = 3 - light.GetFinalShadowResolution();

    const bool directional = light.m_Type == kLightDirectional;
    const float four[3] = {quality.shadowCascade4Split.x, quality.shadowCascade4Split.y, quality.shadowCascade4Split.z};
    const ShadowCascadeSplits splits =
        CalculateShadowCascadeSplits(directional, view.orthographic, useCascades, quality.shadowCascades,
                                     quality.shadowCascade2Split, four, view.cameraNear, view.shadowDistance);
    header->cascadeCount = splits.cascadeCount;
    // Copies one more value than there are cascades, since the entries are the boundaries between
    // them: cascade t lies between t and t + 1.
    for (int i = 0; i <= kMaxShadowCascades; ++i)
    {
        header->splitDistances[i] = splits.distances[i];
        header->splitPercentages[i] = splits.percentages[i];
    }
    header->shadowProjection = quality.shadowProjection;
    if (header->shadowProjection == kShadowProjStableFit)
    {
        header->stableFitProjection = view.implicitProjection;
        header->stableFitCameraToWorld = view.cameraToWorld;
    }
    header->useCascadedShadowMaps = useCascades;
    header->qualityShadows = quality.shadows;
    header->qualityShadowDistance = quality.shadowDistance;
    header->shadowNearPlaneOffset = quality.shadowNearPlaneOffset;

    RenderNodeQueuePrepareContext* extraction =
        BeginRenderQueueExtraction(header->renderNodeQueue, cull.rendererCullData, shadowed.visibleCasters,
                                   kExtractShadowCastersOnly, cull.sceneCullParameters.lodDataArray,
                                   cull.sceneCullParameters.lodDataArrayCount);
    Vector2f screen(active.screenRects[0].width, active.screenRects[0].height);
    // Both eyes share one map, so its size follows the larger width and the larger height of the
    // two rectangles.
    if (view.stereo)
        screen =
            Vector2f(std::max(screen.x, active.screenRects[1].width), std::max(screen.y, active.screenRects[1].height));
    const int size = CalculateShadowMapSize(caps, view.viewportPixelSize, light.m_Type, screen, header->resolutionShift,
                                            header->customResolution);
    header->shadowMapWidth = header->shadowMapHeight = size;
    const int format = ChooseShadowMapFormat(caps, light.m_Type);
    if (light.m_Type == kLightPoint && (!caps.hasRenderToCubemap || format < 0))
    {
        // The extraction fills the queue inside the header, so it has to be ended before the
        // header is released.
        if (extraction != nullptr)
            EndRenderQueueExtraction(extraction);
        ReleaseShadowMapJobHeader(header);
        return nullptr;
    }
    header->shadowMapFormat = format;
    header->isCubeMap = light.m_Type == kLightPoint;
    // Two tiles side by side need half the height: a size of 2048 gives 2048 by 1024.
    if (header->cascadeCount == 2)
        header->shadowMapHeight = size / 2;
    // Nothing to flatten still gives a map: a light without casters gets a cleared one.
    if (extraction != nullptr)
        EndRenderQueueExtraction(extraction);
    header->reversedZ = caps.usesReverseZ;
    // The job reads the finished queue and the header fields set above, so scheduling comes last.
    // Without a job queue the work runs here, and the later wait finds nothing to wait for.
    if (JobQueueCreated())
        ScheduleJobInternal(header->prepareFence, &PrepareShadowMapsJobFunc, header, kNormalJobPriority);
    else
        PrepareShadowMapsJob(header);
    return header;
}

void SendCullingCallbacks(const CullingOutput& visibleCasters, const RendererCullData& lists,
                          const SharedLightData& light)
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    bool wanted[kRendererTypeCount];
    bool any = false;
    // Notes first which renderer types have a listener, so that without any the lists are not
    // walked at all.
    for (int type = 0; type < kRendererTypeCount; ++type)
    {
        wanted[type] = callbacks.rendererCullingOutputReady[type].GetNumRegistered() != 0;
        any = any || wanted[type];
    }
    if (!any)
        return;
    dynamic_array<BaseRenderer*> byType[kRendererTypeCount];
    for (int g = 0; g < kRendererCullGroupCount; ++g)
    {
        const RendererCullGroup& group = lists.groups[g];
        for (const int index : visibleCasters.visible[g])
        {
            if (index < 0 || size_t(index) >= group.count)
                continue;
            BaseRenderer* renderer = group.sceneNodes[index].renderer;
            // A missing renderer is given the first number past the valid types, which the test
            // below rejects before it indexes the array.
            const int type = renderer != nullptr ? int(renderer->GetRendererType()) : kRendererTypeCount;
            if (type < kRendererTypeCount && wanted[type])
                byType[type].push_back(renderer);
        }
    }
    const RenderManager* manager = GetRenderManagerPtr();
    const Camera* camera = manager != nullptr ? manager->GetCurrentCameraPtr() : nullptr;
    // A type with listeners is called once, with its casters from all groups together, and not at
    // all when none of them survived.
    for (int type = 0; type < kRendererTypeCount; ++type)
        if (!byType[type].empty())
            callbacks.rendererCullingOutputReady[type].Invoke(byType[type].data(), uint64_t(byType[type].size()),
                                                              camera, light.m_WorldToLocal);
}

void PrepareShadowMapsJob(ShadowMapJobHeader* headerPointer)
{
    ShadowMapJobHeader& header = *headerPointer;
    const SharedLightData& light = *header.light;
    header.lightPos = light.GetWorldPosition();
    header.lightDir = Normalize(light.GetForward());
    header.lightType = light.m_Type;
    header.lightRange = light.GetEffectiveRange();
    header.shadowType = light.m_Shadows.m_Type;
    header.shadowBias = light.m_Shadows.m_Bias;
    header.shadowNormalBias = light.m_Shadows.m_NormalBias;
    header.shadowNear = light.m_Shadows.m_NearPlane;
    CollectShadowMapCasters(header);
    // The starting value maps every point to one place at the near end of the depth range, in
    // front of any caster: depth 0, or 1 on reversed-Z devices. It remains for lights without
    // casters and for tiles that stay disabled.
    for (Matrix4x4f& m : header.worldToShadow)
    {
        m.SetZero();
        if (header.reversedZ)
            m.Get(2, 3) = 1.0F;
    }
    // The matrices stay cleared and the caster list empty, yet the light values above are set,
    // because RenderShadowMaps still makes a cleared map from them.
    if (header.casters.empty())
        return;
    if (header.lightType == kLightPoint)
    {
        PointShadowFaces faces;
        CalculatePointShadowFaces(header.lightPos, light.m_Range, header.shadowNear, faces);
        for (int f = 0; f < 6; ++f)
        {
            header.faceView[f] = faces.view[f];
            header.faceProj[f] = faces.projection[f];
            header.faceDir[f] = faces.direction[f];
        }
    }
    else if (header.lightType == kLightDirectional)
    {
        PrepareShadowMapCascades(header);
    }
    else
    {
        SpotShadowMatrices spot;
        CalculateSpotShadowMatrices(light.m_WorldToLocal, light.m_SpotAngle, header.lightRange, header.shadowNear,
                                    header.reversedZ, spot);
        header.spotView = spot.view;
        header.spotProj = spot.projection;
        header.worldToShadow[0] = spot.worldToShadow;
    }
}

RenderTexture* RenderShadowMaps(ShadowMapJobHeader& header, ShaderPassContext& context)
{
    // The preparation job writes the header's light values and queues and looks casters up by
    // instance identifier: it is done before they are read, and before the map below is made (a
    // new object enters the identifier table the job reads).
    CompleteFenceInternal(header.prepareFence);
    RenderBufferManager* buffers = GetRenderBufferManagerPtr();
    if (buffers == nullptr)
        return nullptr;
    RenderTexture* map =
        buffers->GetTempBuffer(header.shadowMapWidth, header.shadowMapHeight, 1, header.shadowMapFormat,
                               header.isCubeMap ? uint32_t(RenderBufferManager::kRBCubemap) : 0u, 1, 0, 1);
    if (map == nullptr)
        return nullptr;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Filtering is asked for on the depth-comparison format alone; other formats are sampled point
    // by point, since blending stored depths gives no meaningful depth.
    const bool filtered =
        header.shadowMapFormat == kRTFormatShadowMap &&
        (caps.wantsFilteredShadowMaps || header.useCascadedShadowMaps || header.shadowType == kShadowSoft);
    map->SetFilterMode(filtered ? 1 : 0);
    map->SetName("Shadowmap");
    map->ApplySettings();
    if (!map->IsCreated() && !map->Create())
    {
        // The buffer came from the manager's pool and goes back there before the failure is
        // reported.
        buffers->ReleaseTempBuffer(map);
        return nullptr;
    }
    SharedLightData& light = *header.light;
    // Both event lists are flattened before either runs; the after-map list is executed later
    // inside the jobs, which share the header's event queue.
    RunLightEvent(light, kLightEventBeforeShadowMap, context, header.eventNodeQueue, true);
    RunLightEvent(light, kLightEventAfterShadowMap, context, header.eventNodeQueue, true);
    GfxDevice& device = GetGfxDevice();
    const float glScale = caps.usesOpenGLTextureCoords ? 2.0F : 1.0F;
    const Vector3f& p = header.lightPos;
    // These globals are set before the before-map command buffers run and before the contexts are
    // copied for the jobs.
    switch (header.lightType)
    {
    case kLightDirectional:
        SetShadowMapBuiltinVector(device, "_WorldSpaceLightPos0",
                                  Vector4f(header.lightDir.x, header.lightDir.y, header.lightDir.z, 0));
        break;
    case kLightPoint:
        SetShadowMapBuiltinVector(device, "_LightPositionRange", Vector4f(p.x, p.y, p.z, 1.0F / header.lightRange));
        SetShadowMapBuiltinVector(device, "_WorldSpaceLightPos0", Vector4f(p.x, p.y, p.z, 1));
        SetShadowMapBuiltinVector(device, "tavlo_LightShadowBias", Vector4f(header.shadowBias * glScale, 0, 0, 0));
        break;
    default:
        SetShadowMapBuiltinVector(device, "_WorldSpaceLightPos0", Vector4f(p.x, p.y, p.z, 1));
        break;
    }
    // Cleared once here because several jobs may draw into the same map, and a clear in each of
    // them would erase the others' casters.
    if (header.lightType != kLightPoint)
    {
        RenderTexture::SetActive(map, 0, -1, 0, 0);
        GraphicsHelper::Clear(7, ColorRGBAf(1, 1, 1, 1), 1.0F, 0, context);
    }
    RunLightEvent(light, kLightEventBeforeShadowMap, context, header.eventNodeQueue, false);
    // Without jobified rendering the thread count is 1, whatever the job queue offers.
    const int threads = context.jobifiedRendering ? std::max(int(GetJobQueueThreadCount()), 1) : 1;
    const int casterCount = int(header.casters.size());
    const int jobs = CalculateShadowMapJobCount(header.lightType, casterCount, threads);
    const BuildSettings* build = GetBuildSettingsPtr();
    const bool dynamicBatching = build != nullptr && build->enableDynamicBatching && !context.jobifiedRendering;
    const int stereoInstancing = keywords::Find("STEREO_INSTANCING_ON");
    dynamic_array<GfxDeviceAsyncCommand::ArgScratch*> list(kMemTempJobAlloc);
    for (int k = 0; k < jobs; ++k)
    {
        ShadowMapJobHeaderScratch* scratch = new ShadowMapJobHeaderScratch();
        scratch->target = map;
        scratch->passContext.CopyFrom(context);
        scratch->passContext.allowStencil = false;
        // The lookup gives a negative index when the keyword is unknown, and there is then nothing
        // to disable.
        if (stereoInstancing >= 0)
            scratch->passContext.keywords.Disable(stereoInstancing);
        scratch->dynamicBatching = dynamicBatching;
        if (header.lightType == kLightPoint)
        {
            // The job count has to divide six for the faces to be covered: 2 jobs take faces 0 to
            // 2 and 3 to 5. Each job gets all casters, because it tests them against its own
            // faces.
            const int q = 6 / jobs;
            scratch->firstFace = k * q;
            scratch->lastFace = k * q + q - 1;
            scratch->casters.assign(header.casters.begin(), header.casters.end());
        }
        else
        {
            // The last job takes the remainder: 10 casters in 3 jobs give 0 to 2, 3 to 5 and 6 to
            // 9. Each job sorts and batches within its own share.
            const int each = casterCount / jobs;
            const int first = k * each;
            const int end = k == jobs - 1 ? casterCount : first + each;
            scratch->casters.assign(header.casters.begin() + first, header.casters.begin() + end);
        }
        // The header's list holds the reference that its destructor releases; the second list just
        // passes the same pointers to the device.
        header.scratches.push_back(scratch);
        list.push_back(scratch);
    }
    device.ExecuteAsync(jobs, &ShadowMapJob, list.data(), &header, header.prepareFence);
    // The jobs ran the after-map list on their own contexts; its global values reach the caller's.
    const bool stencil = context.allowStencil;
    context.allowStencil = true;
    light.m_RenderEvents.PostExecuteCommandBuffers(kLightEventAfterShadowMap, context, map);
    context.allowStencil = stencil;
    return map;
}

// Copies what a later use of the light needs. The preparation job writes these header values, so
// call this after its fence has completed. A null map is copied too and tells that rendering
// failed.
void FillShadowCachingData(const ShadowMapJobHeader& header, RenderTexture* map, ShadowCachingData& out)
{
    out.shadowMap = map;
    for (int i = 0; i < 4; ++i)
    {
        out.worldToShadow[i] = header.worldToShadow[i];
        out.splitSpheres[i] = header.splitSpheres[i];
    }
    for (int i = 0; i < 5; ++i)
        out.splitDistances[i] = header.splitDistances[i];
    out.cascadeCount = header.cascadeCount;
}

namespace
{
ShadowMapJobHeader* PrepareShadowMapsService(const CullResults& cull, const ActiveLight& light,
                                             const MinMaxAABB& receiverBounds)
{
    return PrepareShadowMaps(cull, light, receiverBounds);
}

RenderTexture* RenderShadowMapsService(ShadowMapJobHeader* header, ShaderPassContext& context,
                                       ShadowCachingData& record)
{
    // Leaves the record untouched, unlike a failed render, which fills it with a null map.
    if (header == nullptr)
        return nullptr;
    RenderTexture* map = RenderShadowMaps(*header, context);
    // Comes after RenderShadowMaps because the wait at that function's start completes the
    // matrices and distances copied here.
    FillShadowCachingData(*header, map, record);
    return map;
}

RenderTexture* ComputeScreenSpaceShadowMapService(Camera& camera, const SharedLightData& light,
                                                  RenderTexture* shadowMap, int shadowType, int shadowProjection,
                                                  ShaderPassContext& context)
{
    return ComputeScreenSpaceShadowMap(camera, light, shadowMap, shadowType, shadowProjection, context);
}

void InstallShadowMapServicesAtStartup(void*)
{
    InstallShadowMapServices();
}

void CleanupShadowsAtShutdown(void* userData)
{
    CleanupShadows(userData);
}

// Constructed during static initialisation, so the two functions are registered before the
// runtime's startup calls them.
RegisterRuntimeInitializeAndCleanup s_ShadowMapServicesRegistration(InstallShadowMapServicesAtStartup,
                                                                    CleanupShadowsAtShutdown);
} // namespace

// Fills a table of function pointers and hands it over, so that the callers need not refer to the
// functions of this unit directly.
void InstallShadowMapServices()
{
    ShadowMapServices services;
    services.prepareShadowMaps = &PrepareShadowMapsService;
    services.renderShadowMaps = &RenderShadowMapsService;
    services.computeScreenSpaceShadowMap = &ComputeScreenSpaceShadowMapService;
    services.releaseShadowJob = &ReleaseShadowMapJobHeader;
    SetShadowMapServices(services);
}
