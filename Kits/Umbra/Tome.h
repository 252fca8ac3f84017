#pragma once
// The occlusion kit's baked data (a tome): cells (clusters) as boxes, portals that join two cells
// through a convex polygon and belong to a gate, gates with the user identifiers the game knows
// them by, and the baked objects with their bounds, user identifiers and the cells they lie in.
//
// A tome is one block of bytes, handed out as a `Tome*` that points at its first byte, so that the
// block can be copied back from the handle (GetTomeSize bytes). Format version 1, little-endian,
// every offset counted from the block's start and a multiple of 4:
//
//   header (19 uint32):
//     magic "UMBT" (0x544D4255), version (1), total size of the block in bytes,
//     cell count, cell offset              cell:     min x y z, max x y z (6 float)
//     portal count, portal offset          portal:   cell a, cell b, gate, vertex first, vertex count
//                                                    (5 uint32; the polygon is convex, 3+ vertices)
//     vertex count, vertex offset          vertex:   x y z (3 float)
//     gate count, gate offset              gate:     user identifier (int32)
//     gate-state size                      bytes of a gate-state buffer (the gate count, at most
//                                          rounded up to a multiple of 16)
//     object count, object offset          object:   min x y z, max x y z (6 float), user identifier
//                                                    (int32), cell-reference first, count (2 uint32)
//     cell-reference count, offset         cell reference: cell index (uint32)
//
// The objects' cell-reference ranges together name no more references than the table holds.
//
// Load checks every count, offset and index against the block before it keeps anything. Behind the
// copied block (not part of it, so never written back) it keeps what the queries look up: per cell
// the portals that touch it and the objects that lie in it, in ascending order.
#include <cstddef>
#include <cstdint>

namespace Umbra
{
class Tome;

constexpr uint32_t kTomeMagic = 0x544D4255u;
constexpr uint32_t kTomeVersion = 1;

// What Load reports: 0 is a usable tome.
enum TomeStatus : int
{
    kTomeOK = 0,
    kTomeNotATome = 1,         // too short for a header, or no tome magic (another format)
    kTomeUnknownVersion = 2,   // a version this kit does not read
    kTomeInconsistent = 3,     // a size, count, offset or index that does not fit the block
    kTomeOutOfMemory = 4,
};

struct Vector3
{
    float x, y, z;
};

struct TomeHeader
{
    uint32_t magic, version, totalSize;
    uint32_t cellCount, cellOffset;
    uint32_t portalCount, portalOffset;
    uint32_t vertexCount, vertexOffset;
    uint32_t gateCount, gateOffset;
    uint32_t gateStateSize;
    uint32_t objectCount, objectOffset;
    uint32_t cellRefCount, cellRefOffset;
    uint32_t reserved[3];
};
static_assert(sizeof(TomeHeader) == 19 * 4);

struct TomeCell
{
    Vector3 min, max;
};
struct TomePortal
{
    uint32_t cellA, cellB, gate, vertexFirst, vertexCount;
};
struct TomeObject
{
    Vector3 min, max;
    int32_t userID;
    uint32_t cellRefFirst, cellRefCount;
};
static_assert(sizeof(TomeCell) == 24 && sizeof(TomePortal) == 20 && sizeof(TomeObject) == 36);

// Copies the bytes into a block of its own after checking them; null with the reason in status
// when they are not a usable tome (null or empty input: kTomeNotATome).
Tome* LoadTome(const void* bytes, size_t length, int& status);
void FreeTome(Tome* tome);

// Views of a loaded tome (the tome must come from LoadTome).
const TomeHeader& Header(const Tome* tome);
inline uint32_t GetTomeSize(const Tome* tome) { return Header(tome).totalSize; }
const TomeCell* Cells(const Tome* tome);
const TomePortal* Portals(const Tome* tome);
const Vector3* Vertices(const Tome* tome);
const int32_t* GateUserIDs(const Tome* tome);
const TomeObject* Objects(const Tome* tome);
const uint32_t* CellRefs(const Tome* tome);

// The portals that touch the cell, and the objects that lie in it (ascending), with their counts.
const uint32_t* CellPortals(const Tome* tome, uint32_t cell, uint32_t& count);
const uint32_t* CellObjects(const Tome* tome, uint32_t cell, uint32_t& count);

// The gate whose user identifier is userID; the gate count when none is.
uint32_t FindGateIndex(const Tome* tome, int32_t userID);
} // namespace Umbra
