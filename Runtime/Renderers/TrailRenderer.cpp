/*
 * Records a moving object's path as timed points and turns it into line geometry for drawing. A
 * transform message only sets a flag; UpdateRenderer then drops expired points, records a new one
 * and grows the bounds that UpdateTransformInfo turns into boxes. After culling,
 * RendererCullingOutputReady snapshots trails that need geometry into job records, from which
 * RenderGeometryJob builds the vertices. Points and parameters are reference counted and copied on
 * write, so jobs read one state while the main thread moves on. Code that changes either must go
 * through Unshare first.
 */
#include "Runtime/Renderers/TrailRenderer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Renderers/LineParametersPropertyBinding.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(TrailRenderer, "TrailRenderer", "", 96, kClassNone, &TrailRenderer::InitializeClass,
                                 nullptr, &TrailRenderer::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(TrailRenderer)

LineParametersPropertyBinding* TrailRenderer::s_Binding = nullptr;

namespace
{
const int kTrailRendererClassID = 96;
const int kTrailRendererBindType = 30;
const uint32_t kTrailBatchKey = (uint32_t(kRendererTrail) << 16) | 1;
// Due at once.
const float kAutodestructDelay = -100.0F;
// Temporary arrays up to these sizes live on the stack.
const int kStackRingPoints = 124;
const int kStackLinePoints = 166;

float TimeManagerGameTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? float(time->GetCurTime()) : 0.0F;
}

// Not null at any time: SetGameTimeFunction puts the default back when given null, so
// UpdateRenderer calls it unchecked. All trails share it.
TrailRenderer::GameTimeFunction s_GameTime = &TimeManagerGameTime;

// What one job needs, fixed at culling time. start and pointCount are copied because the main
// thread goes on moving its own indices; parameters and points each carry a reference that the job
// gives back.
struct TrailJobRecord
{
    LineParameters* parameters;
    Matrix4x4f toLineSpace;
    Matrix4x4f fromLineSpace;
    int32_t pointCount;
    int32_t start;
    TrailRenderer::TrailPoints* points;
    Vector3f headPosition;
};

// The cast relies on InitializeClass registering this callback for TrailRenderer alone.
void OnTrailTransformChanged(void* receiver, int, MessageData& data)
{
    static_cast<TrailRenderer*>(receiver)->TransformChanged(data.GetData<int>());
}

// Up to kCount elements on the stack, else one "TempAlloc" block.
template<class T, int kCount>
class TrailTempArray
{
public:
    explicit TrailTempArray(size_t count)
    {
        if (count > size_t(kCount))
            m_Heap = static_cast<T*>(TAVLO_MALLOC(kMemTempAlloc, sizeof(T) * count));
    }
    ~TrailTempArray()
    {
        if (m_Heap != nullptr)
            TAVLO_FREE(kMemTempAlloc, m_Heap);
    }
    // The destructor frees m_Heap, so a copy would free the same block twice.
    TrailTempArray(const TrailTempArray&) = delete;
    TrailTempArray& operator=(const TrailTempArray&) = delete;
    // Null when the heap block could not be had.
    T* data() { return m_Heap != nullptr ? m_Heap : m_Stack; }
    // Ask this with the constructor's count before using data(): after a failed heap allocation
    // data() still returns the stack array, which is too short for that count.
    bool valid(size_t count) const { return count <= size_t(kCount) || m_Heap != nullptr; }

private:
    T m_Stack[kCount];
    T* m_Heap = nullptr;
};
} // namespace

void TrailRenderer::SetGameTimeFunction(GameTimeFunction function)
{
    s_GameTime = function != nullptr ? function : &TimeManagerGameTime;
}

// Gives back a block that the caller alone holds. The caller's reference to the old block is used
// up when a copy is made, so the result must replace the caller's pointer.
TrailRenderer::TrailPoints* TrailRenderer::TrailPoints::Unshare(TrailPoints* points)
{
    // A count of one means no geometry job holds the points, so they can be changed in place.
    if (points->GetRefCount() == 1)
        return points;
    TrailPoints* copy = TAVLO_NEW(TrailPoints, points->GetMemoryLabel())(points->GetMemoryLabel());
    copy->points.assign(points->points.begin(), points->points.end());
    points->Release();
    return copy;
}

void TrailRenderer::InitializeClass()
{
    const MessageIdentifier& message = MessageIdentifier::kTransformChanged;
    if (message.messageID >= 0)
        MessageHandler::Get().RegisterMessageCallback(TypeOf<TrailRenderer>(), message, &OnTrailTransformChanged,
                                                      message.parameterType);
    GlobalCallbacks::Get().rendererCullingOutputReady[kRendererTrail].Register(&RendererCullingOutputReady);
    s_Binding = CreateLineParametersPropertyBinding(kTrailRendererClassID, kTrailRendererBindType);
}

void TrailRenderer::CleanupClass()
{
    GlobalCallbacks::Get().rendererCullingOutputReady[kRendererTrail].Unregister(&RendererCullingOutputReady);
    DestroyLineParametersPropertyBinding(s_Binding);
    s_Binding = nullptr;
}

// The new points and parameters start with the reference that ThreadedCleanup releases. Lifetime
// and minimum distance stay 0 until Reset, a setter or a transfer fills them.
TrailRenderer::TrailRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : Renderer(kRendererTrail, label, mode)
{
    m_Points = TAVLO_NEW(TrailPoints, label)(label);
    m_Parameters = TAVLO_NEW(LineParameters, label)(label);
    EmptyPointBounds();
    SetFlagBits(kReflectionProbeUsageMask, kReflectionProbeUsageShift, 0);
    SetFlagBits(kLightProbeUsageMask, kLightProbeUsageShift, 0);
}

TrailRenderer::~TrailRenderer()
{
    ThreadedCleanup();
}

// Drops only this object's references; a job still running keeps its blocks alive through its own.
// The pointers are nulled so that a second call does nothing.
void TrailRenderer::ThreadedCleanup()
{
    if (m_Parameters != nullptr)
        m_Parameters->Release();
    if (m_Points != nullptr)
        m_Points->Release();
    m_Parameters = nullptr;
    m_Points = nullptr;
}

// May replace the parameter block, so do not keep a reference from GetParameters() across this
// call.
LineParameters& TrailRenderer::GetWritableParameters()
{
    m_Parameters = LineParameters::Unshare(m_Parameters);
    return *m_Parameters;
}

// An inside-out box: the first Min and Max with a point give that point itself, for example
// min(inf, 3) = 3 and max(-inf, 3) = 3. UpdateTransformInfo recognises the empty state by the
// infinite minimum x.
void TrailRenderer::EmptyPointBounds()
{
    const float inf = std::numeric_limits<float>::infinity();
    m_PointBoundsMin = Vector3f(inf, inf, inf);
    m_PointBoundsMax = Vector3f(-inf, -inf, -inf);
}

// Index 0 is the oldest point. With 5 slots, m_Start 3 and 4 live points, indices 0 to 3 read
// slots 3, 4, 0 and 1. An index out of range gives a zero point.
TrailRenderer::TrailPoint TrailRenderer::GetLivePoint(int i) const
{
    const dynamic_array<TrailPoint>& ring = m_Points->points;
    if (i < 0 || i >= m_Count || ring.empty())
        return TrailPoint{Vector3f(0, 0, 0), 0.0F};
    return ring[size_t(m_Start + i) % ring.size()];
}

// ---- component

void TrailRenderer::Clear()
{
    // A job may still be reading the old points, so they are unshared before the array is emptied.
    // The three indices are only meaningful for the current array and go back to 0 with it.
    m_Points = TrailPoints::Unshare(m_Points);
    m_Points->points.clear_dealloc();
    m_Head = m_Start = m_Count = 0;
    EmptyPointBounds();
}

void TrailRenderer::Reset()
{
    Renderer::Reset();
    m_Time = 5.0F;
    m_MinVertexDistance = 0.1F;
    // Makes the next UpdateRenderer record the current position even if the object stays still.
    m_Moved = true;
    GetWritableParameters().ResetToDefaults();
    Clear();
}

void TrailRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    GetWritableParameters().ClampToValidRange();
}

void TrailRenderer::TransformChanged(int changeMask)
{
    Renderer::TransformChanged(changeMask);
    // Recording waits for UpdateRenderer, so several moves between two updates add one point at
    // most.
    m_Moved = true;
}

void TrailRenderer::ConvertFromVersion1(float startWidth, float endWidth, const ColorRGBA32* colors)
{
    LineParameters& parameters = GetWritableParameters();
    const float widest = std::max(startWidth, endWidth);
    // The multiplier takes the wider end and the curve keeps fractions of it: widths 4 and 2 give
    // multiplier 4 and keys 1 and 0.5. It is at least 1, so widths of 0.5 and 0.2 stay as they are
    // and the divisions below cannot be by zero.
    parameters.widthMultiplier = widest > 1.0F ? widest : 1.0F;
    const AnimationCurve::Keyframe keys[2] = {AnimationCurve::Keyframe(0.0F, startWidth / parameters.widthMultiplier),
                                              AnimationCurve::Keyframe(1.0F, endWidth / parameters.widthMultiplier)};
    parameters.widthCurve.Assign(keys, keys + 2);
    Gradient& gradient = parameters.colorGradient;
    // Colour and alpha share five evenly spaced times: 0, 16384, 32768, 49151 and 65535.
    for (int i = 0; i < 5; ++i)
    {
        gradient.m_Keys[i] = colors[i];
        // i x 0.25 as a 16-bit time.
        gradient.m_ColorTimes[i] = gradient.m_AlphaTimes[i] = uint16_t(float(i) * 0.25F * 65535.0F + 0.5F);
    }
    gradient.m_NumColorKeys = gradient.m_NumAlphaKeys = 5;
}

// Keeps the live points in consecutive slots, wrapping at the end, with the newest in m_Head,
// m_Count - 1 slots after m_Start. The array grows only when each slot holds a live point.
void TrailRenderer::RecordPoint(const Vector3f& position, float now)
{
    m_Points = TrailPoints::Unshare(m_Points);
    dynamic_array<TrailPoint>& ring = m_Points->points;
    const int32_t length = int32_t(ring.size());
    if (m_Count != length)
        m_Head = (m_Head + 1) % length;
    else
    {
        // Full (or empty): the live points move to the front in order and one slot is added.
        TrailTempArray<TrailPoint, kStackRingPoints> live{size_t(m_Count)};
        // Nothing has changed yet, so on failure the new point is dropped and the ring stays
        // valid.
        if (!live.valid(size_t(m_Count)))
            return;
        // With 4 full slots and m_Start 2, slots 2, 3, 0 and 1 are saved in that order.
        for (int32_t i = 0; i < m_Count; ++i)
            live.data()[i] = ring[size_t((m_Start + i) % length)];
        // Grows before any slot is rewritten, so a failed growth leaves the old order intact.
        if (!ring.push_back(TrailPoint{position, now}))
            return;
        // The longer array wraps at a different place, so the old slot order would no longer read
        // as oldest to newest. In the example above the points now fill slots 0 to 3 and the new
        // one is in slot 4.
        for (int32_t i = 0; i < m_Count; ++i)
            ring[size_t(i)] = live.data()[i];
        m_Start = 0;
        m_Head = m_Count;
    }
    m_Count += 1;
    ring[size_t(m_Head)] = TrailPoint{position, now};
}

void TrailRenderer::UpdateRenderer()
{
    Renderer::UpdateRenderer();
    const float now = s_GameTime();
    dynamic_array<TrailPoint>& ring = m_Points->points;
    // Points are stored in the order recorded, so checking stops at the first one young enough;
    // one aged exactly m_Time stays. Only the indices move, so the array needs no Unshare here.
    while (m_Count > 0 && now > ring[size_t(m_Start)].time + m_Time)
    {
        m_Start = (m_Start + 1) % int32_t(ring.size());
        m_Count -= 1;
    }
    if (m_Moved)
    {
        const Vector3f p = GetTransform()->GetPosition();
        // Compares squares to avoid a root; a distance equal to the minimum still counts as close.
        // Without a live point the position is recorded wherever it is.
        const bool closeToNewest =
            m_Count > 0 && SqrMagnitude(ring[size_t(m_Head)].position - p) <= m_MinVertexDistance * m_MinVertexDistance;
        if (!closeToNewest)
            RecordPoint(p, now);
        if (m_Count > 0)
        {
            // Read through m_Points again, because RecordPoint may have put another block there
            // and ring could refer to the old one. The bounds only grow; points that expire stay
            // counted in them until Clear.
            const Vector3f& newest = m_Points->points[size_t(m_Head)].position;
            m_PointBoundsMin = Min(m_PointBoundsMin, newest);
            m_PointBoundsMax = Max(m_PointBoundsMax, newest);
        }
        BoundsChanged();
    }
    // Two live points are needed once before the trail can destroy its object, so one that has
    // just started is not taken for one that has faded.
    if (m_Count >= 2)
        m_Armed = true;
    else if (m_Autodestruct && m_Armed && IsWorldPlaying())
    {
        // Only once: the object goes at the next delayed-call pass.
        m_Armed = false;
        if (GameObject* go = GetGameObjectPtr())
            DestroyObjectDelayed(go, kAutodestructDelay);
    }
    UpdateManagerState(true);
    m_Moved = false;
}

void TrailRenderer::UpdateTransformInfo()
{
    const Transform* transform = GetTransform();
    m_TransformInfo.transformType = transform->GetTransformType();
    m_TransformInfo.worldMatrix = transform->GetLocalToWorldMatrix();
    // With no point recorded since the last Clear the bounds are infinite and inside out, so a
    // zero box is used instead.
    if (m_PointBoundsMin.x == std::numeric_limits<float>::infinity())
        m_TransformInfo.worldAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    else
        m_TransformInfo.worldAABB.FromMinMax(m_PointBoundsMin, m_PointBoundsMax);
    Matrix4x4f worldToLocal;
    // A matrix without an inverse, such as one with zero scale, leaves the local box equal to the
    // world box.
    if (!InvertMatrix4x4_General3D(m_TransformInfo.worldMatrix.GetPtr(), worldToLocal.GetPtr()))
        worldToLocal.SetIdentity();
    TransformAABBSlow(m_TransformInfo.worldAABB, worldToLocal, m_TransformInfo.localAABB);
}

// ---- geometry

void TrailRenderer::RendererCullingOutputReady(BaseRenderer** renderers, uint64_t count, const Camera* camera,
                                               const Matrix4x4f& view)
{
    if (count == 0)
        return;
    LineGeometryBatch batch(camera, view);
    if (!batch.Begin(count, sizeof(TrailJobRecord)))
        return;
    for (uint64_t i = 0; i < count; ++i)
    {
        TrailRenderer& trail = *static_cast<TrailRenderer*>(renderers[i]);
        // Geometry already built for the same buffer, view and culling mask is used again without
        // a new job.
        if (trail.m_Geometry.CanReuse(batch.GetVBO(), batch.GetView(), batch.GetWorldToClip(), batch.GetCullingMask()))
            continue;
        if (trail.m_Count == 0)
            continue;
        // One more than the recorded points, for the object's current position, so a single live
        // point already makes a line.
        const uint64_t pointCount = uint64_t(trail.m_Count) + 1;
        const uint64_t vertexCount = GetLineVertexCount(pointCount, *trail.m_Parameters);
        if (!IsLineVertexCountDrawable(vertexCount))
            continue;
        TrailJobRecord* record = static_cast<TrailJobRecord*>(batch.AddJob(vertexCount, trail.m_Geometry));
        // Taken before the job can run. While it holds them, RecordPoint and Clear see a count
        // above one and work on a copy.
        trail.m_Parameters->Retain();
        trail.m_Points->Retain();
        record->parameters = trail.m_Parameters;
        record->points = trail.m_Points;
        record->pointCount = int32_t(pointCount);
        record->start = trail.m_Start;
        // Comes from m_TransformInfo, so it is as recent as the last UpdateTransformInfo.
        record->headPosition = trail.m_TransformInfo.worldMatrix.GetPosition();
        GetLineSpaceMatrices(record->parameters->alignment, true, trail.m_TransformInfo.worldMatrix, batch.GetView(),
                             batch.GetInverseView(), record->toLineSpace, record->fromLineSpace);
    }
    batch.Finish(&RenderGeometryJob);
}

void TrailRenderer::RenderGeometryJob(DynamicVBOGeometryJobData* data, uint32_t index)
{
    TrailJobRecord& record = *static_cast<TrailJobRecord*>(LineGeometryBatch::GetRecord(data, index));
    const DynamicVBOGeometryJobOutput& output = data->outputs[index];
    // Without vertex memory only the building is skipped; the references below must still be
    // released.
    if (output.vertexData != nullptr)
    {
        const size_t n = size_t(record.pointCount);
        TrailTempArray<Vector3f, kStackLinePoints> line{n};
        const dynamic_array<TrailPoint>& ring = record.points->points;
        if (line.valid(n) && !ring.empty())
        {
            // From the object's current position (t = 0) back to the oldest point (t = 1).
            Vector3f* positions = line.data();
            positions[0] = record.headPosition;
            size_t slot = size_t(record.start);
            // The ring is walked from oldest to newest while the line is filled from its end. With
            // 3 slots, start 2 and n = 4, positions 3, 2 and 1 get slots 2, 0 and 1. Stopping at 1
            // keeps the head position and the unsigned index from wrapping.
            for (size_t i = n - 1; i >= 1; --i)
            {
                positions[i] = ring[slot].position;
                slot = slot + 1 == ring.size() ? 0 : slot + 1;
            }
            Build3DLine(static_cast<LineVertex*>(output.vertexData), *record.parameters, record.toLineSpace,
                        record.fromLineSpace, positions, n);
        }
    }
    // Balances the two Retain calls made when the record was filled, on each path through the job.
    record.points->Release();
    record.parameters->Release();
}

int TrailRenderer::AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source)
{
    // The same two tests as in RendererCullingOutputReady, so a trail refused there for its point
    // or vertex count gets no node here either.
    if (m_Count == 0)
        return -1;
    const uint64_t vertexCount = GetLineVertexCount(uint64_t(m_Count) + 1, *m_Parameters);
    if (!IsLineVertexCountDrawable(vertexCount))
        return -1;
    return AddLineRenderNode(queue, source, m_Geometry, uint32_t(vertexCount), kTrailBatchKey);
}
