#pragma once
// What the line and trail renderers share between building and drawing: the per-view geometry
// cache each renderer keeps (the chunk, its range and the view it was built for), the batch that
// builds all renderers of one culling output into one dynamic-VBO chunk with geometry jobs, the
// render-node record and the draw callbacks. Main thread, except the jobs.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Meshes/DynamicVBO.h"

class BaseRenderer;
class Camera;
class GfxDevice;
class RenderNodeQueue;
struct RenderMultipleData;
struct ChannelAssigns;
struct DeprecatedSourceData;

// The ribbon of one renderer as last built: its chunk, the byte offset of its vertices in it, and
// the camera state it was built for.
struct LineGeometryCache
{
    DynamicVBOChunkHandle chunk;
    uint32_t vertexByteOffset = 0;
    Matrix4x4f viewMatrix = Matrix4x4f::identity;
    Matrix4x4f worldToClipMatrix = Matrix4x4f::identity;
    uint32_t cullingMask = 0;

    // Still drawable this frame and built for the same mask and matrices, word for word.
    bool CanReuse(const DynamicVBO& vbo, const Matrix4x4f& view, const Matrix4x4f& worldToClip, uint32_t mask) const;
};

// The render node's record: the cache as it stood, then the vertex count.
struct LineRenderNodeData
{
    LineGeometryCache cache;
    uint32_t vertexCount = 0;
};

// A ribbon's bytes at 24 a vertex may not exceed what one chunk can hold.
bool IsLineVertexCountDrawable(uint64_t vertexCount);

// The line-space matrices: facing the viewer (alignment 0) from the view and its inverse, else in
// the plane of the local-to-world matrix with its translation taken from its third column.
// Points in the transform's space (not world space) go through the local-to-world matrix first.
void GetLineSpaceMatrices(int alignment, bool worldSpacePoints, const Matrix4x4f& localToWorld, const Matrix4x4f& view,
                          const Matrix4x4f& inverseView, Matrix4x4f& toLineSpace, Matrix4x4f& fromLineSpace);

// One culling output's ribbons built into one chunk: Begin sizes the block for up to count jobs of
// recordSize bytes each, AddJob gives job k's record (and the renderer's byte offset), Finish
// schedules the jobs and hands every remembered cache the chunk. The job function reads its record
// through GetRecord; the release function frees the block (FreeLineGeometryBatch).
class LineGeometryBatch
{
public:
    LineGeometryBatch(const Camera* camera, const Matrix4x4f& view);
    ~LineGeometryBatch();
    LineGeometryBatch(const LineGeometryBatch&) = delete;
    LineGeometryBatch& operator=(const LineGeometryBatch&) = delete;

    bool Begin(uint64_t count, size_t recordSize);
    const Matrix4x4f& GetView() const { return m_View; }
    const Matrix4x4f& GetInverseView() const { return m_InverseView; }
    const Matrix4x4f& GetWorldToClip() const { return m_WorldToClip; }
    uint32_t GetCullingMask() const { return m_CullingMask; }
    const DynamicVBO& GetVBO() const;
    // Caches the camera state in cache and returns the new job's record.
    void* AddJob(uint64_t vertexCount, LineGeometryCache& cache);
    void Finish(DynamicVBOGeometryJobFunc job);

    static void* GetRecord(DynamicVBOGeometryJobData* data, uint32_t index);

private:
    GfxDevice& m_Device;
    Matrix4x4f m_View;
    Matrix4x4f m_InverseView;
    Matrix4x4f m_WorldToClip;
    uint32_t m_CullingMask = 0xFFFFFFFFu;
    DynamicVBOGeometryJobData* m_Block = nullptr;
    size_t m_RecordSize = 0;
    uint32_t m_JobCount = 0;
    uint64_t m_VertexBytes = 0;
    dynamic_array<DynamicVBOChunkHandle*> m_Handles;
};
void FreeLineGeometryBatch(DynamicVBOGeometryJobData* data);

// A node drawing the cache's range with the given vertex count; -1 without one (no page memory).
int AddLineRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source, const LineGeometryCache& cache,
                      uint32_t vertexCount, uint32_t batchKey);

namespace DrawUtil
{
void DrawLineOrTrailFromNodeQueue(RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns& channels,
                                  int subMesh);
// Ranges of consecutive nodes in one chunk are drawn with one call; a new chunk starts a new call.
// Each node's own property values are set before its range is added (and before a single draw).
void DrawLineOrTrailMultipleFromNodeQueue(RenderNodeQueue& queue, const RenderMultipleData& run,
                                          const ChannelAssigns& channels);
} // namespace DrawUtil
