// The light probe asset through every read form, then walks through its cells as renderers and
// scripts walk from their last cell: to each probe, to a point below and one beyond it, and to each
// cell's centre, starting from cells the input's bytes name (in range or not).
#include <vector>

#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Tests/Fuzz/FuzzRecord.h"
#include "Tests/Support/LightProbesWriter.h"

namespace
{
// Each call makes a new asset that the caller must destroy with DestroySingleObject.
LightProbes* ProduceProbes()
{
    return static_cast<LightProbes*>(Object::Produce(TypeOf<LightProbes>(), 0, kMemBaseObject, kCreateObjectDefault));
}

void WriteSeeds(const std::string& folder)
{
    fuzz::StartRuntime();
    LightProbes* probes = ProduceProbes();
    // Two inner cells sharing a face and one outer cell below the first, its probes looking down.
    LightProbes::LightProbeData data;
    data.positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(1, 1, 1)};
    // One ray for each position. The outer cell uses probes 0, 1 and 2, so just those have a
    // direction; the other two stay zero.
    data.hullRays = {Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(), Vector3f()};
    // The last argument lists the neighbours, each across the face opposite the corner in the same
    // slot. Here slot 0 leads to cell 1 over the shared face 1, 2, 3, and slot 3 to the outer cell
    // 2 over face 0, 1, 2. The remaining slots name the cell itself.
    data.tetrahedra.push_back(MakeInnerLightProbeCell(data.positions.data(), 0, 1, 2, 3, {1, 0, 0, 2}));
    data.tetrahedra.push_back(MakeInnerLightProbeCell(data.positions.data(), 4, 1, 2, 3, {0, 1, 1, 1}));
    // An outer cell has three probes; the -2 in the fourth slot is no probe index. All its
    // neighbour slots lead back to cell 0.
    LightProbeTetrahedron outer = {{0, 1, 2, -2}, {0, 0, 0, 0}, {}};
    outer.matrix[10] = 1.0F;
    outer.matrix[8] = 1.0F;
    data.tetrahedra.push_back(outer);
    probes->SetData(data);
    std::vector<SphericalHarmonicsL2> coefficients(5);
    for (size_t i = 0; i < coefficients.size(); ++i)
        coefficients[i].sh[0] = float(i);
    probes->SetBakedCoefficients(coefficients.data(), uint32_t(coefficients.size()));
    fuzz::WriteRecordSeeds(folder, "cells", *probes);
    DestroySingleObject(probes);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // WriteSeeds starts the runtime itself, because it is handed over here before the start below.
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    LightProbes* probes = ProduceProbes();
    if (fuzz::ReadRecord(*probes, input))
    {
        const LightProbes::LightProbeData& stored = probes->GetData();
        LightProbeContext context;
        // The context borrows pointers into the asset's own vectors, so the probe data must not
        // change until the last walk is done.
        context.positions = stored.positions.data();
        context.positionCount = uint32_t(stored.positions.size());
        context.hullRays = stored.hullRays.data();
        context.hullRayCount = uint32_t(stored.hullRays.size());
        context.tetrahedra = stored.tetrahedra.data();
        context.tetrahedronCount = uint32_t(stored.tetrahedra.size());
        std::vector<Vector3f> targets;
        // With both caps at 64 there are at most 64 * 3 + 64 = 256 walks for an input, however
        // large its arrays are.
        for (size_t i = 0; i < stored.positions.size() && i < 64; ++i)
        {
            const Vector3f& p = stored.positions[i];
            targets.push_back(p);
            targets.push_back(Vector3f(p.x, p.y - 2.0F, p.z));
            // For a probe at (1, 1, 1) the point below is (1, -1, 1) and this one (4, 3, -3).
            targets.push_back(Vector3f(p.x * 3.0F + 1.0F, p.y * 3.0F, p.z * -3.0F));
        }
        for (size_t c = 0; c < stored.tetrahedra.size() && c < 64; ++c)
        {
            Vector3f centre;
            // Averages the first three corners only, as the fourth of an outer cell is not a
            // probe. For corners 0, 1 and 2 of the seed this gives (1/3, 1/3, 0).
            for (int k = 0; k < 3; ++k)
            {
                const Vector3f& p = stored.positions[size_t(stored.tetrahedra[c].indices[k])];
                centre = Vector3f(centre.x + p.x / 3.0F, centre.y + p.y / 3.0F, centre.z + p.z / 3.0F);
            }
            targets.push_back(centre);
        }
        for (size_t w = 0; w < targets.size(); ++w)
        {
            // Bytes map to -8 to 247 and are reused from the start when targets outnumber them.
            // With three cells, byte 10 names the last cell, 11 one past it and 0 gives -8.
            const int hint = size > 0 ? int(data[w % size]) - 8 : 0;
            LightProbeSamplingCoordinates coords;
            CalculateLightProbeSamplingCoordinates(context, targets[w], hint, coords);
            // The result must be a cell's index or -1; with no cells, -1 alone passes. The cast
            // keeps the comparison signed.
            if (coords.tetIndex >= int(context.tetrahedronCount) || coords.tetIndex < -1)
                __builtin_trap();
        }
        probes->GetNonTetrahedralizedProbeSetIndexOffsetAndSize(Hash128());
        probes->ApplyFromSceneLoad();
        // A copy, so that Clear leaves the asset's own data alone.
        LightProbes::LightProbeData copy = stored;
        copy.GetHash();
        copy.Clear();
    }
    DestroySingleObject(probes);
    return 0;
}
