// Picking under a ray: the object the 3D or 2D physics module hits first on the layers the camera
// both draws and sends events to, layer 2 ("Ignore Raycast") never. No module, a distance too short
// or a direction too short to normalise give null before the camera is looked at.
#include "Runtime/Bindings/CameraPickingBindings.h"

#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Modules/Interfaces/IPhysics2D.h"
#include "Runtime/Core/Modules/Interfaces/IRaycast.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Physics/RaycastHit.h"
#include "Runtime/Physics2D/RaycastHit2D.h"

namespace
{
constexpr float kShortestPickDistance = 1.1920929e-07f; // 2^-23
constexpr float kShortestPickDirection = 1e-5f;

// The ray with its direction made unit length; false when that length is too small.
bool NormalisedRay(const Ray& ray, Ray& out)
{
    const float length = Magnitude(ray.direction);
    if (!(length > kShortestPickDirection))
        return false;
    out = Ray(ray.origin, ray.direction / length);
    return true;
}

uint32_t PickingMask(MonoObject* self)
{
    const Camera& camera = ResolveEngineObjectOrRaise<Camera>(self);
    return camera.GetCullingMask() & camera.GetEventMask() & ~4u;
}

MonoObject* WrapperOf(GameObject* object)
{
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}
} // namespace

// The layer mask argument is not used: the camera's masks decide.
MonoObject* Camera_INTERNAL_CALL_RaycastTry(MonoObject* self, const Ray* ray, float distance, int,
                                            int triggerInteraction)
{
    const IRaycast* raycast = GetRaycastInterface();
    Ray unit;
    if (!(distance >= kShortestPickDistance) || raycast == nullptr || !NormalisedRay(*ray, unit))
        return nullptr;
    const uint32_t mask = PickingMask(self);
    RaycastHit hit;
    if (!raycast->Raycast(unit, distance, mask, QueryTriggerInteraction(triggerInteraction), hit))
        return nullptr;
    return WrapperOf(raycast->GetGameObjectForRaycastHit(hit));
}

MonoObject* Camera_INTERNAL_CALL_RaycastTry2D(MonoObject* self, const Ray* ray, float distance, int)
{
    IPhysics2D* physics = GetIPhysics2D();
    Ray unit;
    if (!(distance >= kShortestPickDistance) || physics == nullptr || !NormalisedRay(*ray, unit))
        return nullptr;
    const uint32_t mask = PickingMask(self);
    RaycastHit2D hit;
    if (!physics->Raycast(unit, distance, int(mask), hit))
        return nullptr;
    return WrapperOf(physics->GetGameObjectForRaycastHit(hit));
}
