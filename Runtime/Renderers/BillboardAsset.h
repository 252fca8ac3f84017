#pragma once
// A flat stand-in for a complex object seen from afar (persistent class 226): a small 2D outline
// mesh, the rectangles of its pre-rendered images in an atlas, its width, height and bottom offset,
// and the material that draws it. The data is a record shared copy-on-write with render nodes and
// batch jobs, so an asset may change or go while a frame still draws the old data. The asset tells
// the renderers that display it when it is destroyed or its bounds change. Main thread.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/ThreadSharedObject.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

class Material;

class SharedBillboardData : public ThreadSharedObject
{
public:
    explicit SharedBillboardData(MemLabelIdentifier label)
        : ThreadSharedObject(label), imageTexCoords(label), vertices(label), indices(label)
    {
    }
    // A private copy with a count of 1 and the same label.
    SharedBillboardData* Clone() const;
    // Every index names a vertex and the indices make whole triangles; set by the asset after each
    // change. Data that is not drawable draws nothing.
    bool IsDrawable() const { return drawable; }

    float width = 0.0F;
    float height = 0.0F;
    float bottom = 0.0F;
    // An image stored rotated in the atlas has its z and w negated.
    dynamic_array<Vector4f> imageTexCoords;
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    bool drawable = true;
};

class IBillboardAssetListener
{
public:
    virtual void OnAssetDeleted() = 0;
    virtual void OnBoundsChanged() = 0;

protected:
    ~IBillboardAssetListener() = default;
};

// An entry of an asset's listener list; a null previous link means in no list.
struct BillboardListenerNode
{
    BillboardListenerNode* prev = nullptr;
    BillboardListenerNode* next = nullptr;
    IBillboardAssetListener* owner = nullptr;

    bool IsLinked() const { return prev != nullptr; }
    void Unlink();
};

class BillboardAsset : public NamedObject
{
    TAVLO_DECLARE_OBJECT(BillboardAsset, NamedObject)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    BillboardAsset(MemLabelIdentifier label, ObjectCreationMode mode);
    ~BillboardAsset() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void Reset() override;

    float GetWidth() const { return m_Data->width; }
    float GetHeight() const { return m_Data->height; }
    float GetBottom() const { return m_Data->bottom; }
    // An equal value changes nothing; another (or NaN) tells every listener the bounds changed.
    void SetWidth(float width);
    void SetHeight(float height);
    void SetBottom(float bottom);
    size_t GetNumImages() const { return m_Data->imageTexCoords.size(); }
    size_t GetNumVertices() const { return m_Data->vertices.size(); }
    size_t GetNumIndices() const { return m_Data->indices.size(); }
    // Replace a whole array; they notify nobody. Indices that name no vertex, or a count that is not
    // a multiple of 3, make the asset draw nothing (one error names it).
    void SetImages(const Vector4f* images, size_t count);
    void SetVertices(const Vector2f* vertices, size_t count);
    void SetIndices(const uint16_t* indices, size_t count);
    PPtr<Material> GetMaterial() const { return m_Material; }
    void SetMaterial(PPtr<Material> material) { m_Material = material; }

    // Centre (0, bottom + height / 2, 0), extents (width / 2, height / 2, width / 2).
    AABB GetBounds() const;
    // The data with one reference added for the caller.
    SharedBillboardData* AcquireBillboardData() const;
    const SharedBillboardData& GetData() const { return *m_Data; }
    void UnshareData();

    void AddListener(BillboardListenerNode& node);
    size_t GetListenerCount() const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    void ThreadedCleanup();

private:
    void SetBoundsValue(float SharedBillboardData::*field, float value);
    void NotifyBoundsChanged();
    // Recomputes whether the data is drawable; logs once when it stops being so.
    void ValidateIndices();

    SharedBillboardData* m_Data = nullptr;
    PPtr<Material> m_Material;
    BillboardListenerNode m_Listeners;
};

template<class TransferFunction>
void BillboardAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if (transfer.IsReading())
        UnshareData();
    SharedBillboardData& data = *m_Data;
    transfer.Transfer(data.width, "width");
    // Stored before the height although it follows it in memory.
    transfer.Transfer(data.bottom, "bottom");
    transfer.Transfer(data.height, "height");
    transfer.Transfer(data.imageTexCoords, "imageTexCoords");
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
    {
        dynamic_array<uint8_t> rotated(kMemTempAlloc);
        transfer.Transfer(rotated, "rotated");
        for (size_t i = 0; i < rotated.size() && i < data.imageTexCoords.size(); ++i)
            if (rotated[i] != 0)
            {
                data.imageTexCoords[i].z = -data.imageTexCoords[i].z;
                data.imageTexCoords[i].w = -data.imageTexCoords[i].w;
            }
    }
    transfer.Transfer(data.vertices, "vertices");
    transfer.Transfer(data.indices, "indices");
    transfer.Align();
    transfer.Transfer(m_Material, "material");
    if (transfer.IsReading())
        ValidateIndices();
}
