#pragma once
// The component that names the mesh a game object draws (persistent class 33). It pushes the mesh into
// the game object's mesh renderer whenever either side changes (loading, assignment, a renderer added
// later, the filter removed) and sends "OnMeshFilterChanged". Main thread.
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"

class Mesh;
class MeshRenderer;

class MeshFilter : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(MeshFilter, Tavlo::Component)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    MeshFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    ~MeshFilter() override { ThreadedCleanup(); }

    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void WillDestroyComponent() override;

    void SetSharedMesh(PPtr<Mesh> mesh);
    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    // The filter's own copy of its mesh, made (and given to the renderer) on first request.
    Mesh* GetInstantiatedMesh();
    void SetInstantiatedMesh(Mesh* mesh);
    // Gives the renderer the mesh when its mesh differs, then tells the game object.
    void AssignMeshToRenderer();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Mesh, "m_Mesh");
    }

protected:
    void ThreadedCleanup() {}

private:
    MeshRenderer* FindRenderer() const;
    void NotifyFilterChanged();

    PPtr<Mesh> m_Mesh;
};
