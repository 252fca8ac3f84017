/*
 * Checks a baked occlusion block, copies it into one aligned allocation and answers queries from
 * that memory in place. LoadTome runs Check over the caller's bytes first, then copies them and
 * lets BuildIndex append two look-up tables behind them. The Tome handle is simply the block's
 * address, so a view is that address plus an offset from the header, and CellPortals and
 * CellObjects find their tables by the same arithmetic that laid them out. The accessors test
 * nothing themselves: they rely on Check having passed.
 */
#include "Kits/Umbra/Tome.h"

#include <cmath>
#include <cstring>
#include <cstdint>
#include <new>
#include <vector>

namespace Umbra
{
namespace
{
const uint8_t* Bytes(const Tome* tome)
{
    return reinterpret_cast<const uint8_t*>(tome);
}

// A table of count entries of stride bytes at offset lies inside the block (64-bit sums, so no
// count or offset wraps round).
bool TableFits(uint32_t count, uint32_t offset, uint32_t stride, uint32_t total)
{
    // A misaligned offset, or one inside the header, passes for an empty table alone, so a count
    // of 0 may go with an offset of 0.
    if (offset % 4 != 0 || offset < sizeof(TomeHeader))
        return count == 0;
    return uint64_t(offset) + uint64_t(count) * stride <= total;
}

bool Finite(const Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Equal bounds pass, so a flat box is valid. Finite is needed besides the comparisons because they
// would let infinite bounds through.
bool BoxValid(const Vector3& min, const Vector3& max)
{
    return Finite(min) && Finite(max) && min.x <= max.x && min.y <= max.y && min.z <= max.z;
}

// An empty range may start right at size. The 64-bit sum matters for input such as first
// 0xFFFFFFFF with count 2, which would wrap to 1.
bool RangeFits(uint32_t first, uint32_t count, uint32_t size)
{
    return uint64_t(first) + count <= size;
}

// Works from the outside in: header, then table extents, then entries, since each stage reads
// memory that the stage before has shown to lie in the block. Entries are copied out with memcpy
// because the caller's bytes may have any alignment.
int Check(const uint8_t* bytes, size_t length)
{
    if (length < sizeof(TomeHeader))
        return kTomeNotATome;
    TomeHeader h;
    std::memcpy(&h, bytes, sizeof h);
    if (h.magic != kTomeMagic)
        return kTomeNotATome;
    if (h.version != kTomeVersion)
        return kTomeUnknownVersion;
    // The gate-state size is the gate count rounded up to 16 bytes at most: buffers of that size
    // are allocated from it.
    if (h.totalSize != length || h.gateStateSize < h.gateCount ||
        h.gateStateSize > ((uint64_t(h.gateCount) + 15u) & ~uint64_t(15u)))
        return kTomeInconsistent;
    if (!TableFits(h.cellCount, h.cellOffset, sizeof(TomeCell), h.totalSize) ||
        !TableFits(h.portalCount, h.portalOffset, sizeof(TomePortal), h.totalSize) ||
        !TableFits(h.vertexCount, h.vertexOffset, sizeof(Vector3), h.totalSize) ||
        !TableFits(h.gateCount, h.gateOffset, sizeof(int32_t), h.totalSize) ||
        !TableFits(h.objectCount, h.objectOffset, sizeof(TomeObject), h.totalSize) ||
        !TableFits(h.cellRefCount, h.cellRefOffset, sizeof(uint32_t), h.totalSize))
        return kTomeInconsistent;

    for (uint32_t i = 0; i < h.cellCount; ++i)
    {
        TomeCell cell;
        std::memcpy(&cell, bytes + h.cellOffset + i * sizeof(TomeCell), sizeof cell);
        if (!BoxValid(cell.min, cell.max))
            return kTomeInconsistent;
    }
    for (uint32_t i = 0; i < h.vertexCount; ++i)
    {
        Vector3 v;
        std::memcpy(&v, bytes + h.vertexOffset + i * sizeof(Vector3), sizeof v);
        if (!Finite(v))
            return kTomeInconsistent;
    }
    // BuildIndex later uses both cells as array indices, so they must be in range. A portal from a
    // cell to itself would be listed twice under that cell.
    for (uint32_t i = 0; i < h.portalCount; ++i)
    {
        TomePortal p;
        std::memcpy(&p, bytes + h.portalOffset + i * sizeof(TomePortal), sizeof p);
        if (p.cellA >= h.cellCount || p.cellB >= h.cellCount || p.cellA == p.cellB || p.gate >= h.gateCount ||
            p.vertexCount < 3 || !RangeFits(p.vertexFirst, p.vertexCount, h.vertexCount))
            return kTomeInconsistent;
    }
    // These values also become array indices in BuildIndex.
    for (uint32_t i = 0; i < h.cellRefCount; ++i)
    {
        uint32_t cell;
        std::memcpy(&cell, bytes + h.cellRefOffset + i * sizeof(uint32_t), sizeof cell);
        if (cell >= h.cellCount)
            return kTomeInconsistent;
    }
    // The per-cell object table behind the block has one entry per cell reference: objects whose
    // ranges together name more references than the table holds (ranges that overlap) do not fit.
    uint64_t references = 0;
    for (uint32_t i = 0; i < h.objectCount; ++i)
    {
        TomeObject o;
        std::memcpy(&o, bytes + h.objectOffset + i * sizeof(TomeObject), sizeof o);
        if (!BoxValid(o.min, o.max) || !RangeFits(o.cellRefFirst, o.cellRefCount, h.cellRefCount))
            return kTomeInconsistent;
        // With a table of 3, counts of 3 and 2 each pass RangeFits but sum to 5 and stop here. A
        // sum below the table size is accepted; the end of the object entries then goes unused.
        references += o.cellRefCount;
        if (references > h.cellRefCount)
            return kTomeInconsistent;
    }
    return kTomeOK;
}

template<class T>
const T* Table(const Tome* tome, uint32_t offset)
{
    return reinterpret_cast<const T*>(Bytes(tome) + offset);
}

// The look-up tables behind the block, each a list of firsts (cell count + 1) and the entries:
// portals per cell (every portal twice), then objects per cell (one per cell reference).
uint64_t IndexOffset(uint32_t totalSize)
{
    // Rounds up to a multiple of 16, so 100 gives 112; in 64 bits a size near the 32-bit limit
    // does not wrap to 0.
    return (uint64_t(totalSize) + 15u) & ~uint64_t(15u);
}
uint64_t IndexWords(const TomeHeader& h)
{
    // For 3 cells, 2 portals and 3 references: 2 * 4 + 4 + 3 = 15 words. This must agree with the
    // layout in BuildIndex, since LoadTome sizes the allocation from it.
    return 2 * (uint64_t(h.cellCount) + 1) + 2 * uint64_t(h.portalCount) + uint64_t(h.cellRefCount);
}
uint32_t* IndexOf(const Tome* tome)
{
    // The const_cast lets BuildIndex write and the const queries read through one function; the
    // memory itself comes from operator new and is writable.
    return reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(Bytes(tome)) + IndexOffset(Header(tome).totalSize));
}

// Counting sort of (cell, item) pairs into firsts and entries.
template<class ForEachPair>
void BuildCellTable(uint32_t cellCount, uint32_t* firsts, uint32_t* entries, ForEachPair forEach)
{
    // forEach runs twice, first to count and then to place, and must emit the same pairs both
    // times. Portals 0-1 and 1-2 over three cells count to 0 1 2 1, sum to firsts 0 1 3 4 and give
    // entries 0 0 1 1, so cell 1 owns entries 1 and 2: portals 0 and 1.
    std::memset(firsts, 0, sizeof(uint32_t) * (size_t(cellCount) + 1));
    forEach([&](uint32_t cell, uint32_t) { ++firsts[cell + 1]; });
    for (uint32_t c = 0; c < cellCount; ++c)
        firsts[c + 1] += firsts[c];
    // Write positions advance in a copy, because firsts must keep the starts for the queries.
    std::vector<uint32_t> at(firsts, firsts + cellCount);
    // Items land in the order emitted, so a list is ascending when forEach goes through its items
    // in ascending order.
    forEach([&](uint32_t cell, uint32_t item) { entries[at[cell]++] = item; });
}

// Needs the block already copied in, as the header and the tables are read from it. The four
// arrays lie back to back in the order the queries expect.
void BuildIndex(Tome* tome)
{
    const TomeHeader& h = Header(tome);
    uint32_t* portalFirsts = IndexOf(tome);
    uint32_t* portalEntries = portalFirsts + h.cellCount + 1;
    uint32_t* objectFirsts = portalEntries + 2 * size_t(h.portalCount);
    uint32_t* objectEntries = objectFirsts + h.cellCount + 1;
    const TomePortal* portals = Portals(tome);
    BuildCellTable(h.cellCount, portalFirsts, portalEntries,
                   [&](auto emit)
                   {
                       for (uint32_t p = 0; p < h.portalCount; ++p)
                       {
                           emit(portals[p].cellA, p);
                           emit(portals[p].cellB, p);
                       }
                   });
    const TomeObject* objects = Objects(tome);
    const uint32_t* refs = CellRefs(tome);
    BuildCellTable(h.cellCount, objectFirsts, objectEntries,
                   [&](auto emit)
                   {
                       // Objects form the outer loop to keep each cell's list ascending. An object
                       // that names a cell twice is listed twice there.
                       for (uint32_t o = 0; o < h.objectCount; ++o)
                           for (uint32_t r = 0; r < objects[o].cellRefCount; ++r)
                               emit(refs[objects[o].cellRefFirst + r], o);
                   });
}
} // namespace

Tome* LoadTome(const void* bytes, size_t length, int& status)
{
    if (bytes == nullptr || length == 0)
    {
        status = kTomeNotATome;
        return nullptr;
    }
    status = Check(static_cast<const uint8_t*>(bytes), length);
    if (status != kTomeOK)
        return nullptr;
    // 16-byte aligned so that every table (4-byte aligned offsets) can be read in place. The counts
    // were checked against the block, so the look-up tables stay within a few times its size.
    TomeHeader h;
    // Copied out because the caller's pointer need not be aligned for a TomeHeader.
    std::memcpy(&h, bytes, sizeof h);
    const uint64_t size = IndexOffset(h.totalSize) + IndexWords(h) * sizeof(uint32_t);
    void* block = ::operator new(size_t(size), std::align_val_t(16), std::nothrow);
    if (block == nullptr)
    {
        status = kTomeOutOfMemory;
        return nullptr;
    }
    // Check has made length equal to the total size, so the copy ends at or before the index.
    // BuildIndex must come after it.
    std::memcpy(block, bytes, length);
    BuildIndex(static_cast<Tome*>(block));
    return static_cast<Tome*>(block);
}

void FreeTome(Tome* tome)
{
    // Memory from the aligned operator new has to go back through the matching aligned delete.
    if (tome != nullptr)
        ::operator delete(static_cast<void*>(tome), std::align_val_t(16));
}

const TomeHeader& Header(const Tome* tome)
{
    return *reinterpret_cast<const TomeHeader*>(tome);
}
// This and the views below point into the block and are valid until FreeTome. For an empty table
// the pointer must not be read through, since its offset may be anything.
const TomeCell* Cells(const Tome* tome)
{
    return Table<TomeCell>(tome, Header(tome).cellOffset);
}
const TomePortal* Portals(const Tome* tome)
{
    return Table<TomePortal>(tome, Header(tome).portalOffset);
}
const Vector3* Vertices(const Tome* tome)
{
    return Table<Vector3>(tome, Header(tome).vertexOffset);
}
const int32_t* GateUserIDs(const Tome* tome)
{
    return Table<int32_t>(tome, Header(tome).gateOffset);
}
const TomeObject* Objects(const Tome* tome)
{
    return Table<TomeObject>(tome, Header(tome).objectOffset);
}
const uint32_t* CellRefs(const Tome* tome)
{
    return Table<uint32_t>(tome, Header(tome).cellRefOffset);
}

// The cell must be below the cell count; it is not checked here. The extra last first makes the
// subtraction work for the last cell too: firsts 0 1 3 4 give cell 2 a count of 4 - 3 = 1. A cell
// without portals gets count 0.
const uint32_t* CellPortals(const Tome* tome, uint32_t cell, uint32_t& count)
{
    const uint32_t* firsts = IndexOf(tome);
    const uint32_t* entries = firsts + Header(tome).cellCount + 1;
    count = firsts[cell + 1] - firsts[cell];
    return entries + firsts[cell];
}

const uint32_t* CellObjects(const Tome* tome, uint32_t cell, uint32_t& count)
{
    const TomeHeader& h = Header(tome);
    // Steps over the whole portal table: with 3 cells and 2 portals that is 4 firsts and 4
    // entries, so the object firsts begin at word 8.
    const uint32_t* firsts = IndexOf(tome) + h.cellCount + 1 + 2 * size_t(h.portalCount);
    const uint32_t* entries = firsts + h.cellCount + 1;
    count = firsts[cell + 1] - firsts[cell];
    return entries + firsts[cell];
}

// A linear search: of gates that share an identifier the lowest index wins. The result for no
// match is one past the last gate, so callers must compare it with the gate count before indexing.
uint32_t FindGateIndex(const Tome* tome, int32_t userID)
{
    const uint32_t count = Header(tome).gateCount;
    const int32_t* ids = GateUserIDs(tome);
    for (uint32_t i = 0; i < count; ++i)
        if (ids[i] == userID)
            return i;
    return count;
}
} // namespace Umbra
