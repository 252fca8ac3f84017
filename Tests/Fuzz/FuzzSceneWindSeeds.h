#pragma once
// The scene seeds of the wind zones: every setting at a value no caller of the setters would pick
// (a radius of 0, negative, huge or not a number; strengths, pulses and turbulence that are not a
// number or overflow; modes other than 0 and 1), zones at huge distances and one at the very point
// of a box it aims at; and the queries a loaded scene's wind answers, run after each load. A zone
// that says it gives a direction must give a unit one.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Modules/Interfaces/IWind.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Wind/WindZone.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/SceneWriter.h"

namespace fuzz
{
struct WindZoneSeedSettings
{
    int mode;
    float radius, main, turbulence, magnitude, frequency;
    Vector3f position;
};

inline void WriteWindZoneSceneSeeds(const std::string& folder)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float huge = std::numeric_limits<float>::max();
    const Vector3f origin(0.0f, 0.0f, 0.0f);
    const struct
    {
        const char* name;
        std::vector<WindZoneSeedSettings> zones;
    } seeds[] = {
        {"WindZone-radius-zero-and-negative",
         {{1, 0.0f, 1.0f, 1.0f, 0.5f, 0.01f, origin},
          {1, -20.0f, 1.0f, 1.0f, 0.5f, 0.01f, Vector3f(1.0f, 0.0f, 0.0f)}}},
        {"WindZone-huge",
         {{1, huge, huge, huge, huge, huge, Vector3f(huge, -huge, huge)},
          {0, inf, -huge, inf, -inf, inf, Vector3f(-huge, 0.0f, 1.0f)},
          {1, 1e-30f, 1e30f, 1e30f, 1e30f, 1e30f, Vector3f(1e-30f, 1e-30f, 0.0f)}}},
        {"WindZone-not-a-number", {{1, nan, nan, nan, nan, nan, origin}, {0, 20.0f, nan, 1.0f, nan, 0.01f, origin}}},
        {"WindZone-modes",
         {{2, 20.0f, 1.0f, 1.0f, 0.5f, 0.01f, origin},
          {-1, 20.0f, 1.0f, 1.0f, 0.5f, 0.01f, Vector3f(0.0f, 0.5f, 0.0f)},
          {std::numeric_limits<int>::max(), 20.0f, 1.0f, 1.0f, 0.5f, 0.01f, origin},
          {std::numeric_limits<int>::min(), 20.0f, 1.0f, 1.0f, 0.5f, 0.01f, origin}}},
        // A quarter of a unit box's height above its centre: where the queries below aim.
        {"WindZone-at-its-aim-point", {{1, 5.0f, 2.0f, 1.0f, 0.5f, 0.01f, Vector3f(0.0f, 0.5f, 0.0f)}}},
    };
    for (const auto& seed : seeds)
    {
        SceneWriter writer;
        std::vector<GameObject*> objects;
        for (const WindZoneSeedSettings& s : seed.zones)
        {
            GameObject& go = CreateGameObject("wind", "Transform", "WindZone", nullptr);
            objects.push_back(&go);
            go.QueryComponentTransform()->SetPosition(s.position);
            WindZone& zone = *go.QueryComponent<WindZone>();
            zone.SetMode(s.mode);
            zone.SetRadius(s.radius);
            zone.SetWindMain(s.main);
            zone.SetWindTurbulence(s.turbulence);
            zone.SetWindPulseMagnitude(s.magnitude);
            zone.SetWindPulseFrequency(s.frequency);
            writer.AddHierarchy(go);
        }
        std::string error;
        const std::vector<uint8_t> bytes = writer.Write(&error);
        if (!bytes.empty())
            WriteSeed(folder, seed.name, bytes);
        for (GameObject* go : objects)
            DestroyObjectHighLevel(go);
    }
}

// What the trees and the particles ask of the listed zones, and each loaded zone, listed or not
// (a scene loaded without activation lists none), asked directly, at boxes near and far.
inline void BlowLoadedWind()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const AABB boxes[] = {AABB::zero, AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)),
                          AABB(Vector3f(1e30f, -1e30f, 1e30f), Vector3f(1e30f, 1e30f, 1e30f)),
                          AABB(Vector3f(nan, 0.0f, 0.0f), Vector3f(1.0f, nan, 1.0f))};
    WindManager& manager = WindManager::GetInstance();
    dynamic_array<Object*> zones(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<WindZone>(), zones, false);
    for (const AABB& box : boxes)
    {
        manager.ComputeWindForce(box);
        manager.ComputeWindForce(box, 1e7f);
        for (Object* object : zones)
        {
            const WindZone& zone = *static_cast<WindZone*>(object);
            zone.ComputeWindForce(box, 3.0f);
            Vector4f v(0.0f, 0.0f, 0.0f, 0.0f);
            if (!zone.ComputeWindVector(box, v))
                continue;
            const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            if (!(std::fabs(length - 1.0f) < 1e-3f))
                abort();
        }
    }
    if (const IWind* wind = GetIWind())
    {
        CachedWindZone cached[8];
        wind->CacheWindZones(3.0f, cached, wind->GetWindZoneCount() < 8 ? wind->GetWindZoneCount() : 8);
    }
}
} // namespace fuzz
