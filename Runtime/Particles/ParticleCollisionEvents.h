#pragma once
// The collisions of one update, recorded by the collision module in the job and delivered to the
// system's and the collider's game objects on the main thread afterwards.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"

namespace Tavlo
{
class Component;
}

struct ParticleCollisionEvent
{
    Vector3f intersection;
    Vector3f normal;
    Vector3f velocity;
    int32_t colliderInstanceID;
    int32_t rigidBodyOrColliderInstanceID;
};

// The part of an event that scripts see (the managed ParticleCollisionEvent, 40 bytes).
struct MonoParticleCollisionEvent
{
    Vector3f intersection;
    Vector3f normal;
    Vector3f velocity;
    int32_t colliderInstanceID;
};
static_assert(sizeof(MonoParticleCollisionEvent) == 40, "the managed record's layout");

class CollisionEvents
{
public:
    CollisionEvents() : m_Events(kMemDynamicArray) {}

    void Clear() { m_Events.resize_uninitialized(0); }
    // A refused growth drops the event (its collision still happened).
    bool Add(const ParticleCollisionEvent& event) { return m_Events.push_back(event); }
    void SortEvents();
    // "OnParticleCollision" once per collider met: to the system's game object with the collider's,
    // then to the collider's with the system's. The events must be sorted.
    void SendEvents(Tavlo::Component& system) const;
    // The events of the first hit body whose game object is gameObjectInstanceID (a body that no
    // longer resolves counts as game object 0), at most max of them; returns how many were copied.
    // The events must be sorted.
    int GetEvents(int gameObjectInstanceID, MonoParticleCollisionEvent* out, int max) const;
    size_t size() const { return m_Events.size(); }
    const ParticleCollisionEvent& operator[](size_t i) const { return m_Events[i]; }

private:
    dynamic_array<ParticleCollisionEvent> m_Events;
};

class ParticleSystemParticles;
struct ParticleSystemParticle;

// The particles the trigger module reported, by list: inside and outside are those of the last
// test; enter and exit gather until the system delivers them. Filled in the update job, read and
// emptied on the main thread afterwards.
class TriggerEvents
{
public:
    enum EventType
    {
        kInside = 0,
        kOutside = 1,
        kEnter = 2,
        kExit = 3,
        kEventTypeCount = 4
    };

    TriggerEvents()
        : m_Lists{dynamic_array<uint32_t>(kMemDynamicArray), dynamic_array<uint32_t>(kMemDynamicArray),
                  dynamic_array<uint32_t>(kMemDynamicArray), dynamic_array<uint32_t>(kMemDynamicArray)}
    {
    }

    void Clear()
    {
        for (dynamic_array<uint32_t>& list : m_Lists)
            list.resize_uninitialized(0);
    }
    void Clear(EventType type) { m_Lists[type].resize_uninitialized(0); }
    // A refused growth drops the entry (the particle still met the collider).
    bool Add(EventType type, uint32_t particle) { return m_Lists[type].push_back(particle); }
    size_t size(EventType type) const { return m_Lists[type].size(); }
    uint32_t operator()(EventType type, size_t i) const { return m_Lists[type][i]; }
    // The particles of a list as records, at most max of them in list order; returns how many.
    int GetEvents(EventType type, const ParticleSystemParticles& particles, ParticleSystemParticle* out, int max) const;

private:
    dynamic_array<uint32_t> m_Lists[kEventTypeCount];
};
