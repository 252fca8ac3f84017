/*
 * Billboard nodes become drawable geometry by one of two paths. A single billboard is written at
 * once into a dynamic vertex chunk and leaves position and scale to the object matrix, while a run
 * of nodes is copied into a reference-counted instance array, grouped by shared data and written
 * by geometry jobs in world space. Both paths put the data's size and image rectangles on a
 * temporary property sheet just before the draw call. The camera-dependent values (tangent,
 * normal, position and angle) are computed apart from the drawing, and go either into the built-in
 * shader values or onto a caller's sheet. The manager object has no data members, so what must
 * outlive a call sits in the instance array and in one memory block per batch.
 */
#include "Runtime/Renderers/BillboardBatchManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "Runtime/Cameras/BatchRenderer.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/BillboardAsset.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
const uint32_t kBillboardStride = sizeof(BillboardVertex);
const uint32_t kBillboardChannelMask =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0) | (1u << kShaderChannelTexCoord1);
// Used as a divisor, so a batch of up to 1023 instances stays in one job and 1024 is the first
// count that gives two.
const uint32_t kMinInstancesPerJob = 512;

// One stream of 36-byte vertices: position (3 floats), first texture coordinate (2) and the second
// widened to 4 floats; the declaration for the channels the shader reads. The format is registered
// with the manager (looked up at each draw: the manager may be emptied between runs).
VertexDeclaration* BillboardVertexDeclaration(const ChannelAssigns& channels)
{
    // The offsets 0, 12 and 20 follow the member order of BillboardVertex, and 20 + 16 bytes ends
    // at the stride of 36. A change to that struct has to be made here and in the channel mask
    // too.
    VertexChannelsInfo layout{};
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 12, kChannelFormatFloat, 2};
    layout.channels[kShaderChannelTexCoord1] = ChannelInfo{0, 20, kChannelFormatFloat, 4};
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetMeshVertexFormat(layout);
    return format != nullptr ? format->GetVertexDeclaration(channels.GetSourceMap()) : nullptr;
}
const float kTwoPi = 6.2831855F;

// One job of a batch.
struct BillboardJobRecord
{
    // Both pointers carry a reference taken by DrawBatch and given back by BillboardBatchJob,
    // because the job may run after the code that scheduled it has moved on.
    SharedBillboardData* shared;
    BillboardBatchManager::InstanceArray* array;
    uint32_t first;
    uint32_t end;
    // Counted from the start of the batch, not of the job, since the jobs of a batch fill one
    // chunk that is drawn with one call.
    uint32_t baseVertex;
};

size_t AlignUp(size_t bytes)
{
    // Rounds up to a multiple of 16: 20 becomes 32 and 32 stays 32. DrawBatch uses it to place
    // arrays behind one another in a single block.
    return (bytes + 15) & ~size_t(15);
}

// Data that can be drawn at all: vertices, and indices that name them in whole triangles.
bool CanDraw(const SharedBillboardData& shared)
{
    // The vertex test is needed besides the flag: new data has no vertices, yet its drawable flag
    // starts out true.
    return !shared.vertices.empty() && shared.IsDrawable();
}
// Static names: each registry names them again (a function's static would keep the numbers of the
// registry it was first used in).
using Lumivex::FastPropertyName;

struct BillboardPropertyNames
{
    FastPropertyName info{"tavlo_BillboardInfo"};
    FastPropertyName size{"tavlo_BillboardSize"};
    FastPropertyName imageTexCoords{"tavlo_BillboardImageTexCoords"};
    FastPropertyName tangent{"tavlo_BillboardTangent"};
    FastPropertyName normal{"tavlo_BillboardNormal"};
    FastPropertyName cameraParams{"tavlo_BillboardCameraParams"};
};
BillboardPropertyNames s_BillboardPropertyNames; // not const: each registry writes its numbers

const BillboardPropertyNames& PropertyNames()
{
    return s_BillboardPropertyNames;
}

// The keyword and the built-in numbers of normal, tangent and camera parameters, looked up each time
// (the tables may be built after a first call).
struct BillboardBuiltins
{
    int keyword = keywords::Create("BILLBOARD_FACE_CAMERA_POS");
    // A value of -1 marks a name that is not a built-in vector; the code that reads or writes
    // these values skips negative numbers.
    int vectors[3] = {-1, -1, -1};
    BillboardBuiltins()
    {
        // The order normal, tangent, camera parameters is shared with the array written in
        // SetBillboardShaderProps and with m_Saved, so the three must change together.
        const char* const names[3] = {"tavlo_BillboardNormal", "tavlo_BillboardTangent", "tavlo_BillboardCameraParams"};
        for (int i = 0; i < 3; ++i)
            if (!IsVectorBuiltinParam(names[i], &vectors[i]))
                vectors[i] = -1;
    }
};

BillboardBuiltins Builtins()
{
    return BillboardBuiltins();
}

// The data's values on a fresh sheet, handed to the device.
void ApplyBillboardProperties(GfxDevice& device, const SharedBillboardData& shared)
{
    ShaderPropertySheet sheet(kMemTempAlloc);
    BillboardBatchManager::SetBillboardProperties(sheet, shared);
    device.SetShaderPropertiesCopied(sheet);
}
} // namespace

void BillboardBatchManager::SetBillboardShaderProps(ShaderKeywordSet& keywordSet, BuiltinShaderParamValues& values,
                                                    bool faceCameraPosition, const Matrix4x4f& worldToCamera,
                                                    const Vector3f& cameraPosition)
{
    const BillboardBuiltins builtins = Builtins();
    if (faceCameraPosition)
        keywordSet.Enable(builtins.keyword);
    else
        keywordSet.Disable(builtins.keyword);
    Vector3f tangent, normal;
    float angle = 0.0F;
    CalculateBillboardProperties(worldToCamera, tangent, normal, angle);
    // The fourth component of the camera parameters holds the view angle, which saves a separate
    // built-in value.
    const Vector4f written[3] = {Vector4f(normal.x, normal.y, normal.z, 0),
                                 Vector4f(tangent.x, tangent.y, tangent.z, 0),
                                 Vector4f(cameraPosition.x, cameraPosition.y, cameraPosition.z, angle)};
    for (int i = 0; i < 3; ++i)
        if (builtins.vectors[i] >= 0)
            values.SetVectorParam(builtins.vectors[i], written[i]);
}

// The state is captured here and not in Apply, so calling Apply several times still leads back to
// the values from before the scope. Both arguments are kept by reference and must outlive this
// object.
BillboardBatchManager::AutoBillboardShaderProps::AutoBillboardShaderProps(ShaderKeywordSet& keywordSet,
                                                                          BuiltinShaderParamValues& values)
    : m_Keywords(keywordSet), m_Values(values), m_KeywordWasSet(keywordSet.IsEnabled(Builtins().keyword))
{
    const BillboardBuiltins builtins = Builtins();
    for (int i = 0; i < 3; ++i)
        m_Saved[i] = builtins.vectors[i] >= 0 ? values.GetVectorParam(builtins.vectors[i]) : Vector4f();
}

BillboardBatchManager::AutoBillboardShaderProps::~AutoBillboardShaderProps()
{
    // Without an Apply nothing is written back, so changes that other code made to the keyword or
    // the vectors during the scope survive.
    if (!m_Applied)
        return;
    const BillboardBuiltins builtins = Builtins();
    if (m_KeywordWasSet)
        m_Keywords.Enable(builtins.keyword);
    else
        m_Keywords.Disable(builtins.keyword);
    for (int i = 0; i < 3; ++i)
        if (builtins.vectors[i] >= 0)
            m_Values.SetVectorParam(builtins.vectors[i], m_Saved[i]);
}

void BillboardBatchManager::AutoBillboardShaderProps::Apply(bool faceCameraPosition, const Matrix4x4f& worldToCamera,
                                                            const Vector3f& cameraPosition)
{
    SetBillboardShaderProps(m_Keywords, m_Values, faceCameraPosition, worldToCamera, cameraPosition);
    m_Applied = true;
}

void BillboardBatchManager::SetBillboardProperties(ShaderPropertySheet& sheet, const SharedBillboardData& shared)
{
    const BillboardPropertyNames& names = PropertyNames();
    const float images = float(shared.imageTexCoords.size());
    // The second component is the number of images per radian: 8 images give 8 / 6.2831855, about
    // 1.273, so an angle of pi corresponds to 4 images. With no images the inner division gives
    // infinity and the outer one 0, so the value stays finite.
    sheet.SetVector(names.info, Vector4f(images, 1.0F / (kTwoPi / images), 0, 0));
    sheet.SetVector(names.size, Vector4f(shared.width, shared.height, shared.bottom, 0));
    // An empty list leaves the array property untouched, so a sheet that is reused without
    // clearing would keep the rectangles of the data set before.
    if (!shared.imageTexCoords.empty())
        sheet.SetArrayProperty(names.imageTexCoords, ShaderPropertySheet::kVector, shared.imageTexCoords.data(),
                               sizeof(Vector4f), shared.imageTexCoords.size());
}

uint32_t BillboardBatchManager::MakeTempProperties(ShaderPropertySheet& sheet, const Camera& camera,
                                                   const SharedBillboardData& shared)
{
    // Clearing comes first so that values from an earlier camera or asset neither stay on the
    // sheet nor enter the hash returned below.
    sheet.Clear(true);
    sheet.ReservePropertyCount(shared.imageTexCoords.size() + 2);
    SetBillboardProperties(sheet, shared);
    Vector3f tangent, normal;
    float angle = 0.0F;
    CalculateBillboardProperties(camera.GetWorldToCameraMatrix(), tangent, normal, angle);
    const BillboardPropertyNames& names = PropertyNames();
    sheet.SetVector(names.tangent, Vector4f(tangent.x, tangent.y, tangent.z, 0));
    sheet.SetVector(names.normal, Vector4f(normal.x, normal.y, normal.z, 0));
    // The transform is used without a test, so the camera's game object must have one.
    const Vector3f position = camera.GetGameObject().QueryComponentTransform()->GetPosition();
    sheet.SetVector(names.cameraParams, Vector4f(position.x, position.y, position.z, angle));
    return sheet.ComputeHash();
}

BillboardBatchManager& BillboardBatchManager::Get()
{
    static BillboardBatchManager s_Manager;
    return s_Manager;
}

void BillboardBatchManager::CalculateBillboardProperties(const Matrix4x4f& worldToCamera, Vector3f& tangent,
                                                         Vector3f& normal, float& angle)
{
    // The third row of the matrix is the camera's z axis in world space. For an identity matrix it
    // is (0, 0, 1), which gives tangent (-1, 0, 0), normal (0, 0, 1) and angle pi / 2.
    const Vector3f view(worldToCamera.Get(2, 0), worldToCamera.Get(2, 1), worldToCamera.Get(2, 2));
    const Vector3f up(0, 1, 0);
    const Vector3f t = Cross(view, up);
    // Near the vertical the cross product shrinks towards zero and could not be normalized
    // reliably. For a unit axis the limit of 1e-6 on the squared length is reached about 0.06
    // degrees from straight up or down.
    if (SqrMagnitude(t) <= 1e-6F)
        tangent = Vector3f(worldToCamera.Get(0, 0), worldToCamera.Get(0, 1), worldToCamera.Get(0, 2));
    else
        tangent = Normalize(t);
    // A cross product with the up axis has no y part, so the normal is horizontal however far the
    // camera is pitched.
    normal = Normalize(Cross(up, tangent));
    angle = std::atan2(-tangent.x, tangent.z);
    // atan2 returns values from -pi to pi; -pi / 2, for example, becomes 3 pi / 2.
    if (angle < 0.0F)
        angle += kTwoPi;
}

uint32_t BillboardBatchManager::GetMaxBatchInstances(const SharedBillboardData& shared)
{
    const size_t vertices = shared.vertices.size();
    // Indices are 16 bits wide, so the vertices of a batch must be countable in that range: 4
    // vertices allow 16383 instances, whose highest index is 65531. The inner minimum keeps the
    // result at 1 or more for data with over 65535 vertices.
    return vertices == 0 ? 0 : uint32_t(65535 / std::min<size_t>(vertices, 65535));
}

uint32_t BillboardBatchManager::GetJobRanges(uint32_t n, JobRange* out, uint32_t capacity)
{
    // The capacity must be at least 1, as the next line divides by the job count. With enough
    // capacity, 1300 instances give two jobs of 650, and 1537 give three, the last taking 513
    // instead of 512. A smaller capacity gives fewer, larger jobs.
    const uint32_t jobs = std::min(std::max(n / kMinInstancesPerJob, 1u), capacity);
    const uint32_t each = n / jobs;
    for (uint32_t k = 0; k < jobs; ++k)
    {
        out[k].first = k * each;
        out[k].end = k + 1 == jobs ? n : (k + 1) * each;
    }
    return jobs;
}

bool BillboardBatchManager::FillInstanceDataFromNode(BillboardInstance& instance, RenderNodeQueue& queue,
                                                     uint32_t nodeIndex)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const BillboardRenderingData* data = static_cast<const BillboardRenderingData*>(node.customData);
    // Written as a negated comparison so that a NaN scale is refused as well. The instance is left
    // unwritten when the result is false.
    if (data == nullptr || !(data->scaleX > 0.0F) || !(data->scaleY > 0.0F))
        return false;
    // The pointer is borrowed: no reference is added here, and the node's own record keeps the
    // data alive until its cleanup.
    instance.shared = data->shared;
    instance.position = node.rendererData.m_TransformInfo.worldMatrix.GetPosition();
    instance.parameters = Vector4f(data->scaleX, data->scaleY, data->rotation, data->reserved);
    return true;
}

void BillboardBatchManager::TransformBillboards(BillboardVertex* vertices, uint16_t* indices,
                                                const SharedBillboardData& shared, const BillboardInstance* instances,
                                                uint32_t first, uint32_t end, uint32_t baseVertex)
{
    const size_t vertexCount = shared.vertices.size();
    const size_t indexCount = shared.indices.size();
    // Indices are relative to the batch, so they are shifted by the vertices of the instances
    // before them. With 4 vertices and a base of 2048, outline index 3 becomes 2051 for the first
    // instance and 2055 for the next. The narrowing to 16 bits loses nothing as long as the batch
    // respects GetMaxBatchInstances.
    uint32_t base = baseVertex;
    for (uint32_t i = first; i < end; ++i)
    {
        for (size_t k = 0; k < indexCount; ++k)
            *indices++ = uint16_t(shared.indices[k] + base);
        base += uint32_t(vertexCount);
    }
    for (uint32_t i = first; i < end; ++i)
    {
        const BillboardInstance& instance = instances[i];
        for (size_t k = 0; k < vertexCount; ++k)
        {
            // The vertices of an instance share one position and one parameter set and differ only
            // in the outline point, so no rotation or scaling is done here.
            vertices->position = instance.position;
            vertices->outline = shared.vertices[k];
            vertices->parameters = instance.parameters;
            ++vertices;
        }
    }
}

void BillboardBatchManager::DrawSingleBillboard(const BillboardRenderingData& data, const ChannelAssigns& channels)
{
    if (!(data.scaleX > 0.0F) || !(data.scaleY > 0.0F) || data.shared == nullptr || !CanDraw(*data.shared))
        return;
    const SharedBillboardData& shared = *data.shared;
    const uint32_t vertexCount = uint32_t(shared.vertices.size());
    const uint32_t indexCount = uint32_t(shared.indices.size());
    DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunk(kBillboardStride, vertexCount, indexCount, kPrimitiveTriangles, chunk))
        return;
    // The indices are copied unshifted because the chunk holds a single instance whose vertices
    // start at 0. The test avoids handing memcpy the pointer of an empty array.
    if (indexCount != 0)
        memcpy(chunk.ibPtr, shared.indices.data(), indexCount * sizeof(uint16_t));
    // The object matrix carries position and scale.
    BillboardVertex* out = static_cast<BillboardVertex*>(chunk.vbPtr);
    for (uint32_t k = 0; k < vertexCount; ++k)
    {
        out[k].position = Vector3f(0, 0, 0);
        out[k].outline = shared.vertices[k];
        out[k].parameters = Vector4f(1, 1, data.rotation, data.reserved);
    }
    // Writing must be finished here: the chunk is released with its final counts before it is
    // drawn, and its pointers are not used afterwards.
    vbo.ReleaseChunk(chunk, vertexCount, indexCount);
    ApplyBillboardProperties(GetGfxDevice(), shared);
    vbo.DrawChunk(chunk, channels, kBillboardChannelMask, BillboardVertexDeclaration(channels));
}

void BillboardBatchManager::BatchBillboards(RenderNodeQueue& queue, const RenderMultipleData& data,
                                            const ChannelAssigns& channels)
{
    const uint32_t count = data.count;
    GfxDevice& device = GetGfxDevice();
    // Batch vertices are written in world space.
    device.SetWorldMatrixAndType(Matrix4x4f::identity, TransformType(0));
    // This call holds its own reference until the end of the function, so the array survives even
    // if the jobs of an early batch finish while later batches are still being formed.
    InstanceArray* array = TAVLO_NEW(InstanceArray, kMemTempJobAlloc)();
    if (!array->instances.reserve(count))
    {
        array->Release();
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        BillboardInstance instance;
        // Assets without vertices (the batch limit divides by their count) or with broken indices
        // draw nothing.
        if (FillInstanceDataFromNode(instance, queue, data.instances[i].nodeIndex) && CanDraw(*instance.shared))
            array->instances.push_back(instance);
    }
    dynamic_array<BillboardInstance>& instances = array->instances;
    const uint32_t total = uint32_t(instances.size());
    for (uint32_t head = 0; head < total;)
    {
        const SharedBillboardData* shared = instances[head].shared;
        const uint32_t limit = GetMaxBatchInstances(*shared);
        // For data A B A C A the first pass yields A A A C B: the As form a batch, then C and B
        // follow, so skipped instances may change their order. Swaps touch only entries behind the
        // current batch's end, which matters because jobs of earlier batches may already be
        // reading the entries before head. Instances beyond the limit wait for a later batch.
        uint32_t end = head + 1;
        // Later instances of the same data move up to the batch's end, in order.
        for (uint32_t j = end; j < total && end - head < limit; ++j)
            if (instances[j].shared == shared)
                std::swap(instances[j], instances[end++]);
        DrawBatch(*array, head, end, channels);
        head = end;
    }
    array->Release();
}

void BillboardBatchManager::DrawBatch(InstanceArray& array, uint32_t head, uint32_t end, const ChannelAssigns& channels)
{
    GfxDevice& device = GetGfxDevice();
    SharedBillboardData& shared = *array.instances[head].shared;
    const uint32_t vertexCount = uint32_t(shared.vertices.size());
    const uint32_t indexCount = uint32_t(shared.indices.size());
    const uint32_t n = end - head;
    // Must match the count GetJobRanges computes, since the arrays below are sized by it and each
    // of their entries is expected to be filled.
    const uint32_t jobCount = std::max(n / kMinInstancesPerJob, 1u);
    const size_t outputsAt = AlignUp(sizeof(DynamicVBOGeometryJobData));
    const size_t recordsAt = outputsAt + AlignUp(sizeof(DynamicVBOGeometryJobOutput) * jobCount);
    // One block holds the job data, then the outputs, then the records, so a single free at the
    // end disposes of the three. On failure the batch is not drawn, and nothing has been retained
    // yet that would need releasing.
    void* memory = TAVLO_MALLOC(kMemTempJobAlloc, recordsAt + sizeof(BillboardJobRecord) * jobCount);
    if (memory == nullptr)
        return;
    DynamicVBOGeometryJobData* data = new (memory) DynamicVBOGeometryJobData();
    data->outputs = reinterpret_cast<DynamicVBOGeometryJobOutput*>(static_cast<uint8_t*>(memory) + outputsAt);
    BillboardJobRecord* records = reinterpret_cast<BillboardJobRecord*>(static_cast<uint8_t*>(memory) + recordsAt);
    data->userData = records;
    data->fence = device.GetGeometryJobFenceIDs().CreateID();

    dynamic_array<JobRange> ranges(kMemTempAlloc);
    ranges.resize_uninitialized(jobCount);
    GetJobRanges(n, ranges.data(), jobCount);
    for (uint32_t k = 0; k < jobCount; ++k)
    {
        const uint32_t first = head + ranges[k].first;
        const uint32_t last = head + ranges[k].end;
        // References are taken before scheduling, one pair per job, because a job may run and
        // release its pair before the scheduling call returns.
        shared.Retain();
        array.Retain();
        // For a batch starting at 100 with 4 vertices per instance, a job whose first instance is
        // 612 gets 4 * 512 = 2048 as its base vertex.
        records[k] = BillboardJobRecord{&shared, &array, first, last, vertexCount * (first - head)};
        DynamicVBOGeometryJobOutput& output = data->outputs[k];
        output = DynamicVBOGeometryJobOutput();
        output.vertexCount = vertexCount * (last - first);
        output.indexCount = indexCount * (last - first);
        output.vertexStride = kBillboardStride;
    }
    // Copied out because the free job may release the block, and the fence stored in it, at any
    // time after scheduling; data must not be read from then on.
    const UniqueSmallID fence = data->fence;
    DynamicVBOChunkHandle chunk;
    device.ScheduleDynamicVBOGeometryJobsInternal(&BillboardBatchJob, &BillboardBatchFreeMemJob, data, jobCount,
                                                  kPrimitiveTriangles, &chunk);
    device.PutGeometryJobFence(fence);
    ApplyBillboardProperties(device, shared);
    DynamicVBO::DrawParams params;
    params.stride = kBillboardStride;
    // The totals span the output of the whole set of jobs, which is why one draw call covers the
    // batch.
    params.vertexCount = vertexCount * n;
    params.indexCount = indexCount * n;
    device.GetDynamicVBO().DrawChunk(chunk, channels, kBillboardChannelMask, BillboardVertexDeclaration(channels),
                                     &params, 1);
}

void BillboardBatchManager::BillboardBatchJob(DynamicVBOGeometryJobData* data, uint32_t index)
{
    BillboardJobRecord& record = static_cast<BillboardJobRecord*>(data->userData)[index];
    const DynamicVBOGeometryJobOutput& output = data->outputs[index];
    // Missing output memory skips the writing but not the releases below, so the references taken
    // in DrawBatch stay balanced.
    if (output.vertexData != nullptr && output.indexData != nullptr)
        TransformBillboards(static_cast<BillboardVertex*>(output.vertexData), output.indexData, *record.shared,
                            record.array->instances.data(), record.first, record.end, record.baseVertex);
    // These come after the last use of the data and the instances, as either call may drop the
    // final reference.
    record.shared->Release();
    record.array->Release();
}

void BillboardBatchManager::BillboardBatchFreeMemJob(DynamicVBOGeometryJobData* data)
{
    // The job data was constructed at the very start of the block, so this pointer also frees the
    // outputs and records behind it. It must therefore run after the batch's last job.
    TAVLO_FREE(kMemTempJobAlloc, data);
}
