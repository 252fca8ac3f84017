#include "Runtime/Lighting/FlareManager.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/Interfaces/IRaycast.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Startup/RuntimeStatic.h"
#include "Runtime/Lighting/Flare.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/RaycastHit.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
RuntimeStatic<FlareManager> s_FlareManager(kMemRenderer, 16, nullptr, nullptr, kRuntimeStaticCreateOnFirstUse);

// A directional source is infinitely far away: its ray is long enough for any scene.
const float kDirectionalFlareRayLength = 10000.0F;

void RunFlareVisibilityJob(void* userData)
{
    FlareManager::UpdateJob(static_cast<FlareManagerUpdateJobData*>(userData));
}
} // namespace

FlareManager& GetFlareManager()
{
    return *s_FlareManager;
}

int FlareManager::AddFlare()
{
    for (size_t i = 0; i < flares.size(); ++i)
    {
        if (flares[i].used)
            continue;
        flares[i].used = true;
        for (auto& record : cameraVisibility)
            record.second[i] = 0.0F;
        return int(i);
    }
    flares.emplace_back();
    for (auto& record : cameraVisibility)
        record.second.push_back(0.0F);
    return int(flares.size() - 1);
}

void FlareManager::UpdateFlare(int handle, const Flare* flare, const Vector3f& position, bool directional,
                               float brightness, const ColorRGBAf& color, float fadeSpeed, uint32_t ignoreLayers)
{
    FlareEntry& entry = flares[size_t(handle)];
    entry.flareID = flare != nullptr ? flare->GetInstanceID() : 0;
    entry.position = position;
    entry.directional = directional;
    entry.brightness = brightness;
    entry.color = color;
    entry.fadeSpeed = fadeSpeed;
    entry.ignoreLayers = ignoreLayers;
}

void FlareManager::DeleteFlare(int handle)
{
    flares[size_t(handle)].used = false;
}

void FlareManager::AddCamera(const Camera& camera)
{
    cameraVisibility[&camera].assign(flares.size(), 0.0F);
}

void FlareManager::RemoveCamera(const Camera& camera)
{
    cameraVisibility.erase(&camera);
}

float FlareManager::GetVisibility(const Camera& camera, int handle) const
{
    const auto found = cameraVisibility.find(&camera);
    return found != cameraVisibility.end() ? found->second[size_t(handle)] : 0.0F;
}

void FlareManager::Update()
{
    const Camera* camera = GetRenderManager().GetCurrentCameraPtr();
    if (camera == nullptr)
        return;
    const auto record = cameraVisibility.find(camera);
    if (record == cameraVisibility.end())
        return;
    const Transform* transform = camera->GetGameObject().QueryComponentTransform();
    const Vector3f cameraPosition = transform != nullptr ? transform->GetPosition() : Vector3f(0.0F, 0.0F, 0.0F);

    std::vector<Job> jobs;
    FlareManagerUpdateJobData* current = nullptr;
    for (size_t i = 0; i < flares.size(); ++i)
    {
        FlareEntry& entry = flares[i];
        if (!entry.used)
            continue;
        if (current == nullptr || current->count == kMaxFlaresPerJob)
        {
            current = TAVLO_NEW_ALIGNED(FlareManagerUpdateJobData, kMemTempJobAlloc, 16);
            current->count = 0;
            current->cameraFar = camera->GetFar();
            current->cameraPosition = cameraPosition;
            jobs.push_back({&RunFlareVisibilityJob, current});
        }
        const int k = current->count++;
        current->entries[k] = &entry;
        current->visibilities[k] = &record->second[i];
        current->viewportPoints[k] =
            camera->WorldToViewportPoint(entry.directional ? cameraPosition + entry.position : entry.position);
    }
    if (jobs.empty())
        return;
    JobFence fence;
    ScheduleDifferentJobsConcurrent(fence, jobs.data(), int(jobs.size()), kNormalJobPriority);
    CompleteFenceInternal(fence);
}

void FlareManager::UpdateJob(FlareManagerUpdateJobData* data)
{
    const float dt = IsWorldPlaying() ? GetTimeManager().GetDeltaTime() : 1.0F;
    const IRaycast* raycast = GetRaycastInterface();
    for (int k = 0; k < data->count; ++k)
    {
        const FlareEntry& entry = *data->entries[k];
        const Vector3f& viewport = data->viewportPoints[k];
        const float step = entry.fadeSpeed * dt;
        float target = 0.0F;
        // A point source behind the camera projects into the viewport mirrored: it is hidden. A
        // directional source's test point lies behind the camera when the light comes towards it.
        const bool inDepth = entry.directional || (viewport.z > 0.0F && data->cameraFar > viewport.z);
        if (inDepth && viewport.x > 0.0F && viewport.x < 1.0F && viewport.y > 0.0F && viewport.y < 1.0F)
        {
            Vector3f direction;
            float length;
            if (entry.directional)
            {
                direction = -entry.position;
                length = kDirectionalFlareRayLength;
            }
            else
            {
                const Vector3f offset = entry.position - data->cameraPosition;
                length = Magnitude(offset);
                direction = length > 0.0F ? offset / length : Vector3f(0.0F, 0.0F, 1.0F);
            }
            target = 1.0F;
            RaycastHit hit;
            if (raycast != nullptr && raycast->Raycast(Ray(data->cameraPosition, direction), length,
                                                       ~entry.ignoreLayers, QueryTriggerInteraction(0), hit))
                target = 0.0F;
        }
        float& value = *data->visibilities[k];
        if (target > value)
            value = std::min(value + step, 1.0F);
        else if (value > target)
            value = std::max(value - step * 0.5F, 0.0F);
    }
    TAVLO_DELETE(data, kMemTempJobAlloc);
}
