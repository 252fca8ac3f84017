#pragma once
// LightProbes: the scene's baked light probe asset: probe positions with their tetrahedralization,
// one set of baked spherical-harmonics coefficients per probe and the baked occlusion. Scripts read
// the positions and coefficients and may replace the coefficients; draws sample the asset through
// a LightProbeContext made from the lightmap settings (InitLightProbeContext). Setters on the main
// thread; a read may run on the loading thread; the walk runs on any thread.
//
// Least real so far: no realtime coefficients and no pending probe sets (no GI runtime attaches them).
#include <vector>

#include "Runtime/Cameras/DrawCaches.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Containers/vector_map.h"
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Persistence/Transfer/SerializeHash128.h"
#include "Runtime/Persistence/Transfer/SerializeVectorMap.h"

class LightmapSettings;

// The probes m_Offset .. m_Offset + m_Size - 1 of the per-probe arrays belong to the probe set.
struct ProbeSetIndex
{
    Hash128 m_Hash;
    int32_t m_Offset = 0;
    int32_t m_Size = 0;

    static const char* GetTypeString() { return "ProbeSetIndex"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Hash, "m_Hash");
        transfer.Transfer(m_Offset, "m_Offset");
        transfer.Transfer(m_Size, "m_Size");
    }
};

// The stored tetrahedralization: cells, then hull rays by probe index.
struct ProbeSetTetrahedralizationRef
{
    std::vector<LightProbeTetrahedron>* tetrahedra;
    std::vector<Vector3f>* hullRays;

    static const char* GetTypeString() { return "ProbeSetTetrahedralization"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(*tetrahedra, "m_Tetrahedra");
        transfer.Transfer(*hullRays, "m_HullRays");
    }
};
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
        std::vector<Vector3f> hullRays; // by probe index
        std::vector<ProbeSetIndex> probeSets;
        vector_map<Hash128, int32_t> nonTetrahedralizedProbeSetIndexMap; // to an index in probeSets
        uint32_t GetNumProbes() const { return uint32_t(positions.size()); }
        // The stored position of probe index; false, position untouched, past the last probe.
        bool GetPosition(uint32_t index, Vector3f& position) const
        {
            if (index >= positions.size())
                return false;
            position = positions[index];
            return true;
        }
        // Empties the cells, hull rays, probe sets and positions and releases their memory; the
        // probe-by-probe map stays.
        void Clear()
        {
            std::vector<LightProbeTetrahedron>().swap(tetrahedra);
            std::vector<Vector3f>().swap(hullRays);
            std::vector<ProbeSetIndex>().swap(probeSets);
            std::vector<Vector3f>().swap(positions);
        }
        // The hash of the cells as held in memory, then of the hull rays.
        Hash128 GetHash() const;

        static const char* GetTypeString() { return "LightProbeData"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            ProbeSetTetrahedralizationRef tetrahedralization{&tetrahedra, &hullRays};
            transfer.Transfer(tetrahedralization, "m_Tetrahedralization");
            transfer.Transfer(probeSets, "m_ProbeSets");
            transfer.Transfer(positions, "m_Positions");
            transfer.Transfer(nonTetrahedralizedProbeSetIndexMap, "m_NonTetrahedralizedProbeSetIndexMap");
        }
    };

    LightProbes(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    ~LightProbes() override { ThreadedCleanup(); }

    const LightProbeData& GetData() const { return m_Data; }
    // Replaces the positions and cells; the coefficients are resized to the probes, new ones zero.
    // Cells naming probes, neighbours or hull rays that are not there are dropped with an error
    // (renderers then take the ambient probe).
    void SetData(const LightProbeData& data);
    const std::vector<SphericalHarmonicsL2>& GetBakedCoefficients() const { return m_BakedCoefficients; }
    const std::vector<LightProbeOcclusion>& GetBakedOcclusion() const { return m_BakedOcclusion; }
    // Copies count coefficients, then calls the callbacks for changed light probe data.
    void SetBakedCoefficients(const SphericalHarmonicsL2* coefficients, uint32_t count);

    // Attaches the GI runtime's realtime lighting, one entry per probe (not owned), or detaches it
    // with null. An array of another size than the probes is refused (false), nothing changed;
    // otherwise the render jobs are waited for before the array is swapped in, then the callbacks
    // for changed light probe data run.
    bool SetRealtimeCoefficients(const dynamic_array<SphericalHarmonicsL2>* coefficients);
    const dynamic_array<SphericalHarmonicsL2>* GetRealtimeCoefficients() const { return m_RealtimeCoefficients; }

    // Copies count occlusion entries; no notice.
    void SetBakedLightOcclusion(const LightProbeOcclusion* occlusion, uint32_t count);

    // The probe sets by hash the GI runtime reads, rebuilt from the stored sets (on its
    // synchronisation with the loaded scenes) or from the sets given; equal hashes stay apart.
    typedef std::vector<std::pair<Hash128, ProbeSetIndex>> PendingProbeSets;
    const PendingProbeSets& GetPendingProbeSets() const { return m_PendingProbeSets; }
    void ApplyFromSceneLoad() { SetPendingData(m_Data.probeSets); }
    void SetPendingData(const std::vector<ProbeSetIndex>& sets);
    // The offset of the first set with the hash in sets, or -1.
    static int32_t GetPendingCoefficientsOffset(const PendingProbeSets& sets, const Hash128& hash);

    // The offset and size of a probe set used probe by probe; (-1, 0) when the hash is not mapped
    // or maps past the probe sets (as after the sets were cleared).
    std::pair<int32_t, int32_t> GetNonTetrahedralizedProbeSetIndexOffsetAndSize(const Hash128& hash) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Data, "m_Data");
        transfer.Transfer(m_BakedCoefficients, "m_BakedCoefficients");
        transfer.Transfer(m_BakedOcclusion, "m_BakedLightOcclusion");
        if (transfer.IsReading())
            DropUnsoundCells();
        // Possibly on the loading thread.
        GlobalCallbacks::Get().lightProbesUpdated.Invoke();
    }

protected:
    void ThreadedCleanup() {}
    // Cells that name probes, neighbours or hull rays that are not there go, with one error.
    void DropUnsoundCells();

private:
    LightProbeData m_Data;
    std::vector<SphericalHarmonicsL2> m_BakedCoefficients;
    std::vector<LightProbeOcclusion> m_BakedOcclusion;
    const dynamic_array<SphericalHarmonicsL2>* m_RealtimeCoefficients = nullptr; // the GI runtime's
    PendingProbeSets m_PendingProbeSets;
};

// The current lightmap settings' probe asset, or null.
LightProbes* GetLightProbes();

// The context of the settings' probe asset (none: only the render settings' ambient probe). The
// context points into the asset, which must outlive it.
void InitLightProbeContext(LightProbeContext& context, const LightmapSettings* lightmaps, const RenderSettings* render);

// True when every cell's corners (the fourth only for an inner cell) name positions, every
// neighbour names a cell and every outer corner has a hull ray: what the walk reads unchecked.
bool AreLightProbeCellsSound(const LightProbes::LightProbeData& data);

// Walks from cell tetIndex (0 when out of range) towards position, neighbour by neighbour, for at
// most one step per cell; ends in the cell holding the point (four weights inside the hull, three
// and the sweep parameter t in an outer cell), at a cell it alternates with, or at the step limit
// (tetIndex then the next cell chosen). No cells: weights and t untouched. t is written only by an
// outer cell.
void GetLightProbeInterpolationWeights(const LightProbeContext& context, const Vector3f& position, int& tetIndex,
                                       Vector4f& weights, float& t);
// The weights of position in an outer cell (corners: the positions of its corners 0-2) and the
// parameter t at which the hull face swept along its hull rays passes through it.
void GetBarycentricCoordinatesForOuterCell(const Vector3f corners[3], const Vector3f* hullRays,
                                           const Vector3f& position, const LightProbeTetrahedron& cell,
                                           Vector4f& weights, float& t);

namespace LightProbeUtils
{
// Barycentric coordinates of p in the triangle (of its projection along the normal's dominant axis).
Vector3f BarycentricCoordinates3DTriangle(const Vector3f triangle[3], const Vector3f& p);
// The positions without near duplicates: a position within 0.05 of any earlier one, kept or not, goes.
void RemoveDuplicateLightProbePositions(const Vector3f* positions, int count, std::vector<Vector3f>& result);
} // namespace LightProbeUtils

// The sampling coordinates of position: the walk from hint, its cell and weights. No cells:
// tetIndex -1.
void CalculateLightProbeSamplingCoordinates(const LightProbeContext& context, const Vector3f& position, int hint,
                                            LightProbeSamplingCoordinates& coords);
// Coordinates that name one probe (probeIndex, -1 for none) instead of a cell: weights and the
// extrapolation parameter 0.
void CalculateExplicitLightProbeCoordinates(int probeIndex, LightProbeSamplingCoordinates& coords);
