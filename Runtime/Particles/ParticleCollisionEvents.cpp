#include "Runtime/Particles/ParticleCollisionEvents.h"

#include <algorithm>

#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/PPtr.h"

void CollisionEvents::SortEvents()
{
    if (m_Events.empty())
        return;
    std::sort(m_Events.begin(), m_Events.end(), [](const ParticleCollisionEvent& a, const ParticleCollisionEvent& b)
              { return a.rigidBodyOrColliderInstanceID < b.rigidBodyOrColliderInstanceID; });
}

void CollisionEvents::SendEvents(Tavlo::Component& system) const
{
    GameObject* own = system.GetGameObjectPtr();
    if (own == nullptr)
        return;
    int previous = 0;
    for (const ParticleCollisionEvent& event : m_Events)
    {
        if (event.rigidBodyOrColliderInstanceID == previous)
            continue;
        Object* object = PPtrDetail::InstanceIDToObject(event.rigidBodyOrColliderInstanceID);
        Tavlo::Component* component = dynamic_pptr_cast<Tavlo::Component>(object);
        GameObject* other = component != nullptr ? component->GetGameObjectPtr() : dynamic_pptr_cast<GameObject>(object);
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
