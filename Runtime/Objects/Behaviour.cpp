/*
 * Keeps a behaviour's place in its manager in step with its enabled flag and its game object's
 * active state. AwakeFromLoad and SetEnabled both end in UpdateEnabledState, which compares the
 * wanted state with m_IsAdded and calls the virtual add or remove only on a change; Deactivate can
 * only remove. The class hooks create and release the four manager instances.
 */
#include "Runtime/Objects/Behaviour.h"

#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialize.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(Behaviour, "Behaviour", "", 8, kClassAbstract, &Behaviour::InitializeClass, nullptr,
                                 &Behaviour::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Behaviour)

void Behaviour::InitializeClass()
{
    CreateInstanceBehaviourManager();
    CreateInstanceFixedBehaviourManager();
    CreateInstanceLateBehaviourManager();
    CreateInstanceUpdateManager();
}

void Behaviour::CleanupClass()
{
    ReleaseInstanceBehaviourManager();
    ReleaseInstanceFixedBehaviourManager();
    ReleaseInstanceLateBehaviourManager();
    ReleaseInstanceUpdateManager();
}

void Behaviour::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Tavlo::Component::AwakeFromLoad(mode);
    UpdateEnabledState(GetGameObjectPtr() != nullptr && GetGameObjectPtr()->IsActive());
}

void Behaviour::UpdateEnabledState(bool active)
{
    if (active)
    {
        const bool enabled = m_Enabled != 0;
        if (enabled == (m_IsAdded != 0))
            return;
        // The flag changes before the virtual call, so a nested call from AddToManager or
        // RemoveFromManager sees the new state and does not repeat the transition.
        m_IsAdded = enabled ? 1 : 0;
        if (enabled)
            AddToManager();
        else
            RemoveFromManager();
    }
    else if (m_IsAdded != 0)
    {
        m_IsAdded = 0;
        RemoveFromManager();
    }
}

void Behaviour::SetEnabled(bool value)
{
    if (GetEnabled() == value)
        return;
    __atomic_store_n(&m_Enabled, uint8_t(value ? 1 : 0), __ATOMIC_RELAXED);
    UpdateEnabledState(GetGameObjectPtr() != nullptr && GetGameObjectPtr()->IsActive());
}

void Behaviour::Deactivate(DeactivateOperation)
{
    if (m_IsAdded == 0)
        return;
    m_IsAdded = 0;
    RemoveFromManager();
}
