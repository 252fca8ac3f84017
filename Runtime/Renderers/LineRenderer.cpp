/*
 * Implements the line renderer: it stores the points and parameters, keeps the bounds, and builds
 * and queues the ribbon. Points and parameters are separate reference-counted blocks; setters
 * unshare a block before changing it, while geometry jobs hold references to the blocks they read.
 * When culling output is ready, a job is added for each line whose cached ribbon does not fit the
 * view. AddAsRenderNode later queues the cached range, so it depends on that callback having run
 * for the same view.
 */
#include "Runtime/Renderers/LineRenderer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/LineParametersPropertyBinding.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(LineRenderer, "LineRenderer", "", 120, kClassNone, &LineRenderer::InitializeClass,
                                 nullptr, &LineRenderer::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(LineRenderer)

LineParametersPropertyBinding* LineRenderer::s_Binding = nullptr;

namespace
{
const int kLineRendererClassID = 120;
const int kLineRendererBindType = 29;
// The renderer type fills the upper 16 bits, which keeps the key apart from those built the same
// way for other types.
const uint32_t kLineBatchKey = (uint32_t(kRendererLine) << 16) | 1;

// What one job builds from.
struct LineJobRecord
{
    // Both pointers are counted references taken on the main thread, and the job gives them back
    // when it ends.
    LineParameters* parameters;
    LineRenderer::LinePoints* points;
    Matrix4x4f toLineSpace;
    Matrix4x4f fromLineSpace;
    uint32_t pointCount;
};
} // namespace

LineRenderer::LinePoints* LineRenderer::LinePoints::Unshare(LinePoints* points)
{
    // A running job holds its own reference, so the count is then above one and the positions it
    // reads are copied instead of changed.
    if (points->GetRefCount() == 1)
        return points;
    LinePoints* copy = TAVLO_NEW(LinePoints, points->GetMemoryLabel())(points->GetMemoryLabel());
    copy->positions.assign(points->positions.begin(), points->positions.end());
    points->Release();
    return copy;
}

void LineRenderer::InitializeClass()
{
    // Registered under the line type, which is what lets the callback cast each renderer it
    // receives to LineRenderer.
    GlobalCallbacks::Get().rendererCullingOutputReady[kRendererLine].Register(&RendererCullingOutputReady);
    s_Binding = CreateLineParametersPropertyBinding(kLineRendererClassID, kLineRendererBindType);
}

void LineRenderer::CleanupClass()
{
    GlobalCallbacks::Get().rendererCullingOutputReady[kRendererLine].Unregister(&RendererCullingOutputReady);
    DestroyLineParametersPropertyBinding(s_Binding);
    s_Binding = nullptr;
}

LineRenderer::LineRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : Renderer(kRendererLine, label, mode)
{
    m_Parameters = TAVLO_NEW(LineParameters, label)(label);
    m_Points = TAVLO_NEW(LinePoints, label)(label);
    // A new line has no points, and fewer than two make no ribbon.
    SetVisible(false);
    SetFlagBits(kMotionVectorsMask, kMotionVectorsShift, 0);
    SetFlagBits(kReflectionProbeUsageMask, kReflectionProbeUsageShift, 0);
    SetFlagBits(kLightProbeUsageMask, kLightProbeUsageShift, 0);
}

LineRenderer::~LineRenderer()
{
    ThreadedCleanup();
}

void LineRenderer::ThreadedCleanup()
{
    if (m_Parameters != nullptr)
        m_Parameters->Release();
    if (m_Points != nullptr)
        m_Points->Release();
    // Cleared because the destructor calls this method again, and a second release would drop a
    // reference that is no longer held. Jobs still running are unaffected, as they have references
    // of their own.
    m_Parameters = nullptr;
    m_Points = nullptr;
}

LineRenderer::LinePoints& LineRenderer::WritablePoints()
{
    m_Points = LinePoints::Unshare(m_Points);
    return *m_Points;
}

LineParameters& LineRenderer::GetWritableParameters()
{
    m_Parameters = LineParameters::Unshare(m_Parameters);
    return *m_Parameters;
}

LineParameters* LineRenderer::AcquireParameters() const
{
    // While this extra reference is held, GetWritableParameters makes a copy instead of writing to
    // the block in use.
    m_Parameters->Retain();
    return m_Parameters;
}

LineRenderer::LinePoints* LineRenderer::AcquirePoints() const
{
    m_Points->Retain();
    return m_Points;
}

// ---- component

void LineRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Renderer::AwakeFromLoad(mode);
    // Visibility is not taken from the loaded data but worked out again from the number of points.
    SetVisible(GetPositionsCount() > 1);
    if ((mode & 1) == 0)
        BoundsChanged();
}

void LineRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    // Clamping writes to the block, so it has to go through the unsharing accessor.
    GetWritableParameters().ClampToValidRange();
}

void LineRenderer::Reset()
{
    Renderer::Reset();
    m_UseWorldSpace = true;
    LinePoints& points = WritablePoints();
    points.positions.clear_dealloc();
    points.positions.push_back(Vector3f(0, 0, 0));
    points.positions.push_back(Vector3f(0, 0, 1));
    GetWritableParameters().ResetToDefaults();
    SetVisible(true);
}

void LineRenderer::UpdateRenderer()
{
    Renderer::UpdateRenderer();
    if (m_BoundsDirty)
        BoundsChanged();
}

void LineRenderer::UpdateTransformInfo()
{
    // The matrix is refreshed before the bounds, since both branches below transform the box with
    // it or its inverse.
    if (m_TransformDirty)
    {
        const Transform* transform = GetTransform();
        m_TransformInfo.transformType = transform->GetTransformType();
        m_TransformInfo.worldMatrix = transform->GetLocalToWorldMatrix();
    }
    if (!m_BoundsDirty)
        return;
    const dynamic_array<Vector3f>& positions = m_Points->positions;
    // Without points the box stays at zero size at the origin.
    AABB box(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    if (!positions.empty())
    {
        Vector3f low = positions[0], high = positions[0];
        for (const Vector3f& p : positions)
        {
            low = Min(low, p);
            high = Max(high, p);
        }
        box.FromMinMax(low, high);
    }
    // The points' own space gives the exact box and the other one is derived from it. For local
    // points (0, 0, 0) and (0, 0, 1) under a translation of (5, 0, 0), the world box runs from (5,
    // 0, 0) to (5, 0, 1).
    if (m_UseWorldSpace)
    {
        m_TransformInfo.worldAABB = box;
        Matrix4x4f worldToLocal;
        // A matrix without an inverse, such as one with zero scale, leaves the local box equal to
        // the world box.
        if (!InvertMatrix4x4_General3D(m_TransformInfo.worldMatrix.GetPtr(), worldToLocal.GetPtr()))
            worldToLocal.SetIdentity();
        TransformAABB(box, worldToLocal, m_TransformInfo.localAABB);
    }
    else
    {
        m_TransformInfo.localAABB = box;
        TransformAABB(box, m_TransformInfo.worldMatrix, m_TransformInfo.worldAABB);
    }
}

// ---- positions

void LineRenderer::SetPositionsCount(int count)
{
    if (count < 0)
    {
        ErrorStringObject("LineRenderer.SetVertexCount: Vertex count can't be set to negative value!", GetInstanceID());
        // After the error the call carries on with 0, so a negative count empties and hides the
        // line.
        count = 0;
    }
    // Unsharing comes before the resize, which may move the array a running job is reading.
    LinePoints& points = WritablePoints();
    UpdateManagerState(true);
    // Raised counts get (0, 0, 0): the slots may hold positions of an earlier, larger count.
    points.positions.resize_initialized(size_t(count), Vector3f(0, 0, 0), kExactResize);
    SetVisible(count > 1);
    BoundsChanged();
}

void LineRenderer::SetPosition(int index, const Vector3f& position)
{
    LinePoints& points = WritablePoints();
    UpdateManagerState(true);
    // The sign is tested before the cast, which would turn a negative index into a huge one. A bad
    // index leaves the points as they were.
    if (index >= 0 && size_t(index) < points.positions.size())
        points.positions[size_t(index)] = position;
    else
        ErrorStringObject("LineRenderer.SetPosition index out of bounds!", GetInstanceID());
    BoundsChanged();
}

void LineRenderer::SetPositions(const Vector3f* positions, size_t n)
{
    LinePoints& points = WritablePoints();
    UpdateManagerState(true);
    // The number of points stays as set by SetPositionsCount. With 3 points, an input of 5 fills 3
    // and drops the rest, while an input of 2 leaves the third as it was.
    const size_t copied = std::min(points.positions.size(), n);
    if (copied != 0)
        memcpy(points.positions.data(), positions, copied * sizeof(Vector3f));
    BoundsChanged();
}

Vector3f LineRenderer::GetPosition(int index) const
{
    if (index < 0 || size_t(index) >= m_Points->positions.size())
    {
        ErrorStringObject("LineRenderer.GetPosition index out of bounds!", GetInstanceID());
        return Vector3f(0, 0, 0);
    }
    return m_Points->positions[size_t(index)];
}

size_t LineRenderer::GetPositions(Vector3f* output, size_t n) const
{
    size_t copied = m_Points->positions.size();
    // A short output array still receives its first n points, and the return value tells how many
    // were written.
    if (n < copied)
    {
        ErrorStringObject("LineRenderer.GetPositions array is too small!", GetInstanceID());
        copied = n;
    }
    if (copied != 0)
        memcpy(output, m_Points->positions.data(), copied * sizeof(Vector3f));
    return copied;
}

void LineRenderer::SetUseWorldSpace(bool use)
{
    m_UseWorldSpace = use;
    UpdateManagerState(true);
    // The stored points keep their numbers but are now read in another space, so the old bounds no
    // longer hold.
    BoundsChanged();
}

// ---- geometry

void LineRenderer::RendererCullingOutputReady(BaseRenderer** renderers, uint64_t count, const Camera* camera,
                                              const Matrix4x4f& view)
{
    if (count == 0)
        return;
    LineGeometryBatch batch(camera, view);
    if (!batch.Begin(count, sizeof(LineJobRecord)))
        return;
    for (uint64_t i = 0; i < count; ++i)
    {
        LineRenderer& renderer = *static_cast<LineRenderer*>(renderers[i]);
        // A ribbon already built for this view is left alone, and its node will draw from the
        // earlier chunk.
        if (renderer.m_Geometry.CanReuse(batch.GetVBO(), batch.GetView(), batch.GetWorldToClip(),
                                         batch.GetCullingMask()))
            continue;
        const size_t pointCount = renderer.m_Points->positions.size();
        // This test and the size test below are repeated in AddAsRenderNode. They must agree, or a
        // node could be queued for a ribbon that was not built here.
        if (pointCount < 2)
            continue;
        const uint64_t vertexCount = GetLineVertexCount(pointCount, *renderer.m_Parameters);
        // Has to come before AddJob, which already claims space in the chunk and overwrites the
        // cached view.
        if (!IsLineVertexCountDrawable(vertexCount))
            continue;
        LineJobRecord* record = static_cast<LineJobRecord*>(batch.AddJob(vertexCount, renderer.m_Geometry));
        // References are taken before Finish schedules the jobs, so later edits on the main thread
        // work on copies and the job sees the points as they were counted.
        record->parameters = renderer.AcquireParameters();
        record->points = renderer.AcquirePoints();
        record->pointCount = uint32_t(pointCount);
        GetLineSpaceMatrices(record->parameters->alignment, renderer.m_UseWorldSpace,
                             renderer.m_TransformInfo.worldMatrix, batch.GetView(), batch.GetInverseView(),
                             record->toLineSpace, record->fromLineSpace);
    }
    batch.Finish(&RenderGeometryJob);
}

void LineRenderer::RenderGeometryJob(DynamicVBOGeometryJobData* data, uint32_t index)
{
    LineJobRecord& record = *static_cast<LineJobRecord*>(LineGeometryBatch::GetRecord(data, index));
    const DynamicVBOGeometryJobOutput& output = data->outputs[index];
    // Without vertex memory the build is skipped, but the releases below still run, so the
    // references are not lost.
    if (output.vertexData != nullptr)
        Build3DLine(static_cast<LineVertex*>(output.vertexData), *record.parameters, record.toLineSpace,
                    record.fromLineSpace, record.points->positions.data(), record.pointCount);
    // The releases come last, because either may free the block the build was reading.
    record.points->Release();
    record.parameters->Release();
}

int LineRenderer::AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source)
{
    const size_t pointCount = m_Points->positions.size();
    if (pointCount < 2)
        return -1;
    // Computed again from the current points and parameters, since the cache holds the offset but
    // no count. It has to match what the job wrote, so neither block may change in size or
    // settings between building and queueing.
    const uint64_t vertexCount = GetLineVertexCount(pointCount, *m_Parameters);
    if (!IsLineVertexCountDrawable(vertexCount))
        return -1;
    return AddLineRenderNode(queue, source, m_Geometry, uint32_t(vertexCount), kLineBatchKey);
}
