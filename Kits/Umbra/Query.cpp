#include "Kits/Umbra/Query.h"

#include <cmath>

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

struct Walk
{
    const Tome* tome;
    const uint8_t* gateStates;
    const Camera& camera;
    std::vector<std::vector<uint32_t>> portalsOfCell;
    std::vector<uint8_t> onPath;
    OcclusionBuffer& buffer;
    std::vector<Vector3> polygon, scratch;
    bool overflow = false;

    void Enter(uint32_t cell, const std::vector<Plane>& planes, int depth)
    {
        if (buffer.Entries().size() >= kMaxFrusta || depth > kMaxDepth)
        {
            overflow = true;
            return;
        }
        buffer.AddEntry(cell, Cells(tome)[cell], planes);
        onPath[cell] = 1;
        for (uint32_t p : portalsOfCell[cell])
        {
            const TomePortal& portal = Portals(tome)[p];
            const uint32_t next = portal.cellA == cell ? portal.cellB : portal.cellA;
            if (onPath[next] || (gateStates != nullptr && gateStates[portal.gate] != 0))
                continue;
            std::vector<Plane> narrowed;
            if (!Narrow(portal, planes, narrowed))
                continue;
            Enter(next, narrowed, depth + 1);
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
} // namespace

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
    if (&other == this)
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
                          int jobIndex, int jobCount)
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

    Walk walk = {tome, gateStates, camera, {}, {}, buffer, {}, {}};
    walk.portalsOfCell.resize(header.cellCount);
    walk.onPath.assign(header.cellCount, 0);
    const TomePortal* portals = Portals(tome);
    for (uint32_t p = 0; p < header.portalCount; ++p)
    {
        walk.portalsOfCell[portals[p].cellA].push_back(p);
        walk.portalsOfCell[portals[p].cellB].push_back(p);
    }
    walk.Enter(start, camera.planes, 0);
    if (walk.overflow)
    {
        buffer.Clear();
        return kQueryOutsideCells;
    }

    // Visible cells in the order reached, each once; a chain of a cell's entries for the objects.
    const std::vector<OcclusionBuffer::Entry>& entries = buffer.Entries();
    std::vector<int32_t> firstEntry(header.cellCount, -1), nextEntry(entries.size(), -1);
    for (size_t e = entries.size(); e-- > 0;)
    {
        const uint32_t cell = entries[e].cell;
        nextEntry[e] = firstEntry[cell];
        firstEntry[cell] = int32_t(e);
    }
    std::vector<uint8_t> listed(header.cellCount, 0);
    for (const OcclusionBuffer::Entry& entry : entries)
        if (!listed[entry.cell])
        {
            listed[entry.cell] = 1;
            out.clusters[out.clusterCount++] = int32_t(entry.cell);
        }

    if (jobCount < 1)
        jobCount = 1;
    if (jobIndex < 0 || jobIndex >= jobCount)
        return kQueryOK;
    const uint64_t count = header.objectCount;
    const uint32_t begin = uint32_t(count * uint64_t(jobIndex) / uint64_t(jobCount));
    const uint32_t end = uint32_t(count * uint64_t(jobIndex + 1) / uint64_t(jobCount));
    const TomeObject* objects = Objects(tome);
    const uint32_t* refs = CellRefs(tome);
    for (uint32_t o = begin; o < end; ++o)
    {
        const TomeObject& object = objects[o];
        bool visible = false;
        for (uint32_t r = 0; r < object.cellRefCount && !visible; ++r)
            for (int32_t e = firstEntry[refs[object.cellRefFirst + r]]; e != -1 && !visible; e = nextEntry[e])
                visible = BoxMeetsPlanes(object.min, object.max, buffer.PlanesOf(entries[e]), entries[e].planeCount);
        if (visible)
            out.objects[out.objectCount++] = int32_t(o);
    }
    return kQueryOK;
}
} // namespace Umbra
