/*
 * Turns the stored paths into convex solver polygons. Each usable path is mapped into the body's
 * space and handed to the tessellator as a contour; the tessellator splits the combined area into
 * convex pieces, and each piece is checked before it becomes a shape. The surviving shapes go to
 * the base class in one call, while error states record a failed build or dropped pieces. Path
 * edits take effect through RefreshPoly, which tidies the points and then rebuilds. Working memory
 * is temporary and released when the build returns.
 */
#include "Runtime/Physics2D/PolygonCollider2D.h"

#include <cmath>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Meshes/Geometry/Tessellator.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Physics2D/Solver/b2Body.h"
#include "Runtime/Physics2D/Solver/b2Fixture.h"
#include "Runtime/Physics2D/Solver/b2Settings.h"
#include "Runtime/Renderers/SpriteRenderer.h"

TAVLO_IMPLEMENT_CLASS(PolygonCollider2D, "PolygonCollider2D", "", 60, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(PolygonCollider2D)

namespace
{
// Vertices closer than 0.0025 to the one before are one vertex to the solver.
constexpr float kPolygonWeldSquared = 0.00000625f;
// Farther than 1,000,000 units from the body the solver loses its precision.
constexpr float kPolygonFarthestSquared = 1000000000000.0f;
// The square of 1.1920929e-07, the float epsilon, because it is compared with squared lengths.
constexpr float kPolygonEdgeEpsilonSquared = 0.000000000000014210855f;
// Paths this small are mapped on the stack.
constexpr size_t kPolygonStackPoints = 2000 / sizeof(b2Vec2);

float PolygonCross(const b2Vec2& a, const b2Vec2& b)
{
    return a.x * b.y - a.y * b.x;
}

// Room for count mapped points: on the stack when small, else from the temporary allocator.
class MappedPoints
{
public:
    // Must succeed before Get is used. With points of two floats the stack holds 250, so a path of
    // 250 points stays there and one of 251 goes to the allocator.
    bool Reserve(size_t count)
    {
        if (count <= kPolygonStackPoints)
        {
            m_Points = m_Local;
            return true;
        }
        if (!m_Heap.resize_uninitialized(count, kExactResize))
            return false;
        // The pointer refers to storage inside this object, so it is good only as long as the
        // object lives and is not moved.
        m_Points = m_Heap.data();
        return true;
    }
    b2Vec2* Get() const { return m_Points; }

private:
    b2Vec2 m_Local[kPolygonStackPoints];
    dynamic_array<b2Vec2> m_Heap{kMemTempAlloc};
    b2Vec2* m_Points = nullptr;
};

b2FixtureDef PolygonFixtureDef()
{
    b2FixtureDef def;
    // Stays null because the shapes reach FinalizeCreate in a list of their own.
    def.shape = nullptr;
    def.filter.categoryBits = 1;
    def.filter.maskBits = 0xFFFF;
    def.filter.groupIndex = 0;
    def.friction = 0.2f;
    def.restitution = 0.0f;
    def.density = 0.0f;
    def.isSensor = false;
    def.userData = nullptr;
    return def;
}

// These three callbacks must use the same memory label, since a block from one is resized or freed
// by another. The first argument is the user data, which is not needed.
void* TessAlloc(void*, unsigned int size)
{
    return TAVLO_MALLOC(kMemTempAlloc, size);
}
void* TessRealloc(void*, void* pointer, unsigned int size)
{
    return TAVLO_REALLOC(kMemTempAlloc, pointer, size);
}
void TessFree(void*, void* pointer)
{
    TAVLO_FREE(kMemTempAlloc, pointer);
}
// The zeros leave the bucket sizes to the tessellation library's defaults.
const TESSalloc kPolygonTessAlloc = {&TessAlloc, &TessRealloc, &TessFree, nullptr, 0, 0, 0, 0, 0, 0};

// Owns the tessellator, so each early return in CreateInternal frees it. Copying is deleted
// because two owners would delete it twice. Get returns null when creation failed, and the caller
// has to check.
class TessellatorScope
{
public:
    TessellatorScope() : m_Tess(tessNewTess(&kPolygonTessAlloc)) {}
    ~TessellatorScope()
    {
        if (m_Tess != nullptr)
            tessDeleteTess(m_Tess);
    }
    TessellatorScope(const TessellatorScope&) = delete;
    TessellatorScope& operator=(const TessellatorScope&) = delete;
    TESStesselator* Get() const { return m_Tess; }

private:
    TESStesselator* m_Tess;
};
} // namespace

PolygonCollider2D::PolygonCollider2D(MemLabelIdentifier label, ObjectCreationMode mode) : Collider2D(label, mode)
{
    PolygonCollider2D::Reset();
}

PolygonCollider2D::~PolygonCollider2D() = default;

void PolygonCollider2D::Reset()
{
    Super::Reset();
    m_Points.SetPathCount(0);
}

void PolygonCollider2D::SmartReset()
{
    Super::SmartReset();
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr)
    {
        if (SpriteRenderer* renderer = go->QueryComponent<SpriteRenderer>())
        {
            if (Sprite* sprite = renderer->GetSprite())
            {
                // The sprite's outline is preferred; if it yields no path, control falls through
                // to the pentagon below.
                m_Points.GenerateFrom(sprite, Vector2f(0.0f, 0.0f), 0.25f, 200, true);
                if (m_Points.GetPathCount() > 0)
                    return;
            }
        }
    }
    Vector2f centre(0.0f, 0.0f);
    float size = 1.0f;
    AABB bounds;
    if (go != nullptr && CalculateLocalAABB(*go, bounds))
    {
        centre = Vector2f(bounds.m_Center.x, bounds.m_Center.y);
        // Extents are half sizes: bounds 4 wide and 2 high give extents 2 and 1, so size becomes
        // 2. Bounds without any width or height would collapse the pentagon, hence the fallback to
        // 1.
        const float larger = bounds.m_Extent.x > bounds.m_Extent.y ? bounds.m_Extent.x : bounds.m_Extent.y;
        size = larger > 0.0f ? larger : 1.0f;
    }
    m_Points.GenerateNSidedPolygon(5, Vector2f(size, size), centre);
}

void PolygonCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Points.CheckConsistency();
}

template<class TransferFunction>
void PolygonCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Points, "m_Points");
}

// Only the first path is taken from the polygon, and only path 0 is replaced; further paths of
// this collider stay. A null or empty polygon changes nothing.
void PolygonCollider2D::SetPolygon2D(Polygon2D* polygon)
{
    if (polygon == nullptr || polygon->GetPathCount() == 0)
        return;
    if (m_Points.GetPathCount() == 0)
        m_Points.SetPathCount(1);
    m_Points.SetPath(0, polygon->GetPath(0));
    RefreshPoly();
}

void PolygonCollider2D::RefreshPoly()
{
    // The points are put in order before the rebuild, because the rebuild reads them.
    m_Points.CheckConsistency();
    RecreateCollider(true, nullptr);
}

// With refresh false only the stored points change, and the solver keeps the old shapes until
// something rebuilds the collider.
void PolygonCollider2D::CreatePrimitive(int sides, const Vector2f& scale, const Vector2f& offset, bool refresh)
{
    m_Points.GenerateNSidedPolygon(sides, scale, offset);
    if (refresh)
        RefreshPoly();
}

// Tells whether the points still make a proper convex polygon after welding. It works on copies
// and leaves the input alone, so it can run before the shape is set.
bool PolygonCollider2D::ValidatePolygonShape(const b2Vec2* points, int count)
{
    if (points == nullptr || count < 3 || count > b2_maxPolygonVertices)
        return false;
    // Weld against every point kept so far.
    b2Vec2 kept[b2_maxPolygonVertices];
    int n = 0;
    for (int i = 0; i < count; ++i)
    {
        // A non-finite point would make every comparison below false.
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y))
            return false;
        bool apart = true;
        // Unlike TransformPoints this compares with all kept points, not just the previous one, so
        // a repeat anywhere in the piece is found.
        for (int j = 0; j < n && apart; ++j)
            apart = b2DistanceSquared(points[i], kept[j]) >= kPolygonWeldSquared;
        if (apart)
            kept[n++] = points[i];
    }
    if (n < 3)
        return false;

    // Gift wrapping from the rightmost point (the lower one on equal x).
    int start = 0;
    for (int i = 1; i < n; ++i)
        if (kept[i].x > kept[start].x || (kept[i].x == kept[start].x && kept[i].y < kept[start].y))
            start = i;
    b2Vec2 hull[b2_maxPolygonVertices];
    int m = 0;
    int h = start;
    for (;;)
    {
        // A complete hull returns to the start before this test is reached again. Rounding could
        // keep the walk from closing, and this stops it before it writes past the array.
        if (m == b2_maxPolygonVertices)
            return false;
        hull[m++] = kept[h];
        int e = -1;
        for (int j = 0; j < n; ++j)
        {
            if (j == h)
                continue;
            if (e < 0)
            {
                e = j;
                continue;
            }
            const b2Vec2 r = kept[e] - kept[h];
            const b2Vec2 v = kept[j] - kept[h];
            const float c = PolygonCross(r, v);
            // A negative cross product means j lies to the right of the current edge, so the walk
            // ends up anticlockwise. On a tie the farther point wins, which drops points in the
            // middle of a straight edge.
            if (c < 0.0f || (c == 0.0f && v.LengthSquared() > r.LengthSquared()))
                e = j;
        }
        h = e;
        if (h == start)
            break;
    }
    // Points on one line give a hull of two: from (0, 0), (1, 1), (2, 2) the walk goes from (2, 2)
    // to (0, 0) and back.
    if (m < 3)
        return false;
    for (int i = 0; i < m; ++i)
        if (b2DistanceSquared(hull[i], hull[i + 1 < m ? i + 1 : 0]) <= kPolygonEdgeEpsilonSquared)
            return false;
    b2Vec2 mean(0.0f, 0.0f);
    for (int i = 0; i < m; ++i)
        mean += hull[i];
    mean *= 1.0f / float(m);
    float area = 0.0f;
    // Sums the triangles between the mean and each edge. Measuring from the mean keeps the
    // products small when the piece lies far from the origin. A unit square gives four triangles
    // of 0.25, so an area of 1.
    for (int i = 0; i < m; ++i)
        area += 0.5f * PolygonCross(hull[i] - mean, hull[i + 1 < m ? i + 1 : 0] - mean);
    return std::isfinite(area) && area > b2_epsilon;
}

// The caller provides room for as many points as the path has. One point that is not finite or
// lies too far away rejects the whole path with 0.
int PolygonCollider2D::TransformPoints(const Polygon2D::TPath& path, const Matrix4x4f& matrix, const Vector2f& offset,
                                       b2Vec2* out)
{
    int written = 0;
    for (const Vector2f& p : path)
    {
        const Vector3f q = matrix.MultiplyPoint3(Vector3f(p.x + offset.x, p.y + offset.y, 0.0f));
        if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) ||
            q.x * q.x + q.y * q.y + q.z * q.z > kPolygonFarthestSquared)
            return 0;
        const b2Vec2 mapped(q.x, q.y);
        // Compares with the last point written, not the last one read: with x at 0, 0.002 and
        // 0.004 the second is dropped and the third kept.
        if (written > 0 && b2DistanceSquared(mapped, out[written - 1]) <= kPolygonWeldSquared)
            continue;
        out[written++] = mapped;
    }
    return written;
}

void PolygonCollider2D::CreateInternal(Rigidbody2D* excluded)
{
    // An inactive object builds nothing and is not an error, so no error state is set.
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    // Path 0 must have at least three points for anything to be built; later paths that are too
    // short are merely skipped.
    if (m_Points.GetPathCount() == 0 || m_Points.GetPath(0).size() <= 2)
    {
        SetErrorState(kShapeNotBuilt);
        return;
    }
    b2Body* body = nullptr;
    Matrix4x4f matrix;
    if (!CalculateColliderTransformation(body, matrix, excluded))
        return;
    if (body == nullptr)
    {
        SetErrorState(kShapeNotBuilt);
        return;
    }

    TessellatorScope tess;
    if (tess.Get() == nullptr)
    {
        SetErrorState(kShapeNotBuilt);
        return;
    }
    int contours = 0;
    for (int index = 0; index < m_Points.GetPathCount(); ++index)
    {
        const Polygon2D::TPath& path = m_Points.GetPath(index);
        if (path.size() <= 2)
            continue;
        MappedPoints mapped;
        if (!mapped.Reserve(path.size()))
            continue;
        const int count = TransformPoints(path, matrix, m_Offset, mapped.Get());
        if (count <= 2)
            continue;
        // The tessellator copies the coordinates, so the mapped points may go away at the end of
        // this pass.
        tessAddContour(tess.Get(), 2, mapped.Get(), int(sizeof(b2Vec2)), count);
        ++contours;
    }

    dynamic_array<b2PolygonShape> pieces(kMemTempAlloc);
    // The odd rule makes an area covered by two contours a hole, so a small path inside a larger
    // one cuts it out. A failed tessellation leaves pieces empty and is reported below.
    if (contours > 0 &&
        tessTesselate(tess.Get(), kTessWindingOdd, kTessPolygons, b2_maxPolygonVertices, 2, nullptr) != 0)
    {
        const float* vertices = tessGetVertices(tess.Get());
        const int vertexCount = tessGetVertexCount(tess.Get());
        const int* elements = tessGetElements(tess.Get());
        const int elementCount = tessGetElementCount(tess.Get());
        // Each element adds at most one piece, so after this the list need not grow.
        if (elementCount > 0 && !pieces.reserve(size_t(elementCount)))
        {
            SetErrorState(kShapeNotBuilt);
            return;
        }
        for (int element = 0; element < elementCount; ++element)
        {
            // Each element takes a fixed number of index slots, and unused ones at the end hold
            // kTessUndef.
            const int* indices = elements + element * b2_maxPolygonVertices;
            b2Vec2 piece[b2_maxPolygonVertices];
            int n = 0;
            for (int k = 0; k < b2_maxPolygonVertices && indices[k] != kTessUndef; ++k)
            {
                if (indices[k] < 0 || indices[k] >= vertexCount)
                    break;
                const b2Vec2 v(vertices[indices[k] * 2], vertices[indices[k] * 2 + 1]);
                if (n > 0 && b2DistanceSquared(v, piece[n - 1]) <= kPolygonWeldSquared)
                    continue;
                piece[n++] = v;
            }
            // One bad piece does not stop the build: it is left out and noted, and the others go
            // on.
            if (n < 3 || !ValidatePolygonShape(piece, n))
            {
                SetErrorState(kSomePolygonsDropped);
                continue;
            }
            b2PolygonShape shape;
            shape.Set(piece, n);
            shape.m_radius = b2_polygonRadius;
            pieces.push_back(shape);
        }
    }
    if (pieces.empty())
    {
        SetErrorState(kShapeNotBuilt);
        return;
    }
    dynamic_array<b2Shape*> shapes(kMemTempAlloc);
    if (!shapes.reserve(pieces.size()))
    {
        SetErrorState(kShapeNotBuilt);
        return;
    }
    // The pointers are taken only once pieces is complete, since growing that array could move its
    // elements. It must outlive the call below.
    for (b2PolygonShape& shape : pieces)
        shapes.push_back(&shape);
    b2FixtureDef def = PolygonFixtureDef();
    FinalizeCreate(matrix, def, body, &shapes);
}
