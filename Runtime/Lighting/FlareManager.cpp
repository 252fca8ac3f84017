/*
 * Keeps a list of lens flares with a fading visibility for each flare and registered camera, and
 * draws the visible ones as textured quads. A handle from AddFlare indexes both the flare list and
 * every camera's visibility list, so these must keep the same length. RenderCameraFlares leads to
 * RenderFlares, which first runs Update: its jobs raycast towards the sources and move the
 * visibilities. RenderFlares then copies the visible flares into one memory block, geometry jobs
 * turn that block into vertices, and the quads are drawn in runs that share a texture. A camera
 * has to be added before its flares can fade in or be drawn.
 */
#include "Runtime/Lighting/FlareManager.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/DynamicVBO.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/Interfaces/IRaycast.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Startup/RuntimeStatic.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Lighting/Flare.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/RaycastHit.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
RuntimeStatic<FlareManager> s_FlareManager(kMemRenderer, 16, nullptr, nullptr, kRuntimeStaticCreateOnFirstUse);

// A directional source is infinitely far away: its ray is long enough for any scene.
const float kDirectionalFlareRayLength = 10000.0F;

// 12 bytes of position, 4 of colour and 8 of texture coordinates. FlareVertexDeclaration spells
// out the same offsets by hand, so a change to the struct has to be made there too.
static_assert(sizeof(FlareVertex) == 24, "the flare vertex format is 24 bytes");
// RenderFlares sizes its block and steps its record offsets by this element size.
static_assert(sizeof(Flare::FlareElement) == 32, "flare elements are copied as stored");
// Without this, the elements written straight after a record could be misaligned.
static_assert(sizeof(FlareGeometryData) % alignof(Flare::FlareElement) == 0, "elements follow the record");

// Rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5, cut to 255. The
// clamp comes first because brightness can push a channel above 1, which would not fit a byte.
uint8_t PackFlareChannel(float x)
{
    return uint8_t(std::clamp(x, 0.0F, 1.0F) * 255.0F + 0.5F);
}

ColorRGBA32 PackFlareColor(const ColorRGBAf& c)
{
    return ColorRGBA32(PackFlareChannel(c.r), PackFlareChannel(c.g), PackFlareChannel(c.b), PackFlareChannel(c.a));
}

// Adapts the untyped job signature to UpdateJob, which also frees the data.
void RunFlareVisibilityJob(void* userData)
{
    FlareManager::UpdateJob(static_cast<FlareManagerUpdateJobData*>(userData));
}
} // namespace

FlareManager& GetFlareManager()
{
    return *s_FlareManager;
}

// Returns the lowest free slot, or a new one at the end. Slots are never removed, so handles
// already given out stay valid while other flares come and go.
int FlareManager::AddFlare()
{
    for (size_t i = 0; i < flares.size(); ++i)
    {
        if (flares[i].used)
            continue;
        // Only the flag and the visibilities are reset here. The other fields keep the values of
        // the slot's last user until UpdateFlare overwrites them.
        flares[i].used = true;
        // Starts the new flare hidden for every camera, so that it fades in instead of inheriting
        // the visibility of the slot's last user.
        for (auto& record : cameraVisibility)
            record.second[i] = 0.0F;
        return int(i);
    }
    flares.emplace_back();
    // Grows every camera's list in step with the flare list; Update and GetVisibility index it
    // without a bounds check.
    for (auto& record : cameraVisibility)
        record.second.push_back(0.0F);
    return int(flares.size() - 1);
}

// Overwrites all the settings of a slot; the handle must come from AddFlare and is not checked.
// For a directional flare, position holds the direction in which the light travels, not a place.
void FlareManager::UpdateFlare(int handle, const Flare* flare, const Vector3f& position, bool directional,
                               float brightness, const ColorRGBAf& color, float fadeSpeed, uint32_t ignoreLayers)
{
    FlareEntry& entry = flares[size_t(handle)];
    // Stores an ID, not a pointer; RenderFlares resolves it each time and passes over an entry
    // that yields no flare or no texture.
    entry.flareID = flare != nullptr ? flare->GetInstanceID() : 0;
    entry.position = position;
    entry.directional = directional;
    entry.brightness = brightness;
    entry.color = color;
    entry.fadeSpeed = fadeSpeed;
    entry.ignoreLayers = ignoreLayers;
}

// Only marks the slot as free. Erasing it would shift the later flares and break their handles.
void FlareManager::DeleteFlare(int handle)
{
    flares[size_t(handle)].used = false;
}

// Also restarts a camera that is already registered, with all its flares hidden. The camera's
// address is the key, so a record must not outlive its camera.
void FlareManager::AddCamera(const Camera& camera)
{
    cameraVisibility[&camera].assign(flares.size(), 0.0F);
}

void FlareManager::RemoveCamera(const Camera& camera)
{
    cameraVisibility.erase(&camera);
}

// An unregistered camera gives 0, but the handle must be within the flare list.
float FlareManager::GetVisibility(const Camera& camera, int handle) const
{
    const auto found = cameraVisibility.find(&camera);
    return found != cameraVisibility.end() ? found->second[size_t(handle)] : 0.0F;
}

// Moves the current camera's visibilities one step, spreading the flares over jobs of at most
// kMaxFlaresPerJob, and waits for them. Does nothing without a current, registered camera.
void FlareManager::Update()
{
    const Camera* camera = GetRenderManager().GetCurrentCameraPtr();
    if (camera == nullptr)
        return;
    const auto record = cameraVisibility.find(camera);
    if (record == cameraVisibility.end())
        return;
    const Transform* transform = camera->GetGameObject().QueryComponentTransform();
    const Vector3f cameraPosition = transform != nullptr ? transform->GetPosition() : Vector3f(0.0F, 0.0F, 0.0F);

    std::vector<Job> jobs;
    FlareManagerUpdateJobData* current = nullptr;
    for (size_t i = 0; i < flares.size(); ++i)
    {
        FlareEntry& entry = flares[i];
        if (!entry.used)
            continue;
        // Opens a new job when the last one is full. The jobs are scheduled only after the loop,
        // so the count may still grow after the push.
        if (current == nullptr || current->count == kMaxFlaresPerJob)
        {
            current = TAVLO_NEW_ALIGNED(FlareManagerUpdateJobData, kMemTempJobAlloc, 16);
            current->count = 0;
            current->cameraFar = camera->GetFar();
            current->cameraPosition = cameraPosition;
            jobs.push_back({&RunFlareVisibilityJob, current});
        }
        const int k = current->count++;
        // These pointers reach into the vectors of the manager, which must not be resized before
        // the fence completes. Each visibility belongs to one job, so the jobs need no lock.
        current->entries[k] = &entry;
        current->visibilities[k] = &record->second[i];
        // For a directional flare this point lies on the far side of the camera from the source.
        // In a perspective projection both fall on the same x and y, so it still shows where the
        // source appears.
        current->viewportPoints[k] =
            camera->WorldToViewportPoint(entry.directional ? cameraPosition + entry.position : entry.position);
    }
    if (jobs.empty())
        return;
    JobFence fence;
    ScheduleDifferentJobsConcurrent(fence, jobs.data(), int(jobs.size()), kNormalJobPriority);
    CompleteFenceInternal(fence);
}

// Picks a target of 1 or 0 for each flare, by viewport bounds and raycast, and moves the stored
// visibility towards it.
void FlareManager::UpdateJob(FlareManagerUpdateJobData* data)
{
    // Outside play the step is the whole fade speed per update, independent of frame time.
    const float dt = IsWorldPlaying() ? GetTimeManager().GetDeltaTime() : 1.0F;
    const IRaycast* raycast = GetRaycastInterface();
    for (int k = 0; k < data->count; ++k)
    {
        const FlareEntry& entry = *data->entries[k];
        const Vector3f& viewport = data->viewportPoints[k];
        const float step = entry.fadeSpeed * dt;
        float target = 0.0F;
        // A point source behind the camera projects into the viewport mirrored: it is hidden. A
        // directional source's test point lies behind the camera when the light comes towards it.
        const bool inDepth = entry.directional || (viewport.z > 0.0F && data->cameraFar > viewport.z);
        if (inDepth && viewport.x > 0.0F && viewport.x < 1.0F && viewport.y > 0.0F && viewport.y < 1.0F)
        {
            Vector3f direction;
            float length;
            if (entry.directional)
            {
                // Points against the light's travel, back towards the source.
                direction = -entry.position;
                length = kDirectionalFlareRayLength;
            }
            else
            {
                const Vector3f offset = entry.position - data->cameraPosition;
                length = Magnitude(offset);
                direction = length > 0.0F ? offset / length : Vector3f(0.0F, 0.0F, 1.0F);
            }
            // Visible unless the ray hits something. Without a raycast interface nothing can block
            // the flare, and inverting ignoreLayers gives the layers that can.
            target = 1.0F;
            RaycastHit hit;
            if (raycast != nullptr && raycast->Raycast(Ray(data->cameraPosition, direction), length,
                                                       ~entry.ignoreLayers, QueryTriggerInteraction(0), hit))
                target = 0.0F;
        }
        float& value = *data->visibilities[k];
        // Fades out at half the speed of fading in. With fadeSpeed 3 and a frame of 0.1 s the step
        // is 0.3: 0 rises to 0.3, 0.6, 0.9, then 1, while 1 falls to 0.85, then 0.7.
        if (target > value)
            value = std::min(value + step, 1.0F);
        else if (value > target)
            value = std::max(value - step * 0.5F, 0.0F);
    }
    // Update allocates one such record per job and keeps no use for it, so the job frees its own.
    TAVLO_DELETE(data, kMemTempJobAlloc);
}

// Writes the four corners around p in camera space: e, its opposite, and e turned a quarter both
// ways. With e = (h, h) this is an upright square of side 2h; with e = (d, 0) it is a diamond
// whose diagonal follows the x axis.
void FlareManager::SetupMonoFlareElement(FlareVertex* out, const Vector2f& e, const Vector2f& uvA, const Vector2f& uvB,
                                         ColorRGBA32 color, const Vector3f& p)
{
    out[0] = {Vector3f(p.x - e.x, p.y - e.y, p.z), color, Vector2f(uvB.x, uvA.y)};
    out[1] = {Vector3f(p.x + e.y, p.y - e.x, p.z), color, uvA};
    out[2] = {Vector3f(p.x + e.x, p.y + e.y, p.z), color, Vector2f(uvA.x, uvB.y)};
    out[3] = {Vector3f(p.x - e.y, p.y + e.x, p.z), color, uvB};
}

// Writes the quad in world space, turned towards the camera position, so that one set of vertices
// serves both eyes. The basis looks from the element back at the camera, and the horizontal
// texture coordinates are swapped against the mono corners.
void FlareManager::SetupStereoFlareElement(FlareVertex* out, const Vector2f& e, const Vector2f& uvA,
                                           const Vector2f& uvB, ColorRGBA32 color, const Matrix4x4f& cameraToWorld,
                                           const Vector3f& w, bool rotate)
{
    const Vector3f forward = cameraToWorld.GetPosition() - w;
    const Vector3f up = rotate ? Vector3f(0.0F, 1.0F, 0.0F) : cameraToWorld.GetAxisY();
    Matrix3x3f basis;
    // With rotate set, the up vector is world y, which gives no basis when the camera is straight
    // above or below the element; the x axis then takes its place.
    if (!LookRotationToMatrix(forward, up, &basis))
        LookRotationToMatrix(forward, rotate ? Vector3f(1.0F, 0.0F, 0.0F) : up, &basis);
    const Vector3f r = basis.GetColumn(0), u = basis.GetColumn(1);
    out[0] = {w - r * e.x - u * e.y, color, uvA};
    out[1] = {w + r * e.y - u * e.x, color, Vector2f(uvB.x, uvA.y)};
    out[2] = {w + r * e.x + u * e.y, color, uvB};
    out[3] = {w - r * e.y + u * e.x, color, Vector2f(uvA.x, uvB.y)};
}

// Writes four vertices per element, in element order. It reads only the copied record and the
// active colour space, so it can run as a job while the manager's lists change.
void FlareManager::WriteFlareGeometry(const FlareGeometryData& r, FlareVertex* out)
{
    const Vector3f s = r.directional ? r.worldToCamera.MultiplyVector3(r.position * -r.flareDistance)
                                     : r.worldToCamera.MultiplyPoint3(r.position);
    const float axisLength = std::sqrt(s.x * s.x + s.y * s.y);
    // A source at the screen centre has no direction to rotate towards, so the x axis is used and
    // a division by zero avoided.
    const Vector2f axis = axisLength > 0.00001F ? Vector2f(s.x / axisLength, s.y / axisLength) : Vector2f(1.0F, 0.0F);
    float b = r.brightness;
    if (r.useFog)
    {
        // Squared exponential fog, in which the sign of the depth drops out: density 0.01 at depth
        // 100 gives x = 1 and a factor of about 0.37.
        const float x = r.fogDensity * s.z;
        b *= std::exp(-(x * x));
    }
    // The tint is scaled by the gamma value g, the zoomed size by the plain b.
    const float g = LinearToGammaSpace(b);
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    const Flare::FlareElement* elements = r.GetElements();
    for (int32_t i = 0; i < r.elementCount; ++i, out += 4)
    {
        const Flare::FlareElement& e = elements[i];
        const FlareImageRect rect = GetFlareImageRect(r.textureLayout, e.m_ImageIndex, r.halfTexel);
        // The rectangle counts y from the top and texture coordinates from the bottom. uvA is the
        // image's top left corner, uvB its bottom right.
        const Vector2f uvA(rect.left, 1.0F - rect.top), uvB(rect.right, 1.0F - rect.bottom);
        // Growing with depth cancels the perspective shrinking, so the size on screen does not
        // depend on distance: size 0.5 at depth 10 gives a half extent of 0.05. A negative depth
        // makes h negative, which turns the quad by half a turn.
        float h = e.m_Size * s.z * 0.01F;
        if (e.m_Zoom)
            h *= b;
        // The rotated extent is a half diagonal, and 1.4 is close to the square root of 2, so the
        // quad keeps about the same size as the upright one while its diagonal points along the
        // flare's axis.
        const Vector2f extent = e.m_Rotate ? Vector2f(1.4F * h * axis.x, 1.4F * h * axis.y) : Vector2f(h, h);
        ColorRGBAf c;
        if (e.m_UseLightColor)
        {
            c = ColorRGBAf(e.m_Color.r * r.color.r, e.m_Color.g * r.color.g, e.m_Color.b * r.color.b,
                           e.m_Color.a * r.color.a);
            if (e.m_Fade)
                c = ColorRGBAf(c.r * g, c.g * g, c.b * g, c.a * g);
        }
        else
            c = ColorRGBAf(e.m_Color.r * g, e.m_Color.g * g, e.m_Color.b * g, e.m_Color.a * g);
        ColorRGBA32 packed = PackFlareColor(c);
        if (linear)
        {
            // The colours were mixed in gamma space, so red, green and blue are converted for
            // linear rendering. Alpha stays as it is.
            for (int k = 0; k < 3; ++k)
                packed[k] = PackFlareChannel(GammaToLinearSpace(float(packed[k]) / 255.0F));
        }
        // Scales x and y but keeps the depth, so the elements line up on screen. Position 0 gives
        // the source, 1 gives (0, 0), the screen centre, and 2 gives (-s.x, -s.y), its mirror
        // image.
        const float along = 1.0F - e.m_Position;
        const Vector3f centre(along * s.x, along * s.y, s.z);
        if (r.stereo)
            SetupStereoFlareElement(out, extent, uvA, uvB, packed, r.cameraToWorld,
                                    r.cameraToWorld.MultiplyPoint3(centre), e.m_Rotate);
        else
            SetupMonoFlareElement(out, extent, uvA, uvB, packed, centre);
    }
}

// Job entry for one flare: index picks the output and the record offset, both in the order
// RenderFlares laid them out. Nothing is written when the output has no vertex memory.
void FlareManager::RenderGeometryJob(DynamicVBOGeometryJobData* data, unsigned int index)
{
    FlareVertex* vertices = static_cast<FlareVertex*>(data->outputs[index].vertexData);
    if (vertices == nullptr)
        return;
    // RenderFlares places this view directly behind the header, in the same block.
    const FlareGeometryJobData& batch = *reinterpret_cast<const FlareGeometryJobData*>(data + 1);
    WriteFlareGeometry(*reinterpret_cast<const FlareGeometryData*>(batch.records + batch.offsets[index]), vertices);
}

// Looks the material up by its stored ID on each call and lets the graphics settings create it
// when needed. Returns null, and stores 0, when there is none.
Material* FlareManager::LoadFlareMaterial()
{
    Material* material = dynamic_cast<Material*>(Object::IDToPointer(flareMaterial));
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
        settings->GetBuiltinShaderSettings(GraphicsSettings::kLensFlare).CreateMaterialIfNeeded(&material, 1);
    flareMaterial = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

// Frees header, outputs, offsets and records together, since they share one allocation.
void FlareManager::ReleaseGeometryJobMem(DynamicVBOGeometryJobData* data)
{
    TAVLO_FREE(kMemTempJobAlloc, data);
}

namespace
{
// Rounds up to a multiple of alignment, which must be a power of two for the mask to work: 40
// bytes at 16 become 55 with the low four bits cleared, so 48.
size_t AlignFlareBlock(size_t bytes, size_t alignment)
{
    return (bytes + alignment - 1) & ~(alignment - 1);
}

// Position (3 floats), colour (4 bytes), first texture coordinates (2 floats); the declaration for
// the channels the shader reads.
const uint32_t kFlareChannelMask =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);

VertexDeclaration* FlareVertexDeclaration(const ChannelAssigns& channels)
{
    VertexChannelsInfo layout{};
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelColor] = ChannelInfo{0, 12, kChannelFormatColor, 4};
    layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 16, kChannelFormatFloat, 2};
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetMeshVertexFormat(layout);
    return format != nullptr ? format->GetVertexDeclaration(channels.GetSourceMap()) : nullptr;
}

// One flare that passed the checks of RenderFlares. The pointers are meant for that one call and
// are not kept.
struct DrawableFlare
{
    const FlareManager::FlareEntry* entry;
    const Flare* flare;
    Texture* texture;
    float visibility;
};
} // namespace

// Updates, gathers, schedules and draws the flares of the current camera. The list of drawable
// flares fixes the order of the records, the vertices and the draws, which must all agree.
void FlareManager::RenderFlares(const Matrix4x4f& worldToCamera)
{
    Material* material = LoadFlareMaterial();
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    Camera* camera = GetRenderManager().GetCurrentCameraPtr();
    if (shader == nullptr || camera == nullptr)
        return;
    const int subShader = shader->GetActiveSubShaderIndex();
    Matrix4x4f cameraToWorld;
    InvertMatrix4x4_Full(worldToCamera.GetPtr(), cameraToWorld.GetPtr());
    const RenderSettings* settings = GetRenderSettingsPtr();
    const float fogDensity = settings != nullptr && settings->GetUseFog() ? settings->GetFogDensity() : 0.0F;
    // Places a directional flare past the near plane: with a unit direction straight ahead its
    // depth is twice the near distance.
    const float flareDistance = 2.0F * camera->GetNear();
    const bool stereo = camera->GetStereoEnabled();

    // Has to run before the visibilities are read below, so that the flares are drawn with this
    // frame's values.
    Update();
    const auto record = cameraVisibility.find(camera);
    if (flares.empty() || record == cameraVisibility.end())
        return;

    dynamic_array<DrawableFlare> drawable(kMemTempAlloc);
    size_t elementTotal = 0;
    for (size_t i = 0; i < flares.size(); ++i)
    {
        const FlareEntry& entry = flares[i];
        const float visibility = record->second[i];
        if (!entry.used || !(visibility > 0.0F))
            continue;
        const Flare* flare = PPtr<Flare>(entry.flareID);
        Texture* texture = flare != nullptr ? static_cast<Texture*>(flare->m_FlareTexture) : nullptr;
        if (texture == nullptr)
            continue;
        drawable.push_back({&entry, flare, texture, visibility});
        elementTotal += flare->m_Elements.size();
    }
    if (drawable.empty())
        return;

    // One block: the header, the batch's view of the records, one output and one offset per flare,
    // then the records with their elements.
    const size_t count = drawable.size();
    const size_t outputsAt = AlignFlareBlock(sizeof(DynamicVBOGeometryJobData) + sizeof(FlareGeometryJobData), 16);
    const size_t offsetsAt = outputsAt + AlignFlareBlock(sizeof(DynamicVBOGeometryJobOutput) * count, 16);
    const size_t recordsAt = offsetsAt + AlignFlareBlock(sizeof(int32_t) * count, 16);
    const size_t total =
        recordsAt + sizeof(FlareGeometryData) * count + sizeof(Flare::FlareElement) * elementTotal;
    uint8_t* block = static_cast<uint8_t*>(TAVLO_MALLOC_ALIGNED(kMemTempJobAlloc, total, 16));
    if (block == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    DynamicVBOGeometryJobData* data = new (block) DynamicVBOGeometryJobData();
    data->outputs = reinterpret_cast<DynamicVBOGeometryJobOutput*>(block + outputsAt);
    int32_t* offsets = reinterpret_cast<int32_t*>(block + offsetsAt);
    uint8_t* records = block + recordsAt;
    // offsets count bytes from records, because records differ in length with their number of
    // elements.
    new (data + 1) FlareGeometryJobData{offsets, records};
    data->userData = data + 1;
    data->fence = device.GetGeometryJobFenceIDs().CreateID();
    size_t at = 0;
    for (size_t k = 0; k < count; ++k)
    {
        const DrawableFlare& d = drawable[k];
        const uint32_t elements = uint32_t(d.flare->m_Elements.size());
        FlareGeometryData* r = new (records + at) FlareGeometryData();
        r->worldToCamera = worldToCamera;
        r->cameraToWorld = cameraToWorld;
        // Visibility enters as brightness, so a fading flare dims and its zoomed elements shrink.
        r->brightness = d.entry->brightness * d.visibility;
        r->color = d.entry->color;
        r->textureLayout = d.flare->m_TextureLayout;
        r->fogDensity = fogDensity;
        r->flareDistance = flareDistance;
        r->directional = d.entry->directional;
        r->useFog = d.flare->m_UseFog;
        r->position = d.entry->position;
        float hx = 0.0F, hy = 0.0F;
        d.texture->GetNpotTexelSize(hx, hy);
        // Half a texel of inset keeps filtering from picking up the neighbouring image in the
        // texture.
        r->halfTexel = Vector2f(hx * 0.5F, hy * 0.5F);
        r->elementCount = int32_t(elements);
        r->stereo = stereo;
        // Copies the elements so that the geometry job never touches the flare asset.
        std::copy(d.flare->m_Elements.begin(), d.flare->m_Elements.end(), r->GetElements());
        offsets[k] = int32_t(at);
        // With 3 elements in the first flare, the second record starts at the record size plus 96
        // bytes.
        at += sizeof(FlareGeometryData) + sizeof(Flare::FlareElement) * elements;
        DynamicVBOGeometryJobOutput& output = data->outputs[k];
        output = DynamicVBOGeometryJobOutput();
        output.vertexCount = 4 * elements;
        output.vertexStride = sizeof(FlareVertex);
    }
    // Copied out before scheduling, because the block then belongs to the jobs and
    // ReleaseGeometryJobMem may already have freed it.
    const UniqueSmallID fence = data->fence;
    DynamicVBOChunkHandle chunk;
    device.ScheduleDynamicVBOGeometryJobsInternal(&RenderGeometryJob, &ReleaseGeometryJobMem, data, uint32_t(count),
                                                  kPrimitiveQuads, &chunk);
    device.PutGeometryJobFence(fence);

    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f savedView = device.GetViewMatrix();
    // Mono vertices are already in camera space and need no view transform. Stereo vertices are in
    // world space and keep the device's view.
    if (!stereo)
        device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);

    const Lumivex::FastPropertyName flareTexture("_FlareTexture");
    ShaderPassContext& context = GetDefaultPassContext();
    const ChannelAssigns* channels = nullptr;
    uint32_t pending = 0, offset = 0;
    const Texture* previous = nullptr;
    // Draws the pending run of quads, six indices per four vertices, and moves on to the next run.
    // Two flares of 3 and 1 elements with different textures give 12 vertices at byte 0, then 4 at
    // byte 288.
    const auto draw = [&]()
    {
        if (pending == 0 || channels == nullptr)
            return;
        DynamicVBO::DrawParams params;
        params.stride = sizeof(FlareVertex);
        params.vertexOffset = offset;
        params.vertexCount = pending;
        params.indexOffset = 0;
        params.indexCount = pending / 4 * 6;
        device.GetDynamicVBO().DrawChunk(chunk, *channels, kFlareChannelMask, FlareVertexDeclaration(*channels),
                                         &params, 1);
        offset += pending * uint32_t(sizeof(FlareVertex));
    };
    for (const DrawableFlare& d : drawable)
    {
        // Only neighbours in the list share a draw: textures A, B, A take three. The waiting run
        // must be drawn before the new texture and pass are set, or it would be drawn with them.
        if (d.texture != previous)
        {
            draw();
            context.properties.SetTexture(flareTexture, d.texture);
            channels = material->SetPassSlow(0, context, subShader, true);
            previous = d.texture;
            pending = 0;
        }
        pending += 4 * uint32_t(d.flare->m_Elements.size());
    }
    // The loop draws a run only when the texture changes, so the last one is still waiting here.
    draw();

    if (!stereo)
        device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

// Draws nothing for a camera without a visibility record. The check uses the argument while
// RenderFlares works on the render manager's current camera, so the caller must pass that same
// camera.
void RenderCameraFlares(Camera& camera, const Matrix4x4f& worldToCamera)
{
    FlareManager& manager = GetFlareManager();
    if (manager.HasCamera(camera))
        manager.RenderFlares(worldToCamera);
}
