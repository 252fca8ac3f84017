/*
 * Keeps per-draw built-in shader values (spherical harmonics, LOD fade, lightmap transforms,
 * reflection probes, probe volumes) up to date while skipping many uploads that would change
 * nothing. Each cache checks a node's value against what it last applied; when it has to upload,
 * it normally calls the target's hook before writing, because the hook flushes instances still
 * waiting to be drawn with the old value. A target writes either to a batch's property set or to
 * the device's table. The cache constructors put their starting values into the device table
 * alone.
 */
#include "Runtime/Cameras/DrawCaches.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Cameras/BatchRenderer.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture.h"

namespace
{
const int kBuiltinTexProbeVolumeSH = 21;

void SetBuiltinVector(GfxDevice& device, int index, const Vector4f& value)
{
    device.GetBuiltinParamValues().SetVectorParam(index, value);
}

void ZeroSH(SphericalHarmonicsL2& sh)
{
    for (float& value : sh.sh)
        value = 0.0F;
}

// The probe's baked coefficients (zero beyond the baked array) plus its realtime ones, weighted.
void AddProbeCoefficients(const LightProbeContext& context, uint32_t probe, float weight, SphericalHarmonicsL2& result)
{
    // Realtime coefficients are scaled by the context's realtime weight first, then the sum by the
    // caller's weight. A probe index outside both arrays adds zero; that includes a negative cell
    // index, which the cast to unsigned turns into a huge one.
    SphericalHarmonicsL2 coefficients;
    ZeroSH(coefficients);
    if (context.baked != nullptr && probe < context.bakedCount)
        coefficients = context.baked[probe];
    if (context.realtime != nullptr && probe < context.realtimeCount)
        coefficients.AddWeighted(context.realtime[probe], context.realtimeProbeWeight);
    result.AddWeighted(coefficients, weight);
}

float ProbeOcclusion(const LightProbeContext& context, uint32_t probe, int32_t lightID)
{
    if (context.occlusion == nullptr || probe >= context.occlusionCount)
        return 1.0F;
    // An entry holds the occlusion of one light only, so a probe recorded for another light counts
    // as unoccluded (1).
    const LightProbeOcclusion& entry = context.occlusion[probe];
    return entry.lightID == lightID ? entry.occlusion : 1.0F;
}

// The cell's probes, 3 for an outer cell; 0 when the index names no tetrahedron.
int CellProbes(const LightProbeContext& context, int32_t tetIndex, const int32_t*& indices)
{
    // On a return of 0 the output pointer is left alone, so callers may read through it only up to
    // the returned count.
    if (context.tetrahedra == nullptr || tetIndex < 0 || uint32_t(tetIndex) >= context.tetrahedronCount)
        return 0;
    indices = context.tetrahedra[tetIndex].indices;
    return indices[3] < 0 ? 3 : 4;
}
} // namespace

void DrawCacheTarget::SetVector(int index, const Vector4f& value) const
{
    if (batch != nullptr)
        batch->GetBuiltinProperties().SetVector(index, value);
    else
        device->GetBuiltinParamValues().SetVectorParam(index, value);
}

void DrawCacheTarget::SetMatrix(int index, const Matrix4x4f& value) const
{
    if (batch != nullptr)
        batch->GetBuiltinProperties().SetMatrix(index, value);
    else
        device->GetBuiltinParamValues().SetMatrixParam(index, value);
}

void DrawCacheTarget::SetTexture(int index, int textureID, int dimension) const
{
    if (batch != nullptr)
    {
        batch->GetBuiltinProperties().SetTexture(index, textureID, dimension);
        return;
    }
    BuiltinTexEnv& env = device->GetBuiltinParamValues().GetWritableTexEnvParam(index);
    env.textureID = textureID;
    env.texDim = dimension;
}

DrawCacheTarget MakeDrawCacheTarget(BatchRenderer& batch)
{
    DrawCacheTarget target;
    target.device = &batch.GetBuiltinProperties().GetDevice();
    // Has to run before the new value is written: instances already collected belong to the old
    // one and are drawn here first. The target keeps a raw pointer to the batch, so it must not
    // outlive it.
    target.beforeChange = [](void* user)
    {
        BatchRenderer& owner = *static_cast<BatchRenderer*>(user);
        ++owner.GetStats().builtinChanges;
        if (owner.HasPendingInstances())
            owner.Flush();
    };
    target.user = &batch;
    target.batch = &batch;
    return target;
}

void ApplySHConstants(const DrawCacheTarget& target, const SphericalHarmonicsL2& sh)
{
    // Seven is the number of vectors written below: a linear and a quadratic one for each of the
    // three channels, and a last one they share.
    if (target.batch != nullptr)
        target.batch->GetBuiltinProperties().ReservePropertyCount(7);
    for (int c = 0; c < 3; ++c)
    {
        const float* k = sh.GetPtr(c);
        // The z-squared basis term has the form k6 * (3zz - 1), so its -k6 moves into the constant
        // and 3 * k6 stays with zz. For k0 = 1 and k6 = 0.2 that gives 0.8 here and 0.6 in the
        // next vector.
        target.SetVector(kBuiltinVecSHAr + c, Vector4f(k[3], k[1], k[2], k[0] - k[6]));
        target.SetVector(kBuiltinVecSHAr + 3 + c, Vector4f(k[4], k[5], 3.0F * k[6], k[7]));
    }
    target.SetVector(kBuiltinVecSHAr + 6, Vector4f(sh.GetPtr(0)[8], sh.GetPtr(1)[8], sh.GetPtr(2)[8], 1.0F));
}

void ApplySHConstants(GfxDevice& device, const SphericalHarmonicsL2& sh)
{
    DrawCacheTarget tableOnly;
    tableOnly.device = &device;
    ApplySHConstants(tableOnly, sh);
}

SHConstantCache::SHConstantCache(const DrawCacheTarget& target) : m_Target(target)
{
    ZeroSH(m_Last);
    ApplySHConstants(*m_Target.device, m_Last);
}

void SHConstantCache::Apply(const SphericalHarmonicsL2& sh)
{
    // Compares bytes, not numbers: 0.0 against -0.0 counts as a change, which costs an upload but
    // never skips a needed one.
    if (std::memcmp(sh.sh, m_Last.sh, sizeof(m_Last.sh)) == 0)
        return;
    m_Last = sh;
    m_Target.BeforeChange();
    ApplySHConstants(m_Target, sh);
}

Vector4f CalculateLODFadeVector(float fade)
{
    const float magnitude = std::fabs(fade);
    // NaN compares false with everything: it takes the last step rather than an undefined cast.
    const float steps = std::floor(16.0F * magnitude);
    const float step = steps < 15.0F ? steps : 15.0F;
    // The second component is the fade rounded down to sixteenths and capped at 15/16: 0.55 gives
    // floor(8.8) = 8 and 0.5, while 1.0 gives 16, capped to 15, and 0.9375.
    return Vector4f(magnitude, step * 0.0625F, 0.0F, 0.0F);
}

int LODFadeSignClass(float fade)
{
    if (fade == 0.0F)
        return 0;
    return fade < 0.0F ? -1 : 1;
}

void SetupLODFadeKeyword(ShaderPassContext& context, int signClass)
{
    // Each test also switches its keyword off, so at most one of the two is on and class 0 leaves
    // neither.
    if (signClass == -1)
        context.keywords.Enable(kKeywordLODFadePercentage);
    else
        context.keywords.Disable(kKeywordLODFadePercentage);
    if (signClass == 1)
        context.keywords.Enable(kKeywordLODFadeCrossfade);
    else
        context.keywords.Disable(kKeywordLODFadeCrossfade);
}

void SetupLODFade(GfxDevice& device, ShaderPassContext& context, float fade)
{
    SetBuiltinVector(device, kBuiltinVecLODFade, CalculateLODFadeVector(fade));
    SetupLODFadeKeyword(context, LODFadeSignClass(fade));
}

LODFadeCache::LODFadeCache(const DrawCacheTarget& target) : m_Target(target)
{
    SetBuiltinVector(*m_Target.device, kBuiltinVecLODFade, Vector4f(0.0F, 0.0F, 0.0F, 0.0F));
}

void LODFadeCache::ApplyValueOnly(float fade)
{
    // With per-instance fades a new value must not break up the batch, so this branch skips the
    // hook and leaves the batch's properties alone.
    if (m_Target.batch != nullptr && m_Target.batch->IsInstanced() && m_Target.batch->GetInstancedPropInfo().hasLODFade)
    {
        // Each instance carries its own fade: the table only, for nodes drawn alone.
        SetBuiltinVector(*m_Target.device, kBuiltinVecLODFade, CalculateLODFadeVector(fade));
        m_Last = fade;
        return;
    }
    const int signLast = LODFadeSignClass(m_Last);
    const int sign = LODFadeSignClass(fade);
    if (sign == signLast)
    {
        if (sign == 0)
            return;
        // A positive fade counts as changed only when its sixteenth step does: going from 0.50 to
        // 0.55 uploads nothing. m_Last is not updated on a skip, so small steps add up against the
        // last uploaded fade instead of slipping through one by one.
        if (sign == 1 && CalculateLODFadeVector(fade).y == CalculateLODFadeVector(m_Last).y)
            return;
        if (sign == -1 && std::fabs(m_Last - fade) <= 1e-6F)
            return;
    }
    m_Target.BeforeChange();
    m_Target.SetVector(kBuiltinVecLODFade, CalculateLODFadeVector(fade));
    m_Last = fade;
}

LightmapSTCache::LightmapSTCache(const DrawCacheTarget& target) : m_Target(target)
{
    SetBuiltinVector(*m_Target.device, kBuiltinVecLightmapST, Vector4f(1.0F, 1.0F, 0.0F, 0.0F));
    SetBuiltinVector(*m_Target.device, kBuiltinVecDynamicLightmapST, Vector4f(1.0F, 1.0F, 0.0F, 0.0F));
}

void LightmapSTCache::Apply(const RenderNode& node)
{
    const SharedRendererData& data = node.rendererData;
    // A static batch uses the identity transform whatever its lightmap indices are; otherwise both
    // indices have to be 0xFFFE or above to count as not lightmapped.
    const bool needsDefault = (data.m_LightmapIndex[0] >= 0xFFFE && data.m_LightmapIndex[1] > 0xFFFD) ||
                              data.m_StaticBatchInfo.subMeshCount != 0;
    // Only the default is cached. A node with its own transforms uploads each time, even when they
    // equal the previous ones, and so flushes the pending instances.
    if (needsDefault && m_IsDefault)
        return;
    m_IsDefault = needsDefault;
    m_Target.BeforeChange();
    const Vector4f identity(1.0F, 1.0F, 0.0F, 0.0F);
    m_Target.SetVector(kBuiltinVecLightmapST, needsDefault ? identity : data.m_LightmapST[0]);
    m_Target.SetVector(kBuiltinVecDynamicLightmapST, needsDefault ? identity : data.m_LightmapST[1]);
}

void LightmapSTCache::ApplyLegacyVertexLitMatrix(const RenderNode& node, GfxDevice& device)
{
    const SharedRendererData& data = node.rendererData;
    Matrix4x4f matrix;
    matrix.SetIdentity();
    const bool lightmapped = data.m_LightmapIndex[0] < 0xFFFE || data.m_LightmapIndex[1] < 0xFFFE;
    if (lightmapped && data.m_StaticBatchInfo.subMeshCount == 0)
    {
        // Scale goes on the diagonal and offset into the last column: an ST of (0.5, 0.5, 0.25, 0)
        // maps u = 1 to 0.75.
        const Vector4f& st = data.m_LightmapST[0];
        matrix.Get(0, 0) = st.x;
        matrix.Get(1, 1) = st.y;
        matrix.Get(0, 3) = st.z;
        matrix.Get(1, 3) = st.w;
    }
    device.GetBuiltinParamValues().SetMatrixParam(kBuiltinMatLightmapMatrix, matrix);
}

void ApplyReflectionProbeVectorParams(const DrawCacheTarget& target, const ReflectionSample& sample)
{
    const ReflectionProbeSampleEntry* entries[2] = {&sample.probe0, &sample.probe1};
    for (int i = 0; i < 2; ++i)
    {
        const ReflectionProbeSampleEntry& entry = *entries[i];
        const int base = kBuiltinVecSpecCube0HDR + 4 * i;
        const Vector3f low = entry.bounds.m_Center - entry.bounds.m_Extent;
        const Vector3f high = entry.bounds.m_Center + entry.bounds.m_Extent;
        target.SetVector(base, entry.decodeValues);
        // The w of the first probe's minimum carries the blend weight; the second probe has a
        // constant 1 there.
        target.SetVector(base + 2, Vector4f(low.x, low.y, low.z, i == 0 ? sample.blendWeight : 1.0F));
        target.SetVector(base + 1, Vector4f(high.x, high.y, high.z, 1.0F));
        target.SetVector(base + 3, Vector4f(entry.position.x, entry.position.y, entry.position.z, entry.boxProjection));
    }
}

void SetReflections(const DrawCacheTarget& target, const ReflectionSample& sample)
{
    // One hook call covers all vectors and both textures, so pending instances are flushed once,
    // before the first write.
    target.BeforeChange();
    ApplyReflectionProbeVectorParams(target, sample);
    target.SetTexture(kBuiltinTexSpecCube0, int(sample.probe0.texture.m_ID), kTexDimCUBE);
    target.SetTexture(kBuiltinTexSpecCube0 + 1, int(sample.probe1.texture.m_ID), kTexDimCUBE);
}

ReflectionProbeCache::ReflectionProbeCache(const DrawCacheTarget& target) : m_Target(target)
{
    // A target without the batch and its hook sends the starting values to the table, so nothing
    // pending in the batch is flushed.
    DrawCacheTarget tableOnly;
    tableOnly.device = m_Target.device;
    ApplyReflectionProbeVectorParams(tableOnly, m_Last);
    tableOnly.SetTexture(kBuiltinTexSpecCube0, 0, kTexDimCUBE);
    tableOnly.SetTexture(kBuiltinTexSpecCube0 + 1, 0, kTexDimCUBE);
}

void ReflectionProbeCache::Apply(const ReflectionSample& sample)
{
    if (sample == m_Last)
        return;
    m_Last = sample;
    SetReflections(m_Target, sample);
}

void GetNonInterpolatedLightProbe(const LightProbeContext& context, uint32_t probe, SphericalHarmonicsL2& result)
{
    ZeroSH(result);
    AddProbeCoefficients(context, probe, 1.0F, result);
}

void InterpolateLightProbeCoefficients(const LightProbeContext& context, const LightProbeSamplingCoordinates& coords,
                                       SphericalHarmonicsL2& result)
{
    ZeroSH(result);
    const int32_t* indices = nullptr;
    const int count = CellProbes(context, coords.tetIndex, indices);
    for (int k = 0; k < count; ++k)
        AddProbeCoefficients(context, uint32_t(indices[k]), coords.weights[k], result);
}

void InterpolateLightProbeCoefficientsSafe(const LightProbeContext& context,
                                           const LightProbeSamplingCoordinates& coords, SphericalHarmonicsL2& result)
{
    // The ambient probe stands in only when there are no cells at all; a bad cell index with cells
    // present still gives zero.
    if (context.tetrahedra == nullptr || context.tetrahedronCount == 0)
    {
        result = context.ambientProbe;
        return;
    }
    InterpolateLightProbeCoefficients(context, coords, result);
}

float GetInterpolatedLightAttenuation(const LightProbeContext& context, const LightProbeSamplingCoordinates& coords,
                                      bool withLight, int32_t lightID)
{
    const int32_t* indices = nullptr;
    const int count = context.occlusion != nullptr ? CellProbes(context, coords.tetIndex, indices) : 0;
    if (count == 0)
        return 1.0F;
    float sum = 0.0F;
    // Four weights of 0.25 with one probe at 0.2 for this light and the rest at 1 give 0.05 + 0.75
    // = 0.8. Without a light the result is just the sum of the weights.
    for (int k = 0; k < count; ++k)
        sum += coords.weights[k] * (withLight ? ProbeOcclusion(context, uint32_t(indices[k]), lightID) : 1.0F);
    return sum;
}

float GetNonInterpolatedLightAttenuation(const LightProbeContext& context, uint32_t probe, bool withLight,
                                         int32_t lightID)
{
    if (!withLight)
        return 1.0F;
    return ProbeOcclusion(context, probe, lightID);
}

void LightProbeProxyVolumeSample::Invalidate()
{
    texture = int32_t(builtintex::GetDefaultTexture(kTexDim3D).m_ID);
    texelSize = 1.0F;
    center = Vector3f(0.0F, 0.0F, 0.0F);
    const float inf = std::numeric_limits<float>::infinity();
    extent = Vector3f(inf, inf, inf);
    worldToVolume.SetIdentity();
    boundingBoxFlag = true;
}

bool GetLightProbeProxyVolumeSample(const LightProbeProxyVolumeContext& context, int16_t handle,
                                    LightProbeProxyVolumeSample& sample)
{
    // -1 means no volume: that is a success and the sample stays as the caller initialised it,
    // whereas any other bad handle gives false and an invalidated sample.
    if (handle == -1)
        return true;
    if (handle < 0 || size_t(handle) >= context.samples.size())
    {
        sample.Invalidate();
        return false;
    }
    sample = context.samples[size_t(handle)];
    return true;
}

void SetLightProbeProxyVolumes(const DrawCacheTarget& target, const LightProbeProxyVolumeSample& sample, bool used)
{
    target.BeforeChange();
    const Vector3f& c = sample.center;
    const Vector3f& e = sample.extent;
    target.SetVector(kBuiltinVecProbeVolumeMin, Vector4f(c.x - e.x, c.y - e.y, c.z - e.z, 0.0F));
    const float lengthSq = e.x * e.x + e.y * e.y + e.z * e.z;
    // The extent is half the size, so 0.5 / extent is 1 / size: an extent of 2 spans 4 units and
    // gives 0.25. An unused volume, or one whose extent vector is almost zero in length, takes 1
    // instead of dividing.
    const Vector4f sizeInv = used && lengthSq > 1e-5F * 1e-5F ? Vector4f(0.5F / e.x, 0.5F / e.y, 0.5F / e.z, 0.0F)
                                                              : Vector4f(1.0F, 1.0F, 1.0F, 0.0F);
    target.SetVector(kBuiltinVecProbeVolumeSizeInv, sizeInv);
    target.SetMatrix(kBuiltinMatProbeVolumeWorldToObject, sample.worldToVolume);
    target.SetVector(kBuiltinVecProbeVolumeParams,
                     Vector4f(used ? 1.0F : 0.0F, sample.boundingBoxFlag ? 1.0F : 0.0F, sample.texelSize, 0.0F));
    target.SetTexture(kBuiltinTexProbeVolumeSH, sample.texture, kTexDim3D);
}

LightProbeProxyVolumeCache::LightProbeProxyVolumeCache(const DrawCacheTarget& target) : m_Target(target)
{
    DrawCacheTarget tableOnly;
    tableOnly.device = m_Target.device;
    SetLightProbeProxyVolumes(tableOnly, LightProbeProxyVolumeSample(), false);
}

void LightProbeProxyVolumeCache::Apply(const LightProbeProxyVolumeContext& context, int16_t handle)
{
    // The handle alone decides: as long as it stays the same, the context's sample is not read
    // again.
    if (handle == m_Handle)
        return;
    m_Handle = handle;
    LightProbeProxyVolumeSample sample;
    // A stale handle gives the invalidated sample, drawn as no volume.
    const bool found = GetLightProbeProxyVolumeSample(context, handle, sample);
    // Both tests are needed: handle -1 reports success without a volume, and a stale handle
    // reports failure.
    SetLightProbeProxyVolumes(m_Target, sample, handle != -1 && found);
}
