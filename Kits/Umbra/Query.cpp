#include "Kits/Umbra/Query.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Umbra
{
namespace
{
// One query follows at most this many frusta into cells; a tome whose portals lead round in
// many ways could otherwise make the walk grow without end. Past it the query gives up and the
// caller culls by planes.
constexpr size_t kMaxFrusta = 4096;
// Nor does it follow a chain of more portals than this (the walk recurses once a portal, and may
// run on a job's thread with a small stack).
constexpr int kMaxDepth = 256;
constexpr float kPortalPlaneEpsilon = 1e-4f;

Vector3 Sub(const Vector3& a, const Vector3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const Vector3& a, const Vector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float Side(const Plane& plane, const Vector3& p)
{
    return Dot(plane.normal, p) + plane.distance;
}

bool Contains(const TomeCell& cell, const Vector3& p)
{
    return p.x >= cell.min.x && p.x <= cell.max.x && p.y >= cell.min.y && p.y <= cell.max.y && p.z >= cell.min.z &&
           p.z <= cell.max.z;
}

bool BoxesMeet(const Vector3& amin, const Vector3& amax, const Vector3& bmin, const Vector3& bmax)
{
    return amin.x <= bmax.x && amax.x >= bmin.x && amin.y <= bmax.y && amax.y >= bmin.y && amin.z <= bmax.z &&
           amax.z >= bmin.z;
}

// Keeps the part of the convex polygon inside the plane.
void ClipPolygon(std::vector<Vector3>& polygon, const Plane& plane, std::vector<Vector3>& scratch)
{
    scratch.clear();
    const size_t n = polygon.size();
    for (size_t i = 0; i < n; ++i)
    {
        const Vector3& a = polygon[i];
        const Vector3& b = polygon[(i + 1) % n];
        const float da = Side(plane, a);
        const float db = Side(plane, b);
        if (da >= 0)
            scratch.push_back(a);
        if ((da >= 0) != (db >= 0))
        {
            const float t = da / (da - db);
            scratch.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t});
        }
    }
    polygon.swap(scratch);
}

// The portal's polygon as a closed loop of lines.
void DrawPolygon(DebugRenderer& debug, const Vector3* vertices, uint32_t count, const Vector4& colour)
{
    for (uint32_t i = 0; i < count; ++i)
        debug.addLine(vertices[i], vertices[(i + 1) % count], colour);
}

struct Walk
{
    const Tome* tome;
    const uint8_t* gateStates;
    const Camera& camera;
    DebugRenderer* debug;
    int flags;
    std::vector<uint8_t> onPath;
    OcclusionBuffer& buffer;
    std::vector<Vector3> polygon, scratch;
    // The narrowed frustum of each depth, kept so that the walk allocates once per depth (sized
    // for the deepest walk before it starts: the deeper calls hold references into it).
    std::vector<std::vector<Plane>> levels;
    bool overflow = false;

    void Enter(uint32_t cell, const std::vector<Plane>& planes, int depth)
    {
        if (buffer.Entries().size() >= kMaxFrusta || depth > kMaxDepth)
        {
            overflow = true;
            return;
        }
        buffer.AddEntry(cell, Cells(tome)[cell], planes);
        if (debug != nullptr && (flags & kDebugDrawCells) != 0)
            debug->addAABB(Cells(tome)[cell].min, Cells(tome)[cell].max, kDebugCellColour);
        onPath[cell] = 1;
        uint32_t portalCount = 0;
        const uint32_t* cellPortals = CellPortals(tome, cell, portalCount);
        for (uint32_t k = 0; k < portalCount; ++k)
        {
            const TomePortal& portal = Portals(tome)[cellPortals[k]];
            const uint32_t next = portal.cellA == cell ? portal.cellB : portal.cellA;
            if (onPath[next])
                continue;
            const bool closed = gateStates != nullptr && gateStates[portal.gate] != 0;
            // Only what is in view is drawn: a closed portal is narrowed to too (the walk does not
            // go on through it).
            if ((closed && debug == nullptr) || !Narrow(portal, planes, levels[size_t(depth)]))
                continue;
            if (debug != nullptr && (flags & kDebugDrawPortals) != 0)
                DrawPolygon(*debug, Vertices(tome) + portal.vertexFirst, portal.vertexCount,
                            closed ? kDebugClosedPortalColour : kDebugOpenPortalColour);
            if (closed)
                continue;
            Enter(next, levels[size_t(depth)], depth + 1);
            if (overflow)
                break;
        }
        onPath[cell] = 0;
    }

    // The frustum that looks through the portal: the camera's own planes and a plane through the
    // eye along each edge of the portal's polygon clipped to the current frustum. False when
    // nothing of the portal is in view.
    bool Narrow(const TomePortal& portal, const std::vector<Plane>& planes, std::vector<Plane>& narrowed)
    {
        const Vector3* vertices = Vertices(tome) + portal.vertexFirst;
        polygon.assign(vertices, vertices + portal.vertexCount);
        for (const Plane& plane : planes)
        {
            ClipPolygon(polygon, plane, scratch);
            if (polygon.size() < 3)
                return false;
        }
        const Vector3& eye = camera.position;
        Vector3 centre = {0, 0, 0};
        for (const Vector3& v : polygon)
            centre = {centre.x + v.x, centre.y + v.y, centre.z + v.z};
        const float inv = 1.0f / float(polygon.size());
        centre = {centre.x * inv, centre.y * inv, centre.z * inv};

        // An eye in the portal's own plane sees through all of it: the frustum goes on as it is.
        const Vector3 faceNormal = Cross(Sub(polygon[1], polygon[0]), Sub(polygon[2], polygon[0]));
        const float faceLength = std::sqrt(Dot(faceNormal, faceNormal));
        if (faceLength <= 0 || std::fabs(Dot(faceNormal, Sub(eye, polygon[0]))) / faceLength < kPortalPlaneEpsilon)
        {
            narrowed = planes;
            return true;
        }
        narrowed.assign(camera.planes.begin(), camera.planes.end());
        const size_t n = polygon.size();
        for (size_t i = 0; i < n; ++i)
        {
            Vector3 normal = Cross(Sub(polygon[i], eye), Sub(polygon[(i + 1) % n], eye));
            const float length = std::sqrt(Dot(normal, normal));
            if (!(length > 1e-12f))
                continue;
            normal = {normal.x / length, normal.y / length, normal.z / length};
            Plane plane = {normal, -Dot(normal, eye)};
            if (Side(plane, centre) < 0)
                plane = {{-normal.x, -normal.y, -normal.z}, -plane.distance};
            narrowed.push_back(plane);
        }
        return true;
    }
};

// Whether the box, swept from where it stands along direction (without end), meets the box
// [rmin, rmax]: the ray from the box's centre against the receiver grown by the box's half size.
bool SweptBoxMeets(const Vector3& min, const Vector3& max, const Vector3& direction, const Vector3& rmin,
                   const Vector3& rmax)
{
    const float c[3] = {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f};
    const float e[3] = {(max.x - min.x) * 0.5f, (max.y - min.y) * 0.5f, (max.z - min.z) * 0.5f};
    const float lo[3] = {rmin.x, rmin.y, rmin.z}, hi[3] = {rmax.x, rmax.y, rmax.z};
    const float d[3] = {direction.x, direction.y, direction.z};
    float enter = 0.0f, leave = INFINITY;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float a = lo[axis] - e[axis] - c[axis], b = hi[axis] + e[axis] - c[axis];
        if (d[axis] == 0.0f)
        {
            if (a > 0.0f || b < 0.0f)
                return false;
            continue;
        }
        float t0 = a / d[axis], t1 = b / d[axis];
        if (t0 > t1)
            std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave)
            return false;
    }
    return true;
}
} // namespace

void DebugRenderer::addAABB(const Vector3& min, const Vector3& max, const Vector4& colour)
{
    const auto corner = [&](int i) -> Vector3 {
        return {(i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z};
    };
    for (int i = 0; i < 8; ++i)
        for (int axis = 1; axis < 8; axis <<= 1)
            if ((i & axis) == 0)
                addLine(corner(i), corner(i | axis), colour);
}

bool BoxMeetsPlanes(const Vector3& min, const Vector3& max, const Plane* planes, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const Vector3& n = planes[i].normal;
        const Vector3 far = {n.x >= 0 ? max.x : min.x, n.y >= 0 ? max.y : min.y, n.z >= 0 ? max.z : min.z};
        if (Dot(n, far) + planes[i].distance < 0)
            return false;
    }
    return true;
}

void OcclusionBuffer::Clear()
{
    m_Entries.clear();
    m_Planes.clear();
}

void OcclusionBuffer::AddEntry(uint32_t cell, const TomeCell& box, const std::vector<Plane>& planes)
{
    m_Entries.push_back({cell, box.min, box.max, uint32_t(m_Planes.size()), uint32_t(planes.size())});
    m_Planes.insert(m_Planes.end(), planes.begin(), planes.end());
}

bool OcclusionBuffer::TestAABBVisibility(const Vector3& min, const Vector3& max) const
{
    for (const Entry& entry : m_Entries)
        if (BoxesMeet(min, max, entry.min, entry.max) && BoxMeetsPlanes(min, max, PlanesOf(entry), entry.planeCount))
            return true;
    return false;
}

bool OcclusionBuffer::TestAABBMeetsVisibleCell(const Vector3& min, const Vector3& max) const
{
    for (const Entry& entry : m_Entries)
        if (BoxesMeet(min, max, entry.min, entry.max))
            return true;
    return false;
}

void OcclusionBuffer::Combine(const OcclusionBuffer& other)
{
    // A share of a split query holds the cells and views every share found: nothing to add.
    const auto same = [](const void* a, const void* b, size_t bytes) { return bytes == 0 || std::memcmp(a, b, bytes) == 0; };
    if (&other == this || other.m_Entries.empty() ||
        (other.m_Entries.size() == m_Entries.size() && other.m_Planes.size() == m_Planes.size() &&
         same(other.m_Entries.data(), m_Entries.data(), sizeof(Entry) * m_Entries.size()) &&
         same(other.m_Planes.data(), m_Planes.data(), sizeof(Plane) * m_Planes.size())))
        return;
    const uint32_t base = uint32_t(m_Planes.size());
    m_Planes.insert(m_Planes.end(), other.m_Planes.begin(), other.m_Planes.end());
    for (Entry entry : other.m_Entries)
    {
        entry.planeFirst += base;
        m_Entries.push_back(entry);
    }
}

int QueryPortalVisibility(const Tome* tome, const uint8_t* gateStates, const Camera& camera, Visibility& out,
                          int jobIndex, int jobCount, DebugRenderer* debug, int flags)
{
    out.objectCount = 0;
    out.clusterCount = 0;
    OcclusionBuffer local;
    OcclusionBuffer& buffer = out.buffer != nullptr ? *out.buffer : local;
    buffer.Clear();

    const TomeHeader& header = Header(tome);
    const TomeCell* cells = Cells(tome);
    uint32_t start = header.cellCount;
    for (uint32_t i = 0; i < header.cellCount; ++i)
        if (Contains(cells[i], camera.position))
        {
            start = i;
            break;
        }
    if (start == header.cellCount)
        return kQueryOutsideCells;

    Walk walk = {tome, gateStates, camera, debug, flags, {}, buffer, {}, {}, {}};
    walk.onPath.assign(header.cellCount, 0);
    walk.levels.resize(size_t(kMaxDepth) + 1);
    walk.Enter(start, camera.planes, 0);
    if (walk.overflow)
    {
        buffer.Clear();
        return kQueryOutsideCells;
    }

    // Visible cells in the order reached, each once (rank: its place in that order); a chain of a
    // cell's entries for the objects.
    const std::vector<OcclusionBuffer::Entry>& entries = buffer.Entries();
    std::vector<int32_t> firstEntry(header.cellCount, -1), nextEntry(entries.size(), -1),
        rank(header.cellCount, -1);
    for (size_t e = entries.size(); e-- > 0;)
    {
        const uint32_t cell = entries[e].cell;
        nextEntry[e] = firstEntry[cell];
        firstEntry[cell] = int32_t(e);
    }
    uint64_t work = 0;
    for (const OcclusionBuffer::Entry& entry : entries)
        if (rank[entry.cell] < 0)
        {
            rank[entry.cell] = int32_t(out.clusterCount);
            out.clusters[out.clusterCount++] = int32_t(entry.cell);
            uint32_t count = 0;
            CellObjects(tome, entry.cell, count);
            work += count;
        }

    if (jobCount < 1)
        jobCount = 1;
    if (jobIndex < 0 || jobIndex >= jobCount)
        return kQueryOK;
    // The job's share of the visible cells' objects, counted cell by cell in the order reached.
    const uint64_t begin = work * uint64_t(jobIndex) / uint64_t(jobCount);
    const uint64_t end = work * uint64_t(jobIndex + 1) / uint64_t(jobCount);
    const TomeObject* objects = Objects(tome);
    const uint32_t* refs = CellRefs(tome);
    const auto seenThrough = [&](const TomeObject& object, uint32_t cell)
    {
        for (int32_t e = firstEntry[cell]; e != -1; e = nextEntry[e])
            if (BoxMeetsPlanes(object.min, object.max, buffer.PlanesOf(entries[e]), entries[e].planeCount))
                return true;
        return false;
    };
    uint64_t at = 0;
    for (uint32_t c = 0; c < out.clusterCount && at < end; ++c)
    {
        const uint32_t cell = uint32_t(out.clusters[c]);
        uint32_t count = 0;
        const uint32_t* cellObjects = CellObjects(tome, cell, count);
        if (at + count <= begin)
        {
            at += count;
            continue;
        }
        const uint32_t from = at < begin ? uint32_t(begin - at) : 0;
        const uint32_t to = at + count > end ? uint32_t(end - at) : count;
        for (uint32_t k = from; k < to; ++k)
        {
            // A cell named twice by one object lists it twice, side by side: once is enough (the
            // arrays have room for each object once).
            if (k > 0 && cellObjects[k] == cellObjects[k - 1])
                continue;
            const TomeObject& object = objects[cellObjects[k]];
            if (!seenThrough(object, cell))
                continue;
            // An object of several cells is listed under the first visible one that shows it.
            bool earlier = false;
            for (uint32_t r = 0; r < object.cellRefCount && !earlier; ++r)
            {
                const uint32_t other = refs[object.cellRefFirst + r];
                earlier = other != cell && rank[other] >= 0 && rank[other] < int32_t(c) && seenThrough(object, other);
            }
            if (earlier)
                continue;
            out.objects[out.objectCount++] = int32_t(cellObjects[k]);
            if (debug != nullptr && (flags & kDebugDrawObjects) != 0)
                debug->addAABB(object.min, object.max, kDebugObjectColour);
        }
        at += count;
    }
    return kQueryOK;
}

int ShadowCuller::Build(const OcclusionBuffer& buffer, const Vector3& lightDirection, const Vector3* points,
                        uint32_t pairCount, DebugRenderer* debug, int flags)
{
    m_Receivers.clear();
    m_Direction = lightDirection;
    std::vector<uint32_t> cellsAdded;
    for (const OcclusionBuffer::Entry& entry : buffer.Entries())
        if (std::find(cellsAdded.begin(), cellsAdded.end(), entry.cell) == cellsAdded.end())
        {
            cellsAdded.push_back(entry.cell);
            m_Receivers.push_back(entry.min);
            m_Receivers.push_back(entry.max);
        }
    if (points != nullptr)
        m_Receivers.insert(m_Receivers.end(), points, points + 2 * size_t(pairCount));
    if (debug != nullptr && (flags & kDebugDrawShadowReceivers) != 0)
        for (size_t r = 0; r + 1 < m_Receivers.size(); r += 2)
            debug->addAABB(m_Receivers[r], m_Receivers[r + 1], kDebugShadowReceiverColour);
    return buffer.Empty() ? kQueryOutsideCells : kQueryOK;
}

bool ShadowCuller::IsAABBActive(const Vector3& min, const Vector3& max) const
{
    for (size_t r = 0; r + 1 < m_Receivers.size(); r += 2)
        if (SweptBoxMeets(min, max, m_Direction, m_Receivers[r], m_Receivers[r + 1]))
            return true;
    return false;
}

uint32_t ShadowCuller::QueryStaticCasters(const Tome* tome, uint32_t begin, uint32_t end, int32_t* out) const
{
    const TomeObject* objects = Objects(tome);
    end = std::min(end, Header(tome).objectCount);
    uint32_t count = 0;
    for (uint32_t o = begin; o < end; ++o)
        if (IsAABBActive(objects[o].min, objects[o].max))
            out[count++] = int32_t(o);
    return count;
}
} // namespace Umbra
