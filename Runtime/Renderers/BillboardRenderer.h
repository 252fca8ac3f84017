#pragma once
// Places one billboard at its game object (persistent class 227): it keeps the object's position,
// its horizontal and vertical scale and its rotation about the vertical axis (the billboard itself
// never rotates with the object), and turns itself into render nodes that the billboard batcher
// draws alone or many at once. It listens to its asset for deletion and bounds changes. Main thread.
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Renderers/BillboardAsset.h"
#include "Runtime/Renderers/Renderer.h"

class BillboardRenderer : public Renderer, public IBillboardAssetListener
{
    TAVLO_DECLARE_OBJECT(BillboardRenderer, Renderer)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    // Scale x, scale y, rotation in [0, 2 pi) about the vertical axis, reserved.
    struct BillboardTransform
    {
        float scaleX = 1.0F;
        float scaleY = 1.0F;
        float rotation = 0.0F;
        float reserved = 0.0F;
    };

    BillboardRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~BillboardRenderer() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void UpdateTransformInfo() override;
    void UpdateLocalAABB() override;
    int GetMaterialCount() const override;
    int GetMaterial(int index) const override;
    // No node without an asset or a loadable material (-1).
    int AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source) override;
    // The node of a billboard of the asset drawn with the transform (the renderer's state flattened,
    // one reference on the asset's data held until the node's clean-up); -1 when it cannot be had.
    static int AddBillboardRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source,
                                      const BillboardAsset& asset, const BillboardTransform& transform, int instanceID);
    void OnAssetDeleted() override;
    void OnBoundsChanged() override;

    void SetBillboard(PPtr<BillboardAsset> billboard);
    PPtr<BillboardAsset> GetBillboard() const { return m_Billboard; }
    BillboardAsset* GetCachedAsset() const { return m_CachedAsset; }
    void UpdateCachedBillboard();
    const BillboardTransform& GetBillboardTransform() const { return m_BillboardTransform; }
    // The first oscillation clock of the tree wind that sways this billboard's tree.
    void SetWindTime(float time) { m_WindTime = time; }
    float GetWindTime() const { return m_WindTime; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Billboard, "m_Billboard");
    }

protected:
    void ThreadedCleanup() {}

private:
    PPtr<BillboardAsset> m_Billboard;
    BillboardListenerNode m_ListenerNode;
    BillboardAsset* m_CachedAsset = nullptr;
    BillboardTransform m_BillboardTransform;
    float m_WindTime = 0.0F;
};
