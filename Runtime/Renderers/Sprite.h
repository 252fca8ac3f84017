#pragma once
// Sprite assets: which rectangle of a texture is drawn, around which pivot, at how many pixels per
// world unit, and with which geometry (a quad or a tight mesh in world units around the pivot). The
// geometry lives in a reference-counted record so render nodes on job threads can keep drawing it
// while the main thread replaces it (copy-on-write). Sprites change on the main thread only.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/ThreadSharedObject.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

class Sprite;
class SpriteRenderer;
class Texture2D;

enum SpriteMeshType
{
    kSpriteMeshTypeFullRect = 0,
    kSpriteMeshTypeTight = 1
};

enum SpritePackingRotation
{
    kSPRNone = 0,
    kSPRFlipHorizontal = 1,
    kSPRFlipVertical = 2,
    kSPRRotate180 = 3,
    kSPRRotate90 = 4
};

struct SpriteVertex
{
    Vector3f pos = Vector3f(0, 0, 0);
    Vector2f uv = Vector2f(0, 0);

    static const char* GetTypeString() { return "SpriteVertex"; }
    // Only positions are stored; texture coordinates are computed at load. Files of version 1 still
    // carry them.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(pos, "pos");
        if (transfer.IsOldVersion(1))
            transfer.Transfer(uv, "uv");
    }
};

class SharedSpriteRenderData : public ThreadSharedObject
{
public:
    SharedSpriteRenderData() : ThreadSharedObject(kMemSprites) {}

    dynamic_array<SpriteVertex> vertices;
    dynamic_array<uint16_t> indices;
};

struct SpriteRenderData
{
    SpriteRenderData();
    SpriteRenderData(const SpriteRenderData& other);
    SpriteRenderData& operator=(const SpriteRenderData& other);
    ~SpriteRenderData();

    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture; // the alpha kept apart from texture; none when texture has its own
    Rectf textureRect;            // texels of texture
    Vector2f textureRectOffset = Vector2f(0, 0);
    uint32_t settingsRaw = 0; // bit 0 packed, 1 packing mode, 2-5 rotation, 6 mesh type
    Vector4f uvTransform = Vector4f(1, 0, 1, 0);

    SpritePackingRotation GetPackingRotation() const { return SpritePackingRotation((settingsRaw >> 2) & 0xF); }
    void SetPackingRotation(SpritePackingRotation rotation)
    {
        settingsRaw = (settingsRaw & ~(0xFu << 2)) | ((uint32_t(rotation) & 0xFu) << 2);
    }

    // The geometry, created when missing. Read-only for everyone but this render data.
    const SharedSpriteRenderData& GetSharedData() const;
    // One more reference to the geometry; the caller releases it.
    SharedSpriteRenderData* AcquireSharedData();
    // Makes the geometry private to this render data before it is written.
    void UnshareData();

    void SetDirty() { m_UVPending = true; }
    bool IsUVCalculationPending() const { return m_UVPending; }
    // Computes the texture coordinates when pending or forced and the texture resolves; pivot and
    // rect are the owning sprite's.
    void CalculateUVsIfNeeded(bool force, const Vector2f& pivot, const Rectf& rect) const;
    static void RecalculateUVs(dynamic_array<SpriteVertex>& vertices, const Texture2D& texture, const Vector2f& pivot,
                               const Rectf& rect, const Vector4f& uvTransform, const Rectf& textureRect,
                               const Vector2f& textureRectOffset, SpritePackingRotation rotation);

    // Two triangles over the whole rectangle: top-left, top-right, bottom-left, bottom-right.
    void GenerateQuadMesh(const Rectf& rect, const Vector2f& offset, float pixelsToUnits);
    // The tight mesh traced from the texture's alpha (or from the given outlines).
    void GenerateFullMesh(const Rectf& rect, const Vector2f& offset, float pixelsToUnits, float detail,
                          unsigned extrude, Rectf* outRect, bool isPolygon,
                          std::vector<dynamic_array<Vector2f>>* outlines);

    // Pixel positions in the sprite rectangle become vertices around the pivot; then the texture
    // coordinates are computed.
    void SetVertices(const Vector2f* pixelPositions, size_t count, const Sprite& sprite);
    void SetVertices(const SpriteVertex* vertices, size_t count);
    void SetIndices(const uint16_t* indices, size_t count);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "SpriteRenderData"; }

private:
    SharedSpriteRenderData& EnsureSharedData() const;
    SharedSpriteRenderData& WritableSharedData();

    // Texture coordinates are a cache of the positions: filling it is not a change of the sprite.
    mutable SharedSpriteRenderData* m_SharedData = nullptr;
    mutable bool m_UVPending = true;
};

class Sprite : public NamedObject
{
    TAVLO_DECLARE_OBJECT(Sprite, NamedObject)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    Sprite(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Sprite() override { ThreadedCleanup(); }

    using OutlinePaths = std::vector<dynamic_array<Vector2f>>;

    void Initialize(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsToUnits, unsigned extrude,
                    SpriteMeshType meshType, const Vector4f& border, float detail, bool isPolygon,
                    OutlinePaths* outlines = nullptr);
    static Vector2f PivotToOffset(const Rectf& rect, const Vector2f& pivot);

    // The sprite's rectangle (its width over its height is its aspect).
    const Rectf& GetRect() const { return m_Rect; }
    void SetRect(const Rectf& rect) { m_Rect = rect; }
    const Vector2f& GetOffset() const { return m_Offset; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    const Vector4f& GetBorder() const { return m_Border; }
    float GetPixelsToUnits() const { return m_PixelsToUnits; }
    unsigned GetExtrude() const { return m_Extrude; }
    bool IsPolygon() const { return m_IsPolygon; }

    // What the player draws: there is one render data whatever the flag says.
    const SpriteRenderData& GetRenderDataForPlayMode() const { return m_RD; }
    SpriteRenderData& GetRenderData(bool = false) { return m_RD; }
    const SpriteRenderData& GetRenderData(bool = false) const { return m_RD; }

    // Texture-space rectangles (min u, min v, max u, max v) and the margins cut off by packing.
    Vector4f GetOuterUVs(bool = false) const;
    Vector4f GetInnerUVs(bool = false) const;
    Vector4f GetPadding(bool = false) const;
    AABB GetBounds(const Vector2f& position = Vector2f(0, 0), bool flipX = false, bool flipY = false) const;

    // Replaces the mesh with geometry given in pixels from the rectangle's lower-left corner; false,
    // with an error and nothing changed, for invalid geometry.
    bool OverrideGeometry(const Vector2f* vertices, size_t vertexCount, const uint16_t* indices, size_t indexCount);
    // The sprite's tight-mesh type bit: scripts may replace the geometry only then.
    bool CanAccessFromScript() const { return (m_RD.settingsRaw & (1u << 6)) != 0; }

    // Replaces paths with the sprite's outline in world units around the pivot (extrude < 0: the
    // sprite's own extrusion).
    void GenerateOutline(float detail, unsigned char alphaTolerance, bool holeDetection, OutlinePaths& paths,
                         int extrude);

    // After the textures were reloaded: every loaded sprite recomputes its texture coordinates.
    static void ReloadAll();

    // Renderers that cache a pointer to this sprite. A renderer links its node while it caches the
    // sprite and unlinks it when it drops it.
    struct UserNode
    {
        UserNode* previous = this;
        UserNode* next = this;
        SpriteRenderer* owner = nullptr;
        bool IsLinked() const { return next != this; }
        void Unlink()
        {
            previous->next = next;
            next->previous = previous;
            previous = next = this;
        }
    };
    void AddUser(UserNode& node);
    // Tells every user that the sprite goes away; the list stays as it is.
    void NotifyObjectUsers();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    void ThreadedCleanup() {}

private:
    // Stored geometry that the draws could not use safely is dropped.
    void CheckLoadedGeometry();

    Rectf m_Rect;
    Vector2f m_Offset = Vector2f(0, 0);
    Vector4f m_Border = Vector4f(0, 0, 0, 0);
    Vector2f m_Pivot = Vector2f(0, 0);
    SpriteRenderData m_RD;
    float m_PixelsToUnits = 100;
    unsigned m_Extrude = 0;
    bool m_IsPolygon = false;
    UserNode m_Users;
};

template<class TransferFunction>
void SpriteRenderData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(texture, "texture");
    transfer.Transfer(alphaTexture, "alphaTexture");
    UnshareData();
    SharedSpriteRenderData& shared = EnsureSharedData();
    transfer.Transfer(shared.vertices, "vertices");
    transfer.Transfer(shared.indices, "indices");
    transfer.Align();
    transfer.Transfer(textureRect, "textureRect");
    transfer.Transfer(textureRectOffset, "textureRectOffset");
    transfer.Transfer(settingsRaw, "settingsRaw");
    transfer.Transfer(uvTransform, "uvTransform");
}

template<class TransferFunction>
void Sprite::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Rect, "m_Rect");
    transfer.Transfer(m_Offset, "m_Offset");
    transfer.Transfer(m_Border, "m_Border");
    transfer.Transfer(m_PixelsToUnits, "m_PixelsToUnits");
    transfer.Transfer(m_Pivot, "m_Pivot");
    transfer.Transfer(m_Extrude, "m_Extrude");
    transfer.Transfer(m_IsPolygon, "m_IsPolygon");
    transfer.Align();
    transfer.Transfer(m_RD, "m_RD");
    transfer.Align();
    if (transfer.IsReading())
        CheckLoadedGeometry();
}
