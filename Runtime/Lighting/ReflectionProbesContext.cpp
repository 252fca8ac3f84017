/*
 * Picks, for one renderer, up to two cube probes and the share of the first, and packs them into a
 * ReflectionSample. A context is filled first, by having the manager rebuild its tables and
 * copying them. GetReflectionSample then reads a render node's usage, bounds and anchor slot and
 * passes them on to SampleReflectionProbes, which gathers and sorts candidates for
 * ComposeReflectionSample to turn into entries and a weight. Where no probe applies, the context's
 * default sample is the answer, so a context must be built before it is sampled.
 */
#include "Runtime/Lighting/ReflectionProbesContext.h"

#include <algorithm>
#include <limits>

#include "Runtime/Cameras/BaseRenderer.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureDecodeValues.h"

namespace
{
using BlendCandidate = RuntimeReflectionProbeBlendInfo;

// The index must lie within both probeBounds and cubeInfos, which are parallel; nothing is checked
// here.
void FillEntry(const ReflectionProbesContext& context, size_t index, ReflectionProbeSampleEntry& entry)
{
    const ReflectionProbeCubeInfo& info = context.cubeInfos[index];
    entry.bounds = context.probeBounds[index];
    entry.texture = info.texture;
    entry.decodeValues = info.decodeValues;
    entry.position = info.position;
    entry.boxProjection = info.boxProjection;
}

// Box projection must never clip the renderer: the probe's box grows to hold the renderer's.
void GrowToHold(ReflectionProbeSampleEntry& entry, const AABB& bounds)
{
    // An entry with the infinite default box must not get past this test: the sum of its corners,
    // minus infinity plus infinity, would make the centre NaN.
    if (!(entry.boxProjection > 0.0f))
        return;
    const Vector3f aLow = entry.bounds.GetMin(), aHigh = entry.bounds.GetMax();
    const Vector3f bLow = bounds.GetMin(), bHigh = bounds.GetMax();
    const Vector3f low(std::min(aLow.x, bLow.x), std::min(aLow.y, bLow.y), std::min(aLow.z, bLow.z));
    const Vector3f high(std::max(aHigh.x, bHigh.x), std::max(aHigh.y, bHigh.y), std::max(aHigh.z, bHigh.z));
    // Back from corners to centre and half size: on one axis, a probe box from -1 to 1 and a
    // renderer from 0 to 3 give -1 to 3, so centre 1 and extent 2.
    entry.bounds = AABB((low + high) * 0.5f, (high - low) * 0.5f);
}
} // namespace

TextureID GetBlackReflectionCubeID()
{
    const Cubemap* black = builtintex::GetBlackCube();
    return black != nullptr ? black->GetTextureID() : TextureID();
}

void ReflectionProbesContext::CopyFrom(const ReflectionProbesContext& other)
{
    probeBounds.assign(other.probeBounds.begin(), other.probeBounds.end());
    cubeInfos.assign(other.cubeInfos.begin(), other.cubeInfos.end());
    quadPlanes.assign(other.quadPlanes.begin(), other.quadPlanes.end());
    texturedQuads.assign(other.texturedQuads.begin(), other.texturedQuads.end());
    defaultSample = other.defaultSample;
}

ReflectionSample GenerateDefaultReflectionSample(const ReflectionProbes* probes)
{
    ReflectionSample sample;
    bool isBlack = true;
    // A null manager leaves texture null, so the black branch is taken and probes is not
    // dereferenced below.
    const Texture* texture = probes != nullptr ? probes->GetDefaultTexture(isBlack) : nullptr;
    ReflectionProbeSampleEntry entry = sample.probe0;
    const float infinity = std::numeric_limits<float>::infinity();
    // Infinite half sizes make the box hold every finite point, so the default has no edge.
    entry.bounds = AABB(Vector3f(0, 0, 0), Vector3f(infinity, infinity, infinity));
    if (texture != nullptr && !isBlack)
    {
        entry.texture = texture->GetTextureID();
        entry.decodeValues = probes->CalculateHDRDecodeValuesForDefaultTexture();
    }
    else
    {
        entry.texture = GetBlackReflectionCubeID();
        entry.decodeValues = GetTextureDecodeValues(0, 0);
    }
    // Both entries are the same, so the result does not depend on how the two are blended.
    sample.probe0 = entry;
    sample.probe1 = entry;
    return sample;
}

void BuildReflectionProbesContext(ReflectionProbes* probes, ReflectionProbesContext& context)
{
    if (probes == nullptr)
    {
        // With the tables empty, sampling this context finds no cubes and returns the default
        // sample set here.
        context.probeBounds.clear();
        context.cubeInfos.clear();
        context.quadPlanes.clear();
        context.texturedQuads.clear();
        context.defaultSample = GenerateDefaultReflectionSample(nullptr);
        return;
    }
    // The rebuild has to come before the copy, or the context would carry the previous tables.
    probes->UpdateSampleData();
    context.CopyFrom(probes->GetContext());
}

void SampleReflectionProbes(const ReflectionProbesContext& context, const AABB& bounds, intptr_t anchorIndex,
                            int anchorImportance, int usage, ReflectionSample& result)
{
    // One index reads both tables, so the shorter one sets the limit.
    const size_t cubeCount = std::min(context.probeBounds.size(), context.cubeInfos.size());
    if (cubeCount == 0)
    {
        result = context.defaultSample;
        return;
    }
    dynamic_array<BlendCandidate> candidates(kMemTempAlloc);
    // An anchor slot left over from another frame's tables names no probe.
    if (anchorIndex >= 0 && size_t(anchorIndex) < cubeCount)
    {
        // An anchored probe is taken without testing that its box meets the bounds. It is the sole
        // candidate, and usage 3 gives it the whole blend.
        candidates.push_back(BlendCandidate{size_t(anchorIndex), 1.0f, anchorImportance});
        usage = 3;
    }
    else
    {
        for (size_t j = 0; j < cubeCount; ++j)
        {
            const float influence = CalculateProbeInfluence(bounds, context.probeBounds[j]);
            if (influence > 0.0f)
                candidates.push_back(BlendCandidate{j, influence, context.cubeInfos[j].importance});
        }
        if (candidates.empty())
        {
            result = context.defaultSample;
            return;
        }
        const CompareReflectionProbes before{context, bounds.m_Center};
        // The near-equal weights make the order intransitive; an insertion sort stays in bounds
        // whatever the comparisons say.
        for (size_t i = 1; i < candidates.size(); ++i)
            for (size_t j = i; j > 0 && before(candidates[j], candidates[j - 1]); --j)
                std::swap(candidates[j], candidates[j - 1]);
    }
    ComposeReflectionSample(context, bounds, usage, candidates.data(), candidates.size(), result);
}

// Higher importance wins outright, then greater influence, then the centre nearer to the
// renderer's.
bool CompareReflectionProbes::operator()(const RuntimeReflectionProbeBlendInfo& a,
                                         const RuntimeReflectionProbeBlendInfo& b) const
{
    if (a.importance != b.importance)
        return a.importance > b.importance;
    const float difference = a.weight - b.weight;
    // Weights closer than about 0.0032 count as equal: 0.500 and 0.503 differ by 0.003, squared
    // 0.000009, so distance decides; 0.500 and 0.504 give 0.000016, so the weight does.
    if (difference * difference > 0.00001f)
        return a.weight > b.weight;
    return SqrMagnitude(context.probeBounds[a.probeIndex].m_Center - centre) <
           SqrMagnitude(context.probeBounds[b.probeIndex].m_Center - centre);
}

// Expects the candidates best first, with valid probe indices; those after the second are ignored.
void ComposeReflectionSample(const ReflectionProbesContext& context, const AABB& bounds, int usage,
                             const RuntimeReflectionProbeBlendInfo* sorted, size_t count, ReflectionSample& result)
{
    if (count == 0)
    {
        result = context.defaultSample;
        return;
    }
    ReflectionSample sample;
    FillEntry(context, sorted[0].probeIndex, sample.probe0);
    const bool second = count > 1;
    if (second)
        FillEntry(context, sorted[1].probeIndex, sample.probe1);
    else
        sample.probe1 = context.defaultSample.probe1;
    const Vector3f extent = bounds.m_Extent;
    // Extents are half sizes, hence the 8: extents 1, 2 and 0.5 give a volume of 8. A flat
    // renderer would give 0, and the floor keeps the volume positive.
    const float volume = std::max(8.0f * extent.x * extent.y * extent.z, 0.00001f);
    // A second weight of 0 tells the function there is a single probe. The boxes passed are the
    // context's own, so the growth below has no effect on the weight.
    sample.blendWeight = CalculateFirstProbeBlendWeight(
        usage, volume, sorted[0].weight, sorted[0].importance, context.probeBounds[sorted[0].probeIndex],
        second ? sorted[1].weight : 0.0f, second ? sorted[1].importance : -1,
        second ? context.probeBounds[sorted[1].probeIndex] : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    // Only the sample's copies grow; the context's boxes stay as they are for the next renderer.
    GrowToHold(sample.probe0, bounds);
    GrowToHold(sample.probe1, bounds);
    result = sample;
}

void GetReflectionSample(const ReflectionProbesContext& context, const RenderNode& node,
                         const ReflectionSample& fallback, ReflectionSample& result)
{
    const int usage = int((node.rendererData.m_RendererFlags & BaseRenderer::kReflectionProbeUsageMask) >>
                          BaseRenderer::kReflectionProbeUsageShift);
    // Usage 0 takes the caller's fallback, which need not be the context's default sample, and
    // skips the probe search.
    if (usage == 0)
    {
        result = fallback;
        return;
    }
    // The node's first value is the anchor's slot, negative for no anchor, and the second its
    // importance.
    SampleReflectionProbes(context, node.reflectionProbeBounds, intptr_t(node.reflectionProbes[0]),
                           node.reflectionProbes[1], usage, result);
}
