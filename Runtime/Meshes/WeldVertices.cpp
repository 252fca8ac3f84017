/*
 * Merges equal vertices and produces a remap from old vertex numbers to new ones, in two
 * independent ways. The tolerance weld sorts vertices by a projection of their position, grows a
 * cluster around each seed and compares all given channels; it only fills the output and leaves
 * the vertex data alone. The array weld hashes exact positions into chained buckets, optionally
 * compares bone influences, and then compacts the caller's arrays and rewrites the indices in
 * place. In both, new numbers follow the order of the source vertices that represent them.
 */
#include "Runtime/Meshes/WeldVertices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Meshes/Mesh.h"

namespace
{
// A unit vector: positions within distance d project within d of each other.
float WeldSortKey(const float* p)
{
    return p[0] * 0.5546361F + p[1] * 0.5866002F + p[2] * 0.5901517F;
}

const uint8_t* ChannelValue(const WeldVerticesInput::Channel& channel, uint64_t vertex)
{
    return static_cast<const uint8_t*>(channel.data) + vertex * channel.stride;
}

// Tests two vertices channel by channel and stops at the first difference. Float channels use the
// channel's tolerance, while color and byte channels must match bit for bit over componentCount
// bytes.
bool ChannelsAgree(const WeldVerticesInput& input, uint64_t a, uint64_t b)
{
    for (const WeldVerticesInput::Channel& channel : input.channels)
    {
        const uint8_t* va = ChannelValue(channel, a);
        const uint8_t* vb = ChannelValue(channel, b);
        switch (channel.format)
        {
        case kChannelFormatFloat:
        {
            // Sums squared differences over all components and compares with the squared
            // tolerance, which spares a square root. With tolerance 0.1, a difference of (0.03,
            // 0.04, 0) sums to 0.0025, below 0.01, so the values agree. Tolerance 0 accepts only
            // equal values.
            float distance = 0;
            for (uint64_t k = 0; k < channel.componentCount; ++k)
            {
                float x, y;
                memcpy(&x, va + 4 * k, 4);
                memcpy(&y, vb + 4 * k, 4);
                distance += (x - y) * (x - y);
            }
            if (distance > channel.tolerance * channel.tolerance)
                return false;
            break;
        }
        case kChannelFormatColor:
        case kChannelFormatByte:
            if (memcmp(va, vb, size_t(channel.componentCount)) != 0)
                return false;
            break;
        default:
            ErrorString("Unsupported channel type in WeldVertices");
            break;
        }
    }
    return true;
}

// Works on the bit patterns of the floats in wrapping unsigned arithmetic. The shifts fold high
// bits into the low ones, since the caller masks off all but the low bits to pick a bucket.
uint32_t PositionBucketHash(const Vector3f& p)
{
    uint32_t x, y, z;
    memcpy(&x, &p.x, 4);
    memcpy(&y, &p.y, 4);
    memcpy(&z, &p.z, 4);
    const uint32_t h = (x + 11u * y - 17u * z) & 0x7FFFFFFFu;
    return h ^ (h >> 12) ^ (h >> 22);
}

// Compares slot by slot, so the same bones listed in a different order do not match.
bool InfluencesMatch(const BoneInfluence& a, const BoneInfluence& b)
{
    for (int k = 0; k < 4; ++k)
    {
        if (std::fabs(a.weight[k] - b.weight[k]) > 0.000001F || a.boneIndex[k] != b.boneIndex[k])
            return false;
    }
    return true;
}

// Ends a bucket chain and also means "no match found"; kept numbers stay below 65536, so none can
// equal it.
const uint32_t kNoLink = 0xFFFFFFFFu;
} // namespace

void WeldVertices(const WeldVerticesInput& input, WeldVerticesOutput& output)
{
    // The sort key is computed from channel 0 as three floats, so any other layout is refused
    // before the output is touched.
    if (input.channels.empty() || input.channels[0].format != kChannelFormatFloat ||
        input.channels[0].componentCount != 3)
    {
        ErrorString("WeldVertices expects float3 positions as first channel");
        return;
    }
    const uint64_t n = input.vertexCount;
    const WeldVerticesInput::Channel& positions = input.channels[0];
    dynamic_array<std::pair<float, uint32_t>> sorted(kMemTempAlloc);
    sorted.resize_uninitialized(size_t(n));
    for (uint64_t i = 0; i < n; ++i)
    {
        float p[3];
        memcpy(p, ChannelValue(positions, i), sizeof(p));
        sorted[size_t(i)] = {WeldSortKey(p), uint32_t(i)};
    }
    // Orders by key, then by vertex number on equal keys. The inner scan relies on this order:
    // once one key lies more than the tolerance past the seed's, all later ones do too, and the
    // scan can stop.
    std::sort(sorted.begin(), sorted.end());

    output.remap.resize_uninitialized(size_t(n));
    // Indexed by place in the sorted array, not by vertex number, unlike remap.
    dynamic_array<uint8_t> taken(size_t(n), 0, kMemTempAlloc);
    dynamic_array<std::pair<uint32_t, uint32_t>> clusters(kMemTempAlloc); // (lowest vertex, cluster)
    for (size_t s = 0; s < sorted.size(); ++s)
    {
        // A vertex that already joined a cluster never seeds one, so matches do not chain. With
        // tolerance 0.1 and points at 0, 0.08 and 0.16 along one line, the first takes the second,
        // and the third starts its own cluster.
        if (taken[s])
            continue;
        const uint32_t cluster = uint32_t(clusters.size());
        const uint32_t seed = sorted[s].second;
        output.remap[seed] = cluster;
        taken[s] = 1;
        uint32_t minimum = seed;
        // Later positions are compared even when taken: a vertex matching several seeds joins the last.
        for (size_t t = s + 1; t < sorted.size() && !(sorted[t].first - sorted[s].first > positions.tolerance); ++t)
        {
            const uint32_t w = sorted[t].second;
            if (!ChannelsAgree(input, seed, w))
                continue;
            output.remap[w] = cluster;
            taken[t] = 1;
            minimum = std::min(minimum, w);
        }
        clusters.push_back({minimum, cluster});
    }
    // Clusters were numbered in key order; sorting by lowest vertex renumbers them in source
    // order. For example (4,0), (0,1), (2,2) becomes (0,1), (2,2), (4,0), giving uniqueVertices 0,
    // 2, 4 and ranks 2, 0, 1 for clusters 0, 1, 2.
    std::sort(clusters.begin(), clusters.end());
    dynamic_array<uint32_t> rank(kMemTempAlloc);
    rank.resize_uninitialized(clusters.size());
    output.uniqueVertices.resize_uninitialized(clusters.size());
    for (size_t r = 0; r < clusters.size(); ++r)
    {
        rank[clusters[r].second] = uint32_t(r);
        output.uniqueVertices[r] = clusters[r].first;
    }
    for (size_t v = 0; v < size_t(n); ++v)
        output.remap[v] = rank[output.remap[v]];
}

// Builds the channel list from the present channels in channel order, so the first present one
// must be the float3 position the weld demands. One tolerance serves every float channel.
void WeldVertices(const VertexDataInfo& vertexData, const dynamic_array<uint32_t>& extra, float tolerance,
                  WeldVerticesOutput& output)
{
    WeldVerticesInput input;
    input.vertexCount = vertexData.GetVertexCount();
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& info = vertexData.GetChannel(c);
        if (!info.IsValid())
            continue;
        WeldVerticesInput::Channel channel;
        channel.format = info.format;
        channel.componentCount = info.dimension;
        channel.data = vertexData.GetChannelDataPtr(ShaderChannel(c));
        channel.stride = vertexData.GetChannelStride(ShaderChannel(c));
        channel.tolerance = tolerance;
        input.channels.push_back(channel);
    }
    // The extra values take part only when there is exactly one per vertex; otherwise they are
    // ignored. Each is compared as four raw bytes, so it must be identical for two vertices to
    // merge.
    if (extra.size() == input.vertexCount)
    {
        WeldVerticesInput::Channel channel;
        channel.format = kChannelFormatByte;
        channel.componentCount = 4;
        channel.data = extra.data();
        channel.stride = 4;
        channel.tolerance = 0;
        input.channels.push_back(channel);
    }
    WeldVertices(input, output);
}

bool WeldVertexArray(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices,
                     dynamic_array<uint16_t>& remap)
{
    // An empty influence array switches the influence comparison off.
    dynamic_array<BoneInfluence> none;
    return WeldVertexArray(positions, none, indices, remap);
}

// Returns true only when something merged. False means either rejected input, with remap
// untouched, or no duplicates, with remap filled as the identity.
bool WeldVertexArray(dynamic_array<Vector3f>& positions, dynamic_array<BoneInfluence>& influences,
                     dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap)
{
    const size_t n = positions.size();
    const bool withInfluences = !influences.empty();
    // Kept numbers live in 16 bits; more positions would wrap them onto other vertices.
    if (n > 65536)
    {
        ErrorString(Format("WeldVertexArray welds at most 65536 vertices; %zu were given.", n).c_str());
        return false;
    }
    if (withInfluences && influences.size() != n)
    {
        ErrorString("WeldVertexArray needs one bone influence per vertex.");
        return false;
    }
    // Checked before any change, because each index is later used to look up remap.
    for (uint16_t index : indices)
    {
        if (index >= n)
        {
            ErrorString("WeldVertexArray was given an index past the vertices.");
            return false;
        }
    }
    // A power of two lets a mask select the bucket: 5 vertices give 8 buckets and the mask 7.
    size_t buckets = 1;
    while (buckets < n)
        buckets <<= 1;
    dynamic_array<uint32_t> heads(buckets, kNoLink, kMemTempAlloc);
    dynamic_array<uint32_t> next(n, kNoLink, kMemTempAlloc);
    // Positions move only once something merged, so "nothing merged" leaves the caller's arrays as they were.
    remap.resize_uninitialized(n);
    dynamic_array<uint32_t> keptSource(kMemTempAlloc); // the source vertex of each kept number
    keptSource.reserve(n);
    for (size_t i = 0; i < n; ++i)
    {
        const Vector3f& p = positions[i];
        const uint32_t bucket = PositionBucketHash(p) & uint32_t(buckets - 1);
        uint32_t match = kNoLink;
        // Walks the kept vertices of this bucket, newest first. Links are kept numbers, so
        // keptSource leads back to the position, which has not moved yet.
        for (uint32_t k = heads[bucket]; k != kNoLink; k = next[k])
        {
            const Vector3f& q = positions[keptSource[k]];
            if (q.x == p.x && q.y == p.y && q.z == p.z &&
                (!withInfluences || InfluencesMatch(influences[keptSource[k]], influences[i])))
            {
                match = k;
                break;
            }
        }
        if (match != kNoLink)
        {
            remap[i] = uint16_t(match);
            continue;
        }
        // The first vertex of its kind gets the next free number and becomes the head of its
        // chain. Positions A, B, A, C give remap 0, 1, 0, 2 and keptSource 0, 1, 3.
        const uint32_t j = uint32_t(keptSource.size());
        keptSource.push_back(uint32_t(i));
        remap[i] = uint16_t(j);
        next[j] = heads[bucket];
        heads[bucket] = j;
    }
    const size_t kept = keptSource.size();
    if (kept == n)
        return false;
    // Kept sources increase, so each moves down (or stays) and is read before anything overwrites it.
    for (size_t j = 0; j < kept; ++j)
    {
        positions[j] = positions[keptSource[j]];
        if (withInfluences)
            influences[j] = influences[keptSource[j]];
    }
    positions.resize_uninitialized(kept);
    if (withInfluences)
        influences.resize_uninitialized(kept);
    for (uint16_t& index : indices)
        index = remap[index];
    return true;
}
