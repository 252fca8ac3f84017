#include "Runtime/Wind/WindZone.h"

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectTransfer.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"

TAVLO_IMPLEMENT_CLASS(WindZone, "WindZone", "", 182, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(WindZone)

WindZone::WindZone(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    m_Node.m_Zone = this;
}

WindZone::~WindZone()
{
    WindManager::Remove(m_Node);
    ThreadedCleanup();
}

void WindZone::Reset()
{
    Behaviour::Reset();
    ResetDefaultValues();
}

void WindZone::ResetDefaultValues()
{
    m_Mode = kWindZoneDirectional;
    m_Radius = 20.0F;
    m_WindMain = 1.0F;
    m_WindTurbulence = 1.0F;
    m_WindPulseMagnitude = 0.5F;
    m_WindPulseFrequency = 0.01F;
}

void WindZone::AddToManager()
{
    WindManager::GetInstance().Append(m_Node);
}

void WindZone::RemoveFromManager()
{
    WindManager::Remove(m_Node);
}

template<class TransferFunction>
void WindZone::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_WindMain, "m_WindMain");
    transfer.Transfer(m_WindTurbulence, "m_WindTurbulence");
    transfer.Transfer(m_WindPulseMagnitude, "m_WindPulseMagnitude");
    transfer.Transfer(m_WindPulseFrequency, "m_WindPulseFrequency");
}

WindManager::WindManager()
{
    m_Head.m_Prev = &m_Head;
    m_Head.m_Next = &m_Head;
}

WindManager::~WindManager()
{
    WindZoneNode* node = m_Head.m_Next;
    while (node != &m_Head)
    {
        WindZoneNode* next = node->m_Next;
        node->m_Prev = nullptr;
        node->m_Next = nullptr;
        node = next;
    }
    m_Head.m_Prev = nullptr;
    m_Head.m_Next = nullptr;
}

WindManager& WindManager::GetInstance()
{
    static WindManager s_WindManager;
    return s_WindManager;
}

void WindManager::Append(WindZoneNode& node)
{
    Remove(node);
    node.m_Prev = m_Head.m_Prev;
    node.m_Next = &m_Head;
    m_Head.m_Prev->m_Next = &node;
    m_Head.m_Prev = &node;
}

void WindManager::Remove(WindZoneNode& node)
{
    if (!node.IsInList())
        return;
    node.m_Prev->m_Next = node.m_Next;
    node.m_Next->m_Prev = node.m_Prev;
    node.m_Prev = nullptr;
    node.m_Next = nullptr;
}
