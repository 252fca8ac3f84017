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
