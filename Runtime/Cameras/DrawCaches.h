#pragma once
// Per-draw built-in values that depend on the object: light-probe SH, the LOD fade, lightmap
// scale-offsets and light probe proxy volumes, with small caches that send a value only when it
// differs from the last one sent, and the probe data they sample. Values go into the device's
// built-ins table; before a value changes the cache tells its target, whose batch (when it has one)
// flushes first so that no batch spans two values.
//
// A target made from a batch renderer (MakeDrawCacheTarget) flushes its pending instances before a
// value changes and routes the values through its ApplyBuiltinInstanceProperty, so they also reach
// the device in its pending sheet, and counts each change in the batch renderer's statistics; a
// bare target (a device and a "before change" hook) writes the built-ins table only.
//
// The probe context is filled by the loop that owns it, from the scene's light probes and ambient
// (InitLightProbeContext). One recording thread per cache.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Lighting/ReflectionProbesContext.h"
#include "Runtime/Persistence/Transfer/SerializeTraits.h"

class BatchRenderer;
class GfxDevice;
struct RenderNode;
struct ShaderPassContext;

// Built-in numbers of the per-draw values.
enum : int
{
    kBuiltinVecLODFade = 60,
    kBuiltinVecLightmapST = 61,
    kBuiltinVecDynamicLightmapST = 62,
    kBuiltinVecSHAr = 63, // SHAr, SHAg, SHAb, SHBr, SHBg, SHBb, SHC follow in order
    kBuiltinVecProbeVolumeMin = 106,
    kBuiltinVecProbeVolumeSizeInv = 107,
    kBuiltinVecProbeVolumeParams = 108,
    kBuiltinMatProbeVolumeWorldToObject = 18,
    kBuiltinMatLightmapMatrix = 10,
    kBuiltinVecSpecCube0HDR = 95, // HDR, BoxMax, BoxMin, ProbePosition; the second probe's follow
    kBuiltinTexSpecCube0 = 19,    // the second probe's is 20
    kKeywordLODFadePercentage = 22,
    kKeywordLODFadeCrossfade = 23
};

struct DrawCacheTarget
{
    GfxDevice* device = nullptr;
    // Called before any value changes; the batch renderer flushes its pending instances here.
    void (*beforeChange)(void* user) = nullptr;
    void* user = nullptr;
    // When set, values go through its built-in properties (table and pending sheet).
    BatchRenderer* batch = nullptr;

    void BeforeChange() const
    {
        if (beforeChange != nullptr)
            beforeChange(user);
    }
    // Into the table, and the pending sheet when the target has a batch renderer.
    void SetVector(int index, const Vector4f& value) const;
    void SetMatrix(int index, const Matrix4x4f& value) const;
    void SetTexture(int index, int textureID, int dimension) const;
};

// The batch renderer's device, its flush as the hook, and its built-in properties.
DrawCacheTarget MakeDrawCacheTarget(BatchRenderer& batch);

// The seven packed SH vectors into the device's built-ins table.
void ApplySHConstants(GfxDevice& device, const SphericalHarmonicsL2& sh);
// The same through the target (reserving the seven properties in a batch's pending sheet first).
void ApplySHConstants(const DrawCacheTarget& target, const SphericalHarmonicsL2& sh);

class SHConstantCache
{
public:
    // Writes the packed zero SH.
    explicit SHConstantCache(const DrawCacheTarget& target);
    // Sends sh unless all 27 coefficients equal the last ones bit for bit.
    void Apply(const SphericalHarmonicsL2& sh);

private:
    DrawCacheTarget m_Target;
    SphericalHarmonicsL2 m_Last;
};

// (|f|, min(floor(16|f|), 15) / 16, 0, 0).
Vector4f CalculateLODFadeVector(float fade);
// 0 for either zero, -1 negative (percentage fading), +1 positive (cross-fading).
int LODFadeSignClass(float fade);
void SetupLODFadeKeyword(ShaderPassContext& context, int signClass);
void SetupLODFade(GfxDevice& device, ShaderPassContext& context, float fade);

class LODFadeCache
{
public:
    explicit LODFadeCache(const DrawCacheTarget& target);
    // Cross-fades are compared by their step, percentages to 1e-6; keywords are not touched. While
    // the target's batch draws instanced with a per-instance fade, the value only goes into the
    // table (nothing flushed, nothing queued).
    void ApplyValueOnly(float fade);

private:
    DrawCacheTarget m_Target;
    float m_Last = 0.0F;
};

class LightmapSTCache
{
public:
    explicit LightmapSTCache(const DrawCacheTarget& target);
    // Lightmapped nodes always resend their scale-offsets; the others (and static batches, whose
    // vertices carry them) send the default once.
    void Apply(const RenderNode& node);
    // "tavlo_LightmapMatrix" for the fixed-function vertex-lit passes, into the table directly: the
    // static scale-offset as a texture matrix for a lightmapped node that is not statically
    // batched, else identity.
    static void ApplyLegacyVertexLitMatrix(const RenderNode& node, GfxDevice& device);

private:
    DrawCacheTarget m_Target;
    bool m_IsDefault = true;
};

// The eight probe vectors: HDR, box min (w the blend for the first probe, 1 for the second), box
// max (w 1) and position of each probe (w whether it projects onto its box).
void ApplyReflectionProbeVectorParams(const DrawCacheTarget& target, const ReflectionSample& sample);
// Flushes, then the vectors and both cubemaps.
void SetReflections(const DrawCacheTarget& target, const ReflectionSample& sample);

class ReflectionProbeCache
{
public:
    // Writes the zero sample's vectors and binds texture 0 as both cubemaps, into the table only.
    explicit ReflectionProbeCache(const DrawCacheTarget& target);
    // Sends the sample unless it equals the last one sent.
    void Apply(const ReflectionSample& sample);

private:
    DrawCacheTarget m_Target;
    ReflectionSample m_Last;
};

// The light probe set as draws sample it. Arrays are owned elsewhere and read-only here; all are
// null together without a probe set. Counts are those of the arrays as stored.
// A cell's 3x4 matrix as stored: "Matrix3x4f" with e<row><column>, row by row, while memory holds
// it column by column (row r, column c at 3c + r).
struct LightProbeCellMatrixRef
{
    float* elements;

    static const char* GetTypeString() { return "Matrix3x4f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[12] = {"e00", "e01", "e02", "e03", "e10", "e11",
                                               "e12", "e13", "e20", "e21", "e22", "e23"};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                transfer.Transfer(elements[3 * c + r], kNames[4 * r + c]);
    }
};

struct LightProbeTetrahedron
{
    int32_t indices[4];   // a negative fourth index: an outer cell of three probes (-1 cubic, else quadratic)
    int32_t neighbors[4]; // neighbour k lies across the face opposite corner k
    // Row r, column c at 3c + r. Inner cell: rows map the point minus corner 3 to weights 0-2;
    // outer cell: row r gives the polynomial coefficient e_r0 x + e_r1 y + e_r2 z + e_r3.
    float matrix[12];

    static const char* GetTypeString() { return "Tetrahedron"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kIndices[4] = {"indices[0]", "indices[1]", "indices[2]", "indices[3]"};
        static const char* const kNeighbors[4] = {"neighbors[0]", "neighbors[1]", "neighbors[2]", "neighbors[3]"};
        for (int k = 0; k < 4; ++k)
            transfer.Transfer(indices[k], kIndices[k]);
        for (int k = 0; k < 4; ++k)
            transfer.Transfer(neighbors[k], kNeighbors[k]);
        LightProbeCellMatrixRef stored{matrix};
        transfer.Transfer(stored, "matrix");
    }
};

// One value stored as a "staticvector": a count and that many values, of which the first is kept
// (the others are read through a list whose count the reader holds to the bytes that remain, so
// later fields stay in step). The writer writes one.
template<class T>
struct LightProbeStaticValueRef
{
    T* value;

    static const char* GetTypeString() { return "staticvector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        std::vector<T> stored;
        if (!transfer.IsReading())
            stored.assign(value, value + 1);
        transfer.TransferSTLStyleArray(stored, TransferMetaFlags(0));
        bool wasRead = transfer.IsReading();
        if constexpr (requires { transfer.LastFieldWasRead(); })
            wasRead = wasRead && transfer.LastFieldWasRead();
        if (wasRead && !stored.empty())
            *value = stored[0];
    }
};

struct LightProbeOcclusion
{
    int32_t lightID = -2; // m_BakedLightIndex; -2 matches no light
    float occlusion = 1.0F;

    static const char* GetTypeString() { return "LightProbeOcclusion"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        LightProbeStaticValueRef<int32_t> index{&lightID};
        LightProbeStaticValueRef<float> value{&occlusion};
        transfer.Transfer(index, "m_BakedLightIndex");
        transfer.Transfer(value, "m_Occlusion");
    }
};

struct LightProbeContext
{
    SphericalHarmonicsL2 ambientProbe = {};
    float realtimeProbeWeight = 0.0F;
    const LightProbeTetrahedron* tetrahedra = nullptr;
    uint32_t tetrahedronCount = 0;
    const SphericalHarmonicsL2* baked = nullptr;
    uint32_t bakedCount = 0;
    const LightProbeOcclusion* occlusion = nullptr;
    uint32_t occlusionCount = 0;
    const SphericalHarmonicsL2* realtime = nullptr;
    uint32_t realtimeCount = 0;
    uint32_t flags = 0;                  // bit 0 probes baked, bit 1 and tetrahedra present
    const Vector3f* positions = nullptr; // the cells' corners, for finding the cell around a point
    uint32_t positionCount = 0;
    const Vector3f* hullRays = nullptr; // by probe index: the outward direction of a hull probe
    uint32_t hullRayCount = 0;
};

struct LightProbeSamplingCoordinates
{
    float weights[4] = {};
    float t = 0.0F;
    int32_t tetIndex = -1; // a probe index for explicit coordinates; -1 none
};

// Probe indices are checked against every array they read: a probe beyond the baked array adds
// zero SH, beyond the occlusion array occlusion 1.
void GetNonInterpolatedLightProbe(const LightProbeContext& context, uint32_t probe, SphericalHarmonicsL2& result);
void InterpolateLightProbeCoefficients(const LightProbeContext& context, const LightProbeSamplingCoordinates& coords,
                                       SphericalHarmonicsL2& result);
void InterpolateLightProbeCoefficientsSafe(const LightProbeContext& context,
                                           const LightProbeSamplingCoordinates& coords, SphericalHarmonicsL2& result);
// Baked occlusion of the light (by identifier; without one, withLight false) at the probes.
float GetInterpolatedLightAttenuation(const LightProbeContext& context, const LightProbeSamplingCoordinates& coords,
                                      bool withLight, int32_t lightID);
float GetNonInterpolatedLightAttenuation(const LightProbeContext& context, uint32_t probe, bool withLight,
                                         int32_t lightID);

struct LightProbeProxyVolumeSample
{
    int32_t texture = 0;
    float texelSize = 1.0F;
    Vector3f center;
    Vector3f extent;
    Matrix4x4f worldToVolume;
    bool boundingBoxFlag = true;

    LightProbeProxyVolumeSample() { Invalidate(); }
    void Invalidate();
};

struct LightProbeProxyVolumeContext
{
    explicit LightProbeProxyVolumeContext(MemLabelId label) : samples(label) {}
    // Copies the samples (reusing this context's storage) and the flag.
    void CopyFrom(const LightProbeProxyVolumeContext& other)
    {
        samples.assign(other.samples.begin(), other.samples.end());
        supported = other.supported;
    }
    dynamic_array<LightProbeProxyVolumeSample> samples;
    bool supported = false;
};

// Handle -1 leaves the sample alone; a handle at or past the sample count (one left over from an
// earlier frame) gives the invalidated sample and false.
bool GetLightProbeProxyVolumeSample(const LightProbeProxyVolumeContext& context, int16_t handle,
                                    LightProbeProxyVolumeSample& sample);
void SetLightProbeProxyVolumes(const DrawCacheTarget& target, const LightProbeProxyVolumeSample& sample, bool used);

class LightProbeProxyVolumeCache
{
public:
    // Writes the invalidated sample as an unused volume and binds the default 3D texture, into the
    // table only.
    explicit LightProbeProxyVolumeCache(const DrawCacheTarget& target);
    // Sends the volume of the handle (-1: none, used off) when the handle differs from the last.
    void Apply(const LightProbeProxyVolumeContext& context, int16_t handle);

private:
    DrawCacheTarget m_Target;
    int16_t m_Handle = -1;
};
