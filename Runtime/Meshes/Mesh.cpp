/*
 * Implements a mesh: its vertex channels, index buffer, sub-meshes, bounds and skin. Geometry sits
 * in a reference-counted record that several meshes can hold, and most editing calls take a
 * private copy before they write. An edit then sets state bits that mark vertices or indices as
 * changed for the device and tells the registered users by message. Data derived from the
 * geometry, such as reduced skin weights and per-bone boxes, is built on first use and has to be
 * dropped when its source changes. Index reads are clamped to the buffer, so a stored range that
 * is too long yields fewer indices.
 */
#include "Runtime/Meshes/Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Utilities/UniqueIDGenerator.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/CalculateNormals.h"
#include "Runtime/Meshes/SharedMeshRenderingData.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"

TAVLO_IMPLEMENT_CLASS(Mesh, "Mesh", "", 43, kClassNone);

namespace
{
// Indices are stored in 16 bits, so at this limit the highest vertex number is 65534.
const uint32_t kMaxMeshVertices = 65535;
// Looked up by shader channel number, so the order has to follow the channel enumeration.
const char* const kMeshComponentNamePluralForError[kShaderChannelCount] = {"vertices", "normals", "colors", "uv",
                                                                           "uv2",      "uv3",     "uv4",    "tangents"};
} // namespace

// ---- SharedMeshData

SharedMeshData::SharedMeshData(MemLabelId label)
    : ThreadSharedObject(kMemVertexData), m_IndexBuffer(kMemVertexData), m_SubMeshes(kMemGeometry), m_Skinning(label)
{
    // A new record has one empty sub-mesh, so indices can be set for sub-mesh 0 without setting a
    // sub-mesh count first.
    m_SubMeshes.push_back(SubMesh());
}

SharedMeshData::SharedMeshData(const SharedMeshData& source, MemLabelId label)
    : ThreadSharedObject(kMemVertexData), m_IndexBuffer(source.m_IndexBuffer), m_SubMeshes(source.m_SubMeshes),
      m_Skinning(label)
{
    // Builds a separate vertex block with the same channels and layouts and swaps it in. The
    // reduced skin tables are copied with the full one, so the copy need not derive them again.
    const VertexData& from = source.m_VertexData;
    VertexData copy(from, from.GetChannelMask(), from.GetStreamsLayout(), from.GetChannelsLayout());
    m_VertexData.Swap(copy);
    m_Skinning.m_BindPose = source.m_Skinning.m_BindPose;
    m_Skinning.m_Skin = source.m_Skinning.m_Skin;
    m_Skinning.m_Skin2 = source.m_Skinning.m_Skin2;
    m_Skinning.m_Skin1 = source.m_Skinning.m_Skin1;
}

// Returns a record that only the caller holds: this one if there is no other holder, else a copy.
// The caller gives up its reference to the old record here and must go on with the returned
// pointer; the other holders keep the old data.
SharedMeshData* SharedMeshData::Unshare()
{
    if (GetRefCount() == 1)
        return this;
    SharedMeshData* copy = TAVLO_NEW(SharedMeshData, kMemVertexData)(*this, m_Skinning.m_Skin.get_memory_label());
    Release();
    return copy;
}

// Gives the skin table for 4, 2 or 1 bones per vertex, and null for a mesh without skin or for
// another number. The two smaller tables are derived on the first request and kept. Only an empty
// table is rebuilt, so any change to m_Skin has to be followed by ClearSkinCache.
const void* MeshSkinningData::GetSkinInfluence(int bonesPerVertex)
{
    if (m_Skin.empty())
        return nullptr;
    if (bonesPerVertex == 4)
        return m_Skin.data();
    if (bonesPerVertex == 2)
    {
        if (m_Skin2.empty())
        {
            m_Skin2.resize_uninitialized(m_Skin.size());
            for (size_t i = 0; i < m_Skin.size(); ++i)
            {
                const BoneInfluence& in = m_Skin[i];
                BoneInfluence2& out = m_Skin2[i];
                // Takes the first two bones as they stand and scales their weights to a sum of 1:
                // weights 0.6 and 0.2 become 0.75 and 0.25.
                const float sum = in.weight[0] + in.weight[1];
                // Two zero weights have no ratio: the first bone takes the vertex whole.
                out.weight[0] = sum != 0.0F ? in.weight[0] / sum : 1.0F;
                out.weight[1] = sum != 0.0F ? in.weight[1] / sum : 0.0F;
                out.boneIndex[0] = in.boneIndex[0];
                out.boneIndex[1] = in.boneIndex[1];
            }
        }
        return m_Skin2.data();
    }
    if (bonesPerVertex == 1)
    {
        if (m_Skin1.empty())
        {
            // With one bone per vertex the weight is implied, so this table holds bone numbers
            // only.
            m_Skin1.resize_uninitialized(m_Skin.size());
            for (size_t i = 0; i < m_Skin.size(); ++i)
                m_Skin1[i] = m_Skin[i].boneIndex[0];
        }
        return m_Skin1.data();
    }
    return nullptr;
}

// ---- Mesh: records, users, bookkeeping

namespace
{
// Entries may be null; each place that calls one tests it first.
MeshCollisionHooks s_CollisionHooks;
} // namespace

// Replaces the whole set, so an entry left null in hooks turns that notification off.
void SetMeshCollisionHooks(const MeshCollisionHooks& hooks)
{
    s_CollisionHooks = hooks;
}

namespace
{
// Exists only between the runtime's initialise and cleanup calls. Code that takes or returns a
// mesh id tests for null, because meshes can outlive it or come before it.
UniqueIDGenerator* s_MeshIDGenerator = nullptr;
void InitializeMeshIDGenerator(void*)
{
    s_MeshIDGenerator = TAVLO_NEW(UniqueIDGenerator, kMemDefault)(kMemDefault);
}
void CleanupMeshIDGenerator(void*)
{
    if (s_MeshIDGenerator != nullptr)
        s_MeshIDGenerator->Cleanup();
    TAVLO_DELETE(s_MeshIDGenerator, kMemDefault);
    // Nulled so that a mesh cleaned up later does not return its id to a deleted generator.
    s_MeshIDGenerator = nullptr;
}
RegisterRuntimeInitializeAndCleanup s_MeshIDGeneratorRegistration(InitializeMeshIDGenerator, CleanupMeshIDGenerator);
} // namespace

// Starts with a geometry record and a rendering record of its own; the references to both are
// dropped in the destructor.
Mesh::Mesh(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_SharedData(TAVLO_NEW(SharedMeshData, kMemVertexData)(label)),
      m_RenderingData(TAVLO_NEW(SharedMeshRenderingData, kMemVertexData)(kMemVertexData)), m_CachedBonesAABB(label),
      m_ObjectUsers(this, label)
{
    m_SharedData->m_VertexData.SetOwnerInstanceID(GetInstanceID());
}

// Only the mesh's own references go. A record still held by another mesh, or by code that acquired
// it, lives on.
Mesh::~Mesh()
{
    if (m_SharedData != nullptr)
        m_SharedData->Release();
    m_RenderingData->Release();
    ThreadedCleanup();
}

// Users are told while the mesh still has its data, and only then are the user lists emptied. The
// id goes back to the generator if there still is one, and 0 marks the mesh as having none. The
// base class comes last.
void Mesh::MainThreadCleanup()
{
    UnloadFromGfxDevice();
    NotifyObjectUsers(MessageIdentifier::kDidDeleteMesh);
    m_IntermediateUsers.NotifyDeletedAndClear();
    m_ObjectUsers.Clear();
    if (s_CollisionHooks.cleanup != nullptr)
        s_CollisionHooks.cleanup(*this);
    if (m_MeshID != 0 && s_MeshIDGenerator != nullptr)
        s_MeshIDGenerator->DestroyPureIndex(m_MeshID);
    m_MeshID = 0;
    Super::MainThreadCleanup();
}

void Mesh::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Runs ahead of the upload, so that the geometry has been through validation before it goes to
    // the device.
    ValidateLoadedGeometry();
    UploadMeshData(!m_IsReadable);
    // Awaking again keeps the id the mesh already has.
    if (m_MeshID == 0 && s_MeshIDGenerator != nullptr)
        m_MeshID = s_MeshIDGenerator->CreatePureIndex();
}

// Does nothing beyond the collision hook; the rest of the awake work is in AwakeFromLoad.
void Mesh::AwakeFromLoadThreaded()
{
    if (s_CollisionHooks.awakeFromLoadThreaded != nullptr)
        s_CollisionHooks.awakeFromLoadThreaded(*this);
}

// Returns a mesh that belongs to owner. One already made for this owner is returned as it is, so
// repeated calls give the same mesh. A mesh with a vertex block gets a new instance. A null yields
// a new empty mesh, and a mesh without a vertex block is itself reset, renamed and taken over.
Mesh* Mesh::GetInstantiatedMesh(Mesh* mesh, Object& owner)
{
    if (mesh != nullptr && mesh->m_InstantiatedFor == owner.GetInstanceID())
        return mesh;
    // Only a message: the instance is still made.
    if (!IsWorldPlaying())
        ErrorStringObject("Instantiating mesh due to calling MeshFilter.mesh during edit mode. This will leak meshes. "
                          "Please use MeshFilter.sharedMesh instead.",
                          owner.GetInstanceID());
    if (mesh != nullptr && mesh->GetVertexData().GetDataPtr() != nullptr)
    {
        Mesh* instance = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        // The geometry record is shared, not copied: the first edit of either mesh unshares it.
        instance->m_SharedData->Release();
        instance->m_SharedData = mesh->AcquireSharedMeshData();
        instance->m_LocalAABB = mesh->m_LocalAABB;
        instance->m_IsReadable = mesh->m_IsReadable;
        // Both change bits are set because the instance has uploaded nothing yet, although the
        // data it shares may already be on the device for the source mesh.
        instance->m_StateBits = uint8_t(mesh->m_StateBits | kVerticesChanged | kIndicesChanged);
        instance->SetName((std::string(mesh->GetName()) + " Instance").c_str());
        instance->m_InstantiatedFor = owner.GetInstanceID();
        return instance;
    }
    if (mesh == nullptr)
        mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Reset();
    mesh->SetName(owner.GetName());
    mesh->m_InstantiatedFor = owner.GetInstanceID();
    mesh->AwakeFromLoad(4);
    return mesh;
}

// The caller owns the reference it gets and has to release it. While it is held, the mesh's next
// unshare makes a copy, so the acquired record keeps its contents.
SharedMeshData* Mesh::AcquireSharedMeshData() const
{
    m_SharedData->Retain();
    return m_SharedData;
}

// Adds a reference for the caller, who has to release it.
SharedMeshRenderingData* Mesh::AcquireSharedMeshRenderingData() const
{
    m_RenderingData->Retain();
    return m_RenderingData;
}

void Mesh::NotifyObjectUsers(const MessageIdentifier& message)
{
    MessageData data;
    data.SetData(this, TypeOf<Mesh>());
    m_ObjectUsers.SendMessage(message, data);
}

// Bounds have two audiences, the object users reached by message and the intermediate users called
// directly. Both have to hear of a new box.
void Mesh::NotifyBounds()
{
    NotifyObjectUsers(MessageIdentifier::kDidModifyBounds);
    m_IntermediateUsers.NotifyBoundsChanged();
}

// Drops what was derived from positions. An emptied bone box cache no longer matches the number of
// bind poses, which makes GetCachedBonesBounds build it again.
void Mesh::PositionsChanged()
{
    if (s_CollisionHooks.vertexDataHasChanged != nullptr)
        s_CollisionHooks.vertexDataHasChanged(*this);
    m_CachedBonesAABB.clear_dealloc();
}

// The common end of an edit. A mask of 0 with indicesChanged set reports an index edit alone. The
// message goes out in either case.
void Mesh::SetChannelsDirty(uint32_t channelMask, bool indicesChanged)
{
    if (channelMask != 0)
        m_StateBits |= kVerticesChanged;
    if (indicesChanged)
        m_StateBits |= kIndicesChanged;
    // New indices count like new positions here, since they too change the surface the collision
    // hook deals with.
    if ((channelMask & (1u << kShaderChannelVertex)) || indicesChanged)
        PositionsChanged();
    NotifyObjectUsers(MessageIdentifier::kDidModifyMesh);
}

void Mesh::MarkDynamic()
{
    // A second call changes nothing. The first marks all channels and the indices as changed, so
    // that they are uploaded again under the dynamic flag.
    if ((m_StateBits & kDynamic) != 0)
        return;
    m_StateBits |= kDynamic;
    SetChannelsDirty(GetAvailableChannels(), true);
}

// ---- vertices

VertexStreamsLayout Mesh::CalculateStreamsLayout() const
{
    // Meshes with a skin or blend shapes use a fixed split of channels over streams, so adding the
    // first skin or shape changes the layout at the next resize.
    if (!m_SharedData->m_Skinning.m_Skin.empty() || !m_Shapes.channels.empty())
        return VertexLayouts::kVertexStreamsSkinnedHotColdSplit;
    VertexStreamsLayout layout = m_SharedData->m_VertexData.GetStreamsLayout();
    // Other meshes keep streams 1 to 3, and stream 0 takes every channel not named there, present
    // or not. A channel added later therefore lands in stream 0.
    layout.channelMasks[0] =
        kShaderChannelsAll & ~(layout.channelMasks[1] | layout.channelMasks[2] | layout.channelMasks[3]);
    return layout;
}

// Brings the vertex block to count vertices with exactly the given channels. Present channels
// missing from the set are removed, absent ones are added, and reformatChannels are laid out anew
// even if present. With positions and normals present and positions and uv wanted, uv is added and
// normals are dropped. If nothing would change, it returns before unsharing.
void Mesh::ResizeVertices(uint32_t count, uint32_t channels, uint32_t reformatChannels,
                          const VertexChannelsLayout& layout, const VertexStreamsLayout& streams)
{
    const VertexData& current = m_SharedData->m_VertexData;
    if (count == current.GetVertexCount() && reformatChannels == 0 && channels == current.GetChannelMask())
        return;
    UnshareMeshData();
    // Fetched again after the unshare, which may have put another record in place of the one read
    // above.
    VertexData& data = m_SharedData->m_VertexData;
    const uint32_t present = data.GetChannelMask();
    data.Resize(count, reformatChannels | (channels & ~present), present & ~channels, streams, layout);
    dynamic_array<BoneInfluence>& skin = m_SharedData->m_Skinning.m_Skin;
    // The skin holds one entry per vertex and has to follow the count.
    if (!skin.empty())
        skin.resize_initialized(count);
    m_StateBits |= kVerticesChanged;
}

// Replaces the positions and, if the number differs, resizes the mesh. Both refusals come before
// the first write, so the mesh keeps its old vertices.
void Mesh::SetVertices(const Vector3f* positions, uint32_t count)
{
    if (count > kMaxMeshVertices)
    {
        ErrorStringObject("Mesh.vertices is too large. A mesh may not have more than 65000 vertices.", GetInstanceID());
        return;
    }
    const uint32_t oldCount = GetVertexCount();
    // Only a smaller count can leave indices dangling. If the highest index in use is 5, a count
    // of 6 passes and 5 is refused.
    if (count < oldCount && !ValidateVertexCount(count, nullptr, 0))
    {
        ErrorStringObject("Mesh.vertices is too small. The supplied vertex array has less vertices than are "
                          "referenced by the triangles array.",
                          GetInstanceID());
        return;
    }
    UnshareMeshData();
    const uint32_t oldMask = GetAvailableChannels();
    if (count != oldCount)
    {
        ResizeVertices(count, oldMask | (1u << kShaderChannelVertex), 0, VertexLayouts::kVertexChannelsDefault,
                       CalculateStreamsLayout());
        // The caller supplies positions only, so in the added vertices the other channels are
        // filled with defaults.
        const uint32_t others = oldMask & ~(1u << kShaderChannelVertex);
        if (oldCount != 0 && count > oldCount && others != 0)
            ClearVertexDataChannels(oldCount, count - oldCount, others, m_SharedData->m_VertexData);
    }
    VertexData& data = m_SharedData->m_VertexData;
    const ChannelInfo& position = data.GetChannel(kShaderChannelVertex);
    // Positions may be stored in another format, such as half floats. The copies below write three
    // floats per vertex, so the channel is laid out as that first.
    if (position.format != kChannelFormatFloat || position.dimension != 3)
        data.Resize(data.GetVertexCount(), 1u << kShaderChannelVertex, 0, CalculateStreamsLayout(),
                    VertexLayouts::kVertexChannelsDefault);
    // Taken after the resizes, which can move the vertex block.
    uint8_t* at = data.GetChannelDataPtr(kShaderChannelVertex);
    const uint32_t stride = data.GetChannelStride(kShaderChannelVertex);
    const uint32_t copied = std::min(data.GetVertexCount(), count);
    // Positions alone in their stream are the caller's array as it is: one block.
    if (at != nullptr && copied != 0 && stride == sizeof(Vector3f))
        memcpy(at, positions, size_t(copied) * sizeof(Vector3f));
    else
        for (uint32_t i = 0; at != nullptr && i < copied; ++i, at += stride)
            memcpy(at, &positions[i], sizeof(Vector3f));
    SetChannelsDirty(1u << kShaderChannelVertex, false);
    // The box is recomputed only when the count changes. After an update with the same count it
    // stays as it was until RecalculateBounds is called.
    if (count != oldCount)
    {
        RecalculateBoundsInternal();
        NotifyBounds();
    }
}

// Shared by the normal, tangent, uv and float colour setters. Null or an empty array removes the
// channel, and an array of another length is refused with the old data kept. Otherwise the channel
// becomes floats of the given dimension and is filled. It does not unshare before it compares
// counts; its callers do that.
void Mesh::SetFloatChannel(ShaderChannel channel, const float* values, uint8_t dimension, uint32_t count)
{
    const uint32_t bit = 1u << channel;
    if (values == nullptr || count == 0)
    {
        ResizeVertices(GetVertexCount(), GetAvailableChannels() & ~bit, 0, VertexLayouts::kVertexChannelsDefault,
                       CalculateStreamsLayout());
    }
    else if (count != GetVertexCount())
    {
        ErrorString(Format("Mesh.%s is out of bounds. The supplied array needs to be the same size as the "
                           "Mesh.vertices array.",
                           kMeshComponentNamePluralForError[channel])
                        .c_str());
        return;
    }
    else
    {
        VertexChannelsLayout layout = VertexLayouts::kVertexChannelsDefault;
        layout.channels[channel] = {kChannelFormatFloat, dimension};
        // Passing bit as a channel to reformat gets past the early return in ResizeVertices, so an
        // existing channel takes on the new dimension.
        ResizeVertices(GetVertexCount(), GetAvailableChannels() | bit, bit, layout, CalculateStreamsLayout());
        VertexDataInfo source;
        // The source description takes a non-const pointer, but the array is only read from.
        source.SetAsSingleChannel(const_cast<float*>(values), count, channel, {kChannelFormatFloat, dimension});
        CopyVertexDataChannels(count, bit, source, m_SharedData->m_VertexData);
    }
    m_StateBits |= kVerticesChanged;
    NotifyObjectUsers(MessageIdentifier::kDidModifyMesh);
}

// Reads the vectors as one run of floats, three per vertex, which relies on Vector3f being three
// floats without padding.
void Mesh::SetNormals(const Vector3f* normals, uint32_t count)
{
    UnshareMeshData();
    SetFloatChannel(kShaderChannelNormal, reinterpret_cast<const float*>(normals), 3, count);
}

// Four floats per vertex, the fourth component being kept with the tangent.
void Mesh::SetTangents(const Vector4f* tangents, uint32_t count)
{
    UnshareMeshData();
    SetFloatChannel(kShaderChannelTangent, reinterpret_cast<const float*>(tangents), 4, count);
}

void Mesh::SetUv(int uvIndex, const float* values, int dimension, uint32_t count)
{
    // Accepts uv sets 0 to 3 with 1 to 4 components; other requests are ignored without a message.
    if (uvIndex < 0 || uvIndex > 3 || dimension < 1 || dimension > 4)
        return;
    UnshareMeshData();
    SetFloatChannel(ShaderChannel(kShaderChannelTexCoord0 + uvIndex), values, uint8_t(dimension), count);
}

void Mesh::SetColors(const ColorRGBA32* colors, uint32_t count)
{
    UnshareMeshData();
    const uint32_t bit = 1u << kShaderChannelColor;
    m_StateBits &= uint8_t(~kColorsInDeviceOrder);
    if (colors == nullptr || count == 0)
    {
        ResizeVertices(GetVertexCount(), GetAvailableChannels() & ~bit, 0, VertexLayouts::kVertexChannelsDefault,
                       CalculateStreamsLayout());
    }
    else if (count != GetVertexCount())
    {
        ErrorString("Mesh.colors is out of bounds. The supplied array needs to be the same size as the Mesh.vertices "
                    "array.");
        return;
    }
    else
    {
        // The channel is laid out anew as four bytes per vertex, even if float colours were there
        // before.
        ResizeVertices(GetVertexCount(), GetAvailableChannels() | bit, bit, VertexLayouts::kVertexChannelsDefault,
                       CalculateStreamsLayout());
        // Written in stored order, which holds the same bytes as the device's.
        if (GetGraphicsCaps().needsToSwizzleVertexColors)
            m_StateBits |= kColorsInDeviceOrder;
        VertexDataInfo source;
        source.SetAsSingleChannel(const_cast<ColorRGBA32*>(colors), count, kShaderChannelColor,
                                  {kChannelFormatColor, 4});
        CopyVertexDataChannels(count, bit, source, m_SharedData->m_VertexData);
    }
    m_StateBits |= kVerticesChanged;
    NotifyObjectUsers(MessageIdentifier::kDidModifyMesh);
}

// Float colours have no byte order to keep, so the order bit is cleared and the channel is stored
// as four floats.
void Mesh::SetColors(const ColorRGBAf* colors, uint32_t count)
{
    UnshareMeshData();
    m_StateBits &= uint8_t(~kColorsInDeviceOrder);
    SetFloatChannel(kShaderChannelColor, reinterpret_cast<const float*>(colors), 4, count);
}

// Overwrites a run of vertices in one stream with raw bytes, with no conversion: the elements must
// be laid out as the stream is, and only their size can be checked. With a stride of 32, 5
// vertices from vertex 10 fill bytes 320 to 479 of the stream.
void Mesh::SetVertexData(const void* source, size_t elementSize, size_t count, size_t destinationVertex, int stream)
{
    if (stream < 0 || stream >= kMaxVertexStreams)
    {
        ErrorStringObject("Invalid stream index in SetVertexData", GetInstanceID());
        return;
    }
    const StreamInfo& info = m_SharedData->m_VertexData.GetStream(stream);
    if (elementSize != info.stride)
    {
        ErrorString(Format("Array in SetVertexData() has wrong element size. Got %zu but expected %d.", elementSize,
                           int(info.stride))
                        .c_str());
        return;
    }
    // Has to come before the count test, whose subtraction would wrap around for a start beyond
    // the last vertex.
    if (destinationVertex > GetVertexCount())
    {
        ErrorStringObject("Invalid destOffset in SetVertexDataRange()", GetInstanceID());
        return;
    }
    if (count > GetVertexCount() - destinationVertex)
    {
        ErrorStringObject("Invalid count in SetVertexDataRange()", GetInstanceID());
        return;
    }
    UnshareMeshData();
    // Read after the unshare, so the write goes to this mesh's own block.
    const VertexData& data = m_SharedData->m_VertexData;
    if (count != 0 && data.GetDataPtr() != nullptr)
        memcpy(data.GetDataPtr() + data.GetStream(stream).offset + destinationVertex * elementSize, source,
               count * elementSize);
    // Bits and hooks follow what the stream contains: an empty stream marks nothing, and only the
    // one with positions reaches the collision hook and the bone boxes.
    const uint32_t channels = data.GetStream(stream).channelMask;
    if (channels != 0)
        m_StateBits |= kVerticesChanged;
    if (channels & (1u << kShaderChannelVertex))
        PositionsChanged();
    NotifyObjectUsers(MessageIdentifier::kDidModifyMesh);
}

// Copies a whole stream out as raw bytes. Element size and count have to match exactly; there is
// no partial read.
void Mesh::GetVertexData(void* destination, size_t elementSize, size_t count, int stream)
{
    if (stream < 0 || stream >= kMaxVertexStreams)
    {
        ErrorStringObject("Invalid stream index in GetVertexData", GetInstanceID());
        return;
    }
    const VertexData& data = m_SharedData->m_VertexData;
    const StreamInfo& info = data.GetStream(stream);
    if (elementSize != info.stride)
    {
        ErrorString(Format("Array in GetVertexData() has wrong element size. Got %zu but expected %d.", elementSize,
                           int(info.stride))
                        .c_str());
        return;
    }
    if (count != GetVertexCount())
    {
        ErrorString(Format("Array in GetVertexData() has wrong size. Got %zu but expected %zu.", count,
                           size_t(GetVertexCount()))
                        .c_str());
        return;
    }
    if (count != 0 && data.GetDataPtr() != nullptr)
        memcpy(destination, data.GetDataPtr() + info.offset, count * elementSize);
    // The caller may write through what it read: the next draw uploads again.
    if (info.channelMask != 0)
        m_StateBits |= kVerticesChanged;
    if (info.channelMask & (1u << kShaderChannelVertex))
        PositionsChanged();
    NotifyObjectUsers(MessageIdentifier::kDidModifyMesh);
}

// Converts one channel to the requested format, tightly packed. The destination needs room for
// every vertex. If the channel or the vertex block is missing, it is left untouched, so a caller
// that needs defined values fills it beforehand.
void Mesh::ExtractChannel(ShaderChannel channel, void* destination, uint8_t format, uint8_t dimension) const
{
    VertexDataInfo target;
    target.SetAsSingleChannel(destination, GetVertexCount(), channel, {format, dimension});
    if (m_SharedData->m_VertexData.HasChannel(channel) && m_SharedData->m_VertexData.GetDataPtr() != nullptr)
        CopyVertexDataChannels(GetVertexCount(), 1u << channel, m_SharedData->m_VertexData, target);
}

void Mesh::ExtractNormalArray(Vector3f* destination) const
{
    ExtractChannel(kShaderChannelNormal, destination, kChannelFormatFloat, 3);
}

void Mesh::ExtractTangentArray(Vector4f* destination) const
{
    ExtractChannel(kShaderChannelTangent, destination, kChannelFormatFloat, 4);
}

void Mesh::ExtractUvArray(int uvIndex, float* destination, int dimension) const
{
    if (uvIndex < 0 || uvIndex > 3 || dimension < 1 || dimension > 4)
        return;
    ExtractChannel(ShaderChannel(kShaderChannelTexCoord0 + uvIndex), destination, kChannelFormatFloat,
                   uint8_t(dimension));
}

// Stored float colours are converted to bytes on the way out; the float overload converts the
// other way.
void Mesh::ExtractColorArray(ColorRGBA32* destination) const
{
    ExtractChannel(kShaderChannelColor, destination, kChannelFormatColor, 4);
}

void Mesh::ExtractColorArray(ColorRGBAf* destination) const
{
    ExtractChannel(kShaderChannelColor, destination, kChannelFormatFloat, 4);
}

// Moving colours between stored and device order keeps their four bytes here, so no call rewrites
// them; only the order bit follows.
void Mesh::UnswizzleVertexColors(bool /*convert*/)
{
    m_StateBits &= uint8_t(~kColorsInDeviceOrder);
}

void Mesh::SwizzleVertexColorsIfNeeded(bool /*convert*/)
{
    const VertexData& data = m_SharedData->m_VertexData;
    // The order bit has a meaning only for four-byte colours, so it is cleared for a mesh without
    // colours or with float ones.
    if (!data.HasChannel(kShaderChannelColor) || data.GetChannel(kShaderChannelColor).format != kChannelFormatColor)
    {
        m_StateBits &= uint8_t(~kColorsInDeviceOrder);
        return;
    }
    if (GetGraphicsCaps().needsToSwizzleVertexColors)
        m_StateBits |= kColorsInDeviceOrder;
    else
        m_StateBits &= uint8_t(~kColorsInDeviceOrder);
}

// Finds the nearest existing uv set at or below the one asked for, or -1 if there is none. Asking
// for the third set of a mesh that has two returns the second. Channels numbered below the uv sets
// give -1, those above start at the fourth set.
int Mesh::GetPreferredTexCoordChannel(ShaderChannel channel) const
{
    if (channel < kShaderChannelTexCoord0)
        return -1;
    for (int c = std::min<int>(channel, kShaderChannelTexCoord3); c >= kShaderChannelTexCoord0; --c)
    {
        if (m_SharedData->m_VertexData.HasChannel(ShaderChannel(c)))
            return c;
    }
    return -1;
}

// Adds the channel, or lays it out anew, in the default format. It works on the record in place;
// unsharing, change bits and messages are left to the caller, as in the next two methods.
void Mesh::CreateDefaultFormatChannel(ShaderChannel channel)
{
    VertexData& data = m_SharedData->m_VertexData;
    data.Resize(data.GetVertexCount(), 1u << channel, 0, CalculateStreamsLayout(),
                VertexLayouts::kVertexChannelsDefault);
}

void Mesh::CreateCustomFormatChannel(ShaderChannel channel, VertexChannelFormat format, uint8_t dimension)
{
    // Only the named channel departs from the default layout.
    VertexChannelsLayout layout = VertexLayouts::kVertexChannelsDefault;
    layout.channels[channel] = {format, dimension};
    VertexData& data = m_SharedData->m_VertexData;
    data.Resize(data.GetVertexCount(), 1u << channel, 0, CalculateStreamsLayout(), layout);
}

void Mesh::RemoveChannel(ShaderChannel channel)
{
    VertexData& data = m_SharedData->m_VertexData;
    VertexStreamsLayout streams = CalculateStreamsLayout();
    data.Resize(data.GetVertexCount(), 0, 1u << channel, streams, VertexLayouts::kVertexChannelsDefault);
}

// Fills the given channels with their defaults for vertexCount vertices from firstVertex on.
void Mesh::InitChannelsToDefaultValues(uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask)
{
    ClearVertexDataChannels(firstVertex, vertexCount, channelMask, m_SharedData->m_VertexData);
}

void Mesh::ResizeVertices(uint32_t count, uint32_t channels)
{
    ResizeVertices(count, channels, 0, VertexLayouts::kVertexChannelsDefault, CalculateStreamsLayout());
}

void Mesh::ResizeVertices(uint32_t count, uint32_t channels, uint32_t reformatChannels,
                          const VertexChannelsLayout& layout)
{
    ResizeVertices(count, channels, reformatChannels, layout, CalculateStreamsLayout());
}

// Empties the mesh down to one sub-mesh without indices. Vertices, shapes and skin weights go;
// bind poses and m_LocalAABB are not touched.
void Mesh::Clear(bool keepVertexLayout)
{
    UnshareMeshData();
    SharedMeshData& record = *m_SharedData;
    record.m_SubMeshes.clear();
    record.m_SubMeshes.push_back(SubMesh());
    record.m_IndexBuffer.clear();
    ClearBlendShapes(m_Shapes);
    // Saved now because the channels may be gone by the end, when the change still has to be
    // reported for those that existed.
    const uint32_t oldMask = GetAvailableChannels();
    if (GetVertexCount() != 0)
    {
        // Keeping the layout means zero vertices with the same channels, ready to be filled again.
        // The other way swaps in a blank vertex record, which has to be given its owner id again.
        if (keepVertexLayout)
            ResizeVertices(0, oldMask, 0, VertexLayouts::kVertexChannelsDefault, CalculateStreamsLayout());
        else
        {
            VertexData empty;
            record.m_VertexData.Swap(empty);
            record.m_VertexData.SetOwnerInstanceID(GetInstanceID());
            m_StateBits |= kVerticesChanged;
        }
    }
    record.m_Skinning.m_Skin.clear_dealloc();
    m_StateBits &= uint8_t(~kColorsInDeviceOrder);
    ClearSkinCache();
    SetChannelsDirty(oldMask, true);
}

namespace
{
Vector3f NormalizedOrZero(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A vector shorter than 0.00001 has no usable direction and becomes zero, which also avoids a
    // division by 0. (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8).
    return length > 0.00001F ? v * (1.0F / length) : Vector3f(0.0F, 0.0F, 0.0F);
}
} // namespace

// Copies source with its positions, normals and tangents moved by matrix. source may be this mesh,
// in which case the copying steps are skipped and the channels are transformed in place.
void Mesh::CopyTransformed(const Mesh& source, const Matrix4x4f& matrix)
{
    UnshareMeshData();
    // Taken after the unshare: if source is this mesh, the unshare may just have replaced its
    // record.
    const SharedMeshData& from = *source.m_SharedData;
    const VertexData& sourceData = from.m_VertexData;
    if (&source != this)
    {
        VertexData resized(sourceData, sourceData.GetChannelMask(), sourceData.GetStreamsLayout(),
                           sourceData.GetChannelsLayout());
        m_SharedData->m_VertexData.Swap(resized);
    }
    VertexData& data = m_SharedData->m_VertexData;
    const uint32_t count = data.GetVertexCount();
    auto transformChannel = [&](ShaderChannel channel, auto&& transform)
    {
        const ChannelInfo& info = data.GetChannel(channel);
        // Only float channels with at least three components are transformed; other formats keep
        // their values.
        if (!info.IsValid() || info.format != kChannelFormatFloat || info.dimension < 3 || data.GetDataPtr() == nullptr)
            return;
        uint8_t* at = data.GetChannelDataPtr(channel);
        const uint32_t stride = data.GetChannelStride(channel);
        for (uint32_t i = 0; i < count; ++i, at += stride)
        {
            Vector3f v;
            // Reads and writes three floats per vertex, so the fourth component of a tangent stays
            // as it was.
            memcpy(&v, at, sizeof(v));
            v = transform(v);
            memcpy(at, &v, sizeof(v));
        }
    };
    transformChannel(kShaderChannelVertex, [&](const Vector3f& p) { return matrix.MultiplyPoint3(p); });
    float inverse[16];
    Matrix4x4f inverseTranspose = matrix;
    // Normals need the transposed inverse to stay at right angles to the surface. When x is
    // doubled, the surface direction (1, -1, 0) becomes (2, -1, 0) and the normal (1, 1, 0)
    // becomes (0.5, 1, 0), whose product is still 0. If no inverse can be made, the matrix itself
    // is used.
    if (InvertMatrix4x4_General3D(matrix.m_Data, inverse))
        TransposeMatrix4x4(inverse, inverseTranspose.m_Data);
    transformChannel(kShaderChannelNormal,
                     [&](const Vector3f& n) { return NormalizedOrZero(inverseTranspose.MultiplyVector3(n)); });
    // Tangents lie in the surface and so move with the matrix itself.
    transformChannel(kShaderChannelTangent,
                     [&](const Vector3f& t) { return NormalizedOrZero(matrix.MultiplyVector3(t)); });
    if (&source != this)
    {
        m_SharedData->m_IndexBuffer = from.m_IndexBuffer;
        m_SharedData->m_SubMeshes = from.m_SubMeshes;
        if (m_SharedData != source.m_SharedData)
            m_SharedData->m_Skinning.m_Skin = from.m_Skinning.m_Skin;
        m_StateBits = uint8_t((m_StateBits & ~kColorsInDeviceOrder) | (source.m_StateBits & kColorsInDeviceOrder));
        m_LocalAABB = source.m_LocalAABB;
    }
    SetChannelsDirty(sourceData.GetChannelMask() != 0 ? data.GetChannelMask() | 1u : 0, true);
    ClearSkinCache();
}

// Writes one Vector3f per vertex, converted from the stored format. It does not test for the
// channel or the block; ExtractPositions does that before calling it.
void Mesh::ExtractVertexArray(Vector3f* destination) const
{
    VertexDataInfo target;
    target.SetAsSingleChannel(destination, GetVertexCount(), kShaderChannelVertex, {kChannelFormatFloat, 3});
    CopyVertexDataChannels(GetVertexCount(), 1u << kShaderChannelVertex, m_SharedData->m_VertexData, target);
}

// An empty result means there are no positions to read. Callers compare indices with the array's
// size, which covers that case as well.
void Mesh::ExtractPositions(dynamic_array<Vector3f>& positions) const
{
    positions.clear();
    if (!m_SharedData->m_VertexData.HasChannel(kShaderChannelVertex) ||
        m_SharedData->m_VertexData.GetDataPtr() == nullptr)
        return;
    positions.resize_initialized(GetVertexCount());
    ExtractVertexArray(positions.data());
}

// Computes normals from the triangles of all sub-meshes taken together. Sub-meshes of lines or
// points add no triangles, and GetTriangles logs an error for each.
void Mesh::RecalculateNormals()
{
    UnshareMeshData();
    const uint32_t count = GetVertexCount();
    if (count != 0)
    {
        const uint32_t both = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal);
        // Positions and normals are put into their default formats because CalculateNormals works
        // on the raw channel memory. The other channels keep their formats.
        VertexChannelsLayout layout = m_SharedData->m_VertexData.GetChannelsLayout();
        layout.channels[kShaderChannelVertex] = VertexLayouts::kVertexChannelsDefault.channels[kShaderChannelVertex];
        layout.channels[kShaderChannelNormal] = VertexLayouts::kVertexChannelsDefault.channels[kShaderChannelNormal];
        m_SharedData->m_VertexData.Resize(count, both, 0, CalculateStreamsLayout(), layout);
        dynamic_array<uint32_t> triangles(kMemTempAlloc);
        GetTriangles(triangles);
        // Channel pointers are taken only now, after the resize that can move the block.
        const VertexData& data = m_SharedData->m_VertexData;
        if (data.GetDataPtr() != nullptr)
            CalculateNormals(data.GetChannelDataPtr(kShaderChannelVertex), data.GetChannelStride(kShaderChannelVertex),
                             triangles.data(), count, uint32_t(triangles.size() / 3),
                             data.GetChannelDataPtr(kShaderChannelNormal), data.GetChannelStride(kShaderChannelNormal));
    }
    m_StateBits |= kVerticesChanged;
    NotifyObjectUsers(MessageIdentifier::kDidModifyMesh);
}

// Copies the shapes; the argument is not changed. They belong to the mesh and not to the shared
// record, and having any channels switches CalculateStreamsLayout to the skinned layout.
void Mesh::SwapBlendShapeData(const BlendShapeData& shapes)
{
    UnshareMeshData();
    m_Shapes.vertices = shapes.vertices;
    m_Shapes.shapes = shapes.shapes;
    m_Shapes.channels = shapes.channels;
    m_Shapes.fullWeights = shapes.fullWeights;
    NotifyObjectUsers(MessageIdentifier::kDidModifyMesh);
}

// ---- bounds

void Mesh::SetBounds(const AABB& bounds)
{
    // Stores the box as given, without comparing it with the vertices.
    m_LocalAABB = bounds;
    NotifyBounds();
}

void Mesh::SetBounds(uint32_t subMesh, const AABB& bounds)
{
    m_SharedData->m_SubMeshes[subMesh].localAABB = bounds;
    NotifyBounds();
}

void Mesh::RecalculateSubmeshBounds(uint32_t subMesh)
{
    RecalculateSubmeshBoundsInternal(subMesh);
    NotifyBounds();
}

void Mesh::RecalculateBounds()
{
    RecalculateBoundsInternal();
    NotifyBounds();
}

// Computes the mesh box and then each sub-mesh's box, without telling anyone: callers add
// NotifyBounds.
void Mesh::RecalculateBoundsInternal()
{
    UnshareMeshData();
    // Positions in any stored format count, converted to float: a half or byte position channel
    // otherwise left the box at its infinite start.
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    ExtractPositions(positions);
    MinMaxAABB box;
    for (const Vector3f& p : positions)
        box.Encapsulate(p);
    // Every shape at full weight stays inside; an entry naming no vertex of the mesh moves nothing.
    for (const BlendShapeVertex& delta : m_Shapes.vertices)
    {
        if (delta.index < positions.size())
            box.Encapsulate(positions[delta.index] + delta.vertex);
    }
    // With no points the box would still be at its starting extremes, so it becomes the zero box.
    if (GetVertexCount() == 0 || positions.empty())
        m_LocalAABB = AABB::zero;
    else
        m_LocalAABB.FromMinMax(box.m_Min, box.m_Max);
    for (uint32_t i = 0; i < GetSubMeshCount(); ++i)
        RecalculateSubmeshBoundsInternal(i);
}

// ---- indices and sub-meshes

const uint16_t* Mesh::SubMeshIndices(const SubMesh& subMesh, uint32_t& count) const
{
    const dynamic_array<uint8_t>& buffer = m_SharedData->m_IndexBuffer;
    // The start is rounded down to an even byte because indices are read as 16-bit values.
    const uint64_t first = subMesh.firstByte & ~1u;
    if (first >= buffer.size())
    {
        count = 0;
        return nullptr;
    }
    // Cuts the stored count to what the buffer holds. A range from byte 12 with 6 indices in a
    // buffer of 20 bytes gives (20 - 12) / 2 = 4. A start past the end gives null and 0, so loops
    // over the result do nothing.
    count = uint32_t(std::min<uint64_t>(subMesh.indexCount, (buffer.size() - first) / 2));
    return reinterpret_cast<const uint16_t*>(buffer.data() + first);
}

// Returns the start of the range only, or null if it lies past the buffer. The sub-mesh number is
// not checked.
const uint16_t* Mesh::GetSubMeshBuffer16(uint32_t subMesh) const
{
    uint32_t count = 0;
    const uint16_t* indices = SubMeshIndices(m_SharedData->m_SubMeshes[subMesh], count);
    return indices;
}

// Tells whether every index is below vertexCount. With null for indices it checks the mesh's whole
// index buffer and ignores the count passed in. An empty list passes.
bool Mesh::ValidateVertexCount(uint32_t vertexCount, const uint16_t* indices, uint32_t count) const
{
    if (indices == nullptr)
    {
        indices = reinterpret_cast<const uint16_t*>(m_SharedData->m_IndexBuffer.data());
        count = GetTotalIndexCount();
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        if (indices[i] >= vertexCount)
            return false;
    }
    return true;
}

// Takes 32-bit indices, which are checked against the vertex count and then stored in 16 bits.
// Without calculateBounds the sub-mesh keeps its old box.
bool Mesh::SetIndices(const uint32_t* indices, uint32_t count, uint32_t subMesh, GfxPrimitiveType topology,
                      bool calculateBounds)
{
    return SetIndicesComplex(indices, count, subMesh, topology,
                             kIndicesNotifyCollision | (calculateBounds ? 0u : uint32_t(kIndicesKeepSubMeshBounds)));
}

bool Mesh::SetIndices(const uint16_t* indices, uint32_t count, uint32_t subMesh, GfxPrimitiveType topology,
                      bool calculateBounds)
{
    return SetIndicesComplex(indices, count, subMesh, topology,
                             kIndices16Bit | kIndicesNotifyCollision |
                                 (calculateBounds ? 0u : uint32_t(kIndicesKeepSubMeshBounds)));
}

// Checks everything before it changes the index buffer, so a refusal leaves the old indices in
// place. With kIndicesNoData only the range is reserved: a null pointer is then allowed and no
// index is read.
bool Mesh::SetIndicesComplex(const void* indices, uint32_t count, uint32_t subMesh, GfxPrimitiveType topology,
                             uint32_t options)
{
    UnshareMeshData();
    if (indices == nullptr && count != 0 && (options & kIndicesNoData) == 0)
    {
        ErrorStringObject("failed setting triangles. triangles is NULL", GetInstanceID());
        return false;
    }
    if (subMesh >= GetSubMeshCount())
    {
        ErrorStringObject("Failed setting triangles. Submesh index is out of bounds.", GetInstanceID());
        return false;
    }
    // Only triangle lists have their count checked; strips, quads and lines take any number, and
    // an incomplete last primitive is skipped when triangles are made from them.
    if (topology == kPrimitiveTriangles && count % 3 != 0)
    {
        ErrorStringObject("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.",
                          GetInstanceID());
        return false;
    }
    if ((options & kIndicesNoData) == 0)
    {
        const uint32_t vertexCount = GetVertexCount();
        for (uint32_t i = 0; i < count; ++i)
        {
            // The same pointer is read in either width, as the option says.
            const uint32_t index = (options & kIndices16Bit) ? static_cast<const uint16_t*>(indices)[i]
                                                             : static_cast<const uint32_t*>(indices)[i];
            if (index >= vertexCount)
            {
                ErrorStringObject(Format("Failed setting triangles. Some indices are referencing out of bounds "
                                         "vertices. IndexCount: %d, VertexCount: %d",
                                         int(count), int(vertexCount))
                                      .c_str(),
                                  GetInstanceID());
                return false;
            }
        }
    }
    SetIndexData(subMesh, count, indices, topology, options);
    // This option saves the scan over the indices: the first sub-mesh is given all vertices and
    // the mesh's box. Otherwise the range and, unless it is to be kept, the box come from the
    // indices themselves.
    if (options & kIndicesWholeRange)
    {
        SubMesh& first = m_SharedData->m_SubMeshes[0];
        first.firstVertex = 0;
        first.vertexCount = GetVertexCount();
        first.localAABB = m_LocalAABB;
    }
    else
    {
        UpdateSubMeshVertexRange(subMesh);
        if ((options & kIndicesKeepSubMeshBounds) == 0)
        {
            RecalculateSubmeshBoundsInternal(subMesh);
            NotifyBounds();
        }
    }
    SetChannelsDirty(0, true);
    return true;
}

// Resizes one sub-mesh's part of the index buffer in place and moves the later ones along. With 6
// and 3 indices at bytes 0 and 12, giving the first 9 inserts 6 bytes at byte 12, and the second
// then starts at 18.
void Mesh::SetIndexData(uint32_t subMesh, uint32_t count, const void* indices, GfxPrimitiveType topology,
                        uint32_t options)
{
    dynamic_array<SubMesh>& subMeshes = m_SharedData->m_SubMeshes;
    dynamic_array<uint8_t>& buffer = m_SharedData->m_IndexBuffer;
    SubMesh& target = subMeshes[subMesh];
    // The range is kept inside the buffer whatever its stored first byte and count said.
    const size_t first = std::min<size_t>(target.firstByte & ~1u, buffer.size());
    const size_t oldBytes = std::min<size_t>(size_t(target.indexCount) * 2, buffer.size() - first);
    const size_t newBytes = size_t(count) * 2;
    if (newBytes > oldBytes)
        buffer.insert(buffer.begin() + first + oldBytes, newBytes - oldBytes, uint8_t(0));
    else if (newBytes < oldBytes)
        buffer.erase(buffer.begin() + first, buffer.begin() + first + (oldBytes - newBytes));
    target.firstByte = uint32_t(first);
    target.indexCount = count;
    target.topology = topology;
    // Ranges lie back to back in sub-mesh order, so each later start is the end of the range
    // before it.
    for (size_t i = subMesh + 1; i < subMeshes.size(); ++i)
        subMeshes[i].firstByte = subMeshes[i - 1].firstByte + 2 * subMeshes[i - 1].indexCount;
    // With no data to copy, bytes added by growing stay 0.
    if ((options & kIndicesNoData) || indices == nullptr)
        return;
    // Taken after the insert or erase, which can move the buffer.
    uint16_t* out = reinterpret_cast<uint16_t*>(buffer.data() + first);
    if (options & kIndices16Bit)
    {
        // An empty list into an empty buffer has no destination to name.
        if (newBytes != 0)
            memcpy(out, indices, newBytes);
    }
    else
    {
        // The caller has checked each index against the vertex count, so for a mesh within
        // kMaxMeshVertices the cut to 16 bits loses nothing.
        for (uint32_t i = 0; i < count; ++i)
            out[i] = uint16_t(static_cast<const uint32_t*>(indices)[i]);
    }
}

// Removing sub-meshes also cuts their indices from the buffer. With ranges starting at bytes 0, 12
// and 24, going down to one sub-mesh leaves 12 bytes. Asking for the present number changes
// nothing.
void Mesh::SetSubMeshCount(uint32_t count, bool recalculateBounds)
{
    UnshareMeshData();
    dynamic_array<SubMesh>& subMeshes = m_SharedData->m_SubMeshes;
    dynamic_array<uint8_t>& buffer = m_SharedData->m_IndexBuffer;
    if (count == 0)
    {
        buffer.clear();
        subMeshes.clear();
    }
    else if (count < subMeshes.size())
    {
        // Cut at the first removed range; a stored start past the buffer grows nothing.
        buffer.resize_initialized(std::min<size_t>(subMeshes[count].firstByte, buffer.size()), uint8_t(0),
                                  kExactResize);
        subMeshes.resize_initialized(count);
    }
    else if (count > subMeshes.size())
    {
        // Added sub-meshes are empty and start at the end of the buffer, which keeps the ranges in
        // order.
        SubMesh appended;
        appended.firstByte = uint32_t(buffer.size());
        subMeshes.resize_initialized(count, appended);
        if (recalculateBounds)
        {
            RecalculateBoundsInternal();
            NotifyBounds();
        }
    }
}

// Adds one sub-mesh to the list as separate triangles, without clearing what is there, so that
// GetTriangles can join several. Lines and points log an error and add nothing.
void Mesh::AppendTriangles(dynamic_array<uint32_t>& triangles, uint32_t subMesh) const
{
    if (subMesh >= GetSubMeshCount())
    {
        ErrorStringObject("Failed getting triangles. Submesh index is out of bounds.", GetInstanceID());
        return;
    }
    const SubMesh& sm = m_SharedData->m_SubMeshes[subMesh];
    uint32_t count = 0;
    const uint16_t* indices = SubMeshIndices(sm, count);
    switch (sm.topology)
    {
    case kPrimitiveTriangles:
        for (uint32_t i = 0; i < count; ++i)
            triangles.push_back(indices[i]);
        break;
    case kPrimitiveQuads:
        for (uint32_t q = 0; q + 4 <= count; q += 4)
        {
            const uint16_t* v = indices + q;
            // A quad 0, 1, 2, 3 becomes the triangles 0, 1, 2 and 0, 2, 3. Fewer than four indices
            // at the end are dropped.
            for (uint16_t index : {v[0], v[1], v[2], v[0], v[2], v[3]})
                triangles.push_back(index);
        }
        break;
    case kPrimitiveTriangleStrip:
        for (uint32_t m = 0; m + 3 <= count; ++m)
        {
            const uint16_t a = indices[m], b = indices[m + 1], c = indices[m + 2];
            // Strips repeat indices to join separate pieces; the flat triangles this makes are
            // left out.
            if (a == b || b == c || a == c)
                continue;
            // Every second triangle of a strip runs the other way round, so its first two indices
            // are swapped: 5, 6, 7, 8 gives 5, 6, 7 and 7, 6, 8. The test uses the position m, so
            // skipped triangles still count for the alternation.
            const uint32_t first = (m & 1) ? b : a, second = (m & 1) ? a : b;
            for (uint32_t index : {first, second, uint32_t(c)})
                triangles.push_back(index);
        }
        break;
    default:
        ErrorStringObject("Failed getting triangles. Submesh topology is lines or points.", GetInstanceID());
        break;
    }
}

// Joins all sub-meshes in order, so the result no longer tells where one ends and the next begins.
void Mesh::GetTriangles(dynamic_array<uint32_t>& triangles) const
{
    triangles.clear();
    for (uint32_t i = 0; i < GetSubMeshCount(); ++i)
        AppendTriangles(triangles, i);
}

void Mesh::GetTriangles(dynamic_array<uint32_t>& triangles, uint32_t subMesh) const
{
    triangles.clear();
    AppendTriangles(triangles, subMesh);
}

// Gives the stored indices as they are for any topology, unlike GetTriangles. The list is emptied
// even when the sub-mesh number is refused.
void Mesh::GetIndices(dynamic_array<uint32_t>& indices, uint32_t subMesh) const
{
    indices.clear();
    if (subMesh >= GetSubMeshCount())
    {
        ErrorStringObject("Failed getting indices. Submesh index is out of bounds.", GetInstanceID());
        return;
    }
    uint32_t count = 0;
    const uint16_t* source = SubMeshIndices(m_SharedData->m_SubMeshes[subMesh], count);
    for (uint32_t i = 0; i < count; ++i)
        indices.push_back(source[i]);
}

// Numbers triangles through all sub-meshes after conversion from strips and quads. It builds the
// whole list for each call, so its cost grows with the mesh and not with the one triangle asked
// for.
bool Mesh::ExtractTriangle(uint32_t triangle, uint32_t out[3]) const
{
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    GetTriangles(triangles);
    // Triangle 2 takes entries 6 to 8 and so needs at least 9. The sum is made in size_t, so a
    // large number does not wrap in 32 bits.
    if (triangles.size() < size_t(triangle) * 3 + 3)
        return false;
    for (int k = 0; k < 3; ++k)
        out[k] = triangles[size_t(triangle) * 3 + k];
    return true;
}

void Mesh::UpdateSubMeshVertexRange(uint32_t subMesh)
{
    UnshareMeshData();
    SubMesh& sm = m_SharedData->m_SubMeshes[subMesh];
    uint32_t count = 0;
    const uint16_t* indices = SubMeshIndices(sm, count);
    // Only indices inside the buffer and below the vertex count describe vertices that exist.
    const uint32_t vertexCount = GetVertexCount();
    // Starts at opposite ends, so the first valid index sets both. Indices 4, 9 and 6 give
    // firstVertex 4 and vertexCount 9 - 4 + 1 = 6; without a valid index both are 0.
    uint32_t lowest = 65535, highest = 0;
    bool any = false;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (indices[i] >= vertexCount)
            continue;
        lowest = std::min<uint32_t>(lowest, indices[i]);
        highest = std::max<uint32_t>(highest, indices[i]);
        any = true;
    }
    sm.firstVertex = any ? lowest : 0;
    sm.vertexCount = any ? highest - lowest + 1 : 0;
}

// Takes the box of the vertices this sub-mesh refers to, leaving out blend shapes. Indices with no
// position are passed over, and if none is left the box is zero. Callers send the bounds
// notification.
void Mesh::RecalculateSubmeshBoundsInternal(uint32_t subMesh)
{
    SubMesh& sm = m_SharedData->m_SubMeshes[subMesh];
    uint32_t count = 0;
    const uint16_t* indices = SubMeshIndices(sm, count);
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    // A sub-mesh without indices skips the extraction, which converts every position of the mesh.
    if (count != 0)
        ExtractPositions(positions);
    MinMaxAABB box;
    bool any = false;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (indices[i] >= positions.size())
            continue;
        box.Encapsulate(positions[indices[i]]);
        any = true;
    }
    if (any)
        sm.localAABB.FromMinMax(box.m_Min, box.m_Max);
    else
        sm.localAABB = AABB::zero;
}

namespace
{
// Works from the stored index count alone. A strip of 5 indices counts 3, flat triangles included;
// 8 quad indices count 4, as each quad is two triangles; a line strip of 5 counts 4.
int PrimitiveCount(const SubMesh& sm)
{
    const int n = int(sm.indexCount);
    switch (sm.topology)
    {
    case kPrimitiveTriangles:
        return n / 3;
    case kPrimitiveTriangleStrip:
        return n >= 2 ? n - 2 : 0;
    case kPrimitiveQuads:
        return (n / 4) * 2;
    case kPrimitiveLines:
        return n / 2;
    case kPrimitiveLineStrip:
        return n >= 1 ? n - 1 : 0;
    case kPrimitivePoints:
        return n;
    default:
        return 0;
    }
}
} // namespace

int Mesh::GetPrimitiveCount() const
{
    int total = 0;
    for (const SubMesh& sm : m_SharedData->m_SubMeshes)
        total += PrimitiveCount(sm);
    return total;
}

// Counts triangle lists and strips; quads, lines and points add nothing. Flat strip triangles are
// left out, which sets it apart from GetPrimitiveCount: the strip 1, 2, 3, 3, 4, 5 counts 2 here
// and 4 there.
int Mesh::CalculateTriangleCount() const
{
    int total = 0;
    for (uint32_t i = 0; i < GetSubMeshCount(); ++i)
    {
        const SubMesh& sm = m_SharedData->m_SubMeshes[i];
        if (sm.topology == kPrimitiveTriangles)
            total += int(sm.indexCount / 3);
        else if (sm.topology == kPrimitiveTriangleStrip)
        {
            uint32_t count = 0;
            const uint16_t* indices = SubMeshIndices(sm, count);
            for (uint32_t m = 0; m + 3 <= count; ++m)
            {
                const uint16_t a = indices[m], b = indices[m + 1], c = indices[m + 2];
                total += (a != b && b != c && a != c) ? 1 : 0;
            }
        }
    }
    return total;
}

uint32_t Mesh::GetTopologyMask() const
{
    uint32_t mask = 0;
    // One bit per topology in use. The test for 32 guards the shift, which is undefined for larger
    // values.
    for (const SubMesh& sm : m_SharedData->m_SubMeshes)
        mask |= uint32_t(sm.topology) < 32 ? 1u << sm.topology : 0;
    return mask;
}

bool Mesh::IsSuitableSizeForDynamicBatching() const
{
    for (const SubMesh& sm : m_SharedData->m_SubMeshes)
    {
        // vertexCount is the span from the lowest to the highest vertex used, so a sub-mesh with
        // the indices 0, 1 and 400 counts as 401 and is turned down.
        if (sm.vertexCount > 300)
            return false;
    }
    return true;
}

// Swaps the two bytes of each stored 16-bit index in place; an odd last byte is left alone.
void Mesh::ByteSwapIndices()
{
    dynamic_array<uint8_t>& buffer = m_SharedData->m_IndexBuffer;
    for (size_t i = 0; i + 1 < buffer.size(); i += 2)
        std::swap(buffer[i], buffer[i + 1]);
}

// Describes what to draw for one sub-mesh. Quads, or strips while tessellation is active, are
// drawn from the triangle list that ConvertSubMeshesToTriangles made; every other topology uses
// its stored range. The list fields have to be filled before such a sub-mesh is drawn.
DrawBuffersRange Mesh::GetSubMeshDrawBuffersRange(uint32_t subMesh, bool tessellationActive) const
{
    const SubMesh& sm = m_SharedData->m_SubMeshes[subMesh];
    DrawBuffersRange range;
    range.topology = sm.topology;
    range.firstIndexByte = sm.firstByte;
    range.indexCount = sm.indexCount;
    range.firstVertex = sm.firstVertex;
    range.vertexCount = sm.vertexCount;
    const GfxPrimitiveType asTriangles = tessellationActive ? kPrimitiveTriangleStrip : kPrimitiveQuads;
    if (sm.topology == asTriangles)
    {
        range.topology = kPrimitiveTriangles;
        range.firstIndexByte = sm.triangleListFirstByte;
        range.indexCount = sm.triangleListIndexCount;
    }
    return range;
}

// Appends a triangle list for each strip and quad sub-mesh behind the given indices and notes its
// place in the sub-mesh. The original range and topology stay, so either form can be drawn.
void ConvertSubMeshesToTriangles(dynamic_array<SubMesh>& subMeshes, dynamic_array<uint16_t>& indices)
{
    for (SubMesh& sm : subMeshes)
    {
        const size_t first = sm.firstByte / 2;
        if (first > indices.size())
            continue;
        // Only the part of the range inside the given indices.
        const uint32_t count = uint32_t(std::min<size_t>(sm.indexCount, indices.size() - first));
        if (sm.topology == kPrimitiveTriangleStrip && count >= 3)
        {
            const size_t start = indices.size();
            sm.triangleListFirstByte = uint32_t(2 * start);
            for (uint32_t m = 0; m + 3 <= count; ++m)
            {
                // The values are copied out first because push_back may move the array they come
                // from.
                const uint16_t a = indices[first + m], b = indices[first + m + 1], c = indices[first + m + 2];
                if (a == b || b == c || a == c)
                    continue;
                indices.push_back((m & 1) ? b : a);
                indices.push_back((m & 1) ? a : b);
                indices.push_back(c);
            }
            sm.triangleListIndexCount = uint32_t(indices.size() - start);
        }
        else if (sm.topology == kPrimitiveQuads && count >= 4)
        {
            const size_t start = indices.size();
            // The start is kept in bytes, two per index. A quad of 4 indices in an array of 10
            // gets its list at byte 20, with 6 indices.
            sm.triangleListFirstByte = uint32_t(2 * start);
            for (uint32_t q = 0; q + 4 <= count; q += 4)
            {
                const uint16_t a = indices[first + q], b = indices[first + q + 1], c = indices[first + q + 2],
                               d = indices[first + q + 3];
                for (uint16_t index : {a, b, c, a, c, d})
                    indices.push_back(index);
            }
            sm.triangleListIndexCount = uint32_t(indices.size() - start);
        }
    }
}

// ---- skin

void Mesh::ClearSkinCache()
{
    // Needed after any change to the skin weights: the reduced tables are rebuilt only when empty,
    // and the largest bone number only when it is -1, which stands for not computed yet.
    InvalidateGpuSkinSourceBuffers();
    m_CachedBonesAABB.clear_dealloc();
    m_SharedData->m_Skinning.m_Skin2.clear_dealloc();
    m_SharedData->m_Skinning.m_Skin1.clear_dealloc();
    m_MaxBoneIndex = -1;
}

// Sets one influence per vertex, or removes the skin when count is 0. The derived data is cleared
// even if the array is then refused, which costs only a rebuild.
bool Mesh::SetBoneWeights(const BoneInfluence* influences, uint32_t count)
{
    UnshareMeshData();
    ClearSkinCache();
    if (count != 0 && count != GetVertexCount())
    {
        ErrorStringObject("Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the "
                          "Mesh.vertices array.",
                          GetInstanceID());
        return false;
    }
    dynamic_array<BoneInfluence>& skin = m_SharedData->m_Skinning.m_Skin;
    if (count != 0)
    {
        skin.assign(influences, influences + count);
        NotifyObjectUsers(MessageIdentifier::kDidModifyMesh);
    }
    else
        skin.clear_dealloc();
    // Gaining or losing a skin can change which stream each channel belongs to, so the vertex
    // block is brought in line.
    UpdateVertexFormat();
    return true;
}

void Mesh::UpdateVertexFormat()
{
    // Works on the current geometry record in place, as the upload that follows reads it.
    VertexData& data = m_SharedData->m_VertexData;
    const GraphicsCaps& caps = GetGraphicsCaps();
    VertexChannelsLayout layout = data.GetChannelsLayout();
    uint32_t reformat = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (!data.HasChannel(ShaderChannel(c)))
            continue;
        ChannelFormatDimension& channel = layout.channels[c];
        // Formats the device cannot read are widened to float; only channels the mesh has are
        // looked at.
        if ((channel.format == kChannelFormatByte && !caps.hasByteVertexData) ||
            (channel.format == kChannelFormatFloat16 && !caps.hasHalfFloatVertexData))
        {
            channel.format = kChannelFormatFloat;
            reformat |= 1u << c;
        }
    }
    if (data.HasChannel(kShaderChannelNormal) && layout.channels[kShaderChannelNormal].format == kChannelFormatFloat)
        layout.channels[kShaderChannelNormal].dimension = 3;
    const VertexStreamsLayout streams = CalculateStreamsLayout();
    // The block is laid out anew only if a format changes or some stream would hold other channels
    // than it does now. Channels the mesh lacks are masked out, since the wanted layout names them
    // as well.
    bool same = reformat == 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
        same = same && (streams.channelMasks[s] & data.GetChannelMask()) == data.GetStream(s).channelMask;
    // A block freed after its upload has nothing to convert: re-laying it would make zeros.
    const bool freed = data.GetDataPtr() == nullptr && data.GetVertexCount() != 0;
    if (!same && !freed)
        data.Resize(data.GetVertexCount(), reformat, 0, streams, layout);
    SwizzleVertexColorsIfNeeded(true);
}

// The bone boxes have to go too: they lie in bind space, and the cache compares only the number of
// poses, so new poses of the same number would otherwise keep the old boxes.
void Mesh::SetBindPoses(const Matrix4x4f* poses, uint32_t count)
{
    UnshareMeshData();
    m_SharedData->m_Skinning.m_BindPose.assign(poses, poses + count);
    m_CachedBonesAABB.clear_dealloc();
    NotifyObjectUsers(MessageIdentifier::kDidModifyMesh);
}

bool Mesh::ComputeLargestBoneIndex()
{
    // Set to -2 in advance, so that leaving early on a negative bone number records the skin as
    // invalid. The loop looks at all four bones of a vertex, even those of zero weight. An empty
    // skin gives 0.
    m_MaxBoneIndex = -2;
    const dynamic_array<BoneInfluence>& skin = m_SharedData->m_Skinning.m_Skin;
    int32_t largest = 0;
    for (const BoneInfluence& influence : skin)
    {
        for (int32_t index : influence.boneIndex)
        {
            if (index < 0)
                return false;
            largest = std::max(largest, index);
        }
    }
    m_MaxBoneIndex = largest;
    return true;
}

// Uses the remembered result where there is one: -2 fails at once and 0 or more is compared
// directly. A largest bone number of 20 needs at least 21 bones.
bool Mesh::VerifyBoneIndices(int boneCount)
{
    if (m_MaxBoneIndex == -2)
        return false;
    if (m_MaxBoneIndex >= 0)
        return m_MaxBoneIndex < boneCount;
    if (!ComputeLargestBoneIndex())
        return false;
    return m_MaxBoneIndex < boneCount;
}

const dynamic_array<MinMaxAABB>& Mesh::GetCachedBonesBounds()
{
    const dynamic_array<Matrix4x4f>& poses = m_SharedData->m_Skinning.m_BindPose;
    const size_t boneCount = poses.size();
    // A cache with one box per bind pose is taken as current, so every change to positions, poses
    // or weights has to clear it.
    if (m_CachedBonesAABB.size() == boneCount)
        return m_CachedBonesAABB;
    if (m_MaxBoneIndex == -1)
        ComputeLargestBoneIndex();
    // Returns an empty list when a bone number is negative or has no bind pose, so the result may
    // be shorter than the list of poses. The cache stays empty, and the next call tries again.
    if (m_MaxBoneIndex < 0 || size_t(m_MaxBoneIndex) >= boneCount)
    {
        ErrorStringObject("Bone influences index is not within the number of bones.", GetInstanceID());
        m_CachedBonesAABB.clear_dealloc();
        return m_CachedBonesAABB;
    }
    m_CachedBonesAABB.clear();
    // Boxes start in their empty state, and a bone that moves no vertex stays that way.
    m_CachedBonesAABB.resize_initialized(boneCount, MinMaxAABB());
    const VertexData& data = m_SharedData->m_VertexData;
    const ChannelInfo& position = data.GetChannel(kShaderChannelVertex);
    const dynamic_array<BoneInfluence>& skin = m_SharedData->m_Skinning.m_Skin;
    // The box computation reads raw floats, so for positions in another format, or without a
    // vertex block, the boxes are returned as they start.
    if (position.format != kChannelFormatFloat || position.dimension < 3 || data.GetDataPtr() == nullptr)
        return m_CachedBonesAABB;
    // Positions and weights are read side by side, so the shorter of the two sets the limit.
    const uint32_t vertexCount = uint32_t(std::min<size_t>(data.GetVertexCount(), skin.size()));
    ComputeBoneBindPoseAABB(poses.data(), boneCount, data.GetChannelDataPtr(kShaderChannelVertex),
                            data.GetChannelStride(kShaderChannelVertex), skin.data(), vertexCount, m_Shapes.vertices,
                            m_CachedBonesAABB.data());
    return m_CachedBonesAABB;
}

namespace
{
// Applies the upper three rows of the matrix, translation included. The fourth row is not used, so
// the pose has to be free of perspective.
Vector3f ToBindSpace(const Matrix4x4f& m, const Vector3f& p)
{
    return Vector3f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3),
                    m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3),
                    m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3));
}
} // namespace

// Widens each bone's box by the vertices it moves, in that bone's bind space. The boxes are only
// ever extended, so the caller has to pass them in their empty state. Without positions nothing is
// done.
void ComputeBoneBindPoseAABB(const Matrix4x4f* bindPoses, size_t boneCount, const uint8_t* positions,
                             uint32_t positionStride, const BoneInfluence* influences, uint32_t vertexCount,
                             const dynamic_array<BlendShapeVertex>& deltas, MinMaxAABB* boxes)
{
    if (positions == nullptr)
        return;
    auto positionOf = [&](uint32_t v)
    {
        Vector3f p;
        memcpy(&p, positions + size_t(v) * positionStride, sizeof(p));
        return p;
    };
    auto forEachBone = [&](uint32_t v, auto&& extend)
    {
        for (int k = 0; k < 4; ++k)
        {
            const int32_t bone = influences[v].boneIndex[k];
            // A bone of zero weight does not move the vertex, so its box is not widened by it.
            // Numbers outside the bone array are passed over.
            if (influences[v].weight[k] > 0.0F && bone >= 0 && size_t(bone) < boneCount)
                extend(bindPoses[bone], boxes[bone]);
        }
    };
    // Without blend shapes each vertex has a single position, so no table of corners is needed.
    if (deltas.empty())
    {
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            const Vector3f p = positionOf(v);
            forEachBone(v, [&](const Matrix4x4f& pose, MinMaxAABB& box) { box.Encapsulate(ToBindSpace(pose, p)); });
        }
        return;
    }
    // Up to 166 vertices each of the two arrays of corners stays below 2000 bytes: on the stack.
    const uint32_t kStackVertices = 166;
    const size_t bytes = size_t(vertexCount) * 2 * sizeof(Vector3f);
    alignas(16) uint8_t stack[kStackVertices * 2 * sizeof(Vector3f)];
    // Each vertex needs 24 bytes, so 166 vertices take 3984 on the stack, and from 167 on the
    // memory is allocated. If that fails, the boxes are left as they came.
    Vector3f* block = vertexCount <= kStackVertices ? reinterpret_cast<Vector3f*>(stack)
                                                    : static_cast<Vector3f*>(TAVLO_MALLOC(kMemTempAlloc, bytes));
    if (block == nullptr)
        return;
    // One block holds both arrays, the lowest corners first and the highest behind them.
    Vector3f* minimum = block;
    Vector3f* maximum = block + vertexCount;
    // Both corners start at the unmoved position, which therefore always counts. A vertex at y = 1
    // with deltas of 2 and -3 ends with a lowest y of -2 and a highest of 3.
    for (uint32_t v = 0; v < vertexCount; ++v)
        minimum[v] = maximum[v] = positionOf(v);
    for (const BlendShapeVertex& delta : deltas)
    {
        // An entry naming a vertex past the mesh's would be written past the boxes.
        if (delta.index >= vertexCount)
            continue;
        const Vector3f moved = positionOf(delta.index) + delta.vertex;
        minimum[delta.index] = Min(minimum[delta.index], moved);
        maximum[delta.index] = Max(maximum[delta.index], moved);
    }
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        forEachBone(v,
                    [&](const Matrix4x4f& pose, MinMaxAABB& box)
                    {
                        box.Encapsulate(ToBindSpace(pose, minimum[v]));
                        box.Encapsulate(ToBindSpace(pose, maximum[v]));
                    });
    }
    // The stack buffer must not be freed, so the pointer is compared with it first.
    if (block != reinterpret_cast<Vector3f*>(stack))
        TAVLO_FREE(kMemTempAlloc, block);
}
