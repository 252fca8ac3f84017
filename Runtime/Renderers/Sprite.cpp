/*
 * Builds a sprite's geometry, keeps its texture coordinates in step with the texture, and tells
 * renderers when the sprite goes away. Initialize turns the pivot into an offset, has
 * SpriteRenderData make a quad or a traced mesh, and marks the coordinates dirty;
 * CalculateUVsIfNeeded later fills them in from the positions, uvTransform and textureRect, so
 * those must be set first. Geometry is written only after the record has been unshared, so other
 * holders of a reference keep the old one unchanged. A ring of user nodes links the sprite to its
 * renderers until MainThreadCleanup notifies them and takes the ring apart.
 */
#include "Runtime/Renderers/Sprite.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Renderers/SpriteOutline.h"
#include "Runtime/Renderers/SpriteRenderer.h"
#include "Runtime/Textures/Texture.h"

TAVLO_IMPLEMENT_CLASS(Sprite, "Sprite", "", 213, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Sprite)

namespace
{
// Textures sit below sprites: this tells them what follows their reload.
RegisterRuntimeInitializeAndCleanup s_SpriteReloadRegistration([](void*)
                                                               { Texture::SetSpriteReloadAll(&Sprite::ReloadAll); },
                                                               [](void*) { Texture::SetSpriteReloadAll(nullptr); });

// Indices are 16 bits wide; with 65535 vertices the highest index in use is 65534.
const int kMaxSpriteVertices = 65535;

// The checks every sprite mesh passes before it reaches the draws: an empty text when the geometry is
// usable, else the reason.
std::string CheckSpriteTriangles(size_t vertexCount, const uint16_t* indices, size_t indexCount)
{
    if (vertexCount > size_t(kMaxSpriteVertices))
        return Format("Vertex array is too large. A sprite mesh may not have more than %d vertices.",
                      kMaxSpriteVertices);
    if (indexCount % 3 != 0)
        return "Invalid triangle index count. The number of supplied triangle indices must be a multiple of 3.";
    // An index equal to the vertex count is already out of range: 4 vertices allow 0 to 3. With no
    // indices the loop does not run, so an empty mesh passes and the pointer is not read.
    for (size_t i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount)
            return Format("Invalid triangle index array. Some indices are referencing out of bounds vertices. "
                          "IndexCount: %d, VertexCount: %d.",
                          int(indexCount), int(vertexCount));
    return std::string();
}

Texture2D* ResolveTexture(const PPtr<Texture2D>& texture)
{
    return texture.IsNull() ? nullptr : static_cast<Texture2D*>(texture);
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// SpriteRenderData

SpriteRenderData::SpriteRenderData() : m_SharedData(TAVLO_NEW(SharedSpriteRenderData, kMemSprites)())
{
}

// Copying shares the geometry record instead of duplicating it; the extra reference is given back
// by the destructor or by a later assignment.
SpriteRenderData::SpriteRenderData(const SpriteRenderData& other)
    : texture(other.texture), alphaTexture(other.alphaTexture), textureRect(other.textureRect),
      textureRectOffset(other.textureRectOffset), settingsRaw(other.settingsRaw), uvTransform(other.uvTransform),
      m_SharedData(other.m_SharedData), m_UVPending(other.m_UVPending)
{
    if (m_SharedData != nullptr)
        m_SharedData->Retain();
}

SpriteRenderData& SpriteRenderData::operator=(const SpriteRenderData& other)
{
    if (this == &other)
        return *this;
    texture = other.texture;
    alphaTexture = other.alphaTexture;
    textureRect = other.textureRect;
    textureRectOffset = other.textureRectOffset;
    settingsRaw = other.settingsRaw;
    uvTransform = other.uvTransform;
    m_UVPending = other.m_UVPending;
    // The new reference is taken before the old one is dropped. If both sides already share one
    // record held by them alone, its count goes 2, 3, 2 and never nears zero.
    if (other.m_SharedData != nullptr)
        other.m_SharedData->Retain();
    if (m_SharedData != nullptr)
        m_SharedData->Release();
    m_SharedData = other.m_SharedData;
    return *this;
}

SpriteRenderData::~SpriteRenderData()
{
    if (m_SharedData != nullptr)
        m_SharedData->Release();
}

// A new record comes with one reference, which belongs to this render data; that is why nothing is
// retained here or in the constructor.
SharedSpriteRenderData& SpriteRenderData::EnsureSharedData() const
{
    if (m_SharedData == nullptr)
        m_SharedData = TAVLO_NEW(SharedSpriteRenderData, kMemSprites)();
    return *m_SharedData;
}

const SharedSpriteRenderData& SpriteRenderData::GetSharedData() const
{
    return EnsureSharedData();
}

// The reference keeps the record alive and, by raising the count above one, makes the next write
// here go to a copy instead of under the holder's feet.
SharedSpriteRenderData* SpriteRenderData::AcquireSharedData()
{
    SharedSpriteRenderData& shared = EnsureSharedData();
    shared.Retain();
    return &shared;
}

void SpriteRenderData::UnshareData()
{
    // A count of one means this render data is the sole holder and may write in place. If another
    // holder lets go just after the test, the cost is one needless copy.
    if (m_SharedData == nullptr || m_SharedData->GetRefCount() == 1)
        return;
    SharedSpriteRenderData* copy = TAVLO_NEW(SharedSpriteRenderData, kMemSprites)();
    // The labels are set before the contents are assigned, so the copied arrays are allocated
    // under the same labels as the originals.
    copy->vertices.set_memory_label(m_SharedData->vertices.get_memory_label());
    copy->indices.set_memory_label(m_SharedData->indices.get_memory_label());
    copy->vertices.assign(m_SharedData->vertices.begin(), m_SharedData->vertices.end());
    copy->indices.assign(m_SharedData->indices.begin(), m_SharedData->indices.end());
    // Released only after the copy is complete, since this may be the last reference by now.
    m_SharedData->Release();
    m_SharedData = copy;
}

// References obtained from GetSharedData before this call may point to the old record; use the one
// returned here for writing.
SharedSpriteRenderData& SpriteRenderData::WritableSharedData()
{
    UnshareData();
    return EnsureSharedData();
}

void SpriteRenderData::CalculateUVsIfNeeded(bool force, const Vector2f& pivot, const Rectf& rect) const
{
    if (!m_UVPending && !force)
        return;
    Texture2D* tex = ResolveTexture(texture);
    // An unresolved texture leaves the pending flag as it is, so pending coordinates are tried
    // again on a later call.
    if (tex == nullptr)
        return;
    // The cached coordinates belong to this render data alone once unshared.
    SpriteRenderData& self = const_cast<SpriteRenderData&>(*this);
    SharedSpriteRenderData& shared = self.WritableSharedData();
    RecalculateUVs(shared.vertices, *tex, pivot, rect, uvTransform, textureRect, textureRectOffset,
                   GetPackingRotation());
    m_UVPending = false;
}

// Maps each position back to a texel with uvTransform (scale x, shift x, scale y, shift y) and
// divides by the texture size. For a packed sprite the result is then mirrored inside textureRect
// or has its axes swapped.
void SpriteRenderData::RecalculateUVs(dynamic_array<SpriteVertex>& vertices, const Texture2D& texture,
                                      const Vector2f& pivot, const Rectf& rect, const Vector4f& s,
                                      const Rectf& textureRect, const Vector2f& textureRectOffset,
                                      SpritePackingRotation rotation)
{
    // The rotation field has four bits and can hold values up to 15; those above the last known
    // rotation leave the coordinates untouched.
    if (int(rotation) > int(kSPRRotate90))
        return;
    const float w = float(texture.GetGPUWidth());
    const float h = float(texture.GetGPUHeight());
    // The shift in s.y is the rectangle's x plus the pivot in pixels. Taking the pivot off and
    // adding textureRectOffset gives the left edge of textureRect, and its width leads to the
    // right edge.
    const float rightEdge = ((s.y - rect.width * pivot.x) + textureRect.width) + textureRectOffset.x;
    const float right = rightEdge / w;
    const float left = (rightEdge - textureRect.width) / w;
    const float topEdge = ((s.w - rect.height * pivot.y) + textureRect.height) + textureRectOffset.y;
    const float top = topEdge / h;
    const float bottom = (topEdge - textureRect.height) / h;
    for (SpriteVertex& v : vertices)
    {
        const float x = v.pos.x;
        const float y = v.pos.y;
        // With scale 100 and shift 50, x = -0.5 lands on texel 0 and x = 0.5 on texel 100.
        const float pu = (x * s.x + s.y) / w;
        const float pv = (y * s.z + s.w) / h;
        switch (rotation)
        {
        case kSPRFlipHorizontal:
            // Mirrors between the two edges: with edges at texels 32 and 64, a point at 40 moves
            // to 64 - 40 + 32 = 56.
            v.uv = Vector2f((right - pu) + left, pv);
            break;
        case kSPRFlipVertical:
            v.uv = Vector2f(pu, (top - pv) + bottom);
            break;
        case kSPRRotate180:
            v.uv = Vector2f((right - pu) + left, (top - pv) + bottom);
            break;
        case kSPRRotate90:
            // The axes trade places: the vertex's y picks the column and its x the row, each with
            // the scale and shift of the axis it now drives.
            v.uv = Vector2f((y * s.x + s.y) / w, (x * s.z + s.w) / h);
            break;
        default:
            v.uv = Vector2f(pu, pv);
            break;
        }
    }
}

void SpriteRenderData::GenerateQuadMesh(const Rectf& rect, const Vector2f& offset, float p)
{
    SharedSpriteRenderData& shared = WritableSharedData();
    const float hw = rect.width * 0.5f;
    const float hh = 0.5f * rect.height;
    // The shift is the pivot's place in the texture, so that position times p plus shift gives a
    // texel. A 100 by 50 rectangle at the origin with a centred pivot and p = 100 gives (100, 50,
    // 100, 25).
    uvTransform = Vector4f(p, rect.x + hw + offset.x, p, rect.y + hh + offset.y);
    shared.vertices.resize_uninitialized(4);
    // Subtracting the offset puts the pivot at the origin. In the same example this corner is
    // (-0.5, 0.25), which uvTransform takes back to texel (0, 50).
    shared.vertices[0].pos = Vector3f((-hw - offset.x) / p, (hh - offset.y) / p, 0);
    shared.vertices[1].pos = Vector3f((hw - offset.x) / p, (hh - offset.y) / p, 0);
    shared.vertices[2].pos = Vector3f((-hw - offset.x) / p, (-hh - offset.y) / p, 0);
    shared.vertices[3].pos = Vector3f((hw - offset.x) / p, (-hh - offset.y) / p, 0);
    // The array was resized without initialization, so the coordinates need a defined value until
    // they are computed.
    for (SpriteVertex& v : shared.vertices)
        v.uv = Vector2f(0, 0);
    // Both triangles run clockwise with y pointing up and share the diagonal from top-right to
    // bottom-left.
    static const uint16_t kQuadIndices[6] = {0, 1, 2, 2, 1, 3};
    shared.indices.assign(kQuadIndices, kQuadIndices + 6);
}

// Traces with zero alpha tolerance and hole detection on. For a polygon sprite the given outlines
// replace the trace if there are any; outRect comes back relative to the cropped rectangle, not to
// the texture.
void SpriteRenderData::GenerateFullMesh(const Rectf& rect, const Vector2f& offset, float pixelsToUnits, float detail,
                                        unsigned extrude, Rectf* outRect, bool isPolygon,
                                        std::vector<dynamic_array<Vector2f>>* outlines)
{
    SharedSpriteRenderData& shared = WritableSharedData();
    GenerateSpriteOutline(texture, pixelsToUnits, rect, offset, detail, 0, true, extrude, 1, isPolygon, outlines,
                          &shared.vertices, &shared.indices, outRect, &uvTransform);
}

// Uses uvTransform as it stands, so a caller that changes the mapping must store it before calling
// this.
void SpriteRenderData::SetVertices(const Vector2f* pixelPositions, size_t count, const Sprite& sprite)
{
    SharedSpriteRenderData& shared = WritableSharedData();
    shared.vertices.resize_initialized(count, SpriteVertex());
    const float p = sprite.GetPixelsToUnits();
    const Rectf& rect = sprite.GetRect();
    const Vector2f& pivot = sprite.GetPivot();
    for (size_t i = 0; i < count; ++i)
        shared.vertices[i].pos = Vector3f((pixelPositions[i].x - rect.width * pivot.x) / p,
                                          (pixelPositions[i].y - rect.height * pivot.y) / p, 0);
    // Forced, because the new vertices start with zero coordinates even when nothing was pending.
    CalculateUVsIfNeeded(true, pivot, rect);
}

// Takes finished vertices as they are: positions already in world units, and no coordinates
// computed. A null pointer with a count of zero empties the array.
void SpriteRenderData::SetVertices(const SpriteVertex* vertices, size_t count)
{
    WritableSharedData().vertices.assign(vertices, vertices + count);
}

void SpriteRenderData::SetIndices(const uint16_t* indices, size_t count)
{
    WritableSharedData().indices.assign(indices, indices + count);
}

// ---------------------------------------------------------------------------------------------------
// Sprite

Sprite::Sprite(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode)
{
}

// Distance in pixels from the rectangle's centre to the pivot. For a 100 by 50 rectangle, pivot
// (0, 0) gives (-50, -25) and pivot (0.5, 0.5) gives (0, 0), wherever the rectangle lies.
Vector2f Sprite::PivotToOffset(const Rectf& rect, const Vector2f& pivot)
{
    return Vector2f((pivot.x * rect.width + rect.x) - (rect.width * 0.5f + rect.x),
                    (pivot.y * rect.height + rect.y) - (rect.height * 0.5f + rect.y));
}

void Sprite::Initialize(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsToUnits,
                        unsigned extrude, SpriteMeshType meshType, const Vector4f& border, float detail, bool isPolygon,
                        OutlinePaths* outlines)
{
    // Polygon sprites take the full mesh path outright. Others need the tight type, at least 32
    // pixels on both sides and a texture with pixel data to trace; a 31 by 200 sprite gets a quad.
    const bool tight = isPolygon || (meshType == kSpriteMeshTypeTight && rect.width >= 32 && rect.height >= 32 &&
                                     texture != nullptr && texture->HasPixelData());
    m_Rect = rect;
    m_Pivot = pivot;
    m_Offset = PivotToOffset(rect, pivot);
    // A scale that is zero or negative does not replace the stored one.
    if (pixelsToUnits > 0)
        m_PixelsToUnits = pixelsToUnits;
    m_Extrude = extrude;
    m_Border = border;
    m_IsPolygon = isPolygon;
    m_RD.texture = texture;
    if (!tight)
    {
        m_RD.GenerateQuadMesh(m_Rect, m_Offset, pixelsToUnits);
        m_RD.textureRect = m_Rect;
        // The bit records the requested type, not the mesh that was built: a tight sprite too
        // small to trace has a quad but still reports itself as tight.
        m_RD.settingsRaw = (m_RD.settingsRaw & ~(1u << 6)) | ((uint32_t(meshType) & 1u) << 6);
    }
    else
    {
        Rectf outRect(0, 0, 0, 0);
        m_RD.GenerateFullMesh(m_Rect, m_Offset, pixelsToUnits, detail, extrude, &outRect, isPolygon, outlines);
        // The traced bounds are relative to the crop, so the sprite's corner is added to reach
        // texture space. Bounds starting at (3, 2) in a rectangle at (10, 20) start at (13, 22).
        m_RD.textureRect = Rectf(outRect.x + m_Rect.x, outRect.y + m_Rect.y, outRect.width, outRect.height);
        m_RD.settingsRaw |= 1u << 6;
    }
    // How far the used area is inset from the sprite's lower-left corner: zero for a quad, the
    // trimmed margin for a traced mesh.
    m_RD.textureRectOffset = Vector2f(m_RD.textureRect.x - rect.x, m_RD.textureRect.y - rect.y);
    m_RD.SetDirty();
}

Vector4f Sprite::GetOuterUVs(bool) const
{
    const Texture2D* texture = ResolveTexture(m_RD.texture);
    // Without a texture the whole unit square is returned, so callers still get a usable
    // rectangle.
    if (texture == nullptr)
        return Vector4f(0, 0, 1, 1);
    float sx = 0, sy = 0;
    texture->GetNpotTexelSize(sx, sy);
    const Rectf& t = m_RD.textureRect;
    return Vector4f(t.x * sx, t.y * sy, (t.x + t.width) * sx, (t.y + t.height) * sy);
}

// The border is measured from the sprite's full rectangle, while textureRect may be trimmed, so
// the trimmed margins are taken out of the border on each side.
Vector4f Sprite::GetInnerUVs(bool) const
{
    const Texture2D* texture = ResolveTexture(m_RD.texture);
    if (texture == nullptr)
        return Vector4f(0, 0, 1, 1);
    float sx = 0, sy = 0;
    texture->GetNpotTexelSize(sx, sy);
    const Rectf& t = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    // Margin trimmed on the right. With width 100, offset 4, trimmed width 90 and borders of 10,
    // rp is 6; a sprite at x = 0 then has its inner area from 10 + 4 - 4 = 10 to 94 - (10 - 6) =
    // 90.
    const float rp = m_Rect.width - (t.width + o.x);
    const float tp = m_Rect.height - (t.height + o.y);
    return Vector4f(sx * ((m_Border.x + t.x) - o.x), sy * ((m_Border.y + t.y) - o.y),
                    sx * ((t.x + t.width) - (m_Border.z - rp)), sy * ((t.y + t.height) - (m_Border.w - tp)));
}

// Left, bottom, right and top in pixels: a 100 by 100 rectangle with a 90 by 80 textureRect at
// offset (4, 8) gives (4, 8, 6, 12).
Vector4f Sprite::GetPadding(bool) const
{
    const Rectf& t = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    return Vector4f(o.x, o.y, m_Rect.width - (o.x + t.width), m_Rect.height - (o.y + t.height));
}

// Derived from the rectangle and not from the mesh, so a tight mesh or overridden geometry does
// not shrink the box.
AABB Sprite::GetBounds(const Vector2f& position, bool flipX, bool flipY) const
{
    const float p = m_PixelsToUnits;
    const float hw = (m_Rect.width / p) * 0.5f;
    const float hh = (m_Rect.height / p) * 0.5f;
    const float dx = m_Offset.x / p;
    const float dy = m_Offset.y / p;
    float left = (-hw - dx) + position.x;
    float right = (hw - dx) + position.x;
    float bottom = (-hh - dy) + position.y;
    float top = (hh - dy) + position.y;
    if (flipX)
    {
        // The old left edge is kept because it is overwritten before the right edge needs it. At
        // position zero, edges 0 and 1 become -1 and 0.
        const float l = left;
        left = -right;
        right = -l;
    }
    if (flipY)
    {
        const float b = bottom;
        bottom = -top;
        top = -b;
    }
    // Ordering the edges keeps the extents from going negative when the rectangle has a negative
    // size.
    const float minX = std::min(left, right), maxX = std::max(left, right);
    const float minY = std::min(bottom, top), maxY = std::max(bottom, top);
    // The depth extent is a fixed 0.1, so the flat sprite still has a box with volume.
    return AABB(Vector3f((minX + maxX) * 0.5f, (minY + maxY) * 0.5f, 0),
                Vector3f((maxX - minX) * 0.5f, (maxY - minY) * 0.5f, 0.1f));
}

bool Sprite::OverrideGeometry(const Vector2f* vertices, size_t vertexCount, const uint16_t* indices, size_t indexCount)
{
    // All checks come before the first write, which is what lets a failed call leave the old mesh
    // intact.
    const std::string problem = CheckSpriteTriangles(vertexCount, indices, indexCount);
    if (!problem.empty())
    {
        ErrorStringObject(problem.c_str(), GetInstanceID());
        return false;
    }
    for (size_t i = 0; i < vertexCount; ++i)
    {
        const Vector2f& v = vertices[i];
        // Points exactly on the rectangle's edge are accepted.
        if (v.x < 0 || v.y > m_Rect.height || v.x > m_Rect.width || v.y < 0)
        {
            ErrorStringObject(
                Format("Invalid vertex array. Some vertices are outside of the Sprite rectangle: (%f, %f).",
                       m_Rect.width, m_Rect.height)
                    .c_str(),
                GetInstanceID());
            return false;
        }
    }
    const float p = m_PixelsToUnits;
    // Stored before SetVertices, which computes the texture coordinates from it at once.
    m_RD.uvTransform =
        Vector4f(p, (m_Rect.width * 0.5f + m_Rect.x) + m_Offset.x, p, (m_Rect.height * 0.5f + m_Rect.y) + m_Offset.y);
    m_RD.SetVertices(vertices, vertexCount, *this);
    m_RD.SetIndices(indices, indexCount);
    return true;
}

// Runs at the end of reading, when vertices and indices are both in place to be checked against
// each other. Both arrays are emptied together, so no index is left pointing at a missing vertex.
void Sprite::CheckLoadedGeometry()
{
    const SharedSpriteRenderData& shared = m_RD.GetSharedData();
    const std::string problem =
        CheckSpriteTriangles(shared.vertices.size(), shared.indices.data(), shared.indices.size());
    if (problem.empty())
        return;
    ErrorStringObject(
        Format("Sprite '%s' has unusable stored geometry and is loaded without a mesh: %s", GetName(), problem.c_str())
            .c_str(),
        GetInstanceID());
    m_RD.SetVertices(static_cast<const SpriteVertex*>(nullptr), 0);
    m_RD.SetIndices(nullptr, 0);
}

void Sprite::GenerateOutline(float detail, unsigned char alphaTolerance, bool holeDetection, OutlinePaths& paths,
                             int extrude)
{
    // A polygon's outline is read off its mesh, so detail, tolerance, holes and extrusion play no
    // part. The vertices are already in world units and need no scaling.
    if (m_IsPolygon)
    {
        paths.resize(1);
        SharedSpriteRenderData* shared = m_RD.AcquireSharedData();
        GenerateOutlineFromMeshData(shared->indices, shared->vertices, paths[0]);
        shared->Release();
        return;
    }
    if (extrude < 0)
        extrude = int(m_Extrude);
    GenerateSpriteOutline(m_RD.texture, m_PixelsToUnits, m_Rect, m_Offset, detail, alphaTolerance, holeDetection,
                          unsigned(extrude), 1, true, &paths, nullptr, nullptr, nullptr, nullptr);
    // The traced points are pixels around the pivot; at 100 pixels per unit a point at 50 becomes
    // 0.5.
    const float scale = 1.0f / m_PixelsToUnits;
    for (dynamic_array<Vector2f>& path : paths)
        for (Vector2f& point : path)
            point = Vector2f(point.x * scale, point.y * scale);
}

// Only marks the coordinates as pending. The work is done by the next CalculateUVsIfNeeded call on
// each sprite.
void Sprite::ReloadAll()
{
    dynamic_array<Object*> sprites;
    Object::FindObjectsOfType(TypeOf<Sprite>(), sprites);
    for (Object* object : sprites)
        static_cast<Sprite*>(object)->m_RD.SetDirty();
}

// The users form a ring through m_Users, which is the list head and has no owner. A node sits in
// one ring at a time, so adding a linked node moves it to the end of this one.
void Sprite::AddUser(UserNode& node)
{
    if (node.IsLinked())
        node.Unlink();
    // The old tail is still reached through m_Users.previous here, so that pointer is changed
    // last.
    node.previous = m_Users.previous;
    node.next = &m_Users;
    m_Users.previous->next = &node;
    m_Users.previous = &node;
}

// A callback may unlink its own node but not the following one: that node would then point to
// itself and the walk would not get back to the head.
void Sprite::NotifyObjectUsers()
{
    // A user may unlink itself from inside the callback: step on before calling.
    for (UserNode* node = m_Users.next; node != &m_Users;)
    {
        UserNode* next = node->next;
        if (node->owner != nullptr)
            node->owner->OnDeleteSprite();
        node = next;
    }
}

void Sprite::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Stored vertices usually carry positions only, so this is where a loaded sprite first gets
    // its coordinates.
    m_RD.CalculateUVsIfNeeded(false, m_Pivot, m_Rect);
}

void Sprite::MainThreadCleanup()
{
    // Renderers are told first, while the ring is whole and each can still unlink itself in the
    // normal way.
    NotifyObjectUsers();
    for (UserNode* node = m_Users.next; node != &m_Users;)
    {
        UserNode* next = node->next;
        // Nodes still linked are made to point to themselves, so IsLinked turns false and a later
        // Unlink does not reach into this sprite.
        node->previous = node->next = node;
        node = next;
    }
    m_Users.previous = m_Users.next = &m_Users;
    Super::MainThreadCleanup();
}
