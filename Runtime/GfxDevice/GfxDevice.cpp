/*
 * Implements the part of a graphics device that does not depend on the backend: matrices and
 * built-in shader values, immediate-mode forwarding, render-surface descriptions, buffer lists,
 * shared buffers, statistics and job fences. Work that needs the graphics API goes through
 * platform calls, and the code here keeps the state around them consistent. OnCreate sets up the
 * lists and the immediate-mode object, and OnDelete first finishes geometry jobs, then frees what
 * they may use. Identifier counters, the program factory, upload functions and plugin hooks are
 * process-wide, not per device.
 */
#include "Runtime/GfxDevice/GfxDevice.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/Interfaces/IVRDevice.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GfxDevice/DrawImmediate.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PluginEventHooks.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Meshes/DynamicVBO.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Process-wide and handed out from any thread: texture identifiers start after the ten that the
// engine keeps for itself, compute-buffer identifiers at 1 (0 is none).
std::atomic<uint32_t> s_TextureIDGenerator{10};
// The counter holds the last identifier given out, so the first buffer gets 1 and 0 stays free to
// mean none.
std::atomic<uint32_t> s_ComputeBufferIDGenerator{0};

// The lists are circular with a head that is no buffer: an empty list is a head pointing at
// itself, and linking or unlinking needs no special case for the ends.
GfxBufferListNode* NewListHead()
{
    GfxBufferListNode* head = TAVLO_NEW(GfxBufferListNode, kMemGfxDevice)();
    head->m_ListPrev = head;
    head->m_ListNext = head;
    return head;
}

// The neighbours are joined before the node's own links are cleared. Null links mark a node as
// being in no list, so the node must be linked when this is called.
void Unlink(GfxBufferListNode* node)
{
    node->m_ListPrev->m_ListNext = node->m_ListNext;
    node->m_ListNext->m_ListPrev = node->m_ListPrev;
    node->m_ListPrev = nullptr;
    node->m_ListNext = nullptr;
}

void CountBuffers(const GfxBufferListNode* head, GfxBufferLabel label, int& count, uint64_t& bytes)
{
    if (head == nullptr)
        return;
    // Starts after the head and stops on reaching it again, because the head is a bare node and
    // must not be cast to a buffer.
    for (const GfxBufferListNode* node = head->m_ListNext; node != head; node = node->m_ListNext)
    {
        const GfxBuffer* buffer = static_cast<const GfxBuffer*>(node);
        if (buffer->GetLabel() != label)
            continue;
        ++count;
        bytes += buffer->GetBufferSize();
    }
}
} // namespace

GfxDevice::GfxDevice()
{
    OnCreate();
}

GfxDevice::~GfxDevice()
{
    OnDelete();
}

void GfxDevice::OnCreate()
{
    m_Stats = GfxDeviceStats();
    m_SavedStats = GfxDeviceStats();
    m_InsideFrame = false;
    m_IsRecording = false;
    m_ActiveCubeFace = -1;
    m_ActiveMipLevel = 0;
    m_ActiveDepthSlice = 0;
    m_StereoActiveEye = kStereoscopicEyeLeft;
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
    m_StencilRefWhenSkipped = 0;
    m_UserBackfaceMode = false;
    m_ForceCullMode = -1;
    // Pointing at an empty set of indices instead of null lets readers follow these pointers
    // before a shader has been set.
    for (const BuiltinShaderParamIndices*& indices : m_BuiltinParamIndices)
        indices = &m_NullParamIndices;
    for (GfxBuffer*& buffer : m_DefaultVertexBuffers)
        buffer = nullptr;
    m_DynamicVBO = nullptr;
    if (m_Immediate != nullptr)
        TAVLO_DELETE(m_Immediate, kMemGfxDevice);
    m_Immediate = TAVLO_NEW(DrawImmediate, kMemGfxDevice)(*this);
    m_WorldMatrix.SetIdentity();
    m_UserProjectionMatrix.SetIdentity();
    m_WorldViewMatrix.SetIdentity();
    m_MatrixDirtyFlags = 0;
    for (GfxBufferListNode*& head : m_BufferListHeads)
        head = NewListHead();
}

void GfxDevice::OnDelete()
{
    // Comes first, because unfinished jobs may still be writing into the dynamic vertex buffer
    // deleted below.
    EndGeometryJobFrame();
    if (m_Immediate != nullptr)
    {
        TAVLO_DELETE(m_Immediate, kMemGfxDevice);
        m_Immediate = nullptr;
    }
    DeleteDynamicVBO();
    for (GfxBufferListNode*& head : m_BufferListHeads)
    {
        if (head == nullptr)
            continue;
        // Buffers a backend did not delete stay its own; they just leave the list.
        while (head->m_ListNext != head)
            Unlink(head->m_ListNext);
        TAVLO_DELETE(head, kMemGfxDevice);
        head = nullptr;
    }
    m_AsyncJobFences.clear_dealloc();
}

void GfxDevice::ScheduleGeometryJobsInternal(void (*function)(GeometryJobData*),
                                             const GeometryJobInstruction* instructions, uint32_t count)
{
    m_GeometryJobTasks.ScheduleGeometryJobs(*this, function, instructions, count, false);
}

void GfxDevice::ScheduleDynamicVBOGeometryJobsInternal(void (*function)(DynamicVBOGeometryJobData*, uint32_t),
                                                       void (*cleanup)(DynamicVBOGeometryJobData*),
                                                       DynamicVBOGeometryJobData* data, uint32_t count,
                                                       GfxPrimitiveType primitiveType, DynamicVBOChunkHandle* chunk)
{
    m_GeometryJobTasks.ScheduleDynamicVBOGeometryJobs(*this, function, cleanup, data, count, primitiveType, chunk);
}

void GfxDevice::PutGeometryJobFence(UniqueSmallID fence)
{
    // An identifier that is no longer live is ignored, so putting a fence twice does not touch a
    // task that may by then serve another fence.
    if (!m_GeometryJobFenceIDs.Exists(fence))
        return;
    m_GeometryJobFenceIDs.DestroyID(fence);
    m_GeometryJobTasks.PutGeometryJobFence(*this, GeometryJobTasks::TaskIndex(fence));
}

// Tasks are put before their identifiers are dropped, so no index can be handed out again while
// its jobs are running.
void GfxDevice::EndGeometryJobFrame()
{
    m_GeometryJobTasks.EndGeometryJobFrame(*this);
    m_GeometryJobFenceIDs.DestroyAllIndices();
}

void GfxDevice::InvalidateState()
{
    m_UserBackfaceMode = false;
    m_ForceCullMode = -1;
    if (m_Immediate != nullptr)
        m_Immediate->Invalidate();
}

void GfxDevice::ImmediateVertex(float x, float y, float z)
{
    if (m_Immediate != nullptr)
        m_Immediate->Vertex(x, y, z);
}

void GfxDevice::ImmediateNormal(float x, float y, float z)
{
    if (m_Immediate != nullptr)
        m_Immediate->Normal(x, y, z);
}

void GfxDevice::ImmediateColor(float r, float g, float b, float a)
{
    if (m_Immediate != nullptr)
        m_Immediate->Color(r, g, b, a);
}

void GfxDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    if (m_Immediate != nullptr)
        m_Immediate->TexCoordAll(x, y, z);
}

void GfxDevice::ImmediateTexCoord(int unit, float x, float y, float z)
{
    if (m_Immediate != nullptr)
        m_Immediate->TexCoord(unit, x, y, z);
}

void GfxDevice::ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels)
{
    if (m_Immediate != nullptr)
        m_Immediate->Begin(type, channels);
}

void GfxDevice::ImmediateEnd()
{
    if (m_Immediate != nullptr)
        m_Immediate->End();
}

// Emits the shape around (x, y, z) as one immediate-mode primitive without channel assignments, so
// it must not be called while another primitive is open. An unknown shape logs an error and draws
// nothing.
void GfxDevice::ImmediateShape(float x, float y, float z, float scale, ImmediateShapeType shape)
{
    if (shape == kShapeCube)
    {
        // Four corners a face, each face's corners in order around it.
        static const int8_t kFaces[6][4][3] = {
            {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}}, {{-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}},
            {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}}, {{-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}},
            {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}, {{-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}},
        };
        // Corners are plus or minus 1 times the scale, so the scale is half the edge: a scale of 2
        // gives a cube 4 wide. Six faces of four corners make 24 vertices.
        ImmediateBegin(kPrimitiveQuads, nullptr);
        ImmediateNormal(0.0f, 0.0f, 0.0f);
        for (const auto& face : kFaces)
            for (const auto& corner : face)
                ImmediateVertex(x + scale * corner[0], y + scale * corner[1], z + scale * corner[2]);
        ImmediateEnd();
        return;
    }
    if (shape == kShapeDodecahedron)
    {
        // Four rings of five vertices on the unit sphere, to three decimals: rings 0 and 1 at
        // angles 72k, rings 2 and 3 (mirrors of 1 and 0) at 72k + 36 degrees.
        static const float kRingZ[4] = {0.795f, 0.188f, -0.188f, -0.795f};
        static const float kRingR[4] = {0.607f, 0.982f, 0.982f, 0.607f};
        Vector3f rings[4][5];
        for (int ring = 0; ring < 4; ++ring)
        {
            for (int k = 0; k < 5; ++k)
            {
                const double angle = (72.0 * k + (ring >= 2 ? 36.0 : 0.0)) * 3.14159265358979323846 / 180.0;
                // Rounded to three decimals like the ring tables, so that a vertex agrees with the
                // precision of its height.
                const auto round3 = [](double v) { return float(std::round(v * 1000.0) / 1000.0); };
                rings[ring][k] = Vector3f(round3(kRingR[ring] * std::cos(angle)),
                                          round3(kRingR[ring] * std::sin(angle)), kRingZ[ring]);
            }
        }
        Vector3f faces[12][5];
        for (int k = 0; k < 5; ++k)
        {
            // The next position around the ring, wrapping from 4 to 0 so that the last side face
            // closes against the first.
            const int n = (k + 1) % 5;
            faces[0][k] = rings[0][k];
            // The bottom ring is taken backwards, so that its face winds the opposite way to the
            // top one and both are seen from outside with the same orientation.
            faces[11][k] = rings[3][4 - k];
            // An upper side face shares an edge with the top ring and reaches down to one vertex
            // of ring 2, which lies halfway between k and n because of the 36-degree offset. The
            // lower faces mirror this from the bottom ring.
            const Vector3f upper[5] = {rings[0][k], rings[1][k], rings[2][k], rings[1][n], rings[0][n]};
            const Vector3f lower[5] = {rings[1][n], rings[2][k], rings[3][k], rings[3][n], rings[2][n]};
            for (int i = 0; i < 5; ++i)
            {
                faces[1 + k][i] = upper[i];
                faces[6 + k][i] = lower[i];
            }
        }
        // The table's vertices lie on the unit sphere, so this is the distance from the centre to
        // each corner.
        const float r = scale * 1.258408f;
        ImmediateBegin(kPrimitiveTriangles, nullptr);
        ImmediateNormal(0.0f, 0.0f, 0.0f);
        for (const auto& face : faces)
        {
            // A fan of three triangles from the face's first vertex.
            for (int t = 1; t <= 3; ++t)
                for (const int i : {0, t, t + 1})
                    ImmediateVertex(x + r * face[i].x, y + r * face[i].y, z + r * face[i].z);
        }
        ImmediateEnd();
        return;
    }
    ErrorString("Unknown ImmediateShape");
}

// Written to the shared capabilities and not to the device, so the tier applies to whatever reads
// them.
void GfxDevice::SetActiveTier(GraphicsTier tier)
{
    GetGraphicsCaps().activeTier = tier;
}

void GfxDevice::SetInvertProjectionMatrix(bool enable)
{
    // The stored projection is negated in place, so a repeated call with the same value would undo
    // the inversion; this test prevents that.
    if (enable == m_InvertProjectionMatrix)
        return;
    m_InvertProjectionMatrix = enable;
    m_BuiltinParamValues.GetWritableVectorParam(kShaderVecProjectionParams).x = enable ? -1.0f : 1.0f;
    Matrix4x4f& projection = m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatProj);
    projection[5] = -projection[5];
    projection[13] = -projection[13];
    UpdateViewProjectionMatrix();
}

// An odd number of negative scales mirrors the mesh and reverses its winding, so the backface mode
// has to follow the matrix.
void GfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, TransformType type)
{
    SetWorldMatrix(matrix);
    SetBackfaceMode((type & kOddNegativeScaleTransform) != 0);
}

void GfxDevice::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_WorldMatrix = matrix;
    m_MatrixDirtyFlags |= kWorldMatrixDirty;
}

// Also resets the world matrix to identity, so a world matrix has to be set after the view. The
// inverse view and the view-projection product are refreshed at once, while the world-view product
// is only marked stale.
void GfxDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_MatrixDirtyFlags |= kWorldMatrixDirty | kViewMatrixDirty;
    m_BuiltinParamValues.SetMatrixParam(kShaderMatView, matrix);
    InvertMatrix4x4_General3D(matrix.GetPtr(), m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatInvView).GetPtr());
    m_WorldMatrix.SetIdentity();
    UpdateViewProjectionMatrix();
}

// Keeps two versions: m_UserProjectionMatrix as given, and the built-in value converted to the
// device's conventions. Code that hands a projection back to this method must pass the user
// version, or the conversion would be applied twice.
void GfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    Matrix4x4f& projection = m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatProj);
    projection = matrix;
    m_UserProjectionMatrix = matrix;
    // The real device's conventions apply even when a client stands in front of it.
    GfxDevice* real = GetUncheckedRealGfxDevice();
    (real != nullptr ? real : this)
        ->CalculateDeviceProjectionMatrix(projection, GetGraphicsCaps().usesOpenGLTextureCoords,
                                          m_InvertProjectionMatrix);
    m_MatrixDirtyFlags |= kProjMatrixDirty;
}

void GfxDevice::UpdateViewProjectionMatrix()
{
    MultiplyMatrices4x4(&m_BuiltinParamValues.GetMatrixParam(kShaderMatProj),
                        &m_BuiltinParamValues.GetMatrixParam(kShaderMatView),
                        &m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatViewProj));
}

// Computed on demand and cached: after SetWorldMatrix or SetViewMatrix the first call multiplies,
// later ones return the stored result. Although const, it may write the cache, so two threads must
// not call it at once on one device. The projection's dirty flag is left alone.
const Matrix4x4f& GfxDevice::GetWorldViewMatrix() const
{
    if ((m_MatrixDirtyFlags & (kWorldMatrixDirty | kViewMatrixDirty)) != 0)
    {
        MultiplyMatrices4x4(&m_BuiltinParamValues.GetMatrixParam(kShaderMatView), &m_WorldMatrix, &m_WorldViewMatrix);
        m_MatrixDirtyFlags = uint8_t(m_MatrixDirtyFlags & ~(kWorldMatrixDirty | kViewMatrixDirty));
    }
    return m_WorldViewMatrix;
}

const Matrix4x4f& GfxDevice::GetViewMatrix() const
{
    return m_BuiltinParamValues.GetMatrixParam(kShaderMatView);
}

const Matrix4x4f& GfxDevice::GetDeviceProjectionMatrix() const
{
    return m_BuiltinParamValues.GetMatrixParam(kShaderMatProj);
}

void GfxDevice::CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool usesOpenGLTextureCoords, bool invertY) const
{
    // The OpenGL convention is the form in which matrices arrive, so nothing is converted, and
    // invertY has no effect either.
    if (usesOpenGLTextureCoords)
        return;
    if (invertY)
    {
        for (int c = 0; c < 4; ++c)
            m.Get(1, c) = -m.Get(1, c);
    }
    // Clip-space depth from [-1, 1] to [0, 1], or to [1, 0] with a reversed depth buffer.
    const float scale = GetGraphicsCaps().usesReverseZ ? -0.5f : 0.5f;
    // New z is half of w plus or minus half of z. With w 1, a z of -1 becomes 0 and 1 stays 1;
    // with reversed depth, -1 becomes 1 and 1 becomes 0.
    for (int c = 0; c < 4; ++c)
        m.Get(2, c) = m.Get(2, c) * scale + m.Get(3, c) * 0.5f;
}

namespace
{
GpuProgramFactory s_GpuProgramFactory = nullptr;
}

// The block is a 4-byte count followed by that many GfxTextureParam records. The returned pointer
// lies just past them, so the caller can go on reading there; a count of 0 binds nothing and
// advances by 4.
const uint8_t* GpuProgram::ApplyTextureParameters(const uint8_t* data, GfxDevice& device, int stage)
{
    uint32_t count = 0;
    std::memcpy(&count, data, sizeof(count));
    if (count != 0)
        device.SetTextures(stage, int(count), reinterpret_cast<const GfxTextureParam*>(data + 4));
    return data + 4 + size_t(count) * sizeof(GfxTextureParam);
}

void SetGpuProgramFactory(GpuProgramFactory factory)
{
    s_GpuProgramFactory = factory;
}

GpuProgram* GfxDevice::CreateGpuProgram(int type, const dynamic_array<uint8_t>& source, CreateGpuProgramOutput& output)
{
    // The factory lives with the shader layer, which knows the program types and their backends.
    return s_GpuProgramFactory != nullptr ? s_GpuProgramFactory(type, source, output) : nullptr;
}

// Frees under kMemGfxDevice, so the installed factory has to allocate its programs under the same
// label.
void GfxDevice::DestroyGpuProgram(const GpuProgram* program)
{
    if (program != nullptr)
        TAVLO_DELETE(const_cast<GpuProgram*>(program), kMemGfxDevice);
}

namespace
{
// The job queue calls plain functions of a pointer: this record carries the command's function.
struct AsyncJob
{
    void (*function)(GfxDeviceAsyncCommand*);
    GfxDeviceAsyncCommand* command;
};

// Frees only the small record made by ScheduleAsyncJob, after the function has returned; the
// command stays the responsibility of that function.
void RunAsyncJob(void* userData)
{
    AsyncJob* job = static_cast<AsyncJob*>(userData);
    job->function(job->command);
    TAVLO_DELETE(job, kMemTempJobAlloc);
}
} // namespace

// The returned fence is an element of m_AsyncJobFences, so the reference must not be kept past
// EndAsyncJobFrame, which clears the array. If the array cannot grow, the work is finished before
// returning and an empty fence comes back.
JobFence& GfxDevice::ScheduleAsyncJob(void (*function)(GfxDeviceAsyncCommand*), GfxDeviceAsyncCommand* command,
                                      JobFence& dependsOn, JobBatchDispatcher& dispatcher)
{
    if (!m_AsyncJobFences.push_back(JobFence()))
    {
        // No room to remember a fence: the command runs here, after what it depends on.
        static JobFence s_Done;
        if (!dependsOn.IsEmpty())
            CompleteFenceInternal(dependsOn);
        function(command);
        return s_Done;
    }
    JobFence& fence = m_AsyncJobFences.back();
    // Allocated on the heap because the job may start after this function has returned;
    // RunAsyncJob deletes it under the same label.
    AsyncJob* job = TAVLO_NEW(AsyncJob, kMemTempJobAlloc)(AsyncJob{function, command});
    dispatcher.ScheduleJobDependsInternal(fence, &RunAsyncJob, job, dependsOn);
    return fence;
}

// Waits for each job before clearing, since dropping a fence unfinished would leave nothing to
// wait on.
void GfxDevice::EndAsyncJobFrame()
{
    for (JobFence& fence : m_AsyncJobFences)
    {
        if (!fence.IsEmpty())
            CompleteFenceInternal(fence);
    }
    m_AsyncJobFences.clear();
}

void GfxDevice::ReleaseAsyncCommandHeader(GfxDeviceAsyncCommand::Arg* header)
{
    if (header == nullptr)
        return;
    std::atomic_ref<int> count(header->refCount);
    // fetch_sub answers the value before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes what other threads did before their release visible to the
    // one that deletes.
    if (count.fetch_sub(1, std::memory_order_acq_rel) == 1)
        TAVLO_DELETE(header, kMemTempJobAlloc);
}

void GfxDevice::ReleaseAsyncScratch(GfxDeviceAsyncCommand::ArgScratch* scratch)
{
    if (scratch == nullptr)
        return;
    std::atomic_ref<int> count(scratch->refCount);
    // The same counting as for the header, but a scratch is freed with plain delete and so must
    // come from plain new.
    if (count.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete scratch;
}

RenderSurfaceBase* GfxDevice::AllocRenderSurface(bool colorSurface)
{
    const size_t stored = RenderSurfaceStructMemorySize(colorSurface);
    // A backend's structure can be larger than the base, and its extra fields follow it in the
    // same block; the block never gets smaller than the base itself.
    const size_t size = stored < sizeof(RenderSurfaceBase) ? sizeof(RenderSurfaceBase) : stored;
    void* memory = TAVLO_MALLOC_ALIGNED(kMemGfxDevice, size, 16);
    // Zeroes the whole block, so that the backend's fields beyond the base start out as zero; the
    // constructor covers only the base.
    memset(memory, 0, size);
    RenderSurfaceBase* surface = new (memory) RenderSurfaceBase();
    surface->samples = 1;
    surface->colorSurface = colorSurface;
    return surface;
}

void GfxDevice::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface != nullptr)
        TAVLO_FREE(kMemGfxDevice, surface);
}

void GfxDevice::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    if (destination == nullptr || source == nullptr)
        return;
    // A bytewise copy sized by the source's kind, so the destination must have been allocated for
    // the same kind of surface. Any backend handles are copied as they are and not duplicated.
    memcpy(static_cast<void*>(destination), source, RenderSurfaceStructMemorySize(source->colorSurface));
}

RenderSurfaceBase* GfxDevice::CloneRenderSurface(const RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return nullptr;
    RenderSurfaceBase* clone = AllocRenderSurface(surface->colorSurface);
    CopyRenderSurfaceDesc(clone, surface);
    return clone;
}

// Makes a second description of the same surface under another texture identifier. The platform
// call receives the previous identifier, which the clone no longer holds by then. The caller owns
// the result; a null surface gives null.
RenderSurfaceBase* GfxDevice::AliasRenderSurface(TextureID texture, RenderSurfaceBase* surface)
{
    RenderSurfaceBase* clone = CloneRenderSurface(surface);
    if (clone == nullptr)
        return nullptr;
    const TextureID old(clone->textureID);
    clone->textureID = texture.m_ID;
    AliasRenderSurfacePlatform(clone, old);
    return clone;
}

RenderSurfaceHandle GfxDevice::CreateRenderColorSurface(TextureID textureID, int width, int height, int samples,
                                                        int depth, int dimension, int format, uint32_t createFlags)
{
    RenderSurfaceBase* surface = AllocRenderSurface(true);
    surface->textureID = textureID.m_ID;
    surface->width = width;
    surface->height = height;
    surface->depth = depth;
    surface->samples = samples;
    surface->createFlags = createFlags;
    surface->dim = dimension;
    surface->backBuffer = false;
    // The caller owns the description either way; the flag tells it the GPU side is missing.
    if (!CreateColorRenderSurfacePlatform(surface, format))
        surface->createFlags |= kSurfaceCreateFailedPlatform;
    return RenderSurfaceHandle(surface);
}

RenderSurfaceHandle GfxDevice::CreateRenderDepthSurface(TextureID textureID, int width, int height, int samples,
                                                        int dimension, int depthFormat, uint32_t createFlags)
{
    RenderSurfaceBase* surface = AllocRenderSurface(false);
    surface->textureID = textureID.m_ID;
    surface->width = width;
    surface->height = height;
    surface->depth = dimension == 5 ? 2 : 1; // a two-dimensional array target has two slices
    surface->samples = samples;
    surface->createFlags = createFlags;
    surface->dim = dimension;
    surface->backBuffer = false;
    if (!CreateDepthRenderSurfacePlatform(surface, depthFormat))
        surface->createFlags |= kSurfaceCreateFailedPlatform;
    return RenderSurfaceHandle(surface);
}

void GfxDevice::DestroyRenderSurface(RenderSurfaceHandle& handle)
{
    // Back-buffer surfaces belong to the device and are skipped, as is an empty handle.
    if (!handle.IsValid() || handle.object->backBuffer)
        return;
    // Async jobs may still refer to the surface, so they are finished before its memory goes.
    if (GfxDevice* device = GetThreadedGfxDevice())
        device->EndAsyncJobFrame();
    DestroyRenderSurfacePlatform(handle.object);
    DeallocRenderSurface(handle.object);
    // Emptying the caller's handle makes a second call on it harmless; other copies of the handle
    // are left dangling and must not be used.
    handle = RenderSurfaceHandle();
}

int GfxDevice::GetActiveRenderSurfaceWidth() const
{
    const RenderSurfaceHandle color = GetActiveRenderColorSurface(0);
    return color.IsValid() ? color.object->width : 0;
}

int GfxDevice::GetActiveRenderSurfaceHeight() const
{
    const RenderSurfaceHandle color = GetActiveRenderColorSurface(0);
    return color.IsValid() ? color.object->height : 0;
}

void GfxDevice::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (color != nullptr && m_BackBufferColor.IsValid())
    {
        CopyRenderSurfaceDesc(m_BackBufferColor.object, color);
        // Set after the copy, which overwrites the flag with the source's value; without it
        // DestroyRenderSurface would accept the device's own back buffer.
        m_BackBufferColor.object->backBuffer = true;
    }
    if (depth != nullptr && m_BackBufferDepth.IsValid())
    {
        CopyRenderSurfaceDesc(m_BackBufferDepth.object, depth);
        m_BackBufferDepth.object->backBuffer = true;
    }
}

bool GfxDevice::IsRenderTargetConfigValid(uint32_t width, uint32_t height, int, int)
{
    const uint32_t limit = uint32_t(GetGraphicsCaps().maxRenderTextureSize);
    return width <= limit && height <= limit;
}

void GfxDevice::SetBackBufferSize(int width, int height, int, int, int, int samples)
{
    m_BackBufferWidth = width;
    m_BackBufferHeight = height;
    for (RenderSurfaceHandle* handle : {&m_BackBufferColor, &m_BackBufferDepth})
    {
        if (!handle->IsValid())
            continue;
        handle->object->width = width;
        handle->object->height = height;
        // Zero or a negative count means no multisampling and is stored as 1.
        handle->object->samples = samples > 0 ? samples : 1;
    }
}

TextureID GfxDevice::NextTextureID()
{
    // The counter starts at 10 and fetch_add answers the old value, so the first identifier is 11.
    // Being atomic, two threads never receive the same one short of a 32-bit wrap.
    return TextureID(s_TextureIDGenerator.fetch_add(1, std::memory_order_seq_cst) + 1);
}

void GfxDevice::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, int)
{
    TextureIdMap::Update(texture, nativeTexture);
}

void GfxDevice::UnregisterNativeTexture(TextureID texture)
{
    TextureIdMap::Remove(texture);
}

void GfxDevice::SwapDynamicVBOBuffers(uint32_t frameIndex)
{
    // The frame index is cut to 16 bits, so 65537 arrives as 1. The dynamic buffer is created here
    // if nothing has used it yet.
    GetDynamicVBO().SwapBuffers(uint16_t(frameIndex));
}

// There is one saved copy, so saving twice before a restore keeps only the second state; the pairs
// do not nest.
void GfxDevice::SaveDrawStats()
{
    m_SavedStats.CopyAllDrawStats(m_Stats);
    m_SavedStats.CopyClientStats(m_Stats);
}

void GfxDevice::RestoreDrawStats()
{
    m_Stats.CopyAllDrawStats(m_SavedStats);
    m_Stats.CopyClientStats(m_SavedStats);
}

void GfxDevice::SetGlobalDepthBias(float depthBias, float slopeDepthBias)
{
    m_GlobalDepthBias = depthBias;
    m_GlobalSlopeDepthBias = slopeDepthBias;
}

void GfxDevice::InsertCustomMarker(int eventID)
{
    RaisePluginRenderMarker(eventID);
}

void GfxDevice::InsertCustomMarkerCallback(void (*callback)(int), int eventID)
{
    if (callback == nullptr)
        return;
    // Both calls bracket the callback, which may issue graphics calls of its own that the device
    // has to prepare for and recover from.
    BeforePluginRender();
    callback(eventID);
    AfterPluginRender();
}

ComputeBufferID GfxDevice::CreateComputeBufferID()
{
    return s_ComputeBufferIDGenerator.fetch_add(1, std::memory_order_seq_cst) + 1;
}

void GfxDevice::CopyContextDataFrom(const GfxDevice* other)
{
    if (other == nullptr || other == this)
        return;
    m_WorldMatrix = other->m_WorldMatrix;
    m_UserProjectionMatrix = other->m_UserProjectionMatrix;
    m_WorldViewMatrix = other->m_WorldViewMatrix;
    m_MatrixDirtyFlags = other->m_MatrixDirtyFlags;
    m_BuiltinParamValues = other->m_BuiltinParamValues;
    m_InsideFrame = other->m_InsideFrame;
    m_ActiveCubeFace = other->m_ActiveCubeFace;
    m_ActiveDepthSlice = other->m_ActiveDepthSlice;
    m_StereoActiveEye = other->m_StereoActiveEye;
    m_SinglePassStereo = other->m_SinglePassStereo;
    m_InvertProjectionMatrix = other->m_InvertProjectionMatrix;
    m_UserBackfaceMode = other->m_UserBackfaceMode;
    m_ForceCullMode = other->m_ForceCullMode;
    m_GlobalDepthBias = other->m_GlobalDepthBias;
    m_GlobalSlopeDepthBias = other->m_GlobalSlopeDepthBias;
}

// Runs the commands one after another on the calling thread, so all are done on return. The
// dependency is waited for first, even when there turns out to be nothing to run.
void GfxDevice::ExecuteAsync(int count, GfxDeviceAsyncCommand::Func function,
                             GfxDeviceAsyncCommand::ArgScratch** scratches, const GfxDeviceAsyncCommand::Arg* arg,
                             JobFence& dependsOn)
{
    if (!dependsOn.IsEmpty())
        CompleteFenceInternal(dependsOn);
    if (function == nullptr || scratches == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        GfxDeviceAsyncCommand::ArgScratch* scratch = scratches[i];
        if (scratch == nullptr)
            continue;
        // Set before the call, because the function receives just the scratch and the argument and
        // finds its device through the scratch.
        scratch->device = this;
        function(scratch, arg);
        // Last use of the scratch, since the clean-up may give it up.
        scratch->ThreadedCleanup();
    }
}

void GfxDevice::OnCreateBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // A buffer already listed is taken out first; linking it twice would leave its old neighbours
    // pointing at it and corrupt the ring.
    if (buffer->IsInList())
        Unlink(buffer);
    // Index buffers go into list 1 and every other target into list 0; the counting methods choose
    // the list in the same way.
    GfxBufferListNode* head = m_BufferListHeads[buffer->GetTarget() == kGfxBufferTargetIndex ? 1 : 0];
    buffer->m_ListPrev = head->m_ListPrev;
    buffer->m_ListNext = head;
    head->m_ListPrev->m_ListNext = buffer;
    head->m_ListPrev = buffer;
}

void GfxDevice::OnDeleteBuffer(GfxBuffer* buffer)
{
    if (buffer != nullptr && buffer->IsInList())
        Unlink(buffer);
}

// Covers buffers with the default label only, so those labelled otherwise, such as internal ones,
// are not part of the total.
int GfxDevice::GetTotalBufferCount() const
{
    return GetBufferCount(kGfxBufferLabelDefault, kGfxBufferTargetVertex) +
           GetBufferCount(kGfxBufferLabelDefault, kGfxBufferTargetIndex);
}

uint64_t GfxDevice::GetTotalBufferBytes() const
{
    return GetBufferBytes(kGfxBufferLabelDefault, kGfxBufferTargetVertex) +
           GetBufferBytes(kGfxBufferLabelDefault, kGfxBufferTargetIndex);
}

int GfxDevice::GetBufferCount(GfxBufferLabel label, GfxBufferTarget target) const
{
    int count = 0;
    uint64_t bytes = 0;
    CountBuffers(m_BufferListHeads[target == kGfxBufferTargetIndex ? 1 : 0], label, count, bytes);
    return count;
}

uint64_t GfxDevice::GetBufferBytes(GfxBufferLabel label, GfxBufferTarget target) const
{
    int count = 0;
    uint64_t bytes = 0;
    CountBuffers(m_BufferListHeads[target == kGfxBufferTargetIndex ? 1 : 0], label, count, bytes);
    return bytes;
}

// Created on first use, so a device that never draws dynamic geometry has none. After
// DeleteDynamicVBO the next call makes a new one, and references to the old one must not be kept.
DynamicVBO& GfxDevice::GetDynamicVBO()
{
    if (m_DynamicVBO == nullptr)
        m_DynamicVBO = CreateDynamicVBO();
    return *m_DynamicVBO;
}

void GfxDevice::DeleteDynamicVBO()
{
    if (m_DynamicVBO == nullptr)
        return;
    TAVLO_DELETE(m_DynamicVBO, kMemGfxDevice);
    m_DynamicVBO = nullptr;
}

// The default vertex buffers are freed here and not in OnDelete, so this has to run while the
// device can still delete buffers. Afterwards the immediate calls do nothing, and
// GetDefaultVertexBuffer creates its buffers anew.
void GfxDevice::CleanupSharedBuffers()
{
    if (m_Immediate != nullptr)
    {
        TAVLO_DELETE(m_Immediate, kMemGfxDevice);
        m_Immediate = nullptr;
    }
    for (GfxBuffer*& buffer : m_DefaultVertexBuffers)
    {
        if (buffer == nullptr)
            continue;
        DeleteBuffer(buffer);
        buffer = nullptr;
    }
}

// Supplies a constant 8-byte vertex, repeated, for meshes that lack a stream. The buffer is kept
// and only ever grows. An unknown type or a failed creation returns a source without a buffer,
// with the stride still 8.
VertexStreamSource GfxDevice::GetDefaultVertexBuffer(GfxDefaultVertexBufferType type, size_t vertexCount)
{
    VertexStreamSource source;
    source.stride = 8;
    if (type < 0 || type >= kGfxDefaultVertexBufferCount)
        return source;
    GfxBuffer*& buffer = m_DefaultVertexBuffers[type];
    if (buffer == nullptr)
        buffer = CreateVertexBuffer();
    source.buffer = buffer;
    if (buffer == nullptr)
        return source;
    const uint32_t count = vertexCount > 1 ? uint32_t(vertexCount) : 1u;
    if (buffer->GetBufferSize() >= uint64_t(count) * 8)
        return source;
    uint32_t rounded = 1;
    // Rounds up to a power of two so that slowly growing requests do not refill the buffer each
    // time: 5 vertices become 8, or 64 bytes. The second test stops the shift from wrapping to 0,
    // which would loop forever.
    while (rounded < count && rounded != 0x80000000u)
        rounded <<= 1;
    static const uint8_t kBlueGreen[8] = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00};
    static const uint8_t kWhite[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};
    const uint8_t* vertex = type == kGfxDefaultVertexBufferBlueGreen ? kBlueGreen : kWhite;
    const size_t bytes = size_t(rounded) * 8;
    uint8_t* block = static_cast<uint8_t*>(TAVLO_MALLOC(kMemTempAlloc, bytes));
    if (block == nullptr)
        return source;
    for (uint32_t i = 0; i < rounded; ++i)
        memcpy(block + size_t(i) * 8, vertex, 8);
    UpdateBuffer(buffer, 0, kGfxBufferLabelInternal, bytes, block, 0);
    TAVLO_FREE(kMemTempAlloc, block);
    return source;
}

void GfxDevice::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    // Recorded before the backend call, so the implementation can already read the new face, mip
    // level and slice from the device.
    m_ActiveCubeFace = setup.cubemapFace;
    m_ActiveMipLevel = setup.mipLevel;
    m_ActiveDepthSlice = setup.depthSlice;
    SetRenderTargetsImpl(setup);
}

void GfxDevice::SetStereoActiveEye(StereoscopicEye eye)
{
    m_StereoActiveEye = eye;
    m_BuiltinParamValues.SetVectorParam(kShaderVecStereoEyeIndex, eye == kStereoscopicEyeRight
                                                                      ? Vector4f(1.0f, 0.0f, 0.0f, 0.0f)
                                                                      : Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
}

// Turns a rectangle measured from one edge of the target into one measured from the opposite edge,
// cut off at 0. For height 100, y 10 with height 30 becomes y 60 with height 30; y 90 with height
// 30 would span -20 to 10 and becomes y 0 with height 10.
void GfxDevice::FlipRectForViewport(RectInt& rect, int height)
{
    const int top = height - rect.y;
    const int bottom = height - rect.y - rect.height;
    const int low = (top < bottom ? top : bottom) > 0 ? (top < bottom ? top : bottom) : 0;
    const int high = (top > bottom ? top : bottom) > 0 ? (top > bottom ? top : bottom) : 0;
    rect.y = low;
    rect.height = high - low > 0 ? high - low : 0;
}

// The bits are independent and tested in this order: flags of 5 reload the textures and then
// release the render textures.
void GfxDevice::CommonReloadResources(uint32_t flags)
{
    if ((flags & 4) != 0)
        Texture::ReloadAll(true, true, false);
    if ((flags & 2) != 0)
        ErrorString("Cannot reload shaders on this platform");
    if ((flags & 1) != 0)
        RenderTexture::ReleaseAll();
}

void GfxDevice::ReleaseSharedMeshData(SharedMeshData* data)
{
    if (data != nullptr)
        data->Release();
}

void GfxDevice::ReleaseSharedTextureData(SharedTextureData* data)
{
    if (data != nullptr)
        data->Release();
}

void GfxDevice::SendVRDeviceEvent(uint32_t eventType, uint32_t data)
{
    if (IVRDevice* vr = GetIVRDevice())
        vr->SendVRDeviceEvent(eventType, data);
}

void GfxThreadableDevice::SetShadersMainThread(const SubPrograms&, const ShaderPropertySheet*,
                                               const ShaderPropertySheet*)
{
    ErrorString("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}

namespace
{
std::atomic<GfxDevice::AsyncUploadFunc> s_AsyncUploadFunc{nullptr};
std::atomic<GfxDevice::SyncAsyncUploadFunc> s_SyncAsyncUploadFunc{nullptr};
} // namespace

void GfxDevice::SetAsyncUploadFunctions(AsyncUploadFunc upload, SyncAsyncUploadFunc sync)
{
    // Release here pairs with acquire in the two callers below, so a thread that sees the function
    // also sees what was set up before it was installed. Passing null turns the uploads into
    // no-ops.
    s_AsyncUploadFunc.store(upload, std::memory_order_release);
    s_SyncAsyncUploadFunc.store(sync, std::memory_order_release);
}

void GfxDevice::AsyncResourceUpload(int timeSliceMs, int bufferSizeMB, TextureID waitFor)
{
    if (AsyncUploadFunc upload = s_AsyncUploadFunc.load(std::memory_order_acquire))
        upload(*this, timeSliceMs, bufferSizeMB, waitFor);
}

void GfxDevice::SyncAsyncResourceUpload(TextureID texture, const AsyncFence& fence, int bufferSizeMB)
{
    if (SyncAsyncUploadFunc sync = s_SyncAsyncUploadFunc.load(std::memory_order_acquire))
        sync(*this, texture, fence, bufferSizeMB);
}

namespace
{
// Initialised at compile time, so hooks installed by another file's static initialiser cannot be
// overwritten by a later one here.
constinit GfxDevicePluginHooks s_PluginHooks;
}

void SetGfxDevicePluginHooks(const GfxDevicePluginHooks& hooks)
{
    s_PluginHooks = hooks;
}

GfxDevicePluginHooks GetGfxDevicePluginHooks()
{
    return s_PluginHooks;
}

// Does nothing until a hook is installed, so devices can raise events without asking whether
// plugins exist.
void RaisePluginDeviceEvent(void* device, int deviceType, int eventType)
{
    if (s_PluginHooks.setGraphicsDevice != nullptr)
        s_PluginHooks.setGraphicsDevice(device, deviceType, eventType);
}

void RaisePluginRenderMarker(int eventID)
{
    if (s_PluginHooks.renderMarker != nullptr)
        s_PluginHooks.renderMarker(eventID);
}
