/*
 * Holds the baked light probe set and finds, for a position, the cell of the probe mesh around it
 * and the blend weights of its corners. Incoming data is checked once when it is set, and cells
 * with indices out of range are dropped, so the later search can index arrays without tests of its
 * own. InitLightProbeContext gathers raw pointers to the arrays into a context, and the lookup
 * functions at the end work on that context alone. They walk from cell to neighbouring cell, with
 * a matrix product for inner cells and a cubic or quadratic equation for the open cells outside
 * the hull.
 */
#include "Runtime/Lighting/LightProbes.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Core/Hashing/SpookyV2.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ObjectSerialize.h"

TAVLO_IMPLEMENT_CLASS(LightProbes, "LightProbes", "", 258, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(LightProbes)

void LightProbes::DropUnsoundCells()
{
    // Positions and coefficients survive the drop. With no tetrahedra left, InitLightProbeContext
    // leaves flag 2 clear and the cell search returns at once.
    if (AreLightProbeCellsSound(m_Data))
        return;
    ErrorStringObject(
        Format(
            "Light probes '%s' name probes, cells or hull rays that are not there; they are lit by the ambient probe",
            GetName())
            .c_str(),
        GetInstanceID());
    m_Data.tetrahedra.clear();
    m_Data.hullRays.clear();
}

void LightProbes::SetData(const LightProbeData& data)
{
    m_Data = data;
    DropUnsoundCells();
    // Keeps one coefficient entry per probe: a larger new set is padded with zeroed entries, a
    // smaller one cuts the tail. Existing entries keep their values until SetBakedCoefficients
    // replaces them.
    m_BakedCoefficients.resize(m_Data.GetNumProbes(), SphericalHarmonicsL2{});
}

std::pair<int32_t, int32_t> LightProbes::GetNonTetrahedralizedProbeSetIndexOffsetAndSize(const Hash128& hash) const
{
    // An unknown hash, a negative index and an index past probeSets all give {-1, 0}, so callers
    // have one failure value to test.
    const auto found = m_Data.nonTetrahedralizedProbeSetIndexMap.find(hash);
    if (found == m_Data.nonTetrahedralizedProbeSetIndexMap.end() || found->second < 0 ||
        size_t(found->second) >= m_Data.probeSets.size())
        return {-1, 0};
    const ProbeSetIndex& set = m_Data.probeSets[size_t(found->second)];
    return {set.m_Offset, set.m_Size};
}

Hash128 LightProbes::LightProbeData::GetHash() const
{
    // h1 and h2 go in as seeds and come out as the result, so each record's hash depends on those
    // before it and order matters. Positions take no part; without cells and rays the hash is made
    // of two zeros.
    uint64_t h1 = 0, h2 = 0;
    static_assert(sizeof(LightProbeTetrahedron) == 80, "cells hash as their 80-byte records");
    // Hashes the raw bytes of the record, so a change in its field order or size changes the hash
    // of unchanged data.
    for (const LightProbeTetrahedron& cell : tetrahedra)
        SpookyHash::Hash128(&cell, sizeof(cell), &h1, &h2);
    for (const Vector3f& ray : hullRays)
    {
        const float xyz[3] = {ray.x, ray.y, ray.z};
        SpookyHash::Hash128(xyz, sizeof(xyz), &h1, &h2);
    }
    return Hash128(h1, h2);
}

void LightProbes::SetBakedLightOcclusion(const LightProbeOcclusion* occlusion, uint32_t count)
{
    m_BakedOcclusion.assign(occlusion, occlusion + count);
}

void LightProbes::SetPendingData(const std::vector<ProbeSetIndex>& sets)
{
    m_PendingProbeSets.clear();
    m_PendingProbeSets.reserve(sets.size());
    for (const ProbeSetIndex& set : sets)
        m_PendingProbeSets.emplace_back(set.m_Hash, set);
    // Sorted by hash for the binary search in GetPendingCoefficientsOffset. The stable sort keeps
    // equal hashes in input order, so the lookup finds the one given first.
    std::stable_sort(m_PendingProbeSets.begin(), m_PendingProbeSets.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

int32_t LightProbes::GetPendingCoefficientsOffset(const PendingProbeSets& sets, const Hash128& hash)
{
    // lower_bound gives the first entry not less than the hash, which may be a different, larger
    // one; hence the equality test before its offset is used.
    const auto it = std::lower_bound(sets.begin(), sets.end(), hash,
                                     [](const auto& entry, const Hash128& key) { return entry.first < key; });
    return it != sets.end() && it->first == hash ? it->second.m_Offset : -1;
}

LightProbes* GetLightProbes()
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? settings->GetLightProbes() : nullptr;
}

void LightProbes::SetBakedCoefficients(const SphericalHarmonicsL2* coefficients, uint32_t count)
{
    m_BakedCoefficients.assign(coefficients, coefficients + count);
    // Invoked after the copy, so listeners that read the coefficients see the new ones.
    GlobalCallbacks::Get().lightProbesUpdated.Invoke();
}

bool LightProbes::SetRealtimeCoefficients(const dynamic_array<SphericalHarmonicsL2>* coefficients)
{
    // Null is accepted and turns realtime coefficients off. A size other than the probe count is
    // refused before anything changes.
    if (coefficients != nullptr && coefficients->size() != m_Data.GetNumProbes())
        return false;
    // Render jobs read the array the context points at.
    GfxDeviceWaitForAllRenderJobsToComplete();
    // Keeps the pointer, not a copy: the caller's array must outlive its use here, until another
    // array or null is set.
    m_RealtimeCoefficients = coefficients;
    GlobalCallbacks::Get().lightProbesUpdated.Invoke();
    return true;
}

void InitLightProbeContext(LightProbeContext& context, const LightmapSettings* lightmaps, const RenderSettings* render)
{
    // Starts from defaults, so a missing settings object or probe set leaves null arrays and zero
    // flags. The pointers filled in below borrow from the LightProbes vectors and go stale when
    // those are resized or replaced.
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
    context.hullRays = data.hullRays.empty() ? nullptr : data.hullRays.data();
    context.hullRayCount = uint32_t(data.hullRays.size());
    context.baked = baked.empty() ? nullptr : baked.data();
    context.bakedCount = uint32_t(baked.size());
    context.occlusion = occlusion.empty() ? nullptr : occlusion.data();
    context.occlusionCount = uint32_t(occlusion.size());
    if (const dynamic_array<SphericalHarmonicsL2>* realtime = probes->GetRealtimeCoefficients())
    {
        context.realtime = realtime->empty() ? nullptr : realtime->data();
        context.realtimeCount = uint32_t(realtime->size());
        context.realtimeProbeWeight = lightmaps->GetGISettings().m_IndirectOutputScale;
    }
    // Flag 1 means baked coefficients exist, flag 2 that there are cells to blend them in as well.
    // Probes with coefficients but no cells give 1, with both 3. Realtime coefficients alone set
    // neither.
    if (context.baked != nullptr)
        context.flags |= 1u;
    if (context.baked != nullptr && context.tetrahedra != nullptr)
        context.flags |= 2u;
}

bool AreLightProbeCellsSound(const LightProbes::LightProbeData& data)
{
    const size_t positions = data.positions.size();
    const size_t cells = data.tetrahedra.size();
    const auto within = [](int32_t index, size_t count) { return index >= 0 && size_t(index) < count; };
    for (const LightProbeTetrahedron& cell : data.tetrahedra)
    {
        // A negative fourth index marks an outer cell, a hull triangle open to the outside; it has
        // three probes but still four neighbours to check.
        const bool inner = cell.indices[3] >= 0;
        for (int k = 0; k < 4; ++k)
        {
            if (!within(cell.neighbors[k], cells))
                return false;
            if (k == 3 && !inner)
                continue;
            if (!within(cell.indices[k], positions))
                return false;
            // Outer cells use the same index for a probe and its hull ray, so a corner must lie
            // within both arrays.
            if (!inner && size_t(cell.indices[k]) >= data.hullRays.size())
                return false;
        }
    }
    return true;
}

namespace LightProbeUtils
{
Vector3f BarycentricCoordinates3DTriangle(const Vector3f triangle[3], const Vector3f& p)
{
    const Vector3f& a = triangle[0];
    const Vector3f& b = triangle[1];
    const Vector3f& c = triangle[2];
    // Weights are ratios of areas after projection along the largest axis of the normal, which
    // keeps the divisor as far from zero as possible. The triangle must have an area. For (0,0,0),
    // (1,0,0), (0,1,0) and p = (0.25,0.5,0), n.z is 1 and the result is (0.25, 0.25, 0.5).
    const Vector3f n = Cross(b - a, c - a);
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    float nu, nv, f;
    if (ax >= ay && ax >= az)
    {
        nu = (p.y - b.y) * (b.z - c.z) - (b.y - c.y) * (p.z - b.z);
        nv = (p.y - c.y) * (c.z - a.z) - (c.y - a.y) * (p.z - c.z);
        f = 1.0F / n.x;
    }
    else if (ay >= ax && ay >= az)
    {
        nu = (p.x - b.x) * (b.z - c.z) - (b.x - c.x) * (p.z - b.z);
        nv = (p.x - c.x) * (c.z - a.z) - (c.x - a.x) * (p.z - c.z);
        // Dropping y leaves the x and z axes in the opposite winding to the other two cases, so
        // the sign is turned here.
        f = -1.0F / n.y;
    }
    else
    {
        nu = (p.x - b.x) * (b.y - c.y) - (b.x - c.x) * (p.y - b.y);
        nv = (p.x - c.x) * (c.y - a.y) - (c.x - a.x) * (p.y - c.y);
        f = 1.0F / n.z;
    }
    const float u = nu * f;
    const float v = nv * f;
    return Vector3f(u, v, 1.0F - u - v);
}

void RemoveDuplicateLightProbePositions(const Vector3f* positions, int count, std::vector<Vector3f>& result)
{
    // Swapping with an empty vector also frees the old storage, so positions must not point into
    // result.
    std::vector<Vector3f>().swap(result);
    const float kMinSquaredDistance = 0.05F * 0.05F;
    for (int i = 0; i < count; ++i)
    {
        bool duplicate = false;
        for (int j = 0; j < i && !duplicate; ++j)
        {
            // Compares with every earlier input, including dropped ones. Points at x = 0, 0.04 and
            // 0.08 leave just the first: the third is 0.04 from the second.
            const Vector3f d = positions[i] - positions[j];
            duplicate = d.z * d.z + (d.y * d.y + d.x * d.x) < kMinSquaredDistance;
        }
        if (!duplicate)
            result.push_back(positions[i]);
    }
}
} // namespace LightProbeUtils

namespace
{
float MatrixRow(const LightProbeTetrahedron& cell, int r, const Vector3f& p)
{
    // The matrix is stored by columns, three floats each, with the translation in elements 9 to
    // 11.
    const float* m = cell.matrix;
    return m[r] * p.x + m[3 + r] * p.y + m[6 + r] * p.z + m[9 + r];
}

double CubeRoot(double x)
{
    // pow gives NaN for a negative base with a fractional exponent, so callers pass the magnitude
    // and restore the sign themselves.
    return std::pow(x, 0.3333333333333333);
}

// The sweep parameter of a cubic cell: a root of t^3 + a t^2 + b t + c, the smallest one >= 0,
// else the largest.
float SolveCubic(float a, float b, float c)
{
    // Substituting t = x - a/3 removes the squared term; q and r are then half the constant and a
    // third of the linear coefficient, and the sign of D tells one real root from three.
    const double B = double(a) * 0.3333333333333333;
    const double q = double(c) * 0.5 + (B * B * B - B * double(b) * 0.5);
    const double r = double(b) * 0.3333333333333333 - B * B;
    const double D = q * q + r * r * r;
    if (D > 0.0)
    {
        double s = std::sqrt(D) - q;
        // r = 0 and q > 0 leave s at 0 and E a signed zero; the other root of the pair gives E.
        if (s == 0.0)
            s = -q - std::sqrt(D);
        const double E = s > 0.0 ? CubeRoot(s) : -CubeRoot(-s);
        // The single real root is returned whatever its sign. For t^3 - 1, q is -0.5, D is 0.25, s
        // and E are 1, and the result is 1.
        return float(-B - r / E + E);
    }
    const double rho = std::sqrt(-(r * r * r));
    if (rho == 0.0) // a triple root
        return float(-B);
    // Rounding can push the ratio just past 1, where acos gives NaN, hence the clamp. For t^3 -
    // 6t^2 + 11t - 6, theta is a quarter turn, the roots come out as 3, 1 and 2, and 1 is
    // returned.
    const double theta = std::acos(std::clamp(-q / rho, -1.0, 1.0));
    const double k = CubeRoot(rho);
    const double K = k - r / k;
    const double roots[3] = {K * std::cos(theta / 3.0) - B,
                             K * std::cos((theta + double(6.2831854820251465)) / 3.0) - B,
                             K * std::cos((theta + double(12.566370964050293)) / 3.0) - B};
    double best = INFINITY;
    for (double root : roots)
        if (root >= 0.0 && root < best)
            best = root;
    if (best != INFINITY)
        return float(best);
    return float(std::max(roots[0], std::max(roots[1], roots[2])));
}

float SolveQuadratic(float a, float b, float c)
{
    const float kEpsilon = 1e-5F;
    // With almost no squared term the equation is treated as linear, which avoids dividing by a
    // near zero a. If b vanishes too, or no real root exists, the answer is 0.
    if (std::fabs(a) < kEpsilon)
        return std::fabs(b) > kEpsilon ? -c / b : 0.0F;
    const float disc = b * b - 4.0F * a * c;
    if (disc < 0.0F)
        return 0.0F;
    return (std::sqrt(disc) - b) * (0.5F / a);
}
} // namespace

void GetBarycentricCoordinatesForOuterCell(const Vector3f corners[3], const Vector3f* hullRays,
                                           const Vector3f& position, const LightProbeTetrahedron& cell,
                                           Vector4f& weights, float& t)
{
    const Vector3f normal = Cross(corners[2] - corners[0], corners[1] - corners[0]);
    const float side = Dot(position - corners[0], normal);
    t = side;
    if (side < 0.0F)
    {
        // The point lies on the inner side of the hull triangle. The -1 makes w the smallest
        // weight, so the search leaves through neighbour 3; t holds the signed side value here,
        // not a sweep distance.
        weights = Vector4f(0.0F, 0.0F, 0.0F, -1.0F);
        return;
    }
    const float a = MatrixRow(cell, 0, position);
    const float b = MatrixRow(cell, 1, position);
    const float c = MatrixRow(cell, 2, position);
    // The matrix rows give the equation's coefficients at this position. Its root says how far the
    // corners must move along their rays for the triangle's plane to reach the point.
    t = cell.indices[3] == -1 ? SolveCubic(a, b, c) : SolveQuadratic(a, b, c);
    Vector3f swept[3];
    for (int k = 0; k < 3; ++k)
        swept[k] = corners[k] + hullRays[cell.indices[k]] * t;
    const Vector3f uvw = LightProbeUtils::BarycentricCoordinates3DTriangle(swept, position);
    weights = Vector4f(uvw.x, uvw.y, uvw.z, 0.0F);
}

void GetLightProbeInterpolationWeights(const LightProbeContext& context, const Vector3f& position, int& tetIndex,
                                       Vector4f& weights, float& t)
{
    const uint32_t count = context.tetrahedra != nullptr ? context.tetrahedronCount : 0;
    // tetIndex is both hint and result. A hint near the answer shortens the walk; one out of range
    // starts at cell 0.
    if (tetIndex < 0 || uint32_t(tetIndex) >= count)
        tetIndex = 0;
    if (count == 0)
        return;
    int previous = -1;
    int beforePrevious = -1;
    for (uint32_t step = 0; step < count; ++step)
    {
        const LightProbeTetrahedron& cell = context.tetrahedra[tetIndex];
        const Vector3f p0 = context.positions[cell.indices[0]];
        if (cell.indices[3] >= 0)
        {
            // The inner matrix works on the offset from the fourth probe and yields three weights;
            // the fourth makes the sum 1. t is not written for inner cells.
            const Vector3f d = position - context.positions[cell.indices[3]];
            const float* m = cell.matrix;
            weights.x = m[0] * d.x + m[3] * d.y + m[6] * d.z;
            weights.y = m[1] * d.x + m[4] * d.y + m[7] * d.z;
            weights.z = m[2] * d.x + m[5] * d.y + m[8] * d.z;
            weights.w = 1.0F - weights.x - weights.y - weights.z;
        }
        else
        {
            const Vector3f corners[3] = {p0, context.positions[cell.indices[1]], context.positions[cell.indices[2]]};
            GetBarycentricCoordinatesForOuterCell(corners, context.hullRays, position, cell, weights, t);
        }
        if (weights.x >= 0.0F && weights.y >= 0.0F && weights.z >= 0.0F && weights.w >= 0.0F)
            return;
        // Stops a walk that bounces between two cells, as rounding on a shared face can cause.
        // Going 5, 8, 5, the second visit to 5 equals beforePrevious and ends the search, possibly
        // with a negative weight.
        if (tetIndex == beforePrevious)
            return;
        beforePrevious = previous;
        previous = tetIndex;
        int across;
        // Crosses the face opposite the corner with the lowest weight. Ties go to the later
        // corner: (-0.2, 0.5, -0.2, 0.9) picks 2. Once x is ruled out, one of the others is no
        // larger, so x needs no further comparison.
        if (weights.x < weights.y && weights.x < weights.z && weights.x < weights.w)
            across = 0;
        else if (weights.y < weights.z && weights.y < weights.w)
            across = 1;
        else if (weights.z < weights.w)
            across = 2;
        else
            across = 3;
        tetIndex = cell.neighbors[across];
    }
}

void CalculateLightProbeSamplingCoordinates(const LightProbeContext& context, const Vector3f& position, int hint,
                                            LightProbeSamplingCoordinates& coords)
{
    coords = LightProbeSamplingCoordinates();
    if (context.tetrahedra == nullptr || context.tetrahedronCount == 0 || context.positions == nullptr)
        return;
    int tetIndex = hint;
    Vector4f weights;
    // Needs a starting value, since a search that ends without meeting an outer cell never sets
    // it.
    float t = 0.0F;
    GetLightProbeInterpolationWeights(context, position, tetIndex, weights, t);
    coords.tetIndex = tetIndex;
    for (int k = 0; k < 4; ++k)
        coords.weights[k] = weights[k];
    coords.t = t;
}

void CalculateExplicitLightProbeCoordinates(int probeIndex, LightProbeSamplingCoordinates& coords)
{
    coords = LightProbeSamplingCoordinates();
    // tetIndex carries a probe index here instead of a cell index, and weights and t stay at their
    // defaults, so whoever reads the coordinates must know which kind they are.
    coords.tetIndex = probeIndex;
}
