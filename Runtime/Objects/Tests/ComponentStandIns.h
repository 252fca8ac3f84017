#pragma once
// Stand-ins of the renderer, mesh filter and collider classes under their real names and class
// identifiers, for the object-model tests that need them before those classes exist: component
// addition (requirements, conflicts) and the unused-asset collection (their references, stored
// under the field names of the real stored forms).
#include <vector>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/PPtr.h"

class Renderer : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(Renderer, Tavlo::Component)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    Renderer(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Materials, "m_Materials");
        transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot");
        transfer.Transfer(m_ProbeAnchor, "m_ProbeAnchor");
        transfer.Transfer(m_LightProbeVolumeOverride, "m_LightProbeVolumeOverride");
    }
    std::vector<PPtr<Object>> m_Materials;
    PPtr<Object> m_StaticBatchRoot;
    PPtr<Object> m_ProbeAnchor;
    PPtr<Object> m_LightProbeVolumeOverride;
};

class MeshRenderer : public Renderer
{
    TAVLO_DECLARE_OBJECT(MeshRenderer, Renderer)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    MeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : Renderer(label, mode) {}
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_AdditionalVertexStreams, "m_AdditionalVertexStreams");
    }
    PPtr<Object> m_AdditionalVertexStreams;
};

class MeshFilter : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(MeshFilter, Tavlo::Component)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    MeshFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Mesh, "m_Mesh");
    }
    PPtr<Object> m_Mesh;
};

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
