/*
 * Groups recorded collisions by the body they hit, then turns them into game object messages and
 * script records. SortEvents has to run first: GetEvents and SendEvents both treat neighbouring
 * events with equal body IDs as one body. Trigger lists hold only particle indices, so their
 * records are read from the particle storage at the moment of the call.
 */
#include "Runtime/Particles/ParticleCollisionEvents.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Particles/ParticleSystemParticles.h"

void CollisionEvents::SortEvents()
{
    if (m_Events.empty())
        return;
    // The sort is not stable, so events of one body may change their order among themselves.
    std::sort(m_Events.begin(), m_Events.end(), [](const ParticleCollisionEvent& a, const ParticleCollisionEvent& b)
              { return a.rigidBodyOrColliderInstanceID < b.rigidBodyOrColliderInstanceID; });
}

namespace
{
// The game object of the body an event names: the component's, or the object itself when it is
// one; null when it no longer resolves.
GameObject* GameObjectOfBody(int instanceID)
{
    Object* object = PPtrDetail::InstanceIDToObject(instanceID);
    if (Tavlo::Component* component = dynamic_pptr_cast<Tavlo::Component>(object))
        return component->GetGameObjectPtr();
    return dynamic_pptr_cast<GameObject>(object);
}
} // namespace

// A linear search resolves bodies until one belongs to the game object, then copies that body's
// run. With sorted bodies 3, 3, 7 and a request for the object of 7, first is 2 and one record is
// copied. A second body of the same object is not included.
int CollisionEvents::GetEvents(int gameObjectInstanceID, MonoParticleCollisionEvent* out, int max) const
{
    const size_t n = m_Events.size();
    size_t first = 0;
    for (; first < n; ++first)
    {
        const GameObject* go = GameObjectOfBody(m_Events[first].rigidBodyOrColliderInstanceID);
        if ((go != nullptr ? go->GetInstanceID() : 0) == gameObjectInstanceID)
            break;
    }
    if (first == n || max <= 0)
        return 0;
    const int body = m_Events[first].rigidBodyOrColliderInstanceID;
    int copied = 0;
    for (size_t i = first; i < n && copied < max && m_Events[i].rigidBodyOrColliderInstanceID == body; ++i)
    {
        const ParticleCollisionEvent& event = m_Events[i];
        out[copied++] = {event.intersection, event.normal, event.velocity, event.colliderInstanceID};
    }
    return copied;
}

void CollisionEvents::SendEvents(Tavlo::Component& system) const
{
    GameObject* own = system.GetGameObjectPtr();
    if (own == nullptr)
        return;
    int previous = 0;
    for (const ParticleCollisionEvent& event : m_Events)
    {
        // Sorted bodies 3, 3, 7 give two pairs of messages, one for 3 and one for 7.
        if (event.rigidBodyOrColliderInstanceID == previous)
            continue;
        GameObject* other = GameObjectOfBody(event.rigidBodyOrColliderInstanceID);
        if (other == nullptr)
            continue;
        MessageData toOwn, toOther;
        toOwn.SetData<Object*>(other, TypeOf<GameObject>());
        toOther.SetData<Object*>(own, TypeOf<GameObject>());
        own->SendMessageAny(MessageIdentifier::kParticleCollisionEvent, toOwn);
        other->SendMessageAny(MessageIdentifier::kParticleCollisionEvent, toOther);
        previous = event.rigidBodyOrColliderInstanceID;
    }
}

int TriggerEvents::GetEvents(EventType type, const ParticleSystemParticles& particles, ParticleSystemParticle* out,
                             int max) const
{
    const dynamic_array<uint32_t>& list = m_Lists[type];
    // The sign is tested before the cast, since a negative max would become a huge size_t.
    const size_t n = max > 0 ? std::min(list.size(), size_t(max)) : 0;
    for (size_t i = 0; i < n; ++i)
    {
        // An entry left behind by a particle that has gone since reads as an empty record, so that
        // the records keep their places in the list.
        if (list[i] < particles.array_size())
            particles.CopyToArrayAOS(out + i, 1, list[i]);
        else
            memset(static_cast<void*>(out + i), 0, sizeof(ParticleSystemParticle));
    }
    // Counts the zeroed records too.
    return int(n);
}
