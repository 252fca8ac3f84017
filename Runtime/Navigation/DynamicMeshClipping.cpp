// Cutting convex hulls out of the carving mesh: each polygon's part inside a hull is found plane by
// plane, the rest is covered with triangles fanned from the inside part, and those are merged back
// into convex polygons of up to six corners.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Navigation/DynamicMesh.h"

namespace
{
float PlaneDistance(const DynamicMesh::Plane& plane, const Vector3f& p)
{
    return plane.normal.x * p.x + plane.normal.y * p.y + plane.normal.z * p.z + plane.d;
}

// The neighbours of corner i of n (0 <= i < n) around a polygon, without a division.
int Next(int i, int n)
{
    return i + 1 == n ? 0 : i + 1;
}

int Previous(int i, int n)
{
    return i == 0 ? n - 1 : i - 1;
}

bool SamePosition(const Vector3f& a, const Vector3f& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
} // namespace

bool DynamicMesh::Intersection(Polygon& polygon, const Plane* planes, int planeCount, Polygon& scratch,
                               uint8_t* codes) const
{
    const int n0 = int(polygon.size());
    if (n0 > kMaxClipVertices || planeCount > kMaxHullPlanes)
        return false;
    for (int i = 0; i < n0; ++i)
        codes[i] = uint8_t(i);
    float distance[kMaxClipVertices];
    uint8_t nextCodes[kMaxClipVertices];
    for (int k = 0; k < planeCount; ++k)
    {
        const int n = int(polygon.size());
        float lowest = 0.0f, highest = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            float d = PlaneDistance(planes[k], polygon[size_t(i)]);
            if (std::fabs(d) < m_Epsilon)
                d = 0.0f;
            distance[i] = d;
            lowest = i == 0 || d < lowest ? d : lowest;
            highest = i == 0 || d > highest ? d : highest;
        }
        if (highest < 0.0f)
            continue;
        if (lowest > 0.0f)
        {
            polygon.clear();
            return true;
        }
        if (n == 1)
            continue;
        scratch.clear();
        int m = 0;
        const auto append = [&](const Vector3f& v, uint8_t code)
        {
            if (m >= kMaxClipVertices)
                return false;
            scratch.push_back(v);
            nextCodes[m++] = code;
            return true;
        };
        const uint8_t planeCode = uint8_t(0x80 | k);
        for (int c = 0, p = n - 1; c < n; p = c++)
        {
            const float dp = distance[p], dc = distance[c];
            const Vector3f& P = polygon[size_t(p)];
            const Vector3f& C = polygon[size_t(c)];
            if (dp > 0.0f && dc < 0.0f)
            {
                const float t = -dc / (dp - dc);
                if (!append(C * (1.0f - t) + P * t, planeCode))
                    return false;
            }
            else if (dp < 0.0f && dc > 0.0f)
            {
                const float t = -dp / (dc - dp);
                if (!append(C * t + P * (1.0f - t), codes[c]))
                    return false;
            }
            if (dc <= 0.0f && !append(C, dp > 0.0f && dc == 0.0f ? planeCode : codes[c]))
                return false;
        }
        std::swap(polygon, scratch);
        std::copy(nextCodes, nextCodes + m, codes);
    }
    return true;
}

namespace
{
// The triangles covering outer less inner (see Subtract), each handed to sink(t0, t1, t2) in order;
// degenerate ones are left out. At most a + b triangles: one a hull edge of inner, and each of the
// others marks a corner of outer that was not marked before.
template<typename Sink>
void SubtractTriangles(const Vector3f* outer, int b, const Vector3f* inner, int a, const uint8_t* codes,
                       const DynamicMesh::Plane* planes, int planeCount, float epsilon, Sink&& sink)
{
    const int kMax = DynamicMesh::kMaxClipVertices;
    if (b == 0 || a == 0 || a > kMax || b > kMax)
        return;
    bool marked[kMax] = {};
    for (int i = 0; i < a; ++i)
        if (codes[i] < 0x80 && codes[i] < b)
            marked[codes[i]] = true;
    const auto emit = [&](const Vector3f& t0, const Vector3f& t1, const Vector3f& t2)
    {
        const Vector3f u = t1 - t0, v = t2 - t0;
        const Vector3f cross(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
        if (cross.x * cross.x + cross.y * cross.y + cross.z * cross.z == 0.0f)
            return false;
        sink(t0, t1, t2);
        return true;
    };
    if (a == 1)
    {
        for (int i = 0; i < b; ++i)
            emit(inner[0], outer[i], outer[Next(i, b)]);
        return;
    }
    int first[kMax], last[kMax];
    std::fill(first, first + kMax, -1);
    std::fill(last, last + kMax, -1);
    for (int i = 0; i < a; ++i)
    {
        if (codes[i] < 0x80 || (codes[i] & 0x7F) >= planeCount)
            continue;
        const DynamicMesh::Plane& plane = planes[codes[i] & 0x7F];
        const int p = Previous(i, a);
        int f = -1;
        float farthest = epsilon;
        for (int o = 0; o < b; ++o)
        {
            const float d = PlaneDistance(plane, outer[o]);
            if (d > farthest)
            {
                farthest = d;
                f = o;
            }
        }
        if (f == -1)
            continue;
        first[i] = f;
        last[p] = f;
        emit(inner[i], inner[p], outer[f]);
    }
    for (int j = 0; j < a; ++j)
    {
        if (first[j] != -1)
            for (int c = first[j]; c != last[j];)
            {
                const int n = Next(c, b);
                if (marked[n] || !emit(inner[j], outer[c], outer[n]))
                    break;
                marked[n] = true;
                c = n;
            }
        if (last[j] != -1)
            for (int c = last[j]; c != first[j] && !marked[c];)
            {
                const int q = Previous(c, b);
                if (!emit(inner[j], outer[q], outer[c]))
                    break;
                marked[c] = true;
                c = q;
            }
    }
}

// A corner's position class within one cut (see CutPieces); kNoClass for a position that equals
// nothing, not even itself (a NaN coordinate).
const uint8_t kNoClass = 0xFF;

// A and B joined across their shared edge into out (room for kMaxVertsPerPoly); count is how many
// corners were written, also when the join is refused after writing them. With classes (ca, cb and
// cout, or all null) corners are compared by class, which stands for exact equality of position;
// bMask then holds (at least) bit c for each class c among B's corners, so that a corner of A whose
// class B lacks is passed over without a look at B.
bool MergeCorners(Vector3f* out, int& count, const Vector3f* a, int na, const Vector3f* b, int nb,
                  const uint8_t* ca = nullptr, const uint8_t* cb = nullptr, uint8_t* cout = nullptr,
                  uint64_t bMask = ~uint64_t(0))
{
    count = 0;
    if (na < 3 || nb < 3 || na + nb - 2 > DynamicMesh::kMaxVertsPerPoly)
        return false;
    // Indices stay within one turn either way of the polygons.
    const auto I = [&](int i) { return i < 0 ? i + na : i >= na ? i - na : i; };
    const auto J = [&](int j) { return j < 0 ? j + nb : j >= nb ? j - nb : j; };
    const auto A = [&](int i) -> const Vector3f& { return a[I(i)]; };
    const auto B = [&](int j) -> const Vector3f& { return b[J(j)]; };
    const auto same = [&](int i, int j)
    { return ca != nullptr ? ca[I(i)] == cb[J(j)] && ca[I(i)] != kNoClass : SamePosition(A(i), B(j)); };
    const auto inB = [&](int i)
    {
        const uint8_t c = ca[I(i)];
        return c != kNoClass && ((bMask >> c) & 1) != 0;
    };
    int si = -1, sj = -1;
    for (int i = 0; i < na && si < 0; ++i)
    {
        // Both ends of a shared edge are corners of B.
        if (ca != nullptr && (!inB(i) || !inB(i + 1)))
            continue;
        for (int j = 1; j <= nb; ++j)
            if (same(i, j) && same(i + 1, j - 1))
            {
                si = i;
                sj = j;
                break;
            }
    }
    if (si < 0)
        return false;
    const int bb = sj == nb ? 0 : sj;
    if (!(DynamicMeshArea2(A(si - 1), A(si), B(bb + 1)) > 0.0f) ||
        !(DynamicMeshArea2(B(sj - 2), A(si + 1), A(si + 2)) > 0.0f))
        return false;
    for (int k = 1; k < na; ++k)
    {
        if (cout != nullptr)
            cout[count] = ca[I(si + k)];
        out[count++] = A(si + k);
    }
    for (int k = 0; k < nb - 1; ++k)
    {
        if (cout != nullptr)
            cout[count] = cb[J(bb + k)];
        out[count++] = B(bb + k);
    }
    const int n = count;
    for (int k = 0; k < n; ++k)
        if (!(DynamicMeshArea2(out[Previous(k, n)], out[k], out[Next(k, n)]) > 0.01f))
            return false;
    return true;
}

// The pieces one polygon's cut leaves, held in place of an array a piece: triangles from the
// subtraction, then polygons of up to six corners once merged. Every corner of a piece is one of
// the cut's points (the inner polygon's, then the outer one's); points of exactly equal position
// share a class, so merging compares a byte where it compared three coordinates, and a piece's
// classes as a mask tell at once that two pieces share no edge.
struct CutPieces
{
    struct Piece
    {
        int count;
        uint64_t mask; // bit c for each class c among the corners
        uint8_t classes[DynamicMesh::kMaxVertsPerPoly];
        Vector3f corners[DynamicMesh::kMaxVertsPerPoly];
    };
    // Subtracting from polygons of at most 32 corners makes at most 64 triangles.
    static constexpr int kMaxPieces = 2 * DynamicMesh::kMaxClipVertices;
    static constexpr int kMaxPoints = 2 * DynamicMesh::kMaxClipVertices;

    // The cut's points (a triangle's corners are references to them): classes by the first point
    // of equal position, inner points first.
    void SetPoints(const Vector3f* inner, int a, const Vector3f* outer, int b)
    {
        innerBase = inner;
        outerBase = outer;
        innerCount = a;
        outerCount = b;
        // Exact equality of position is equality of the coordinates' bits once -0 reads as +0, for
        // points without a NaN coordinate; a point with one equals nothing.
        uint32_t keys[kMaxPoints][3];
        for (int k = 0; k < a + b; ++k)
        {
            const Vector3f& p = k < a ? inner[k] : outer[k - a];
            const float coordinates[3] = {p.x, p.y, p.z};
            bool number = true;
            for (int c = 0; c < 3; ++c)
            {
                number = number && coordinates[c] == coordinates[c];
                memcpy(&keys[k][c], &coordinates[c], 4);
                keys[k][c] = keys[k][c] == 0x80000000u ? 0u : keys[k][c];
            }
            classes[k] = kNoClass;
            if (!number)
                continue;
            classes[k] = uint8_t(k);
            for (int c = 0; c < k; ++c)
                if (classes[c] != kNoClass && keys[c][0] == keys[k][0] && keys[c][1] == keys[k][1] &&
                    keys[c][2] == keys[k][2])
                {
                    classes[k] = uint8_t(c);
                    break;
                }
        }
    }
    uint8_t ClassOf(const Vector3f& p) const
    {
        const uintptr_t at = reinterpret_cast<uintptr_t>(&p);
        const uintptr_t i = at - reinterpret_cast<uintptr_t>(innerBase);
        if (i < sizeof(Vector3f) * size_t(innerCount))
            return classes[i / sizeof(Vector3f)];
        const uintptr_t o = at - reinterpret_cast<uintptr_t>(outerBase);
        if (o < sizeof(Vector3f) * size_t(outerCount))
            return classes[size_t(innerCount) + o / sizeof(Vector3f)];
        return kNoClass;
    }

    Piece& operator[](int i) { return reinterpret_cast<Piece*>(storage)[order[i]]; }
    void Add(const Vector3f& t0, const Vector3f& t1, const Vector3f& t2)
    {
        if (count >= kMaxPieces)
            return;
        Piece& piece = reinterpret_cast<Piece*>(storage)[count];
        piece.count = 3;
        const Vector3f* t[3] = {&t0, &t1, &t2};
        piece.mask = 0;
        for (int k = 0; k < 3; ++k)
        {
            piece.corners[k] = *t[k];
            piece.classes[k] = ClassOf(*t[k]);
            piece.mask |= piece.classes[k] != kNoClass ? uint64_t(1) << piece.classes[k] : 0;
        }
        order[count] = uint8_t(count);
        ++count;
    }
    void Erase(int i)
    {
        for (int k = i; k + 1 < count; ++k)
            order[k] = order[k + 1];
        --count;
    }

    int count = 0;
    uint8_t order[kMaxPieces];
    alignas(Piece) unsigned char storage[sizeof(Piece) * kMaxPieces]; // constructed as pieces are added
    const Vector3f* innerBase = nullptr;
    const Vector3f* outerBase = nullptr;
    int innerCount = 0, outerCount = 0;
    uint8_t classes[kMaxPoints];
};

bool TwoOrMoreBits(uint64_t v)
{
    return (v & (v - 1)) != 0;
}

// Each piece in turn absorbs the later ones it joins, last first (as MergePolygons(Fragments&)).
void MergePieces(CutPieces& pieces)
{
    // The growing piece and the join being tried trade places after each join instead of being
    // copied; a join is written into the spare one, so a refused join leaves the piece as it was.
    CutPieces::Piece buffers[2];
    for (int a = 0; a < pieces.count; ++a)
    {
        CutPieces::Piece* const home = &pieces[a];
        CutPieces::Piece* current = home;
        CutPieces::Piece* spare = &buffers[0];
        for (int i = pieces.count - 1; i > a; --i)
        {
            const CutPieces::Piece& other = pieces[i];
            // A shared edge needs two shared classes; the join would refuse the pair without one.
            if (!TwoOrMoreBits(current->mask & other.mask))
                continue;
            if (MergeCorners(spare->corners, spare->count, current->corners, current->count, other.corners, other.count,
                             current->classes, other.classes, spare->classes, other.mask))
            {
                spare->mask = current->mask | other.mask;
                std::swap(current, spare);
                // The piece's own slot stays the piece until the loop ends; the spare is never it.
                if (spare == home)
                    spare = current == &buffers[0] ? &buffers[1] : &buffers[0];
                pieces.Erase(i);
            }
        }
        if (current != home)
            *home = *current;
    }
}
} // namespace

void DynamicMesh::Subtract(Fragments& fragments, const Polygon& outer, const Polygon& inner, Polygon& triangle,
                           const uint8_t* codes, const Plane* planes, int planeCount) const
{
    fragments.clear();
    SubtractTriangles(outer.data(), int(outer.size()), inner.data(), int(inner.size()), codes, planes, planeCount,
                      m_Epsilon,
                      [&](const Vector3f& t0, const Vector3f& t1, const Vector3f& t2)
                      {
                          triangle.clear();
                          triangle.push_back(t0);
                          triangle.push_back(t1);
                          triangle.push_back(t2);
                          fragments.push_back(triangle);
                      });
}

bool DynamicMesh::MergePolygons(Polygon& out, const Polygon& a, const Polygon& b) const
{
    Vector3f corners[kMaxVertsPerPoly];
    int count = 0;
    const bool merged = MergeCorners(corners, count, a.data(), int(a.size()), b.data(), int(b.size()));
    out.clear();
    out.assign(corners, corners + count);
    return merged;
}

void DynamicMesh::MergePolygons(Fragments& fragments) const
{
    Polygon merged(kMemTempAlloc);
    for (size_t a = 0; a < fragments.size(); ++a)
    {
        Polygon current = std::move(fragments[a]);
        for (size_t i = fragments.size() - 1; i > a; --i)
            if (MergePolygons(merged, current, fragments[i]))
            {
                std::swap(current, merged);
                fragments.erase(fragments.begin() + std::ptrdiff_t(i));
            }
        fragments[a] = std::move(current);
    }
}

void DynamicMesh::MergePolygons()
{
    Polygon current(kMemTempAlloc), other(kMemTempAlloc), merged(kMemTempAlloc);
    for (size_t b = 0; b < m_Polygons.size(); ++b)
    {
        FromPoly(current, m_Polygons[b]);
        // Each merge adds a corner to at least 3, so at most 3 are absorbed; they are removed only once
        // the merged polygon is written, so a full vertex list leaves the mesh whole.
        size_t absorbed[kMaxVertsPerPoly];
        int absorbedCount = 0;
        for (size_t i = m_Polygons.size() - 1; i > b && current.size() < size_t(kMaxVertsPerPoly); --i)
        {
            if (m_Data[i] != m_Data[b])
                continue;
            FromPoly(other, m_Polygons[i]);
            if (!MergePolygons(merged, current, other))
                continue;
            std::swap(current, merged);
            absorbed[absorbedCount++] = i;
        }
        Poly rewritten;
        if (!CreatePolygon(rewritten, current.data(), int(current.size()), 1))
            continue;
        m_Polygons[b] = rewritten;
        // Highest index first, as the sweep found them, so the lower ones keep their place.
        for (int k = 0; k < absorbedCount; ++k)
        {
            m_Polygons.erase(m_Polygons.begin() + absorbed[k]);
            m_Data.erase(m_Data.begin() + absorbed[k]);
        }
    }
}

bool DynamicMesh::ClipHull(const Plane* planes, int planeCount, const dynamic_array<int>* polys)
{
    if (planeCount > kMaxHullPlanes)
        return false;
    // The cut's polygons live on the stack: nothing is allocated per polygon or per piece.
    alignas(Vector3f) unsigned char innerStore[sizeof(Vector3f) * kMaxClipVertices];
    alignas(Vector3f) unsigned char scratchStore[sizeof(Vector3f) * kMaxClipVertices];
    Polygon inner(kMemTempAlloc), scratch(kMemTempAlloc);
    inner.assign_external(reinterpret_cast<Vector3f*>(innerStore), 0, kMaxClipVertices);
    scratch.assign_external(reinterpret_cast<Vector3f*>(scratchStore), 0, kMaxClipVertices);
    Vector3f outer[kMaxVertsPerPoly];
    CutPieces pieces;
    uint8_t codes[kMaxClipVertices];
    bool cut = false;
    const size_t count = m_Polygons.size();
    size_t kept = 0;
    for (size_t j = 0; j < count; ++j)
    {
        if (polys != nullptr && std::find(polys->begin(), polys->end(), m_Data[j]) == polys->end())
            continue;
        FromPoly(inner, m_Polygons[j]);
        if (!Intersection(inner, planes, planeCount, scratch, codes) || inner.empty())
            continue;
        const Poly& source = m_Polygons[j];
        const int outerCount = source.m_VertexCount;
        for (int k = 0; k < outerCount; ++k)
            outer[k] = m_Vertices[source.m_VertexIDs[k]];
        const int tag = m_Data[j];
        pieces.count = 0;
        pieces.SetPoints(inner.data(), int(inner.size()), outer, outerCount);
        SubtractTriangles(outer, outerCount, inner.data(), int(inner.size()), codes, planes, planeCount, m_Epsilon,
                          [&](const Vector3f& t0, const Vector3f& t1, const Vector3f& t2) { pieces.Add(t0, t1, t2); });
        MergePieces(pieces);
        if (kept != j)
        {
            m_Polygons[j] = m_Polygons[kept];
            m_Data[j] = m_Data[kept];
        }
        ++kept;
        // As AddPolygon(corners, count, tag, 1) a piece, each point welded once where the weld is
        // sure to give the same vertex again.
        int welded[CutPieces::kMaxPoints];
        // Classes are indices of the cut's points.
        std::fill(welded, welded + int(inner.size()) + outerCount, -1);
        for (int k = 0; k < pieces.count; ++k)
        {
            const CutPieces::Piece& piece = pieces[k];
            Poly poly = {};
            bool whole = true;
            for (int c = 0; c < piece.count && whole; ++c)
            {
                const uint8_t point = piece.classes[c];
                int index = point != kNoClass ? welded[point] : -1;
                if (index < 0)
                {
                    bool exact = false;
                    index = m_Welder.AddUnique(piece.corners[c], exact);
                    if (exact && point != kNoClass)
                        welded[point] = index;
                }
                whole = index >= 0;
                poly.m_VertexIDs[c] = uint16_t(index);
            }
            if (!whole)
                continue;
            poly.m_VertexCount = uint8_t(piece.count);
            poly.m_Status = 1;
            Append(poly, tag);
        }
        cut = true;
    }
    if (kept > 0)
    {
        m_Polygons.erase(m_Polygons.begin(), m_Polygons.begin() + kept);
        m_Data.erase(m_Data.begin(), m_Data.begin() + kept);
    }
    return cut;
}

bool DynamicMesh::ClipPolys(const std::vector<Hull>& hulls)
{
    bool cut = false;
    for (const Hull& hull : hulls)
        cut |= ClipHull(hull.data(), int(hull.size()), nullptr);
    return cut;
}

bool DynamicMesh::ClipPolys(const std::vector<DetailHull>& hulls)
{
    bool cut = false;
    for (const DetailHull& hull : hulls)
        cut |= ClipHull(hull.planes.data(), int(hull.planes.size()), &hull.polys);
    return cut;
}
