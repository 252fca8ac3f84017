/*
 * Keeps the list of halo entries and turns the visible ones into a single strip for each camera.
 * The stage hook reaches RenderHalos through s_HaloManager; that call culls on the main thread,
 * copies the survivors into one temporary block and hands it to the device, whose jobs fill the
 * vertices and whose release callback frees it. Fade, colour conversion and geometry are worked
 * out from the copies, so entries may change while jobs run. The hook goes in after the manager
 * exists and comes out before it is deleted.
 */
#include "Runtime/Lighting/HaloManager.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/RenderLoopStages.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Memory/BatchAllocator.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Meshes/DynamicVBO.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
HaloManager* s_HaloManager = nullptr;
// The light-halo material, held by identifier so that a destroyed one is made again.
int s_HaloMaterial = 0;

// 12 bytes of position, 4 of colour and 8 of texture coordinate: the draw uses this size as its
// stride, so padding or a new member would no longer match gHaloVertexFormat.
static_assert(sizeof(HaloManager::Vertex) == 24, "the halo vertex is 24 bytes");

// Position, colour (four bytes, red lowest), first texture coordinate: 24 bytes.
DefaultMeshVertexFormat gHaloVertexFormat(13);

// The added half makes the cast round to nearest: 0.5 gives 127.5 + 0.5, hence 128. The clamp
// keeps values above 1 from wrapping.
uint8_t PackHaloChannel(float x)
{
    return uint8_t(std::clamp(x, 0.0F, 1.0F) * 255.0F + 0.5F);
}

// The halo's block of job data: the header, one output per batch and the batches.
struct HaloJobBlock
{
    // Must stay the first member: ReleaseGeometryJobMem gets the header's address and frees the
    // whole block by it.
    DynamicVBOGeometryJobData header;
    HaloGeometryBatch* batches;
};

void RenderCameraHalos(const CullResults* cull, ShaderPassContext& context, const Matrix4x4f& worldToCamera)
{
    if (s_HaloManager != nullptr)
        s_HaloManager->RenderHalos(cull, context, worldToCamera);
}

// The ring around the centre in its strip order; r8 closes the ring at r0. The strip is c, c, r0,
// c, r1, ... c, r8, c, c: the doubled centres join consecutive halos with degenerate triangles.
const Vector2f kRingSteps[9] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
// Each coordinate is (step + 1) / 2 of the same index in kRingSteps, so (1, -1) becomes (1, 0).
// Change both tables together.
const Vector2f kRingUVs[9] = {{0, 0.5F}, {0, 0}, {0.5F, 0}, {1, 0}, {1, 0.5F}, {1, 1}, {0.5F, 1}, {0, 1}, {0, 0.5F}};

} // namespace

// Appending and order-keeping erasure leave the handles ascending, so the last one + 1 is unused
// and 0 can mean no entry. With 1, 2, 3, deleting 2 makes the next handle 4, but deleting 3 makes
// it 3 again, so a holder must forget its handle after DeleteHalo.
int32_t HaloManager::AddHalo()
{
    const int32_t handle = halos.empty() ? 1 : halos.back().handle + 1;
    halos.emplace_back(handle);
    return handle;
}

void HaloManager::UpdateHalo(int32_t handle, const Vector3f& position, ColorRGBA32 color, float size, uint32_t layers)
{
    for (Halo& halo : halos)
        if (halo.handle == handle)
        {
            halo.position = position;
            halo.color = color;
            halo.size = size;
            halo.layers = layers;
            return;
        }
}

void HaloManager::DeleteHalo(int32_t handle)
{
    const auto it = std::find_if(halos.begin(), halos.end(), [&](const Halo& h) { return h.handle == handle; });
    if (it != halos.end())
        halos.erase(it);
}

// The pointer leads into the vector, so it holds only until the next AddHalo or DeleteHalo.
const HaloManager::Halo* HaloManager::FindHalo(int32_t handle) const
{
    for (const Halo& halo : halos)
        if (halo.handle == handle)
            return &halo;
    return nullptr;
}

void HaloManager::GetHaloVertexPositionsMono(Vector3f* out, const Vector3f& v, float s)
{
    // The camera looks along negative z, so adding to z brings the centre nearer: v.z = -10 with s
    // = 3 gives -9.001.
    const Vector3f centre(v.x, v.y, v.z + 0.333F * s);
    out[0] = out[1] = out[20] = centre;
    for (int ring = 0; ring < 9; ++ring)
    {
        out[2 + 2 * ring] = Vector3f(v.x + kRingSteps[ring].x * s, v.y + kRingSteps[ring].y * s, v.z);
        out[3 + 2 * ring] = centre;
    }
}

void HaloManager::GetHaloVertexPositionsStereo(Vector3f* out, const Vector3f& p, const Vector3f& camera, float s)
{
    Matrix3x3f basis;
    // With the camera straight above or below the halo, the Y axis is parallel to the view
    // direction and fixes no side axis, so X serves as the up vector instead.
    if (!LookRotationToMatrix(camera - p, Vector3f(0.0F, 1.0F, 0.0F), &basis))
        LookRotationToMatrix(camera - p, Vector3f(1.0F, 0.0F, 0.0F), &basis);
    const Vector3f x = basis.GetColumn(0), y = basis.GetColumn(1), z = basis.GetColumn(2);
    const Vector3f centre = p - z * (0.333F * s);
    out[0] = out[1] = out[20] = centre;
    for (int ring = 0; ring < 9; ++ring)
    {
        out[2 + 2 * ring] = p + x * (kRingSteps[ring].x * s) + y * (kRingSteps[ring].y * s);
        out[3 + 2 * ring] = centre;
    }
}

void HaloManager::WriteHaloVertices(Vertex* out, const Halo& h, const Vector3f& cameraPosition, bool stereo)
{
    WriteHaloVertices(out, h, cameraPosition, stereo, GetActiveColorSpace() == kLinearColorSpace);
}

void HaloManager::WriteHaloVertices(Vertex* out, const Halo& h, const Vector3f& cameraPosition, bool stereo,
                                    bool linear)
{
    ColorRGBA32 color = h.color;
    const float z = h.viewPosition.z, s = h.size;
    // A size of 10 at z = -15 gives floor(382.5 - 255 + 0.5) + 1 = 129, and a channel of 200
    // becomes 200 * 129 >> 8 = 100. At one radius the factor 1 shifts even 255 to 0, so a halo is
    // already black where RenderHalos starts to drop it. Callers must keep z at or below -s, or
    // the factor leaves its range.
    if (z > -2.0F * s)
    {
        // From 1 at one radius to 256 at two: a linear fade as the camera comes near.
        const uint32_t f = uint32_t(int32_t(std::floor(-255.0F * z / s - 255.0F + 0.5F)) + 1);
        for (int k = 0; k < 4; ++k)
            color[k] = uint8_t((uint32_t(color[k]) * f) >> 8);
    }
    // Converts the faded colour, and only red, green and blue; alpha keeps its faded value.
    if (linear)
        for (int k = 0; k < 3; ++k)
            color[k] = PackHaloChannel(GammaToLinearSpace(float(color[k]) / 255.0F));
    const Vector2f centreUV(0.5F, 0.5F);
    if (!stereo)
    {
        // The mono positions written in place.
        const Vector3f& v = h.viewPosition;
        // Same formulas as GetHaloVertexPositionsMono; a change to either has to be made in both.
        const Vertex centre{Vector3f(v.x, v.y, v.z + 0.333F * s), color, centreUV};
        out[0] = out[1] = out[20] = centre;
        for (int ring = 0; ring < 9; ++ring)
        {
            out[2 + 2 * ring] =
                Vertex{Vector3f(v.x + kRingSteps[ring].x * s, v.y + kRingSteps[ring].y * s, v.z), color, kRingUVs[ring]};
            out[3 + 2 * ring] = centre;
        }
        return;
    }
    Vector3f positions[kVerticesPerHalo];
    GetHaloVertexPositionsStereo(positions, h.position, cameraPosition, s);
    for (int k = 0; k < kVerticesPerHalo; ++k)
        out[k] = Vertex{positions[k], color, centreUV};
    for (int ring = 0; ring < 9; ++ring)
        out[2 + 2 * ring].uv = kRingUVs[ring];
}

// One index selects both the output and the batch, which RenderHalos fills in step. The loop
// writes count * 21 vertices, just the number announced in that output's vertexCount. Without a
// vertex buffer the batch is skipped.
void HaloManager::RenderGeometryJob(DynamicVBOGeometryJobData* data, unsigned int batchIndex)
{
    auto* vertices = static_cast<Vertex*>(data->outputs[batchIndex].vertexData);
    if (vertices == nullptr)
        return;
    const HaloGeometryBatch& batch = static_cast<const HaloJobBlock*>(data->userData)->batches[batchIndex];
    // The colour space is asked once a batch.
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    for (int i = 0; i < batch.count; ++i, vertices += kVerticesPerHalo)
        WriteHaloVertices(vertices, batch.halos[i], batch.cameraPosition, batch.stereo, linear);
}

void HaloManager::ReleaseGeometryJobMem(DynamicVBOGeometryJobData* data)
{
    // The header leads the one block.
    TAVLO_FREE(kMemTempJobAlloc, data);
}

void HaloManager::RenderHalos(const CullResults* cull, ShaderPassContext& context, const Matrix4x4f& worldToCamera)
{
    if (halos.empty() || (cull != nullptr && cull->shaderReplaceData.replacementShader != nullptr))
        return;
    // The identifier is looked up again at each render, so a destroyed material comes back as null
    // and CreateMaterialIfNeeded can replace it.
    Material* material = dynamic_cast<Material*>(Object::IDToPointer(s_HaloMaterial));
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
        settings->GetBuiltinShaderSettings(GraphicsSettings::kLightHalo).CreateMaterialIfNeeded(&material, 1);
    s_HaloMaterial = material != nullptr ? material->GetInstanceID() : 0;
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCameraPtr() : nullptr;
    if (shader == nullptr || camera == nullptr || !IsGfxDevice())
        return;
    const int subShader = shader->GetActiveSubShaderIndex();

    const size_t n = halos.size();
    // Rounds up, for the case that every entry is visible: 130 entries need (130 + 63) / 64 = 3
    // batches.
    const size_t batchRoom = (n + kHalosPerBatch - 1) / kHalosPerBatch;
    HaloJobBlock* block = nullptr;
    BatchAllocator allocator;
    allocator.AllocateRoot(block);
    allocator.AllocateArray<DynamicVBOGeometryJobOutput>(offsetof(HaloJobBlock, header.outputs), n);
    allocator.AllocateArray<HaloGeometryBatch>(offsetof(HaloJobBlock, batches), batchRoom);
    if (!allocator.Commit(kMemTempJobAlloc))
        return;
    // Commit stored these pointers in the block. Constructing the header afterwards need not keep
    // its outputs pointer, so it is read first and put back.
    DynamicVBOGeometryJobOutput* outputs = block->header.outputs;
    HaloGeometryBatch* batches = block->batches;
    new (&block->header) DynamicVBOGeometryJobData();
    block->header.outputs = outputs;
    block->header.userData = block;
    GfxDevice& device = GetGfxDevice();
    block->header.fence = device.GetGeometryJobFenceIDs().CreateID();

    const uint32_t mask = camera->GetCullingMask();
    const bool stereo = camera->GetStereoEnabled();
    const Vector3f cameraPosition = camera->GetCameraToWorldMatrix().GetPosition();
    size_t closed = 0;
    uint32_t totalVertices = 0;
    HaloGeometryBatch* current = nullptr;
    // Ends the current batch. It was built at batches[closed], and its output takes the same index
    // before closed moves on, which keeps the two arrays paired. 130 visible halos close as 64, 64
    // and 2, giving 1344 + 1344 + 42 = 2730 vertices.
    const auto close = [&]()
    {
        DynamicVBOGeometryJobOutput& output = outputs[closed++];
        output = DynamicVBOGeometryJobOutput();
        output.vertexCount = uint32_t(current->count) * kVerticesPerHalo;
        output.vertexStride = sizeof(Vertex);
        totalVertices += output.vertexCount;
        current = nullptr;
    };
    for (Halo& halo : halos)
    {
        // Stored before the copy below, because the jobs read the view position from their batch.
        // With size 5, a halo at z = -4 is dropped and one at -6 stays, which also keeps the fade
        // factor at 1 or more.
        halo.viewPosition = worldToCamera.MultiplyPoint3(halo.position);
        if (halo.viewPosition.z > -halo.size || (mask & halo.layers) == 0)
            continue;
        if (current == nullptr)
        {
            current = new (&batches[closed]) HaloGeometryBatch();
            current->cameraPosition = cameraPosition;
            current->stereo = stereo;
        }
        current->halos[current->count++] = halo;
        if (current->count == kHalosPerBatch)
            close();
    }
    if (current != nullptr)
        close();
    if (closed == 0)
    {
        // No job was scheduled that would release the block, so it is freed here.
        ReleaseGeometryJobMem(&block->header);
        return;
    }

    // Copied out first: once scheduled, the block belongs to the jobs and may be freed before
    // PutGeometryJobFence runs.
    const UniqueSmallID fence = block->header.fence;
    DynamicVBOChunkHandle chunk;
    device.ScheduleDynamicVBOGeometryJobsInternal(&RenderGeometryJob, &ReleaseGeometryJobMem, &block->header,
                                                  uint32_t(closed), kPrimitiveTriangleStrip, &chunk);
    device.PutGeometryJobFence(fence);

    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    // Mono vertices are already in camera space, so the view matrix must not be applied again;
    // stereo ones are in world space and still need the device's own. Both matrices are restored
    // even when the pass cannot be set.
    if (!stereo)
        device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
    if (const ChannelAssigns* channels = material->SetPassSlow(0, context, subShader, true))
    {
        DynamicVBO::DrawParams params;
        params.stride = sizeof(Vertex);
        params.vertexOffset = 0;
        params.vertexCount = totalVertices;
        params.indexOffset = 0;
        params.indexCount = 0;
        MeshVertexFormat* format = gHaloVertexFormat.GetVertexFormatOrDefault();
        VertexDeclaration* declaration =
            format != nullptr ? format->GetVertexDeclaration(channels->GetSourceMap()) : nullptr;
        device.GetDynamicVBO().DrawChunk(chunk, *channels, gHaloVertexFormat.GetChannelMask(), declaration, &params, 1);
    }
    if (!stereo)
        device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

void InitializeHaloManager()
{
    if (s_HaloManager == nullptr)
        s_HaloManager = TAVLO_NEW_ALIGNED(HaloManager, kMemDefault, 16)();
    // The table is read, changed in one field and written back, so the other stages' hooks
    // survive.
    RenderLoopStageHooks hooks = GetRenderLoopStageHooks();
    hooks.halos = &RenderCameraHalos;
    SetRenderLoopStageHooks(hooks);
}

void CleanupHaloManager()
{
    RenderLoopStageHooks hooks = GetRenderLoopStageHooks();
    // Withdraws the hook only if it is still this one, and before the manager goes, so a hook
    // installed by other code stays.
    if (hooks.halos == &RenderCameraHalos)
    {
        hooks.halos = nullptr;
        SetRenderLoopStageHooks(hooks);
    }
    if (s_HaloManager != nullptr)
        TAVLO_DELETE(s_HaloManager, kMemDefault);
    s_HaloManager = nullptr;
}

HaloManager* GetHaloManagerPtr()
{
    return s_HaloManager;
}
