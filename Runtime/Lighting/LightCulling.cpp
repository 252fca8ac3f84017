/*
 * Turns the registered lights into the ordered record list of one camera cull. CullLights empties
 * the old list, FindActiveLights splits the lights into directional and local ones, and the
 * directional records are appended at once. The local lights go through block jobs that test
 * bounding spheres against the planes and project screen rectangles, then a combine step packs the
 * blocks' results together. AddActiveLocalLights reads those results once the fence has completed
 * and appends the records group by group, taking each group's count from the growth of the list.
 */
#include "Runtime/Lighting/LightCulling.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Core/Jobs/BlockRange.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/IUmbra.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Meshes/Geometry/Intersection.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Textures/Texture.h"

ActiveLights::~ActiveLights()
{
    Clear();
}

void ActiveLights::Clear()
{
    // The references have to go before the array is emptied, because the records do not release
    // them on their own.
    for (ActiveLight& light : lights)
        if (light.lightData != nullptr)
            light.lightData->Release();
    lights.clear();
    hasMainLight = false;
    numDirLights = numVisibleSpotLights = numVisiblePointLights = 0;
    numOffscreenSpotLights = numOffscreenPointLights = 0;
    hasShadowedDirLights = false;
}

// The light is retained before its record exists, which pairs with the release in Clear. The
// returned reference points into the growable array, so finish filling it before the next Append.
ActiveLight& ActiveLights::Append(SharedLightData& light)
{
    light.Retain();
    lights.push_back(ActiveLight());
    ActiveLight& record = lights.back();
    record.lightData = &light;
    return record;
}

void CopyActiveLights(const ActiveLights& from, ActiveLights& to)
{
    // The target is emptied first, so from and to must be different objects.
    to.Clear();
    to.lights.reserve(from.lights.size());
    for (const ActiveLight& light : from.lights)
    {
        // The record is copied member by member, pointer included, so the copy needs a reference
        // of its own or both lists would release the same one.
        if (light.lightData != nullptr)
            light.lightData->Retain();
        to.lights.push_back(light);
    }
    to.hasMainLight = from.hasMainLight;
    to.numDirLights = from.numDirLights;
    to.numVisibleSpotLights = from.numVisibleSpotLights;
    to.numVisiblePointLights = from.numVisiblePointLights;
    to.numOffscreenSpotLights = from.numOffscreenSpotLights;
    to.numOffscreenPointLights = from.numOffscreenPointLights;
    to.hasShadowedDirLights = from.hasShadowedDirLights;
}

float LightLuminance(const SharedLightData& light)
{
    const ColorRGBAf& c = light.m_Color;
    return (0.3f * c.r + 0.59f * c.g + 0.11f * c.b) * light.m_Intensity;
}

// The factor lets a dim shadowed light beat a brighter one without shadows: luminance 0.1 with
// shadows scores 1.6 and wins over 1.0 without.
float DirectionalLightScore(const SharedLightData& light)
{
    const float luminance = LightLuminance(light);
    return light.m_Shadows.m_Type != 0 ? luminance * 16.0f : luminance;
}

bool IsActiveRealtimeLight(const Light& light, uint32_t cameraCullingMask)
{
    const SharedLightData& data = light.GetLightData();
    if (data.m_Type == kLightArea)
        return false;
    // A negative baked index means the light is not baked. A baked light passes only in the mode
    // that keeps it in real time as well.
    if (data.m_BakedIndex >= 0 && data.m_Lightmapping != kLightmappingRealtimeAndBaked)
        return false;
    if (data.m_Intensity < 0.001f)
        return false;
    if ((data.m_CullingMask & cameraCullingMask) == 0)
        return false;
    return IsLightValidToRender(light);
}

namespace
{
const float kInfinity = std::numeric_limits<float>::infinity();

// Fills the fields that directional and local lights share. SetupActiveLocalLight reads
// lightmapBakeType near its end, so this has to run before that test.
void FillCommonRecord(const SharedLightData& data, ActiveLight& record)
{
    if (data.m_Type == kLightArea)
        record.lightmapBakeType = 2;
    else if (data.m_BakedIndex < 0)
        record.lightmapBakeType = 0;
    else
        record.lightmapBakeType = data.m_Lightmapping == kLightmappingRealtimeAndBaked ? 1 : 2;
    record.cullingMask = data.m_CullingMask;
    record.hasCookie = data.m_HasCookie;
    // The reference is reset first, so a light whose cookie texture does not resolve keeps a
    // default one even when hasCookie is set.
    record.cookie = TextureRef();
    if (Texture* cookie = data.m_Cookie.GetPtr())
    {
        record.cookie.textureID = cookie->GetTextureID();
        record.cookie.dimension = cookie->GetDimension();
        record.cookie.texelSize = Vector4f(cookie->GetTexelSizeX(), cookie->GetTexelSizeY(),
                                           float(cookie->GetGPUWidth()), float(cookie->GetGPUHeight()));
    }
    record.lightRenderMode = data.m_RenderMode;
    record.lightType = data.m_Type;
    record.luminance = LightLuminance(data);
}

void SetupActiveDirectionalLight(Light& light, ActiveLights& active)
{
    // The const is cast away because the record keeps a counted reference, and counting changes
    // the shared data.
    ActiveLight& record = active.Append(const_cast<SharedLightData&>(light.GetLightData()));
    // Set for every directional light, whatever its shadow type; whether one of them really casts
    // shadows is kept in hasShadowedDirLights.
    record.hasShadows = true;
    record.isVisible = true;
    record.shadowedLightIndex = -1;
    record.boundingBox = AABB(Vector3f(0, 0, 0), Vector3f(kInfinity, kInfinity, kInfinity));
    record.screenRects[0] = record.screenRects[1] = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    FillCommonRecord(light.GetLightData(), record);
    record.isOffscreen = false;
    record.fade = 1.0f;
}

// The spot light's apex and the four corners of its far square.
void CalculateSpotLightBounds(const SharedLightData& light, Vector3f points[5])
{
    const Matrix4x4f& m = light.m_LocalToWorld;
    const float range = light.m_Range;
    // Dividing by the cotangent multiplies by the tangent of the half angle, giving half the side
    // of the far square. With range 10 and a half angle of 45 degrees, side is 10 and the square
    // is 20 wide.
    const float side = range / light.m_CotanHalfSpotAngle;
    points[0] = m.MultiplyPoint3(Vector3f(0, 0, 0));
    points[1] = m.MultiplyPoint3(Vector3f(-side, -side, range));
    points[2] = m.MultiplyPoint3(Vector3f(side, -side, range));
    points[3] = m.MultiplyPoint3(Vector3f(side, side, range));
    points[4] = m.MultiplyPoint3(Vector3f(-side, side, range));
}

struct ClipBounds
{
    // Starts inverted, so the first projected point sets all four limits, and bounds that received
    // no point still have max below min.
    float minX = kInfinity, minY = kInfinity, maxX = -kInfinity, maxY = -kInfinity;
};

// Clips one convex face against the plane (keeping the side where the plane is positive) and
// widens the bounds by its projected corners.
void AddClippedFace(const Vector3f* corners, int count, const Plane& plane, const Matrix4x4f& worldToClip,
                    ClipBounds& bounds)
{
    Vector3f kept[8];
    int keptCount = 0;
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& a = corners[i];
        const Vector3f& b = corners[(i + 1) % count];
        const float da = plane.GetDistanceToPoint(a);
        const float db = plane.GetDistanceToPoint(b);
        if (da >= 0.0f && keptCount < 8)
            kept[keptCount++] = a;
        // The edge crosses the plane, so da and db lie on different sides and da - db cannot be
        // zero. With da = 3 and db = -1 the new corner lies 3/4 of the way from a to b.
        if ((da >= 0.0f) != (db >= 0.0f) && keptCount < 8)
            kept[keptCount++] = a + (b - a) * (da / (da - db));
    }
    // Projection comes after clipping: the perspective divide gives no usable position for points
    // at or behind the eye.
    for (int i = 0; i < keptCount; ++i)
    {
        Vector3f projected;
        worldToClip.PerspectiveMultiplyPoint3(kept[i], projected);
        bounds.minX = std::min(bounds.minX, projected.x);
        bounds.minY = std::min(bounds.minY, projected.y);
        bounds.maxX = std::max(bounds.maxX, projected.x);
        bounds.maxY = std::max(bounds.maxY, projected.y);
    }
}

float CameraPlaneDistance(const ShadowCullData& camera, const Vector3f& point)
{
    return Dot(camera.viewDir, point - camera.cameraPosition);
}

// Builds the record of one spot or point light, visible or off screen. Any type other than point
// takes the spot path. Later steps may clear isVisible, but the record stays in the list and
// isOffscreen keeps the value it got from the argument, so a hidden light still belongs to the
// group it was appended with.
void SetupActiveLocalLight(const ShadowCullData& camera, SharedLightData& data, const Vector4f& sphere,
                           const Rectf* rects, bool stereo, bool visible, float fade, ActiveLights& active)
{
    ActiveLight& record = active.Append(data);
    FillCommonRecord(data, record);
    record.shadowedLightIndex = -1;
    record.isVisible = visible;
    record.isStereo = stereo;
    record.screenRects[0] = rects[0];
    // The second rectangle is read only in stereo, so a mono caller need not have filled it.
    record.screenRects[1] = stereo ? rects[1] : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    record.fade = fade;
    record.boundingSphere = sphere;
    record.position = data.GetWorldPosition();
    record.range = data.GetEffectiveRange();
    record.isOffscreen = !visible;

    // The near distance is pushed out and the far one pulled in slightly, so a light that just
    // touches a clip plane counts as crossing it. A far clip of 1000 is tested as 999.
    const float nearClip = camera.nearClip * 1.001f;
    const float farClip = camera.farClip * 0.999f;
    const Vector3f centre(sphere.x, sphere.y, sphere.z);
    const float r = sphere.w;
    const float c = CameraPlaneDistance(camera, centre);
    float nearest = c - r;
    if (data.m_Type == kLightPoint)
    {
        record.boundingBox = AABB(centre, Vector3f(r, r, r));
        // The radius is enlarged for both plane tests. A light at depth 10 with r = 5 counts as
        // crossing the near plane once nearClip reaches 10 - 6.35 = 3.65.
        record.intersectsNearPlane = nearClip >= c - 1.27f * r;
        record.intersectsFarPlane = c + 1.27f * r >= farClip;
    }
    else
    {
        Vector3f points[5];
        CalculateSpotLightBounds(data, points);
        float smallest = kInfinity, largest = -kInfinity;
        Vector3f lo = points[0], hi = points[0];
        for (const Vector3f& p : points)
        {
            const float d = CameraPlaneDistance(camera, p);
            smallest = std::min(smallest, d);
            largest = std::max(largest, d);
            lo = Vector3f(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = Vector3f(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
        record.intersectsNearPlane = nearClip >= smallest;
        record.intersectsFarPlane = largest >= farClip;
        // Takes the larger of the nearest depths of the sphere and of the hull. For a spot at
        // depth 20 aimed along the view with r = 12, the sphere would say 8, while no hull point
        // is closer than 20.
        nearest = std::max(c - r, smallest);
        if (nearest > camera.farClip)
        {
            // Nothing of this spot lies before the far clip, so it is marked hidden with empty
            // rectangles. The record is not removed, and the group counts still include it.
            record.isVisible = false;
            record.screenRects[0] = record.screenRects[1] = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
        }
        record.boundingBox = AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
    }
    const bool shadowsPossible = camera.shadowDistance > camera.nearClip;
    // Whether shadows of the light could be seen at all; the light's own shadow type is the shadow
    // pipeline's to check.
    record.hasShadows = nearest < camera.shadowDistance && shadowsPossible;
    // With stable fit the shadows fill a sphere ahead of the camera: a light that cannot reach it
    // throws none that are seen.
    if (record.hasShadows && camera.useSphericalShadowRange)
    {
        // The light matters only if its sphere touches the shadow sphere. With r = 10 and a shadow
        // radius of 40, centres more than 50 apart rule shadows out; comparing squares avoids the
        // root. The bounding box is tested as well, since a spot's box can miss a shadow sphere
        // that its bounding sphere touches.
        const float reach = r + camera.shadowRangeRadius;
        if (SqrMagnitude(centre - camera.shadowRangeCentre) > reach * reach ||
            !IsObjectWithinShadowRange(camera, record.boundingBox))
            record.hasShadows = false;
    }
    // A baked light is drawn in real time only for its shadows.
    if (record.lightmapBakeType == 1 && !record.hasShadows)
    {
        record.isVisible = false;
        record.screenRects[0] = record.screenRects[1] = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    }
}
} // namespace

// The light must be a spot or a point light, and rects[1] matters only in stereo. Callbacks should
// append lights of the type they are being asked for, because the caller counts everything added
// during that pass under that type.
void AppendVisibleLocalLight(const ShadowCullData& camera, SharedLightData& light, const Vector4f& sphere,
                             const Rectf rects[2], ActiveLights& active)
{
    SetupActiveLocalLight(camera, light, sphere, rects, camera.stereo, true, 1.0f, active);
}

// With unit normals facing inwards, signed distances of 5, -3 and 2 give 3. Near an edge or corner
// of the frustum the result is at most the true distance, so a light may be kept needlessly but is
// not culled too early. Without planes it is minus infinity, which makes every light visible.
float PointDistanceToFrustum(const Vector3f& point, const Plane* planes, int planeCount)
{
    float outside = -kInfinity;
    for (int i = 0; i < planeCount; ++i)
        outside = std::max(outside, -planes[i].GetDistanceToPoint(point));
    return outside;
}

// Projects the faces of a hull around the light, a cube for a point light and a pyramid for a
// spot, after clipping each face. Clipping matters when the camera is inside or beside the light,
// where some corners lie behind it. No cap is needed over the cut, as its corners already come
// from the clipped faces.
uint32_t CalculateLightScreenBounds(const ShadowCullData& camera, const SharedLightData& light, Rectf rects[2])
{
    const float range = light.GetEffectiveRange();
    const Vector3f& n = camera.viewDir;
    const float d0 = Dot(n, camera.cameraPosition + n * camera.projectionNear);
    // The plane is moved forward by a small amount that grows with the near depth and the range,
    // so the margin stays meaningful at large coordinates. Both eyes share it.
    const Plane clip(n, -d0 - 0.0001f * (std::fabs(d0) + range));
    const int eyes = camera.stereo ? 2 : 1;
    uint32_t eyeMask = 0;
    for (int eye = 0; eye < eyes; ++eye)
    {
        const Matrix4x4f& worldToClip = camera.stereo ? camera.stereoWorldToClip[eye] : camera.worldToClip;
        ClipBounds bounds;
        if (light.m_Type == kLightPoint)
        {
            const Vector3f p = light.GetWorldPosition();
            Vector3f v[8];
            // Bits 0, 1 and 2 of the index choose the positive side in x, y and z, so corner 5 is
            // (+, -, +).
            for (int i = 0; i < 8; ++i)
                v[i] = p + Vector3f((i & 1) ? range : -range, (i & 2) ? range : -range, (i & 4) ? range : -range);
            // Each row goes around its face, since AddClippedFace treats consecutive corners as
            // edges; listing them in numeric order would cut across the face.
            static const int kFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
            for (const auto& face : kFaces)
            {
                const Vector3f corners[4] = {v[face[0]], v[face[1]], v[face[2]], v[face[3]]};
                AddClippedFace(corners, 4, clip, worldToClip, bounds);
            }
        }
        else if (light.m_Type == kLightSpot)
        {
            Vector3f p[5];
            CalculateSpotLightBounds(light, p);
            const Vector3f base[4] = {p[1], p[2], p[3], p[4]};
            AddClippedFace(base, 4, clip, worldToClip, bounds);
            for (int i = 0; i < 4; ++i)
            {
                // The modulo closes the ring: the last side joins corners 4 and 1 to the apex.
                const Vector3f side[3] = {p[0], p[1 + i], p[1 + (i + 1) % 4]};
                AddClippedFace(side, 3, clip, worldToClip, bounds);
            }
        }
        // The strict comparisons reject both bounds that no point ever reached and volumes that
        // project to no area.
        if (bounds.maxX > bounds.minX && bounds.maxY > bounds.minY)
        {
            // Maps clip coordinates from -1..1 to 0..1. A span of -0.5 to 0.5 becomes position
            // 0.25 and size 0.5.
            rects[eye] = Rectf((bounds.minX + 1.0f) * 0.5f, (bounds.minY + 1.0f) * 0.5f,
                               (bounds.maxX - bounds.minX) * 0.5f, (bounds.maxY - bounds.minY) * 0.5f);
            eyeMask |= 1u << eye;
        }
        else
            rects[eye] = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    }
    return eyeMask;
}

bool IsObjectWithinShadowRange(const ShadowCullData& camera, const AABB& bounds)
{
    if (camera.useSphericalShadowRange)
        return IntersectAABBSphere(bounds, Sphere(camera.shadowRangeCentre, camera.shadowRangeRadius));
    const Vector3f n = Normalize(camera.viewDir);
    // The normal points back towards the camera, so the signed distance is the shadow distance
    // minus the depth: 10 for a point at depth 40 with a shadow distance of 50, and negative
    // beyond it.
    const Plane range(-n, Dot(n, camera.cameraPosition) + camera.shadowDistance);
    return IntersectAABBPlaneBounds(bounds, &range, 1);
}

// Expects an empty list, because the final count is the size of the whole list and the main light
// is meant to be at the front.
void AddDirectionalLights(Light* const* lights, size_t count, ActiveLights& active)
{
    active.hasShadowedDirLights = false;
    Light* main = nullptr;
    // Starting below zero lets a black light with score 0 become the main light. On equal scores
    // the earlier light stays, since a later one must be strictly greater.
    float best = -1.0f;
    for (size_t i = 0; i < count; ++i)
    {
        const SharedLightData& data = lights[i]->GetLightData();
        if (data.m_RenderMode == kLightRenderModeNotImportant)
            continue;
        const float score = DirectionalLightScore(data);
        if (score > best)
        {
            best = score;
            main = lights[i];
        }
    }
    active.hasMainLight = main != nullptr;
    if (main != nullptr)
        SetupActiveDirectionalLight(*main, active);
    for (size_t i = 0; i < count; ++i)
    {
        // Tested before the main light is skipped, so that its shadows count too.
        if (lights[i]->GetLightData().m_Shadows.m_Type != 0)
            active.hasShadowedDirLights = true;
        if (lights[i] != main)
            SetupActiveDirectionalLight(*lights[i], active);
    }
    active.numDirLights = active.lights.size();
}

// Appends to the four vectors without clearing them. The local, spheres and shadowFlags vectors
// grow together, so one index means the same light in all three; later stages depend on that.
void FindActiveLights(std::vector<Light*>& directional, std::vector<Light*>& local, std::vector<Vector4f>& spheres,
                      std::vector<int32_t>& shadowFlags, const ShadowCullData& camera)
{
    const LightManager* manager = GetLightManagerPtr();
    if (manager == nullptr)
        return;
    for (LightManager::Entry* entry : manager->GetAllLights())
    {
        Light* light = entry->AsLight();
        if (light == nullptr || !IsActiveRealtimeLight(*light, camera.cullingMask))
            continue;
        const SharedLightData& data = light->GetLightData();
        if (data.m_Type == kLightDirectional)
            directional.push_back(light);
        else if (data.m_Type == kLightSpot || data.m_Type == kLightPoint)
        {
            float r = data.GetEffectiveRange();
            // The sphere is centred on the apex and has to reach the rim of the cone, which is
            // farther than the range along the axis. With range 10 and a half angle of 60 degrees
            // the inverse cosine is 2 and the radius 20.
            if (data.m_Type == kLightSpot)
                r *= data.m_InvCosHalfSpotAngle;
            const Vector3f p = data.GetWorldPosition();
            local.push_back(light);
            spheres.push_back(Vector4f(p.x, p.y, p.z, r));
            shadowFlags.push_back(data.m_Shadows.m_Type != 0 ? 1 : 0);
        }
        else
            ErrorStringObject("Unsupported light type", light->GetInstanceID());
    }
}

void CullLights(const SceneCullingParameters& planes, CullResults& results)
{
    ActiveLights& active = results.activeLights;
    // Cleared before the early returns, so a cull that stops there leaves an empty list and not
    // the records of the previous one.
    active.Clear();
    const ShadowCullData& camera = results.shadowCullData;
    // Without the camera's shadow-culling data (a cull that set none up) no light is culled.
    if (GetLightManagerPtr() == nullptr || camera.sceneCullParameters == nullptr)
        return;

    std::vector<Light*> directional;
    std::vector<Light*> local;
    std::vector<Vector4f> spheres;
    std::vector<int32_t> shadowFlags;
    FindActiveLights(directional, local, spheres, shadowFlags, camera);
    AddDirectionalLights(directional.data(), directional.size(), active);

    const bool customLights = GlobalCallbacks::Get().addCustomLights.GetNumRegistered() > 0;
    // With callbacks registered the rest must run even without local lights, since the callbacks
    // are invoked from AddActiveLocalLights.
    if (local.empty() && !customLights)
        return;
    std::vector<SharedLightData*> localData(local.size());
    for (size_t i = 0; i < local.size(); ++i)
        localData[i] = const_cast<SharedLightData*>(&local[i]->GetLightData());
    LocalLightCullOutput culled(local.size());
    JobFence fence;
    // The local lights are tested against the occlusion query's answer: they wait for it.
    CullLocalLights(fence, results.occlusionCullingFence, planes, spheres.data(), shadowFlags.data(), localData.data(), local.size(),
                    camera, culled);
    // The jobs hold raw pointers into the local vectors above and write into culled, so they must
    // finish before the results are read or this function returns.
    if (!fence.IsEmpty())
        CompleteFenceInternal(fence);
    AddActiveLocalLights(results, localData.data(), spheres.data(), culled, active);
}

// Each array gets its full size here, with zeroed entries, so the jobs can write to separate slots
// at the same time without any reallocation.
LocalLightCullOutput::LocalLightCullOutput(size_t lightCount)
    : visible(lightCount), offscreen(lightCount), fades(lightCount), rects(lightCount * 2), eyeMasks(lightCount)
{
}

namespace
{
// One instance serves all blocks of a cull. The planes are copied in, while the other inputs are
// borrowed and must outlive the jobs. Each block writes only its own count entries, and the
// combine step frees the instance.
struct LocalLightCullJobData
{
    Plane planes[kMaxCullingPlanes];
    int planeCount;
    const SceneCullingParameters* parameters;
    const Vector4f* spheres;
    const int32_t* shadowFlags;
    size_t lightCount;
    const IUmbra* umbra;
    SharedLightData* const* lights;
    const ShadowCullData* camera;
    LocalLightCullOutput* output;
    BlockRange blockRanges[kMaximumBlockRangeCount];
    size_t visibleCounts[kMaximumBlockRangeCount];
    size_t offscreenCounts[kMaximumBlockRangeCount];
    int blockRangeCount;
};

void CullLocalLightsJob(void* userData, unsigned blockIndex)
{
    LocalLightCullJobData& data = *static_cast<LocalLightCullJobData*>(userData);
    LocalLightCullOutput& out = *data.output;
    const BlockRange& range = data.blockRanges[blockIndex];
    const size_t first = size_t(range.startIndex);
    size_t visible = 0, offscreen = 0;
    for (size_t i = first; i < first + size_t(range.rangeSize); ++i)
    {
        const Vector4f& sphere = data.spheres[i];
        out.eyeMasks[i] = 0;
        const float d = PointDistanceToFrustum(Vector3f(sphere.x, sphere.y, sphere.z), data.planes, data.planeCount);
        const float r = sphere.w;
        if (r > d)
        {
            // The block writes its lists from its own start index. It cannot list more lights than
            // it has, so it stays inside its part of the shared arrays and needs no lock.
            out.visible[first + visible++] = int(i);
            out.eyeMasks[i] = uint8_t(CalculateLightScreenBounds(*data.camera, *data.lights[i], &out.rects[2 * i]));
        }
        else if (2.0f * r > d)
        {
            // The fade falls from 1 at d = r to 0 at d = 2r: with r = 10 and d = 14 it is 0.6. The
            // division is sound because this branch is reached only with a positive r.
            out.fades[first + offscreen] = 1.0f - (d - r) / r;
            out.offscreen[first + offscreen++] = int(i);
        }
    }
    if (data.umbra != nullptr && visible != 0)
    {
        LocalLightOcclusionBlock block = {
            data.parameters, data.spheres, data.shadowFlags, data.lightCount, out.visible.data() + first, visible};
        data.umbra->OcclusionCullLocalLights(block);
        // The minimum means the module can only shorten the list. A light it drops is in neither
        // list afterwards, so it gets no record at all.
        visible = std::min(visible, block.visibleCount);
    }
    data.visibleCounts[blockIndex] = visible;
    data.offscreenCounts[blockIndex] = offscreen;
}

// Packs the blocks' lists to the front of the same arrays. If the block at 0 kept 3 lights, the
// entries of the block at 16 move to 3 onwards. Going through the blocks in ascending order keeps
// the write position from passing entries still to be read.
void CullLocalLightsCombineJob(void* userData)
{
    LocalLightCullJobData* data = static_cast<LocalLightCullJobData*>(userData);
    LocalLightCullOutput& out = *data->output;
    size_t visible = 0, offscreen = 0;
    for (int b = 0; b < data->blockRangeCount; ++b)
    {
        const size_t first = size_t(data->blockRanges[b].startIndex);
        for (size_t k = 0; k < data->visibleCounts[b]; ++k)
            out.visible[visible++] = out.visible[first + k];
        for (size_t k = 0; k < data->offscreenCounts[b]; ++k)
        {
            out.fades[offscreen] = out.fades[first + k];
            out.offscreen[offscreen++] = out.offscreen[first + k];
        }
    }
    out.visibleCount = visible;
    out.offscreenCount = offscreen;
    // The last use of the job data, both when scheduled and when run directly, so nothing may
    // touch it after this step.
    TAVLO_DELETE(data, kMemTempJobAlloc);
}
} // namespace

void CullLocalLights(JobFence& fence, const JobFence& dependency, const SceneCullingParameters& parameters,
                     const Vector4f* spheres, const int32_t* shadowFlags, SharedLightData* const* lights, size_t count,
                     const ShadowCullData& camera, LocalLightCullOutput& output)
{
    // Set before the early return, so that with no lights the caller finds two empty lists and an
    // unscheduled fence.
    output.visibleCount = output.offscreenCount = 0;
    if (count == 0)
        return;
    LocalLightCullJobData* data = TAVLO_NEW(LocalLightCullJobData, kMemTempJobAlloc)();
    // The clamp keeps the copy below within the fixed plane array.
    data->planeCount = std::clamp(parameters.cullingPlaneCount, 0, int(kMaxCullingPlanes));
    std::copy(parameters.cullingPlanes, parameters.cullingPlanes + data->planeCount, data->planes);
    data->parameters = &parameters;
    data->spheres = spheres;
    data->shadowFlags = shadowFlags;
    data->lightCount = count;
    // Asked here, on the main thread: the module is not registered or dropped while jobs run.
    data->umbra = GetIUmbra();
    data->lights = lights;
    data->camera = &camera;
    data->output = &output;
    data->blockRangeCount =
        ConfigureBlockRangesWithMinIndicesPerJob(data->blockRanges, int64_t(count), kMinimumLightsPerCullingJob);
    // Without a queue the blocks run one after another, followed by the combine step, and the
    // output is ready on return with the fence left as it was.
    if (!JobQueueCreated())
    {
        for (int b = 0; b < data->blockRangeCount; ++b)
            CullLocalLightsJob(data, unsigned(b));
        CullLocalLightsCombineJob(data);
        return;
    }
    ScheduleJobForEachDependsInternal(fence, &CullLocalLightsJob, data, data->blockRangeCount, dependency,
                                      &CullLocalLightsCombineJob);
}

// Makes one pass over the visible list per type, then one over the off-screen list. It also adds
// to culled's off-screen list on the way, so each output should be consumed only once.
void AddActiveLocalLights(const CullResults& results, SharedLightData* const* lights, const Vector4f* spheres,
                          LocalLightCullOutput& culled, ActiveLights& active)
{
    const ShadowCullData& camera = results.shadowCullData;
    const bool stereo = camera.stereo;
    LocalLightCullingParameters parameters;
    const Vector3f forward = Normalize(camera.viewDir);
    // Inserting a point into this plane gives its depth in front of the camera, with the normal
    // scaled to unit length first.
    parameters.cameraPlane = Vector4f(forward.x, forward.y, forward.z, -Dot(forward, camera.cameraPosition));
    parameters.farClip = camera.farClip;
    parameters.shadowsPossible = camera.shadowDistance > camera.nearClip;
    parameters.cullingMask = camera.cullingMask;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    const int types[2] = {kLightSpot, kLightPoint};
    size_t* visibleCounts[2] = {&active.numVisibleSpotLights, &active.numVisiblePointLights};
    size_t* offscreenCounts[2] = {&active.numOffscreenSpotLights, &active.numOffscreenPointLights};
    for (int t = 0; t < 2; ++t)
    {
        const size_t before = active.lights.size();
        for (size_t k = 0; k < culled.visibleCount; ++k)
        {
            const int i = culled.visible[k];
            if (lights[i]->m_Type != types[t])
                continue;
            // In front of the camera, yet its hull gives no rectangle in any eye: it only lights
            // what is near it.
            if (culled.eyeMasks[size_t(i)] == 0)
            {
                // There is room for this entry: a light is in only one of the two lists, so
                // together they never exceed the light count the arrays were sized for.
                culled.fades[culled.offscreenCount] = 1.0f;
                culled.offscreen[culled.offscreenCount++] = i;
                continue;
            }
            SetupActiveLocalLight(camera, *lights[i], spheres[i], &culled.rects[2 * size_t(i)], stereo, true, 1.0f,
                                  active);
        }
        int counter = int(active.lights.size() - before);
        // Called for both types, even when no light of that type was found. The visible count is
        // taken from the list's size afterwards, so it includes whatever the callbacks appended.
        callbacks.addCustomLights.Invoke(parameters, results, active, counter, types[t]);
        *visibleCounts[t] = active.lights.size() - before;
    }
    const Rectf none[2] = {Rectf(0.0f, 0.0f, 0.0f, 0.0f), Rectf(0.0f, 0.0f, 0.0f, 0.0f)};
    // Runs only after both visible passes, because those may still move lights into the off-screen
    // list.
    for (int t = 0; t < 2; ++t)
    {
        const size_t before = active.lights.size();
        for (size_t k = 0; k < culled.offscreenCount; ++k)
        {
            const int i = culled.offscreen[k];
            if (lights[i]->m_Type == types[t])
                SetupActiveLocalLight(camera, *lights[i], spheres[i], none, false, false, culled.fades[k], active);
        }
        *offscreenCounts[t] = active.lights.size() - before;
    }
}
