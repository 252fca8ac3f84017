#pragma once
// The kit's visibility query over a tome: from the cell the camera stands in, visibility flows
// through the portals of open gates into the next cells, the view narrowed at each portal to the
// part of the frustum that looks through it. The cells reached are the visible clusters; a baked
// object is visible when it lies in a visible cell and its box meets a frustum that reached that
// cell. The occlusion buffer keeps every visible cell with its frusta, so that later boxes (dynamic
// renderers, lights, shadow casters) can be tested against the same answer.
#include <cstdint>
#include <vector>

#include "Kits/Umbra/Tome.h"

namespace Umbra
{
// A half-space: points p with dot(normal, p) + distance >= 0 are inside.
struct Plane
{
    Vector3 normal;
    float distance;
};
static_assert(sizeof(Plane) == 16);

struct Camera
{
    Vector3 position;
    // The view frustum's planes, with any user clip planes after them.
    std::vector<Plane> planes;
};

// The visible cells of a query, each with the frusta through which it is seen.
class OcclusionBuffer
{
public:
    struct Entry
    {
        uint32_t cell;
        Vector3 min, max;   // the cell's box
        uint32_t planeFirst, planeCount;
    };

    void Clear();
    // The box meets a visible cell inside one of the frusta that reached it.
    bool TestAABBVisibility(const Vector3& min, const Vector3& max) const;
    // The box meets a visible cell (frusta aside): local lights and swept shadow casters.
    bool TestAABBMeetsVisibleCell(const Vector3& min, const Vector3& max) const;
    // Union: other's entries follow this buffer's (none when it holds what this one does).
    void Combine(const OcclusionBuffer& other);
    bool Empty() const { return m_Entries.empty(); }

    void AddEntry(uint32_t cell, const TomeCell& box, const std::vector<Plane>& planes);
    const std::vector<Entry>& Entries() const { return m_Entries; }
    const Plane* PlanesOf(const Entry& entry) const { return m_Planes.data() + entry.planeFirst; }

private:
    std::vector<Entry> m_Entries;
    std::vector<Plane> m_Planes;
};

// What one query writes: the visible object indices (into the tome's objects; cell by cell in the
// order the cells were reached, each cell's objects ascending, an object in several cells listed
// under the first that shows it), the visible cells (in the order reached) and the occlusion
// buffer. The arrays are the caller's, with room for every object and every cell of the tome.
struct Visibility
{
    int32_t* objects = nullptr;
    uint32_t objectCount = 0;
    int32_t* clusters = nullptr;
    uint32_t clusterCount = 0;
    OcclusionBuffer* buffer = nullptr;
};

// A colour (r, g, b, a) of the debug drawing.
struct Vector4
{
    float x, y, z, w;
};

// What a query draws of its work, for a view of the occlusion data: the box of each cell it
// reaches, the polygon of each portal it looks through or stops at (a closed gate), the box of each
// object it finds visible, and the receivers a shadow culler is built over. Which of them is drawn
// is chosen by the query's flags; a query with a debug renderer is run as one job, from one thread.
class DebugRenderer
{
public:
    virtual ~DebugRenderer() = default;
    virtual void addLine(const Vector3& start, const Vector3& end, const Vector4& colour) = 0;
    // Its twelve edges, by default as lines.
    virtual void addAABB(const Vector3& min, const Vector3& max, const Vector4& colour);
};

// Flags of a query: the drawing a debug renderer gets (the other bits are the caller's).
enum QueryFlags : int
{
    kDebugDrawCells = 1 << 4,
    kDebugDrawPortals = 1 << 5,
    kDebugDrawObjects = 1 << 6,
    kDebugDrawShadowReceivers = 1 << 7,
};

// The colours the query draws with.
inline constexpr Vector4 kDebugCellColour = {0.2f, 0.6f, 1.0f, 1.0f};
inline constexpr Vector4 kDebugOpenPortalColour = {0.2f, 1.0f, 0.2f, 1.0f};
inline constexpr Vector4 kDebugClosedPortalColour = {1.0f, 0.2f, 0.2f, 1.0f};
inline constexpr Vector4 kDebugObjectColour = {1.0f, 1.0f, 0.2f, 1.0f};
inline constexpr Vector4 kDebugShadowReceiverColour = {1.0f, 0.5f, 0.0f, 1.0f};

enum QueryResult : int
{
    kQueryOK = 0,
    // The camera stands in no cell, or the portal walk grew past what one query follows: the
    // caller culls by its planes alone.
    kQueryOutsideCells = 5,
};

// gateStates: one byte per gate, non-zero for closed (a cleared buffer opens every gate); null
// opens every gate too. Job jobIndex of jobCount tests its share of the visible cells' objects, so
// that the shares in job order list what one job lists; every job finds the same cells. Only the
// objects of the cells reached are looked at. With a debug renderer the query draws what the
// flags choose (nothing from a camera outside every cell).
int QueryPortalVisibility(const Tome* tome, const uint8_t* gateStates, const Camera& camera, Visibility& out,
                          int jobIndex = 0, int jobCount = 1, DebugRenderer* debug = nullptr, int flags = 0);

// Which shadow casters can throw a shadow onto something the camera sees: the receivers are the
// cells a query reached and any further boxes (the visible renderers outside the baked cells); a
// caster is active when its box, swept from where it stands along the direction the light
// travels, meets a receiver. Built once per light on one thread, then read by many.
class ShadowCuller
{
public:
    // points: pairCount (min, max) pairs. 0, or kQueryOutsideCells for a buffer of no cells. With
    // a debug renderer and kDebugDrawShadowReceivers the receivers' boxes are drawn.
    int Build(const OcclusionBuffer& buffer, const Vector3& lightDirection, const Vector3* points, uint32_t pairCount,
              DebugRenderer* debug = nullptr, int flags = 0);
    bool IsAABBActive(const Vector3& min, const Vector3& max) const;
    // The tome's objects of [begin, end) that are active, written ascending to out; their count.
    uint32_t QueryStaticCasters(const Tome* tome, uint32_t begin, uint32_t end, int32_t* out) const;

private:
    std::vector<Vector3> m_Receivers; // (min, max) pairs
    Vector3 m_Direction = {0, 0, 0};
};

bool BoxMeetsPlanes(const Vector3& min, const Vector3& max, const Plane* planes, uint32_t count);
} // namespace Umbra
