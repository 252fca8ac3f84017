#include "Runtime/Lighting/ReflectionProbes.h"

#include "Runtime/Lighting/ReflectionProbe.h"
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
