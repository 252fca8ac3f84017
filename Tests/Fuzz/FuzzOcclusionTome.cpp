// Baked occlusion data as the occlusion kit loads it from a data asset's bytes, then the portal
// query of a camera split into jobs, the jobs' occlusion buffers combined and boxes tested against
// them. Input: the camera (position as three floats, a direction byte, the job count byte), a gate
// byte count and the gate states, then the tome's bytes. A direction byte with its top bit set
// runs one job into a debug renderer, which must get twelve lines for each object found.
#include "Kits/Umbra/Query.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/OcclusionBakeWriter.h"

#include <cmath>
#include <cstring>

namespace
{
fuzz::Bytes Seed(float x, float y, float z, uint8_t direction, uint8_t jobs, const fuzz::Bytes& gates,
                 const OcclusionBake& bake)
{
    fuzz::Bytes seed;
    fuzz::Append(seed, x);
    fuzz::Append(seed, y);
    fuzz::Append(seed, z);
    seed.push_back(direction);
    seed.push_back(jobs);
    seed.push_back(uint8_t(gates.size()));
    fuzz::Append(seed, gates);
    fuzz::Append(seed, WriteOcclusionTome(bake));
    return seed;
}

void WriteSeeds(const std::string& folder)
{
    OcclusionBake corridor = MakeOcclusionCorridor(5);
    for (uint32_t c = 0; c < 5; ++c)
        for (int k = 0; k < 3; ++k)
        {
            const float x = 10.0f * float(c) + 2.0f + 3.0f * float(k);
            corridor.objects.push_back({{x, -1, -1}, {x + 1, 1, 1}, int32_t(c * 3 + uint32_t(k)), {c}});
        }
    corridor.objects.push_back({{9, -1, -1}, {11, 1, 1}, 99, {0, 1}});
    fuzz::WriteSeed(folder, "corridor-open", Seed(1, 0, 0, 0, 1, {0, 0, 0, 0}, corridor));
    fuzz::WriteSeed(folder, "corridor-door-2-closed-6-jobs", Seed(1, 0.5f, 0.2f, 0, 6, {0, 1, 0, 0}, corridor));
    fuzz::WriteSeed(folder, "corridor-looking-back", Seed(49, 0, 0, 1, 3, {}, corridor));
    fuzz::WriteSeed(folder, "corridor-outside", Seed(-5, 0, 0, 0, 2, {0, 0, 0, 0}, corridor));
    fuzz::WriteSeed(folder, "corridor-door-3-closed-drawn", Seed(1, 0, 0, 0x80, 1, {0, 0, 1, 0}, corridor));
    // Cells that all see each other through one opening.
    OcclusionBake round;
    for (int i = 0; i < 6; ++i)
        round.cells.push_back({{-20, -20, -20}, {20, 20, 20}});
    for (uint32_t a = 0; a < 6; ++a)
        for (uint32_t b = a + 1; b < 6; ++b)
            round.portals.push_back({a, b, {{5, -10, -10}, {5, 10, -10}, {5, 10, 10}, {5, -10, 10}}, int32_t(a)});
    round.objects.push_back({{6, -1, -1}, {7, 1, 1}, 0, {5}});
    fuzz::WriteSeed(folder, "portals-round", Seed(0, 0, 0, 0, 2, {}, round));
}

float Float(fuzz::Input& input)
{
    float value = 0;
    if (input.Remaining() >= 4)
        std::memcpy(&value, input.Cursor(), 4);
    input.Skip(4);
    return std::isfinite(value) ? value : 0.0f;
}

// A 90-degree frustum from the eye along one of the six axis directions.
Umbra::Camera MakeCamera(const Umbra::Vector3& eye, uint8_t direction)
{
    const float s = std::sqrt(0.5f);
    const int axis = (direction % 6) / 2;
    const float sign = direction % 2 == 0 ? 1.0f : -1.0f;
    auto vector = [](int a, float along, int b, float across) {
        float v[3] = {0, 0, 0};
        v[a] = along;
        v[b] += across;
        return Umbra::Vector3{v[0], v[1], v[2]};
    };
    auto through = [&](Umbra::Vector3 n) {
        return Umbra::Plane{n, -(n.x * eye.x + n.y * eye.y + n.z * eye.z)};
    };
    const int u = (axis + 1) % 3, w = (axis + 2) % 3;
    Umbra::Camera camera;
    camera.position = eye;
    camera.planes = {through(vector(axis, sign, u, 0)), through(vector(axis, sign * s, u, s)),
                     through(vector(axis, sign * s, u, -s)), through(vector(axis, sign * s, w, s)),
                     through(vector(axis, sign * s, w, -s))};
    return camera;
}
// Counts the lines of each colour a query draws.
class CountingDebugRenderer : public Umbra::DebugRenderer
{
public:
    void addLine(const Umbra::Vector3&, const Umbra::Vector3&, const Umbra::Vector4& colour) override
    {
        objectLines += std::memcmp(&colour, &Umbra::kDebugObjectColour, sizeof(colour)) == 0 ? 1 : 0;
        ++lines;
    }
    uint64_t lines = 0, objectLines = 0;
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    Umbra::Vector3 eye;
    eye.x = Float(input);
    eye.y = Float(input);
    eye.z = Float(input);
    const uint8_t direction = input.Byte();
    const bool drawn = (direction & 0x80) != 0;
    const uint8_t jobByte = input.Byte();
    const int jobs = drawn ? 1 : 1 + jobByte % 8;
    const size_t gateBytes = input.Byte();
    fuzz::Bytes gates(input.Cursor(), input.Cursor() + std::min(gateBytes, input.Remaining()));
    input.Skip(gateBytes);
    int status = 0;
    Umbra::Tome* tome = Umbra::LoadTome(input.Cursor(), input.Remaining(), status);
    if (tome == nullptr)
        return 0;
    const Umbra::TomeHeader& header = Umbra::Header(tome);
    // The gate-state buffer is as large as the tome says, whatever the input held.
    gates.resize(header.gateStateSize, 0);
    std::vector<int32_t> objects(header.objectCount), clusters(header.cellCount);
    Umbra::OcclusionBuffer combined;
    const Umbra::Camera camera = MakeCamera(eye, direction);
    for (int job = 0; job < jobs; ++job)
    {
        Umbra::OcclusionBuffer buffer;
        Umbra::Visibility out;
        out.objects = objects.data();
        out.clusters = clusters.data();
        out.buffer = &buffer;
        CountingDebugRenderer debug;
        const int flags = Umbra::kDebugDrawCells | Umbra::kDebugDrawPortals | Umbra::kDebugDrawObjects;
        Umbra::QueryPortalVisibility(tome, gates.data(), camera, out, job, jobs, drawn ? &debug : nullptr, flags);
        if (out.objectCount > header.objectCount || out.clusterCount > header.cellCount)
            __builtin_trap();
        if (drawn && debug.objectLines != 12 * uint64_t(out.objectCount))
            __builtin_trap();
        combined.Combine(buffer);
    }
    const Umbra::TomeObject* baked = Umbra::Objects(tome);
    for (uint32_t i = 0; i < header.objectCount && i < 64; ++i)
    {
        combined.TestAABBVisibility(baked[i].min, baked[i].max);
        combined.TestAABBMeetsVisibleCell(baked[i].min, baked[i].max);
    }
    Umbra::FreeTome(tome);
    return 0;
}
