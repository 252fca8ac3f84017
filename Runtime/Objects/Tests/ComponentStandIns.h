#pragma once
// Stand-ins of the collider classes under their real names and class identifiers, for the
// object-model tests that need them before those classes exist: component addition (requirements,
// conflicts) and the unused-asset collection (their references, stored under the field names of the
// real stored forms). The renderer, mesh renderer and mesh filter are the engine's own.
#include <vector>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"

class Collider : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(Collider, Tavlo::Component)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    Collider(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Material, "m_Material");
    }
    PPtr<Object> m_Material;
};

class BoxCollider : public Collider
{
    TAVLO_DECLARE_OBJECT(BoxCollider, Collider)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    BoxCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Collider(label, mode) {}
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }
};

class MeshCollider : public Collider
{
    TAVLO_DECLARE_OBJECT(MeshCollider, Collider)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    MeshCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Collider(label, mode) {}
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Mesh, "m_Mesh");
    }
    PPtr<Object> m_Mesh;
};
