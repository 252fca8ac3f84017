#pragma once
// Light probes as the kit solves them: a probe set's precomputed core (read from its blob), the
// positions the host gives it, and where its solved spherical harmonics go. A probe sees the solved
// light leaving the clusters of every system in the kit.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "Kits/Enlighten/GeoCore.h"
#include "Kits/Enlighten/GeoStream.h"
#include "Kits/Enlighten/RadSystem.h"

namespace Enlighten
{
struct RadProbeSetCore
{
    // The solver the data was made for. The kit has only its CPU solver, so this is not stored in the
    // file and is always kCpuSolverType.
    uint16_t m_SolverType = kCpuSolverType;
    Geo::GeoGuid m_Guid;
    uint32_t m_NumProbes = 0;
};

constexpr uint32_t kProbeSetDataMagic = 0x53504745; // "EGPS" little-endian
constexpr uint32_t kProbeSetDataVersion = 1;
constexpr uint32_t kMaxProbeSetProbes = 1U << 20;
constexpr size_t kMaxProbeSetDataBytes = size_t(1) << 20;

// Probe-set blob (little-endian): magic, version, guid A and B, probe count (1 to
// kMaxProbeSetProbes), nothing after it. False, with out left empty, on anything else.
bool ReadRadProbeSetCore(const uint8_t* data, size_t size, RadProbeSetCore& out);
// From the stream's position to its end: a new core in kit memory, or null.
RadProbeSetCore* ReadRadProbeSetCore(Geo::IGeoStream& stream, uint32_t sectionMask);
// Null is ignored.
void ReleaseRadProbeSetCore(RadProbeSetCore* core);

// The only order the kit solves: nine coefficients per colour channel, the channels one after the
// other (red's nine, green's, blue's), 27 floats a probe.
constexpr int kProbeShCoefficients = 9;
constexpr int kProbeShFloats = 3 * kProbeShCoefficients;
// Each cluster is taken as a patch of this area facing its normal.
constexpr float kClusterArea = 1.0F;

// Adds light of a colour arriving from a direction (unit, from the probe towards the light) to 27
// coefficients, scaled so that evaluating them for a normal gives colour × max(0, normal · direction)
// as the host's renderer reads its probes.
void AddDirectionalLightToProbe(float* coefficients, const std::array<float, 3>& direction, const Rgb& colour);

class CpuProbeSet
{
public:
    CpuProbeSet(const RadProbeSetCore& core, std::vector<std::array<float, 4>> positions, float* output);
    virtual void Release();
    virtual ~CpuProbeSet() = default;
    CpuProbeSet(const CpuProbeSet&) = delete;
    CpuProbeSet& operator=(const CpuProbeSet&) = delete;

    const Geo::GeoGuid& GetGuid() const { return m_Core.m_Guid; }
    // The emissive environment the set's probes see from all around. Command thread only.
    void SetEmissiveEnvironment(Geo::GeoGuid guid) { m_EnvironmentGuid = guid; }
    const Geo::GeoGuid& GetEmissiveEnvironment() const { return m_EnvironmentGuid; }
    // Where the probes are solved: the positions given, through the set's transform. Command thread.
    const std::vector<std::array<float, 4>>& GetPositions() const { return m_Positions; }
    // A 4 × 4 matrix by columns (the translation in elements 12 to 14) from the positions given to
    // where the probes now are; one with a value that is not finite is refused (false, nothing
    // changed). Command thread only.
    bool SetTransform(const std::array<float, 16>& matrix);
    // True once after the host's output was given new coefficients; host's thread.
    bool GetAndClearUpdated() { return m_Updated.exchange(false); }
    // Where the coefficients go, and how many times they were handed over; any thread.
    const float* GetOutput() const { return m_Output; }
    uint64_t GetNumHandOvers() const { return m_HandOvers.load(); }
    // True once a solve has run and the last one moved no coefficient by the threshold (nothing
    // new to hand over); any thread.
    bool IsStatic() const { return m_Static.load(); }

    // Command thread: a solve's coefficients (27 a probe); kept when they moved by at least the
    // threshold (or were never handed over).
    void SetSolved(std::vector<float> coefficients, float threshold);
    // Host's thread (the update manager's Update): copies a kept solve to the output.
    void HandOver();

private:
    Geo::GeoGuid m_EnvironmentGuid;
    const RadProbeSetCore& m_Core;
    // As given, and as transformed.
    std::vector<std::array<float, 4>> m_LocalPositions;
    std::vector<std::array<float, 4>> m_Positions;
    float* m_Output;
    std::mutex m_Mutex;
    std::vector<float> m_Solved;
    std::vector<float> m_Last;
    bool m_HasSolved = false;
    std::atomic<bool> m_Updated{false};
    std::atomic<uint64_t> m_HandOvers{0};
    std::atomic<bool> m_Static{false};
};

// Decides, before each solve, which probe sets the kit solves (for example those near the camera).
// The kit owns it from EnqueueSetProbeSetManager on and releases it when it is replaced or the
// kit goes. Called on the command thread only, while the kit's tables are locked: it must not call
// the update manager.
class IProbeSetManager
{
public:
    virtual void Release() = 0;
    virtual ~IProbeSetManager() = default;
    // False: the probe set of the guid keeps its coefficients as they are this solve.
    virtual bool IsProbeSetActive(const Geo::GeoGuid& guid) = 0;
};
} // namespace Enlighten
