#include "Runtime/Lighting/LightCulling.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Textures/Texture.h"

ActiveLights::~ActiveLights()
{
    Clear();
}

void ActiveLights::Clear()
{
    for (ActiveLight& light : lights)
        if (light.lightData != nullptr)
            light.lightData->Release();
    lights.clear();
    hasMainLight = false;
    numDirLights = numVisibleSpotLights = numVisiblePointLights = 0;
    numOffscreenSpotLights = numOffscreenPointLights = 0;
    hasShadowedDirLights = false;
}

ActiveLight& ActiveLights::Append(SharedLightData& light)
{
    light.Retain();
    lights.push_back(ActiveLight());
    ActiveLight& record = lights.back();
    record.lightData = &light;
    return record;
}

float LightLuminance(const SharedLightData& light)
{
    const ColorRGBAf& c = light.m_Color;
    return (0.3f * c.r + 0.59f * c.g + 0.11f * c.b) * light.m_Intensity;
}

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
    ActiveLight& record = active.Append(const_cast<SharedLightData&>(light.GetLightData()));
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
    const float side = range / light.m_CotanHalfSpotAngle;
    points[0] = m.MultiplyPoint3(Vector3f(0, 0, 0));
    points[1] = m.MultiplyPoint3(Vector3f(-side, -side, range));
    points[2] = m.MultiplyPoint3(Vector3f(side, -side, range));
    points[3] = m.MultiplyPoint3(Vector3f(side, side, range));
    points[4] = m.MultiplyPoint3(Vector3f(-side, side, range));
}

struct ClipBounds
{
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
        if ((da >= 0.0f) != (db >= 0.0f) && keptCount < 8)
            kept[keptCount++] = a + (b - a) * (da / (da - db));
    }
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

void SetupActiveLocalLight(const ShadowCullData& camera, Light& light, const Vector4f& sphere, const Rectf& rect,
                           bool visible, float fade, ActiveLights& active)
{
    const SharedLightData& data = light.GetLightData();
    ActiveLight& record = active.Append(const_cast<SharedLightData&>(data));
    FillCommonRecord(data, record);
    record.shadowedLightIndex = -1;
    record.isVisible = visible;
    record.isStereo = false;
    record.screenRects[0] = rect;
    record.screenRects[1] = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    record.fade = fade;
    record.boundingSphere = sphere;
    record.position = data.GetWorldPosition();
    record.range = data.GetEffectiveRange();
    record.isOffscreen = !visible;

    const float nearClip = camera.nearClip * 1.001f;
    const float farClip = camera.farClip * 0.999f;
    const Vector3f centre(sphere.x, sphere.y, sphere.z);
    const float r = sphere.w;
    const float c = CameraPlaneDistance(camera, centre);
    float nearest = c - r;
    if (data.m_Type == kLightPoint)
    {
        record.boundingBox = AABB(centre, Vector3f(r, r, r));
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
        nearest = std::max(c - r, smallest);
        if (nearest > camera.farClip)
        {
            record.isVisible = false;
            record.screenRects[0] = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
        }
        record.boundingBox = AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
    }
    const bool shadowsPossible = camera.shadowDistance > camera.nearClip;
    // Whether shadows of the light could be seen at all; the light's own shadow type is the shadow
    // pipeline's to check.
    record.hasShadows = nearest < camera.shadowDistance && shadowsPossible;
    if (record.lightmapBakeType == 1 && !record.hasShadows)
    {
        record.isVisible = false;
        record.screenRects[0] = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    }
}
} // namespace

float PointDistanceToFrustum(const Vector3f& point, const Plane* planes, int planeCount)
{
    float outside = -kInfinity;
    for (int i = 0; i < planeCount; ++i)
        outside = std::max(outside, -planes[i].GetDistanceToPoint(point));
    return outside;
}

bool CalculateLightScreenBounds(const ShadowCullData& camera, const SharedLightData& light, Rectf& rect)
{
    rect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    const float range = light.GetEffectiveRange();
    const Vector3f& n = camera.viewDir;
    const float d0 = Dot(n, camera.cameraPosition + n * camera.projectionNear);
    const Plane clip(n, -d0 - 0.0001f * (std::fabs(d0) + range));
    ClipBounds bounds;
    if (light.m_Type == kLightPoint)
    {
        const Vector3f p = light.GetWorldPosition();
        Vector3f v[8];
        for (int i = 0; i < 8; ++i)
            v[i] = p + Vector3f((i & 1) ? range : -range, (i & 2) ? range : -range, (i & 4) ? range : -range);
        static const int kFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                         {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        for (const auto& face : kFaces)
        {
            const Vector3f corners[4] = {v[face[0]], v[face[1]], v[face[2]], v[face[3]]};
            AddClippedFace(corners, 4, clip, camera.worldToClip, bounds);
        }
    }
    else if (light.m_Type == kLightSpot)
    {
        Vector3f p[5];
        CalculateSpotLightBounds(light, p);
        const Vector3f base[4] = {p[1], p[2], p[3], p[4]};
        AddClippedFace(base, 4, clip, camera.worldToClip, bounds);
        for (int i = 0; i < 4; ++i)
        {
            const Vector3f side[3] = {p[0], p[1 + i], p[1 + (i + 1) % 4]};
            AddClippedFace(side, 3, clip, camera.worldToClip, bounds);
        }
    }
    if (!(bounds.maxX > bounds.minX && bounds.maxY > bounds.minY))
        return false;
    rect = Rectf((bounds.minX + 1.0f) * 0.5f, (bounds.minY + 1.0f) * 0.5f, (bounds.maxX - bounds.minX) * 0.5f,
                 (bounds.maxY - bounds.minY) * 0.5f);
    return true;
}

void AddDirectionalLights(Light* const* lights, size_t count, ActiveLights& active)
{
    active.hasShadowedDirLights = false;
    Light* main = nullptr;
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
        if (lights[i]->GetLightData().m_Shadows.m_Type != 0)
            active.hasShadowedDirLights = true;
        if (lights[i] != main)
            SetupActiveDirectionalLight(*lights[i], active);
    }
    active.numDirLights = active.lights.size();
}

void CullActiveLights(CullResults& results)
{
    ActiveLights& active = results.activeLights;
    active.Clear();
    const LightManager* manager = GetLightManagerPtr();
    const ShadowCullData& camera = results.shadowCullData;
    if (manager == nullptr || camera.sceneCullParameters == nullptr)
        return;
    const SceneCullingParameters& planes = *camera.sceneCullParameters;

    std::vector<Light*> directional;
    std::vector<Light*> local;
    std::vector<Vector4f> spheres;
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
            if (data.m_Type == kLightSpot)
                r *= data.m_InvCosHalfSpotAngle;
            const Vector3f p = data.GetWorldPosition();
            local.push_back(light);
            spheres.push_back(Vector4f(p.x, p.y, p.z, r));
        }
        else
            ErrorStringObject("Unsupported light type", light->GetInstanceID());
    }
    AddDirectionalLights(directional.data(), directional.size(), active);

    // Frustum test: visible, near enough to light visible objects (off screen), or culled.
    struct Culled
    {
        size_t index;
        Rectf rect;
        float fade;
    };
    std::vector<Culled> visible;
    std::vector<Culled> offscreen;
    for (size_t i = 0; i < local.size(); ++i)
    {
        const Vector4f& s = spheres[i];
        const float d = PointDistanceToFrustum(Vector3f(s.x, s.y, s.z), planes.cullingPlanes, planes.cullingPlaneCount);
        const float r = s.w;
        if (r > d)
        {
            Rectf rect;
            if (CalculateLightScreenBounds(camera, local[i]->GetLightData(), rect))
                visible.push_back({i, rect, 1.0f});
            else
                offscreen.push_back({i, Rectf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f});
        }
        else if (2.0f * r > d)
            offscreen.push_back({i, Rectf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f - (d - r) / r});
    }
    // Each group spot lights first, then point lights, in list order.
    size_t* visibleCounts[2] = {&active.numVisibleSpotLights, &active.numVisiblePointLights};
    size_t* offscreenCounts[2] = {&active.numOffscreenSpotLights, &active.numOffscreenPointLights};
    const int types[2] = {kLightSpot, kLightPoint};
    for (int t = 0; t < 2; ++t)
    {
        const size_t before = active.lights.size();
        for (const Culled& c : visible)
            if (local[c.index]->GetType() == types[t])
                SetupActiveLocalLight(camera, *local[c.index], spheres[c.index], c.rect, true, 1.0f, active);
        *visibleCounts[t] = active.lights.size() - before;
    }
    for (int t = 0; t < 2; ++t)
    {
        const size_t before = active.lights.size();
        for (const Culled& c : offscreen)
            if (local[c.index]->GetType() == types[t])
                SetupActiveLocalLight(camera, *local[c.index], spheres[c.index], c.rect, false, c.fade, active);
        *offscreenCounts[t] = active.lights.size() - before;
    }
}
