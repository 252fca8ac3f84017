#include "Runtime/Lighting/LightProbes.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ObjectSerialize.h"

TAVLO_IMPLEMENT_CLASS(LightProbes, "LightProbes", "", 258, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(LightProbes)

void LightProbes::SetData(const LightProbeData& data)
{
    m_Data = data;
    m_BakedCoefficients.resize(m_Data.GetNumProbes(), SphericalHarmonicsL2{});
}

void LightProbes::SetBakedCoefficients(const SphericalHarmonicsL2* coefficients, uint32_t count)
{
    m_BakedCoefficients.assign(coefficients, coefficients + count);
    GlobalCallbacks::Get().lightProbesUpdated.Invoke();
}

void InitLightProbeContext(LightProbeContext& context, const LightmapSettings* lightmaps, const RenderSettings* render)
{
    context = LightProbeContext();
    if (render != nullptr)
        context.ambientProbe = render->GetFinalAmbientProbe();
    const LightProbes* probes = lightmaps != nullptr ? lightmaps->GetLightProbes() : nullptr;
    if (probes == nullptr)
        return;
    const LightProbes::LightProbeData& data = probes->GetData();
    const std::vector<SphericalHarmonicsL2>& baked = probes->GetBakedCoefficients();
    const std::vector<LightProbeOcclusion>& occlusion = probes->GetBakedOcclusion();
    context.positions = data.positions.data();
    context.positionCount = uint32_t(data.positions.size());
    context.tetrahedra = data.tetrahedra.empty() ? nullptr : data.tetrahedra.data();
    context.tetrahedronCount = uint32_t(data.tetrahedra.size());
    context.baked = baked.empty() ? nullptr : baked.data();
    context.bakedCount = uint32_t(baked.size());
    context.occlusion = occlusion.empty() ? nullptr : occlusion.data();
    context.occlusionCount = uint32_t(occlusion.size());
    if (context.baked != nullptr)
        context.flags |= 1u;
    if (context.baked != nullptr && context.tetrahedra != nullptr)
        context.flags |= 2u;
}

namespace
{
// Barycentric weights of p in the cell; false for a cell that is not a proper tetrahedron of
// known probes.
bool CellWeights(const LightProbeContext& context, const LightProbeTetrahedron& cell, const Vector3f& p, float w[4])
{
    for (int k = 0; k < 4; ++k)
        if (cell.indices[k] < 0 || uint32_t(cell.indices[k]) >= context.positionCount)
            return false;
    const Vector3f& a = context.positions[cell.indices[0]];
    const Vector3f e1 = context.positions[cell.indices[1]] - a;
    const Vector3f e2 = context.positions[cell.indices[2]] - a;
    const Vector3f e3 = context.positions[cell.indices[3]] - a;
    const float volume = Dot(e1, Cross(e2, e3));
    if (!(std::fabs(volume) > 1e-12F))
        return false;
    const Vector3f d = p - a;
    w[1] = Dot(d, Cross(e2, e3)) / volume;
    w[2] = Dot(e1, Cross(d, e3)) / volume;
    w[3] = Dot(e1, Cross(e2, d)) / volume;
    w[0] = 1.0F - w[1] - w[2] - w[3];
    return true;
}
} // namespace

void CalculateLightProbeSamplingCoordinates(const LightProbeContext& context, const Vector3f& position, int hint,
                                            LightProbeSamplingCoordinates& coords)
{
    coords = LightProbeSamplingCoordinates();
    if (context.tetrahedra == nullptr || context.positions == nullptr)
        return;
    const uint32_t count = context.tetrahedronCount;
    const uint32_t start = hint >= 0 && uint32_t(hint) < count ? uint32_t(hint) : 0;
    const float kInside = -1e-5F;
    float bestMinimum = -INFINITY;
    float best[4] = {};
    for (uint32_t n = 0; n < count; ++n)
    {
        const uint32_t index = (start + n) % count;
        float w[4];
        if (!CellWeights(context, context.tetrahedra[index], position, w))
            continue;
        const float minimum = std::min(std::min(w[0], w[1]), std::min(w[2], w[3]));
        if (minimum > bestMinimum)
        {
            bestMinimum = minimum;
            std::copy(w, w + 4, best);
            coords.tetIndex = int32_t(index);
        }
        if (minimum >= kInside)
            break;
    }
    if (coords.tetIndex < 0)
        return;
    float sum = 0.0F;
    for (int k = 0; k < 4; ++k)
        sum += best[k] = std::max(best[k], 0.0F);
    for (int k = 0; k < 4; ++k)
        coords.weights[k] = sum > 0.0F ? best[k] / sum : 0.25F;
}

void CalculateExplicitLightProbeCoordinates(int probeIndex, LightProbeSamplingCoordinates& coords)
{
    coords = LightProbeSamplingCoordinates();
    coords.tetIndex = probeIndex;
}
