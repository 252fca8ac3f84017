/*
 * Carries one particle system's vertices from the geometry jobs to the device. The class hooks
 * register a culling callback that first syncs the particle update jobs and then schedules the
 * geometry jobs, whose result for a renderer and camera lands in m_Geometry. AddAsRenderNode
 * copies that result into a block owned by the render node, and the render callbacks work from
 * these blocks, drawing trails (subset 1) and particles (subset 0) out of dynamic vertex chunks.
 * Beside this path, the renderer derives its vertex layout from the stream settings and keeps a
 * packed cache of usable meshes, both of which must be refreshed after the settings or references
 * change.
 */
#include "Runtime/Particles/ParticleSystemRenderer.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Cameras/BatchRenderer.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Meshes/TriStripper.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemGeometryJob.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(ParticleSystemRenderer, "ParticleSystemRenderer", "", 199, kClassSealed,
                                 &ParticleSystemRenderer::InitializeClass, nullptr,
                                 &ParticleSystemRenderer::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(ParticleSystemRenderer)

namespace
{
// Bytes, channel (-1: the next free texture channel, -2: the same but never past the last) and format
// of each stream bit.
struct StreamChannel
{
    uint8_t bytes;
    // Signed, because the negative values ask BuildParticleVertexLayout to pick a texture channel
    // instead of naming one.
    int8_t channel;
    uint8_t format;
    uint8_t dimension;
};
// The row number is the bit number of the stream flag, so row 4 belongs to 0x10. A new stream
// needs a row here, a flag in the header, a wider kParticleStreamAll and a higher bound in both
// loops that run to 14.
const StreamChannel kStreamChannels[14] = {{12, kShaderChannelVertex, kChannelFormatFloat, 3},
                                           {12, kShaderChannelNormal, kChannelFormatFloat, 3},
                                           {16, kShaderChannelTangent, kChannelFormatFloat, 4},
                                           {4, kShaderChannelColor, kChannelFormatColor, 4},
                                           {8, kShaderChannelTexCoord0, kChannelFormatFloat, 2},
                                           {16, -1, kChannelFormatFloat, 4},
                                           {16, -1, kChannelFormatFloat, 4},
                                           {12, -1, kChannelFormatFloat, 3},
                                           {12, -2, kChannelFormatFloat, 3},
                                           {12, -2, kChannelFormatFloat, 3},
                                           {8, -2, kChannelFormatFloat, 2},
                                           {16, -2, kChannelFormatFloat, 4},
                                           {16, -2, kChannelFormatFloat, 4},
                                           {16, -2, kChannelFormatFloat, 4}};

// Resolved through the instance map, else loaded; none for an empty or unloadable reference.
Mesh* ResolveMesh(const PPtr<Mesh>& reference)
{
    return reference.IsNull() ? nullptr : static_cast<Mesh*>(reference);
}

// The cast holds because InitializeClass registers this callback for the type
// ParticleSystemRenderer only.
void OnMeshDeleted(void* receiver, int, MessageData& data)
{
    static_cast<ParticleSystemRenderer*>(receiver)->OnDidDeleteMesh(data.GetData<Mesh*>());
}
} // namespace

// The default mask 27 has bits 0, 1, 3 and 4 set, which gives 12 + 12 + 4 + 8 = 36 bytes. Bits
// above 13 add nothing.
uint32_t ParticleVertexStride(uint32_t mask)
{
    uint32_t stride = 0;
    for (int bit = 0; bit < 14; ++bit)
        if (mask & (1u << bit))
            stride += kStreamChannels[bit].bytes;
    return stride;
}

// Walks the bits from low to high, so the channel of a texture stream depends on which lower
// texture streams are on. Adding 0x20, 0x40, 0x80 and 0x100 to the default mask puts bits 4, 5, 6
// and 7 on texture channels 0 to 3, and bit 8 then shares channel 3.
ParticleVertexLayout BuildParticleVertexLayout(uint32_t mask)
{
    ParticleVertexLayout layout;
    VertexChannelsLayout formats = {};
    // Starts at the first texture channel, so that without bit 4 the stream of bit 5 takes channel
    // 0 rather than leaving it empty.
    int nextTexture = kShaderChannelTexCoord0;
    for (int bit = 0; bit < 14; ++bit)
    {
        if ((mask & (1u << bit)) == 0)
            continue;
        const StreamChannel& stream = kStreamChannels[bit];
        layout.stride += stream.bytes;
        int channel = stream.channel;
        if (bit == 4)
            nextTexture = kShaderChannelTexCoord0 + 1;
        else if (channel == -1)
            channel = std::min(nextTexture++, int(kShaderChannelTexCoord3));
        else if (channel == -2)
        {
            // More texture streams than texture channels share the last one.
            channel = std::min(nextTexture, int(kShaderChannelTexCoord3));
            nextTexture = std::min(nextTexture + 1, int(kShaderChannelTexCoord3));
        }
        // On a shared channel the format of the highest stream bit is the one that stays, while
        // the stride has counted all the streams.
        formats.channels[channel] = {stream.format, stream.dimension};
        layout.channelMask |= 1u << channel;
    }
    // Only bits 4 and 5 count as texture sets; the other streams that travel in texture channels
    // do not.
    layout.uvSetCount =
        uint16_t(((mask & kParticleStreamTexCoord0) ? 1 : 0) + ((mask & kParticleStreamTexCoord1AndBlend) ? 1 : 0));
    BuildSingleStreamChannelInfo(layout.channelMask, formats, layout.channels.channels);
    return layout;
}

ParticleSystemRenderer::ParticleSystemRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererParticleSystem, label, mode), m_MeshNodes{UserListNode(this), UserListNode(this),
                                                                  UserListNode(this), UserListNode(this)}
{
    for (dynamic_array<uint16_t>& triangles : m_MeshTriangles)
        triangles.set_memory_label(kMemParticles);
    // An empty box at the origin stands in until the particle system reports bounds through
    // Update.
    m_WorldBounds.FromMinMax(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    m_Geometry.viewMatrix.SetIdentity();
    m_Geometry.worldToClip.SetIdentity();
    SetCastShadows(0);
    SetReceiveShadows(false);
    SetReflectionProbeUsage(0);
    // Visible once a particle system is found beside it (UpdateRenderer).
    SetVisible(false);
    // No format exists yet, so the early return cannot be taken and the default 36-byte layout is
    // built here.
    UpdateVertexInputLayout();
}

ParticleSystemRenderer::~ParticleSystemRenderer() = default;

// The mesh references are resolved after the base class has finished loading, and the cache is
// filled from them.
void ParticleSystemRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Renderer::AwakeFromLoad(mode);
    // Slot 0 draws the particles, slot 1 their trails.
    SetMaterialCount(2);
    UpdateCachedMesh();
}

// The nodes leave the meshes' user lists before the base cleanup, so that no mesh goes on
// notifying a renderer that is being torn down.
void ParticleSystemRenderer::MainThreadCleanup()
{
    for (UserListNode& node : m_MeshNodes)
        node.Clear();
    Renderer::MainThreadCleanup();
}

void ParticleSystemRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    // The comparisons are written so that NaN fails them and takes the fallback. A minimum of -1
    // and a maximum of NaN both become 0, and afterwards 0 <= minimum <= maximum holds.
    m_Data.minParticleSize = m_Data.minParticleSize > 0.0F ? m_Data.minParticleSize : 0.0F;
    m_Data.maxParticleSize =
        m_Data.maxParticleSize > m_Data.minParticleSize ? m_Data.maxParticleSize : m_Data.minParticleSize;
    // NaN has to be caught first, since it compares false with both limits and std::clamp would
    // hand it back unchanged.
    m_Data.normalDirection = std::isnan(m_Data.normalDirection) ? 0.0F : std::clamp(m_Data.normalDirection, 0.0F, 1.0F);
}

// Replacing the settings block also zeroes the derived values in it except the texture set count.
// The active stream mask becomes 0, which differs from the default 27, so the next
// UpdateVertexInputLayout rebuilds. Only the mesh references are cleared here; the cached meshes
// stay until UpdateCachedMesh runs.
void ParticleSystemRenderer::Reset()
{
    Renderer::Reset();
    const uint16_t uvSetCount = m_Data.uvSetCount;
    m_Data = ParticleSystemRendererData();
    m_Data.uvSetCount = uvSetCount;
    for (PPtr<Mesh>& mesh : m_Mesh)
        mesh = PPtr<Mesh>();
    m_WorldBounds.FromMinMax(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

// The renderer is shown only while a ParticleSystem sits on the same game object. Both branches
// change their state before the base update, which runs either way.
void ParticleSystemRenderer::UpdateRenderer()
{
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr && go->QueryComponent<ParticleSystem>() != nullptr)
    {
        SetVisible(true);
        BoundsChanged();
    }
    else
        UpdateManagerState(false);
    Renderer::UpdateRenderer();
}

void ParticleSystemRenderer::UpdateVertexInputLayout()
{
    // In this case the layout depends on the channels of the first cached mesh, which the
    // comparison below does not look at, so it may not return early.
    const bool meshFromMesh = m_Data.renderMode == kParticleRenderMesh && !m_Data.useCustomVertexStreams;
    // The built mask always includes the position bit, and without custom streams it ignores the
    // stored mask. Where the two differ for such a reason, the layout is simply rebuilt on each
    // call with the same result.
    if (m_Geometry.vertexFormat != nullptr && !meshFromMesh &&
        m_Data.activeStreamMask == uint32_t(m_Data.vertexStreamMask) &&
        m_Data.appliedCustomStreams == m_Data.useCustomVertexStreams)
        return;
    m_Data.appliedCustomStreams = m_Data.useCustomVertexStreams;
    uint32_t flags = kParticleStreamDefault;
    const Mesh* first = m_CachedMesh[0];
    if (m_Data.useCustomVertexStreams)
        flags = uint32_t(m_Data.vertexStreamMask) & kParticleStreamAll;
    else if (m_Data.renderMode == kParticleRenderMesh)
    {
        // Colour is always present in a mesh layout, but normals and tangents only if the first
        // cached mesh has them. That mesh decides for all slots, and with no cached mesh the
        // layout is position and colour, 16 bytes.
        flags = kParticleStreamPosition | kParticleStreamColor;
        if (first != nullptr && (first->GetAvailableChannels() & (1u << kShaderChannelNormal)))
            flags |= kParticleStreamNormal;
        if (first != nullptr && (first->GetAvailableChannels() & (1u << kShaderChannelTangent)))
            flags |= kParticleStreamTangent;
    }
    // The quad writers always write a position: it is always in the layout.
    flags |= kParticleStreamPosition;
    // Stored after the position bit is forced, because the batch key and the vertex writers have
    // to see the streams that are really in the layout.
    m_Data.activeStreamMask = flags;
    ParticleVertexLayout layout = BuildParticleVertexLayout(flags);
    if (meshFromMesh && first != nullptr)
    {
        // A mesh's own texture sets: set j on texture channel j, four floats for the second.
        const uint32_t available = first->GetAvailableChannels();
        // The count is the highest set present plus one, so gaps are filled: a mesh with only set
        // 2 gives three sets and reserves channels 0, 1 and 2.
        int sets = 0;
        for (int j = 0; j < 4; ++j)
            if (available & (1u << (kShaderChannelTexCoord0 + j)))
                sets = j + 1;
        // The channel info is built again as a whole further down, so the formats already chosen
        // for position, normal, tangent and colour are read back first and would otherwise be
        // lost.
        VertexChannelsLayout formats = {};
        for (int c = 0; c < kShaderChannelCount; ++c)
            formats.channels[c] = layout.channels.channels[c].GetFormatDimension();
        layout.stride -= (flags & kParticleStreamTexCoord0) ? 8 : 0;
        // Every set adds 8 bytes here, and the second gets 8 more below for its four floats. A
        // mesh with normals and two sets ends at 12 + 12 + 4 + 16 + 8 = 52 bytes.
        for (int j = 0; j < sets; ++j)
        {
            formats.channels[kShaderChannelTexCoord0 + j] = {kChannelFormatFloat, uint8_t(j == 1 ? 4 : 2)};
            layout.channelMask |= 1u << (kShaderChannelTexCoord0 + j);
            layout.stride += 8;
        }
        if (sets >= 2)
            layout.stride += 8;
        layout.uvSetCount = uint16_t(sets);
        // The info is emptied first so that nothing of the layout without texture sets remains in
        // it.
        layout.channels = VertexChannelsInfo();
        BuildSingleStreamChannelInfo(layout.channelMask, formats, layout.channels.channels);
    }
    // The narrowing is lossless: all fourteen streams together take 176 bytes.
    m_Data.vertexStride = uint16_t(layout.stride);
    m_Data.uvSetCount = layout.uvSetCount;
    m_Geometry.vertexFormat = GetMeshVertexFormatManager().GetMeshVertexFormat(layout.channels);
}

// Any call turns custom streams on, even one that disables streams. Disabling 0x3 on mask 27 gives
// 25: the normal goes and the position stays. The layout itself changes only at the next
// UpdateVertexInputLayout.
void ParticleSystemRenderer::SetActiveVertexStreams(uint32_t flags, bool enabled)
{
    m_Data.useCustomVertexStreams = true;
    const uint32_t streams = flags & ~uint32_t(kParticleStreamPosition);
    uint32_t mask = uint32_t(m_Data.vertexStreamMask);
    mask = enabled ? (mask | streams) : (mask & ~streams);
    m_Data.vertexStreamMask = int(mask);
}

// Cache slots do not match reference slots. With an empty slot 0, mesh A in 1, a mesh of two
// sub-meshes in 2 and mesh B in 3, the cache becomes A, B, null, null. Afterwards no stale index
// copy or user node is left from the previous cache.
void ParticleSystemRenderer::UpdateCachedMesh()
{
    m_Data.largestMeshExtent = 0.0F;
    Mesh* cached[4] = {};
    int k = 0;
    for (int i = 0; i < 4; ++i)
    {
        Mesh* mesh = ResolveMesh(m_Mesh[i]);
        if (mesh == nullptr || mesh->GetSubMeshCount() != 1)
            continue;
        cached[k] = mesh;
        // Cleared for list meshes too, so that a slot which held a strip before does not keep the
        // old mesh's triangles.
        m_MeshTriangles[k].clear();
        if (mesh->GetSubMesh(0).topology == kPrimitiveTriangleStrip)
        {
            dynamic_array<uint32_t> strip(kMemTempAlloc);
            mesh->GetIndices(strip, 0);
            // The list is sized from the counted triangles before Destripify fills it, and the
            // 16-bit copy is sized only once all indices are known to fit. A step that fails
            // before that leaves the copy empty, and the final narrowing loses nothing.
            dynamic_array<uint32_t> list(kMemTempAlloc);
            const size_t triangles = CountTrianglesInStrip(strip.data(), strip.size());
            // Particle meshes are drawn with 16-bit indices: a strip past them keeps no copy.
            if (list.resize_uninitialized(triangles * 3) &&
                Destripify(strip.data(), strip.size(), list.data(), list.size()) &&
                std::all_of(list.begin(), list.end(), [](uint32_t index) { return index <= 0xFFFFu; }) &&
                m_MeshTriangles[k].resize_uninitialized(list.size()))
                std::copy(list.begin(), list.end(), m_MeshTriangles[k].begin());
        }
        // This is the length of the extent vector, so an extent of (3, 4, 0) counts as 5. With no
        // usable mesh the value stays 0.
        m_Data.largestMeshExtent = std::max(m_Data.largestMeshExtent, Magnitude(mesh->GetBounds().m_Extent));
        ++k;
    }
    for (int i = k; i < 4; ++i)
        m_MeshTriangles[i].clear();
    // The renderer hears of the deletion of exactly the cached meshes, once each.
    for (int i = 0; i < 4; ++i)
    {
        // All four nodes are released before any is added again, because the loop below skips
        // repeated meshes and would otherwise leave their old nodes registered.
        m_CachedMesh[i] = cached[i];
        m_MeshNodes[i].Clear();
    }
    // For a cache of A, B, A only nodes 0 and 1 are registered. One message for A is enough, since
    // OnDidDeleteMesh searches all four slots and empties both 0 and 2.
    for (int i = 0; i < 4; ++i)
        if (cached[i] != nullptr && std::find(cached, cached + i, cached[i]) == cached + i)
            cached[i]->GetObjectUsers().AddUser(m_MeshNodes[i]);
}

// Resolves the references anew, which can load a mesh, and counts a mesh once for each slot that
// refers to it.
int ParticleSystemRenderer::GetMeshCount() const
{
    int count = 0;
    for (const PPtr<Mesh>& mesh : m_Mesh)
        count += ResolveMesh(mesh) != nullptr ? 1 : 0;
    return count;
}

// The slots are not repacked, so slot 0 can be null while a later one still holds a mesh; users of
// the cache must test each slot. The largest extent also keeps its value until UpdateCachedMesh
// runs.
void ParticleSystemRenderer::OnDidDeleteMesh(Mesh* mesh)
{
    for (int i = 0; i < 4; ++i)
        if (m_CachedMesh[i] == mesh && mesh != nullptr)
        {
            m_CachedMesh[i] = nullptr;
            m_MeshNodes[i].Clear();
            m_MeshTriangles[i].clear();
        }
}

// The box is stored before the bounds are marked as changed, since UpdateTransformInfo takes it
// from m_WorldBounds.
void ParticleSystemRenderer::Update(const AABB& worldBounds)
{
    m_WorldBounds = worldBounds;
    BoundsChanged();
    UpdateManagerState(true);
}

void ParticleSystemRenderer::UpdateTransformInfo()
{
    // The matrix is refreshed before the bounds part, which inverts it; the other way round the
    // local box would be derived from the old transform.
    if (m_TransformDirty)
    {
        const Transform* transform = GetTransform();
        m_TransformInfo.transformType = transform->GetTransformType();
        m_TransformInfo.worldMatrix = transform->GetLocalToWorldMatrix();
    }
    if (!m_BoundsDirty)
        return;
    // Particles report a world-space box, so the local box is worked out backwards from it through
    // the inverse matrix. A matrix without an inverse, such as one with a zero scale, falls back
    // to identity and the local box equals the world box.
    m_TransformInfo.worldAABB = m_WorldBounds;
    Matrix4x4f worldToLocal;
    if (!InvertMatrix4x4_General3D(m_TransformInfo.worldMatrix.GetPtr(), worldToLocal.GetPtr()))
        worldToLocal.SetIdentity();
    TransformAABB(m_WorldBounds, worldToLocal, m_TransformInfo.localAABB);
}

// Visibility is passed on to the particle system after the base class has handled it; a renderer
// without one beside it does nothing more.
void ParticleSystemRenderer::RendererBecameVisible()
{
    Renderer::RendererBecameVisible();
    if (GameObject* go = GetGameObjectPtr())
        if (ParticleSystem* system = go->QueryComponent<ParticleSystem>())
            system->RendererBecameVisible();
}

void ParticleSystemRenderer::RendererBecameInvisible()
{
    Renderer::RendererBecameInvisible();
    if (GameObject* go = GetGameObjectPtr())
        if (ParticleSystem* system = go->QueryComponent<ParticleSystem>())
            system->RendererBecameInvisible();
}

namespace
{

// Three floats of position, a packed colour and two floats of texture coordinates make up the 24
// bytes of a trail vertex.
const uint32_t kTrailChannelMask =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);

bool SameChunk(const DynamicVBOChunkHandle& a, const DynamicVBOChunkHandle& b)
{
    return a.chunkId == b.chunkId && a.frameTag == b.frameTag;
}

VertexDeclaration* ParticleVertexDeclaration(MeshVertexFormat* format, const ChannelAssigns& channels)
{
    return format != nullptr ? format->GetVertexDeclaration(channels.GetSourceMap()) : nullptr;
}

// A quad takes 4 vertices and 6 indices. At stride 36, 100 particles that fit one entry give 400
// vertices and 600 indices, and a following entry would start 14400 bytes further on. The index
// offset stays 0 because indices count from the entry's own first vertex. No particles, no entry.
void AppendParticleQuadDraws(uint32_t vertexByteOffset, uint32_t stride, uint32_t particleCount,
                             dynamic_array<DynamicVBO::DrawParams>& out)
{
    // The shared index list covers kMaxEmulatedQuads quads, so a larger system takes several
    // entries, each starting its vertices where the previous one stopped.
    uint32_t offset = vertexByteOffset;
    for (uint32_t left = particleCount; left != 0;)
    {
        const uint32_t n = std::min(left, DynamicVBO::kMaxEmulatedQuads);
        DynamicVBO::DrawParams params;
        params.stride = stride;
        params.vertexOffset = offset;
        params.vertexCount = 4 * n;
        params.indexOffset = 0;
        params.indexCount = 6 * n;
        out.push_back(params);
        offset += 4 * stride * n;
        left -= n;
    }
}

// The trails of the run's trail-material instances: one draw a chunk (systems reused from an
// earlier camera of the frame lie in another chunk than those just built).
void DrawParticleTrailNodes(RenderNodeQueue& queue, const RenderMultipleData& run, const ChannelAssigns& channels)
{
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    dynamic_array<DynamicVBO::DrawParams> params(kMemTempAlloc);
    const ParticleSystemRenderNodeData* first = nullptr;
    VertexDeclaration* declaration = nullptr;
    for (uint32_t i = 0; i < run.count; ++i)
    {
        if (run.instances[i].subsetIndex != 1)
            continue;
        const RenderNode& node = queue.GetNode(run.instances[i].nodeIndex);
        const auto* data = static_cast<const ParticleSystemRenderNodeData*>(node.customData);
        if (data == nullptr || data->particleCount == 0 || data->trailVertexCount == 0)
            continue;
        // Entries can share a draw only within one chunk, so a change of chunk draws what has been
        // collected. The emptied list then makes the block below take this node as the new
        // reference.
        if (first != nullptr && !SameChunk(first->trailChunk, data->trailChunk))
        {
            vbo.DrawChunk(first->trailChunk, channels, kTrailChannelMask, declaration, params.data(),
                          uint32_t(params.size()));
            params.clear();
        }
        if (first == nullptr || params.empty())
        {
            // The world matrix and the declaration are set once for the whole run, as all trails
            // use the same channels; a change of chunk does not need them again.
            if (first == nullptr)
            {
                device.SetWorldMatrix(Matrix4x4f::identity);
                MeshVertexFormat* format = GetMeshVertexFormatManager().GetDefault(kTrailChannelMask);
                declaration = format != nullptr ? format->GetVertexDeclaration(channels.GetSourceMap()) : nullptr;
            }
            first = data;
        }
        if (node.customProperties != nullptr)
            device.SetShaderPropertiesShared(*node.customProperties);
        DynamicVBO::DrawParams entry;
        // Only the stride and the vertex range are given, as a trail entry has no index range.
        entry.stride = sizeof(LineVertex);
        entry.vertexOffset = data->trailVertexByteOffset;
        entry.vertexCount = data->trailVertexCount;
        if (!params.push_back(entry))
            return;
    }
    // The loop draws only when the chunk changes, so the entries of the last chunk are still
    // waiting here.
    if (first != nullptr && !params.empty())
        vbo.DrawChunk(first->trailChunk, channels, kTrailChannelMask, declaration, params.data(),
                      uint32_t(params.size()));
}

void ParticleSystemRenderer_RenderMultipleBillboards(RenderNodeQueue& queue, const RenderMultipleData& run,
                                                     const ChannelAssigns& channels)
{
    DrawParticleTrailNodes(queue, run, channels);
    GfxDevice& device = GetGfxDevice();
    // Set here again because the trail pass touches the matrix only when it finds a trail. The
    // quads are drawn with no further transform.
    device.SetWorldMatrix(Matrix4x4f::identity);
    DynamicVBO& vbo = device.GetDynamicVBO();
    dynamic_array<DynamicVBO::DrawParams> params(kMemTempAlloc);
    if (!params.reserve(size_t(run.count) * 2))
        return;
    // Nodes of one run share their stream layout (their batch key says so); systems reused from an
    // earlier camera of the frame lie in another chunk than those just built.
    const ParticleSystemRenderNodeData* first = nullptr;
    VertexDeclaration* declaration = nullptr;
    for (uint32_t i = 0; i < run.count; ++i)
    {
        if (run.instances[i].subsetIndex != 0)
            continue;
        const RenderNode& node = queue.GetNode(run.instances[i].nodeIndex);
        const auto* data = static_cast<const ParticleSystemRenderNodeData*>(node.customData);
        // A node marked None by AddAsRenderNode is passed over here, though its trails have
        // already been drawn by the call above.
        if (data == nullptr || data->renderMode == kParticleRenderNone || data->particleCount == 0)
            continue;
        if (first != nullptr && !SameChunk(first->chunk, data->chunk))
        {
            vbo.DrawChunk(first->chunk, channels, first->channelMask, declaration, params.data(),
                          uint32_t(params.size()));
            params.clear();
            // Forgetting the reference node makes the next block take this one, so that chunk,
            // channel mask and declaration come from the same node.
            first = nullptr;
        }
        if (first == nullptr)
        {
            first = data;
            declaration = ParticleVertexDeclaration(data->format, channels);
        }
        if (node.customProperties != nullptr)
            device.SetShaderPropertiesShared(*node.customProperties);
        AppendParticleQuadDraws(data->vertexByteOffset, data->stride, data->particleCount, params);
    }
    if (first != nullptr && !params.empty())
        vbo.DrawChunk(first->chunk, channels, first->channelMask, declaration, params.data(), uint32_t(params.size()));
}

void ParticleSystemRenderer_RenderMultipleMeshes(RenderNodeQueue& queue, const RenderMultipleData& run,
                                                 const ChannelAssigns& channels)
{
    DrawParticleTrailNodes(queue, run, channels);
    GfxDevice& device = GetGfxDevice();
    device.SetWorldMatrix(Matrix4x4f::identity);
    DynamicVBO& vbo = device.GetDynamicVBO();
    for (uint32_t i = 0; i < run.count; ++i)
    {
        if (run.instances[i].subsetIndex != 0)
            continue;
        const RenderNode& node = queue.GetNode(run.instances[i].nodeIndex);
        const auto* data = static_cast<const ParticleSystemRenderNodeData*>(node.customData);
        if (data == nullptr || data->particleCount == 0)
            continue;
        // Unlike quads, mesh copies may be in a system's local space, so the matrix is set for
        // each node and nodes are not merged into one draw. The transform type tells the device
        // when the result is mirrored.
        device.SetWorldMatrixAndType(data->meshWorldMatrix,
                                     data->oddNegativeScale ? kOddNegativeScaleTransform : kNoScaleTransform);
        if (node.customProperties != nullptr)
            device.SetShaderPropertiesShared(*node.customProperties);
        VertexDeclaration* declaration = ParticleVertexDeclaration(data->format, channels);
        // One draw a batch: its vertices and its indices, counted from the batch's first vertex.
        const ParticleSystemTempMeshData& plan = data->meshBatches;
        for (int b = 0; b < plan.batchCount; ++b)
        {
            // The batch ends are running totals. With vertex ends 60000 and 90000 and index ends
            // 90000 and 135000, batch 1 starts at vertex 60000 and index 90000 and has 30000
            // vertices and 45000 indices. Its index data lies 180000 bytes in, at 2 bytes an
            // index.
            const uint32_t firstVertex = b == 0 ? 0 : uint32_t(plan.batchEndVertex[b - 1]);
            const uint32_t firstIndex = b == 0 ? 0 : uint32_t(plan.batchEndIndex[b - 1]);
            DynamicVBO::DrawParams params;
            params.stride = data->stride;
            params.vertexOffset = data->vertexByteOffset + firstVertex * data->stride;
            params.vertexCount = uint32_t(plan.batchEndVertex[b]) - firstVertex;
            params.indexOffset = data->indexByteOffset + 2 * firstIndex;
            params.indexCount = uint32_t(plan.batchEndIndex[b]) - firstIndex;
            if (params.vertexCount != 0 && params.indexCount != 0)
                vbo.DrawChunk(data->chunk, channels, data->channelMask, declaration, &params, 1);
        }
    }
}

// A single node is drawn as a run of one, so both ways of drawing share the same code. The
// instance lives on the stack and is valid only during the call.
void ParticleSystemRenderer_RenderMeshes(RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns& channels,
                                         int subset)
{
    const BatchInstanceData instance = {nodeIndex, uint32_t(subset)};
    RenderMultipleData run;
    run.instances = &instance;
    run.count = 1;
    ParticleSystemRenderer_RenderMultipleMeshes(queue, run, channels);
}

void ParticleSystemRenderer_RenderBillboards(RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns& channels,
                                             int subset)
{
    const BatchInstanceData instance = {nodeIndex, uint32_t(subset)};
    RenderMultipleData run;
    run.instances = &instance;
    run.count = 1;
    ParticleSystemRenderer_RenderMultipleBillboards(queue, run, channels);
}

void CullingOutputReady(BaseRenderer** renderers, uint64_t count, const Camera* camera, const Matrix4x4f& view)
{
    // The update jobs write what the geometry jobs read.
    ParticleSystem::SyncJobs(false);
    ParticleSystemGeometryJob::ScheduleJobs(renderers, count, camera, view);
}
} // namespace

void ParticleSystemRenderer::InitializeClass()
{
    GlobalCallbacks::Get().rendererCullingOutputReady[kRendererParticleSystem].Register(&CullingOutputReady);
    // Hosts that bring the classes up before the messages are numbered register it again once they are.
    if (MessageIdentifier::kDidDeleteMesh.messageID >= 0)
        MessageHandler::Get().RegisterMessageCallback(TypeOf<ParticleSystemRenderer>(),
                                                      MessageIdentifier::kDidDeleteMesh, &OnMeshDeleted,
                                                      MessageIdentifier::kDidDeleteMesh.parameterType);
}

void ParticleSystemRenderer::CleanupClass()
{
    GlobalCallbacks::Get().rendererCullingOutputReady[kRendererParticleSystem].Unregister(&CullingOutputReady);
}

int ParticleSystemRenderer::AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source)
{
    // A node needs particles, and either built particle geometry or trail vertices. Trails alone
    // are enough, which lets a system in None mode still draw them.
    if ((!m_Geometry.built && m_Geometry.trailVertexCount == 0) || m_Geometry.particleCount == 0)
        return -1;
    const int index = BaseRenderer::FlattenToRenderQueue(queue, source);
    if (index == -1)
        return -1;
    void* memory = source.allocator->Allocate(sizeof(ParticleSystemRenderNodeData), alignof(ParticleSystemRenderNodeData));
    if (memory == nullptr)
        return -1;
    // The node takes copies of the frame geometry, because a later geometry job for another camera
    // overwrites m_Geometry.
    auto* data = new (memory) ParticleSystemRenderNodeData();
    const Camera* camera = GetRenderManager().GetCurrentCameraPtr();
    data->cameraToWorld = camera != nullptr ? camera->GetCameraToWorldMatrix() : Matrix4x4f::identity;
    data->chunk = m_Geometry.chunk;
    data->vertexByteOffset = m_Geometry.vertexByteOffset;
    data->stride = m_Geometry.vertexStride;
    data->particleCount = m_Geometry.particleCount;
    data->format = m_Geometry.vertexFormat;
    // Without a format the mask names the position alone, the one channel that is in every layout.
    data->channelMask = m_Geometry.vertexFormat != nullptr ? m_Geometry.vertexFormat->GetAvailableChannels()
                                                           : (1u << kShaderChannelVertex);
    data->renderMode = m_Data.renderMode;
    RenderNode& node = queue.GetNode(uint32_t(index));
    node.customData = data;
    node.sortingFudge = m_Data.sortingFudge;
    data->indexByteOffset = m_Geometry.indexByteOffset;
    data->meshBatches = m_Geometry.meshBatches;
    data->meshWorldMatrix = m_Geometry.meshWorldMatrix;
    data->oddNegativeScale = m_Geometry.oddNegativeScale;
    data->trailChunk = m_Geometry.trailChunk;
    data->trailVertexCount = m_Geometry.trailVertexCount;
    data->trailVertexByteOffset = m_Geometry.trailVertexByteOffset;
    // Particles not built this view (a None system) are not drawn; its trails are.
    if (!m_Geometry.built)
        data->renderMode = kParticleRenderNone;
    // Decided from the setting and not from the node's mode, which may just have been changed to
    // None. The trails of a mesh system without built particles therefore still go through the
    // mesh callbacks.
    const bool meshes = ClampedRenderMode(m_Data.renderMode) == kParticleRenderMesh;
    node.renderCallback = meshes ? &ParticleSystemRenderer_RenderMeshes : &ParticleSystemRenderer_RenderBillboards;
    node.renderMultipleCallback =
        meshes ? &ParticleSystemRenderer_RenderMultipleMeshes : &ParticleSystemRenderer_RenderMultipleBillboards;
    // Nodes join a run only with equal keys, so a run's quad nodes share one vertex layout (bit 0:
    // may join at all); mesh nodes draw their batches each.
    node.batchKey = meshes ? 1u : (m_Data.activeStreamMask << 16) | 1u;
    // The stream mask has 14 bits and fits above bit 16: the default mask 0x1B gives the key
    // 0x1B0001.
    node.batchFlags = node.batchKey;
    return index;
}
