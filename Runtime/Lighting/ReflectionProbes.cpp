#include "Runtime/Lighting/ReflectionProbes.h"

#include <cmath>

#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Textures/Texture.h"

namespace
{
ReflectionProbes* s_ReflectionProbes = nullptr;
}

void ReflectionProbes::InitializeClass()
{
    if (s_ReflectionProbes == nullptr)
        s_ReflectionProbes = new ReflectionProbes();
}

void ReflectionProbes::CleanupClass()
{
    delete s_ReflectionProbes;
    s_ReflectionProbes = nullptr;
}

void ReflectionProbes::SetDefaultTexture(int textureInstanceID, float intensity)
{
    m_DefaultTexture = textureInstanceID;
    m_DefaultIntensity = intensity;
    ++m_SetDefaultCount;
}

ReflectionProbes* GetReflectionProbesPtr()
{
    return s_ReflectionProbes;
}

Texture* ReflectionProbeData::GetTexture() const
{
    return m_TextureInstanceID != 0 ? static_cast<Texture*>(PPtr<Texture>(m_TextureInstanceID)) : nullptr;
}

Texture* ReflectionProbes::GetDefaultTexture(bool& isBlack) const
{
    Texture* texture = m_DefaultTexture != 0 ? static_cast<Texture*>(PPtr<Texture>(m_DefaultTexture)) : nullptr;
    isBlack = texture == nullptr;
    return texture;
}

void ReflectionProbes::Update()
{
    ++m_UpdateCount;
    // A render may queue another (a script reacting to the finish): that one waits for the next update.
    std::vector<QueuedRender> queue;
    queue.swap(m_Queue);
    for (const QueuedRender& render : queue)
    {
        if (!IsActiveProbe(*render.probe))
            continue;
        if (m_ProbeRenderer != nullptr)
            m_ProbeRenderer(*render.probe, render.target);
        render.probe->FinishRender(render.renderID);
    }
}

void ReflectionProbes::AddActiveProbe(ReflectionProbe& probe)
{
    if (!IsActiveProbe(probe))
        m_ActiveProbes.push_back(&probe);
    AddProbe(probe.GetRenderData());
}

void ReflectionProbes::RemoveActiveProbe(ReflectionProbe& probe)
{
    m_ActiveProbes.erase(std::remove(m_ActiveProbes.begin(), m_ActiveProbes.end(), &probe), m_ActiveProbes.end());
    m_Queue.erase(std::remove_if(m_Queue.begin(), m_Queue.end(),
                                 [&](const QueuedRender& render) { return render.probe == &probe; }),
                  m_Queue.end());
    RemoveProbe(probe.GetRenderData());
}

bool ReflectionProbes::IsActiveProbe(const ReflectionProbe& probe) const
{
    return std::find(m_ActiveProbes.begin(), m_ActiveProbes.end(), &probe) != m_ActiveProbes.end();
}

void ReflectionProbes::QueueRender(ReflectionProbe& probe, int renderID, int target)
{
    for (QueuedRender& render : m_Queue)
        if (render.probe == &probe)
        {
            render.renderID = renderID;
            render.target = target;
            return;
        }
    m_Queue.push_back(QueuedRender{&probe, renderID, target});
}

void ReflectionProbes::ScheduleFullRefresh(ReflectionProbe& probe)
{
    probe.ScheduleRender(ReflectionProbe::kTimeSlicingNone, 0, true);
}

void ReflectionProbes::UpdateProbe(ReflectionProbe& probe)
{
    probe.UpdateRenderData();
}

float CalculateProbeInfluence(const AABB& rendererBounds, const AABB& probeBox)
{
    const Vector3f rMin = rendererBounds.GetMin(), rMax = rendererBounds.GetMax();
    const Vector3f pMin = probeBox.GetMin(), pMax = probeBox.GetMax();
    float volume = 1.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float overlap = std::min(rMax[axis], pMax[axis]) - std::max(rMin[axis], pMin[axis]);
        // Touching boxes meet; NaN bounds meet nothing.
        if (!(overlap >= 0.0f))
            return -1.0f;
        volume *= overlap;
    }
    return std::max(volume, 0.00001f);
}

ReflectionProbe* FindReflectionProbeFromAnchor(Transform* anchor, const AABB& worldBounds, AABB& outBounds,
                                               int16_t& outIndex, int16_t& outImportance)
{
    outIndex = -1;
    outImportance = -1;
    // Probes hold no sample slot and no terrain module is present, so an anchor only moves the
    // bounds.
    outBounds = anchor != nullptr ? AABB(anchor->GetPosition(), worldBounds.m_Extent) : worldBounds;
    return nullptr;
}

float CalculateFirstProbeBlendWeight(int usage, float queryVolume, float w0, int i0, const AABB& box0, float w1,
                                     int i1, const AABB& box1)
{
    if (usage == 3)
        return 1.0f;
    if (w1 > 0.0f)
    {
        if (i0 > i1)
            return w0 / queryVolume;
        if (i1 > i0)
            return 1.0f - w1 / queryVolume;
        if (IsContainedInAABB(box0, box1))
            return w0 / queryVolume;
        if (IsContainedInAABB(box1, box0))
            return 1.0f - w1 / queryVolume;
        return w0 / (w0 + w1);
    }
    return usage == 2 ? std::clamp(w0 / queryVolume, 0.0f, 1.0f) : 1.0f;
}

void ReflectionProbes::GetClosestProbes(const AABB& bounds, Transform* anchor, int usage,
                                        dynamic_array<ReflectionProbeBlendInfo>& result) const
{
    if (usage == 0)
        return;
    result.clear_dealloc();
    AABB query;
    int16_t index, importance;
    if (ReflectionProbe* probe = FindReflectionProbeFromAnchor(anchor, bounds, query, index, importance))
    {
        result.push_back(ReflectionProbeBlendInfo{probe, 1.0f});
        return;
    }
    struct Candidate
    {
        ReflectionProbe* probe;
        float influence;
        int importance;
        AABB box;
    };
    std::vector<Candidate> candidates;
    for (ReflectionProbe* probe : m_ActiveProbes)
    {
        const GameObject* go = probe->GetGameObjectPtr();
        const Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
        const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
        const Vector3f size = probe->m_BoxSize;
        const AABB box(position + probe->m_BoxOffset,
                       Vector3f(std::fabs(size.x), std::fabs(size.y), std::fabs(size.z)) * 0.5f);
        const float influence = CalculateProbeInfluence(query, box);
        if (influence > 0.0f)
            candidates.push_back(Candidate{probe, influence, probe->GetImportance(), box});
    }
    if (candidates.empty())
        return;
    const Vector3f centre = query.m_Center;
    const auto before = [&centre](const Candidate& a, const Candidate& b)
    {
        if (a.importance != b.importance)
            return a.importance > b.importance;
        const float difference = a.influence - b.influence;
        if (difference * difference > 0.00001f)
            return a.influence > b.influence;
        return SqrMagnitude(a.box.m_Center - centre) < SqrMagnitude(b.box.m_Center - centre);
    };
    // The near-equal weights make the order intransitive, which std::sort may not be given; an
    // insertion sort stays within the list whatever the comparisons say.
    for (size_t i = 1; i < candidates.size(); ++i)
        for (size_t j = i; j > 0 && before(candidates[j], candidates[j - 1]); --j)
            std::swap(candidates[j], candidates[j - 1]);
    const Vector3f extent = query.m_Extent;
    const float volume = std::max(8.0f * extent.x * extent.y * extent.z, 0.00001f);
    const Candidate& first = candidates[0];
    const bool second = candidates.size() > 1;
    const float weight =
        CalculateFirstProbeBlendWeight(usage, volume, first.influence, first.importance, first.box,
                                       second ? candidates[1].influence : 0.0f, second ? candidates[1].importance : -1,
                                       second ? candidates[1].box : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        float share = 0.0f;
        if (i == 0)
            share = weight;
        else if (i == 1 && usage != 3)
            share = 1.0f - weight;
        result.push_back(ReflectionProbeBlendInfo{candidates[i].probe, share});
    }
}
