#pragma once
// What a mesh render node carries so that drawing finds the mesh's device buffers: counted references
// to the drawn mesh's geometry and rendering records, optionally those of a mesh of additional vertex
// streams, and optional override buffers. Lives in the preparing thread's page memory; Release drops
// the references (from whichever thread discards the node). Beside it, the mesh draws of DrawUtil
// that find a mesh's buffers through it: meshes drawn now and mesh render nodes.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Mesh;
class DefaultMeshVertexFormat;
class SharedMeshData;
class SharedMeshRenderingData;
class SharedGfxBuffer;
struct MeshBuffers;

class RenderNodeQueue;
struct ChannelAssigns;
class Matrix4x4f;
struct Quaternionf;
struct Vector3f;

class MeshRenderingData
{
public:
    void Init(const Mesh* mesh, const Mesh* additionalStreams, int rendererInstanceID, SharedGfxBuffer* vertexOverride,
              SharedGfxBuffer* motionVectors);
    void Release();

    // The draw buffers: the mesh's streams, then the additional mesh's, then (when asked and room is
    // left) the motion-vector stream. A draw takes at most four streams; further ones are dropped
    // (logged once). False, with out cleared, when the mesh has no vertex format or no vertices.
    bool ExtractMeshBuffers(uint32_t requiredChannels, MeshBuffers& out, bool keepIndexAndCount,
                            bool withMotionVectors) const;
    // As above, plus the range of one sub-mesh (an index past the last, or negative, is the last).
    bool ExtractMeshBuffersAndDrawRange(uint32_t requiredChannels, int subMesh, MeshBuffers& out,
                                        DrawBuffersRange& range, bool keepIndexAndCount) const;
    // The same with the device's tessellation state given.
    bool ExtractMeshBuffersAndDrawRange(uint32_t requiredChannels, int subMesh, MeshBuffers& out,
                                        DrawBuffersRange& range, bool keepIndexAndCount, bool tessellationActive) const;

    int GetRendererInstanceID() const { return m_RendererInstanceID; }
    const SharedMeshData* GetMeshData() const { return m_MeshData; }
    const SharedMeshData* GetAdditionalMeshData() const { return m_AdditionalMeshData; }

private:
    SharedMeshData* m_MeshData = nullptr;
    SharedMeshData* m_AdditionalMeshData = nullptr;
    SharedMeshRenderingData* m_RenderingData = nullptr;
    SharedMeshRenderingData* m_AdditionalRenderingData = nullptr;
    int m_RendererInstanceID = 0;
    SharedGfxBuffer* m_VertexOverride = nullptr;
    SharedGfxBuffer* m_MotionVectors = nullptr;
};

namespace DrawUtil
{
// One sub-mesh (an index past the last, or negative, is the last) of the mesh's buffers with the
// bound pass; nothing for a mesh without sub-meshes or an empty range.
void DrawMeshBuffersRaw(const MeshBuffers& buffers, Mesh& mesh, const ChannelAssigns& channels, int subMesh);
// The same with the mesh's own buffers for the assignment's channels (and those of a mesh of
// additional streams); nothing when the mesh has none.
void DrawMeshRaw(const ChannelAssigns& channels, Mesh& mesh, int subMesh, Mesh* additionalStreams = nullptr);
// A text mesh: its first sub-mesh, from the mesh's own buffers (the text format is the mesh's).
void DrawTextMeshRaw(const ChannelAssigns& channels, Mesh& mesh, const DefaultMeshVertexFormat& format);
// Draws at the object matrix (rotation then translation, or the given matrix), every sub-mesh in
// order for -1; the device's world matrix is restored afterwards.
void DrawMesh(const ChannelAssigns& channels, Mesh& mesh, const Vector3f& position, const Quaternionf& rotation,
              int subMesh);
void DrawMesh(const ChannelAssigns& channels, Mesh& mesh, const Matrix4x4f& matrix, int subMesh);

// Draws one sub-mesh of a mesh render node with the bound pass (the node's matrix already set).
void DrawMeshRawFromNodeQueue(RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns& channels, int subMesh);
// Gives back the mesh rendering data a mesh render node holds (its clean-up when the queue goes).
void CleanupDrawMeshRawFromNodeQueue(RenderNodeQueue& queue, uint32_t nodeIndex);
} // namespace DrawUtil
