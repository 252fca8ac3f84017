#pragma once
// The shadow maps one opaque forward call uses: the main shadow light (the first shadow-casting
// main light of a receiving object) and the other shadowed lights that reach a receiver, each with
// the bounds of its receivers. Maps come from the camera's shadow map cache or are prepared for
// the call and rendered before its objects; a directional map is collected into a screen-space
// mask when cascaded shadow maps are on. Main thread, except Apply, which the drawing thread calls.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"

class Camera;
class GfxDevice;
class RenderTexture;
class ShadowMapCache;
struct ActiveLight;
struct CullResults;
struct ShaderPassContext;
struct ShadowCachingData;
struct ShadowMapJobHeader;

struct ForwardShadowMap
{
    const ActiveLight* light = nullptr;
    // The texture receivers sample (the map, or the collected mask); null: no usable shadows.
    RenderTexture* texture = nullptr;
    Matrix4x4f worldToShadow = Matrix4x4f::identity;
    MinMaxAABB receiverBounds;
    const ShadowCachingData* cachedData = nullptr;
    ShadowMapJobHeader* jobHeader = nullptr;
    // A mask of a stereo render that the call must hand back.
    RenderTexture* collectedShadows = nullptr;
};

class ForwardShadows
{
public:
    ForwardShadows() = default;
    // Drops the job headers and hands back the stereo masks.
    ~ForwardShadows();
    ForwardShadows(const ForwardShadows&) = delete;
    ForwardShadows& operator=(const ForwardShadows&) = delete;

    // A receiving object within the shadow range: lit by mainLight (may be null) and by the
    // additive lights.
    void AddReceiver(const AABB& bounds, const ActiveLight* mainLight, const ActiveLight* const* addLights,
                     int addLightCount, const Matrix4x4f& worldToCamera, float shadowDistance);
    // Looks every light up in the cache, else prepares its map.
    void Prepare(const CullResults& cull, ShadowMapCache* cache);
    // Renders the prepared maps (collecting the main directional one), stores them in the cache and
    // restores the camera's target; the shadow keywords are off afterwards.
    void Render(Camera& camera, ShaderPassContext& context, const Matrix4x4f& worldToCamera, ShadowMapCache* cache);
    bool Any() const { return m_Main.light != nullptr || !m_Additional.empty(); }
    // Object objectIndex of a call of objectCount objects receives shadows.
    void MarkReceiver(size_t objectIndex, size_t objectCount)
    {
        if (m_Receivers.size() < objectCount)
            m_Receivers.resize_initialized(objectCount, 0);
        m_Receivers[objectIndex] = 1;
    }
    bool Receives(size_t objectIndex) const
    {
        return objectIndex < m_Receivers.size() && m_Receivers[objectIndex] != 0;
    }
    // The map a pass lit by this light samples, or null.
    const ForwardShadowMap* Find(const ActiveLight* light) const;
    // The light's shadow values and keywords for the next pass (screen-space for directional
    // lights); without a map, the shadow keywords go off.
    void Apply(const ActiveLight* light, ShaderPassContext& context, GfxDevice& device) const;
    // A directional light's screen-space mask from its map (the map goes back to the pool outside
    // stereo): the camera's set-up, the light's shadow, cascade and light values (its cookie),
    // with single-pass stereo off meanwhile. Null when no mask can be made.
    RenderTexture* CollectShadows(Camera& camera, const ActiveLight& light, const ShadowCachingData& record,
                                  ShaderPassContext& context) const;

private:
    ForwardShadowMap* FindMap(const ActiveLight* light);

    ForwardShadowMap m_Main;
    dynamic_array<ForwardShadowMap> m_Additional{kMemTempJobAlloc};
    dynamic_array<uint8_t> m_Receivers{kMemTempJobAlloc};
    float m_ShadowDistance = 0.0F;
    float m_FadeRadius = 0.0F;
    float m_CameraFar = 1000.0F;
    int m_ShadowProjection = 0;
    bool m_Soft = false;
    bool m_Stereo = false;
};
