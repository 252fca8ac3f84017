#include "Tests/Support/OcclusionBakeWriter.h"

#include <cstring>

namespace
{
template<class T>
void Put(std::vector<uint8_t>& out, uint32_t offset, const T& value)
{
    std::memcpy(out.data() + offset, &value, sizeof value);
}
} // namespace

std::vector<uint8_t> WriteOcclusionTome(const OcclusionBake& bake)
{
    std::vector<int32_t> gates;
    std::vector<uint32_t> portalGates;
    std::vector<Umbra::Vector3> vertices;
    std::vector<uint32_t> refs;
    for (const OcclusionBake::Portal& portal : bake.portals)
    {
        uint32_t gate = 0;
        while (gate < gates.size() && gates[gate] != portal.gateUserID)
            ++gate;
        if (gate == gates.size())
            gates.push_back(portal.gateUserID);
        portalGates.push_back(gate);
    }

    Umbra::TomeHeader h = {};
    h.magic = Umbra::kTomeMagic;
    h.version = Umbra::kTomeVersion;
    uint32_t at = sizeof h;
    auto table = [&at](uint32_t count, uint32_t stride, uint32_t& countField, uint32_t& offsetField) {
        countField = count;
        offsetField = at;
        at += count * stride;
    };
    size_t vertexTotal = 0, refTotal = 0;
    for (const OcclusionBake::Portal& portal : bake.portals)
        vertexTotal += portal.polygon.size();
    for (const OcclusionBake::Object& object : bake.objects)
        refTotal += object.cells.size();
    table(uint32_t(bake.cells.size()), sizeof(Umbra::TomeCell), h.cellCount, h.cellOffset);
    table(uint32_t(bake.portals.size()), sizeof(Umbra::TomePortal), h.portalCount, h.portalOffset);
    table(uint32_t(vertexTotal), sizeof(Umbra::Vector3), h.vertexCount, h.vertexOffset);
    table(uint32_t(gates.size()), sizeof(int32_t), h.gateCount, h.gateOffset);
    h.gateStateSize = (h.gateCount + 15u) & ~15u;
    table(uint32_t(bake.objects.size()), sizeof(Umbra::TomeObject), h.objectCount, h.objectOffset);
    table(uint32_t(refTotal), sizeof(uint32_t), h.cellRefCount, h.cellRefOffset);
    h.totalSize = at;

    std::vector<uint8_t> out(at, 0);
    Put(out, 0, h);
    for (size_t i = 0; i < bake.cells.size(); ++i)
        Put(out, h.cellOffset + uint32_t(i * sizeof(Umbra::TomeCell)), bake.cells[i]);
    uint32_t vertex = 0;
    for (size_t i = 0; i < bake.portals.size(); ++i)
    {
        const OcclusionBake::Portal& portal = bake.portals[i];
        const Umbra::TomePortal stored = {portal.cellA, portal.cellB, portalGates[i], vertex,
                                          uint32_t(portal.polygon.size())};
        Put(out, h.portalOffset + uint32_t(i * sizeof stored), stored);
        for (const Umbra::Vector3& v : portal.polygon)
            Put(out, h.vertexOffset + uint32_t(vertex++ * sizeof v), v);
    }
    for (size_t i = 0; i < gates.size(); ++i)
        Put(out, h.gateOffset + uint32_t(i * 4), gates[i]);
    uint32_t ref = 0;
    for (size_t i = 0; i < bake.objects.size(); ++i)
    {
        const OcclusionBake::Object& object = bake.objects[i];
        const Umbra::TomeObject stored = {object.min, object.max, object.userID, ref, uint32_t(object.cells.size())};
        Put(out, h.objectOffset + uint32_t(i * sizeof stored), stored);
        for (uint32_t cell : object.cells)
            Put(out, h.cellRefOffset + 4 * ref++, cell);
    }
    return out;
}

OcclusionBake MakeOcclusionCorridor(int cells, float length)
{
    OcclusionBake bake;
    for (int i = 0; i < cells; ++i)
        bake.cells.push_back({{length * float(i), -2, -2}, {length * float(i + 1), 2, 2}});
    for (int i = 1; i < cells; ++i)
    {
        const float x = length * float(i);
        bake.portals.push_back({uint32_t(i - 1), uint32_t(i), {{x, -1, -1}, {x, 1, -1}, {x, 1, 1}, {x, -1, 1}}, i - 1});
    }
    return bake;
}
