#pragma once
// Draws the mesh its game object's mesh filter names (persistent class 23), one material slot per
// sub-mesh. It caches the resolved mesh (and the mesh of additional vertex streams), listens to their
// change messages through their user lists, and takes its local bounds from the mesh or from the
// sub-meshes of its static batch. Main thread.
#include "Runtime/Objects/UserList.h"
#include "Runtime/Renderers/Renderer.h"

class Mesh;
struct RenderNodeQueuePrepareThreadContext;

class MeshRenderer : public Renderer
{
    TAVLO_DECLARE_OBJECT(MeshRenderer, Renderer)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    MeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MeshRenderer() override;

    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void Deactivate(DeactivateOperation operation) override { Renderer::Deactivate(operation); }
    void UpdateLocalAABB() override;
    // A node drawing the cached mesh (-1 without one); batching flags as flattening leaves them.
    int AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source) override;
    // The cached mesh's instance identifier when statically batched, else 0.
    int GetStaticBatchIndex() const override;
    int GetMeshStaticBatchIndex() const { return GetStaticBatchIndex(); }

    void SetSharedMesh(PPtr<Mesh> mesh);
    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    void SetAdditionalVertexStreams(PPtr<Mesh> mesh);
    Mesh* GetAdditionalVertexStreams() const;
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    Mesh* GetCachedAdditionalVertexStreams() const { return m_CachedAdditionalVertexStreams; }
    void UpdateCachedMesh();
    // Set by a tree on the same game object while its wind animates the mesh.
    void SetUseTreeWind(bool use) { m_UseTreeWind = use ? 1 : 0; }
    bool GetUseTreeWind() const { return m_UseTreeWind != 0; }

    // The mesh's bounds; with a static batch those of its sub-meshes that exist (the mesh's bounds
    // when none does).
    static void CalculateLocalAABB(AABB& out, const MeshRenderer& renderer, const Mesh& mesh);

    // Node preparation of a run of mesh renderers. The job form (kFromJob) hands on every renderer
    // that needs main-thread work (a transform or bounds refresh, materials not ready for jobs).
    template<bool kFromJob>
    static void PrepareMeshRenderNodes(RenderNodeQueuePrepareThreadContext& context);

    // Mesh messages.
    void OnMeshChanged();
    void OnMeshDeleted();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_AdditionalVertexStreams, "m_AdditionalVertexStreams", TransferMetaFlags(0x1));
    }

protected:
    void ThreadedCleanup() {}

private:
    Mesh* m_CachedMesh = nullptr;
    Mesh* m_CachedAdditionalVertexStreams = nullptr;
    uint8_t m_UseTreeWind = 0;
    UserListNode m_MeshNode;
    UserListNode m_AdditionalStreamsNode;
    PPtr<Mesh> m_Mesh;
    PPtr<Mesh> m_AdditionalVertexStreams;
};
