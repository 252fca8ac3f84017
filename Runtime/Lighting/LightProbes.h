#pragma once
// LightProbes: the scene's baked light probe asset: probe positions with their tetrahedralization,
// one set of baked spherical-harmonics coefficients per probe and the baked occlusion. Scripts read
// the positions and coefficients and may replace the coefficients; draws sample the asset through
// a LightProbeContext made from the lightmap settings (InitLightProbeContext). Main thread only.
//
// Least real so far: the asset is filled by whoever owns it (no stored form is read yet).
#include <vector>

#include "Runtime/Cameras/DrawCaches.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/NamedObject.h"

class LightmapSettings;
class RenderSettings;

class LightProbes : public NamedObject
{
    TAVLO_DECLARE_OBJECT(LightProbes, NamedObject)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    struct LightProbeData
    {
        std::vector<Vector3f> positions;
        std::vector<LightProbeTetrahedron> tetrahedra;
        uint32_t GetNumProbes() const { return uint32_t(positions.size()); }
    };

    LightProbes(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    ~LightProbes() override { ThreadedCleanup(); }

    const LightProbeData& GetData() const { return m_Data; }
    // Replaces the positions and cells; the coefficients are resized to the probes, new ones zero.
    void SetData(const LightProbeData& data);
    const std::vector<SphericalHarmonicsL2>& GetBakedCoefficients() const { return m_BakedCoefficients; }
    const std::vector<LightProbeOcclusion>& GetBakedOcclusion() const { return m_BakedOcclusion; }
    // Copies count coefficients, then calls the callbacks for changed light probe data.
    void SetBakedCoefficients(const SphericalHarmonicsL2* coefficients, uint32_t count);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }

protected:
    void ThreadedCleanup() {}

private:
    LightProbeData m_Data;
    std::vector<SphericalHarmonicsL2> m_BakedCoefficients;
    std::vector<LightProbeOcclusion> m_BakedOcclusion;
};

// The context of the settings' probe asset (none: only the render settings' ambient probe). The
// context points into the asset, which must outlive it.
void InitLightProbeContext(LightProbeContext& context, const LightmapSettings* lightmaps, const RenderSettings* render);

// The cell of the probes' tetrahedralization around position and its barycentric weights; the
// search starts at hint when that is a cell index. Outside every cell, the cell whose smallest
// weight is largest, its weights clamped to 0 and renormalised. No cells: tetIndex -1.
void CalculateLightProbeSamplingCoordinates(const LightProbeContext& context, const Vector3f& position, int hint,
                                            LightProbeSamplingCoordinates& coords);
// Coordinates that name one probe (probeIndex, -1 for none) instead of a cell: weights and the
// extrapolation parameter 0.
void CalculateExplicitLightProbeCoordinates(int probeIndex, LightProbeSamplingCoordinates& coords);
