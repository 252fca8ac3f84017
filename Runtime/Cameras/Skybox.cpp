/*
 * Draws the sky around a camera in one of two shapes: an unlit material with six passes gets a
 * cube, one pass per face, and other materials get a finely divided sphere, drawn once for each
 * suitable pass. RenderSkybox sets the matrices, publishes the sun through SetupSun and then
 * chooses the shape. Geometry and vertex formats are created on first use and kept in file-level
 * statics; the buffers go when ReleaseSkyboxVertexBuffers is called, the formats at runtime
 * cleanup. The sphere's vertex count is known only once its buffer has been built, so the buffer
 * must be requested first.
 */
#include "Runtime/Cameras/Skybox.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/DrawCaches.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Modules/Interfaces/IVRDevice.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Lighting/ForwardLights.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectTransfer.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderUtilities.h"

TAVLO_IMPLEMENT_CLASS(Skybox, "Skybox", "", 45, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Skybox)

int32_t Skybox::s_DisableSun = 0;

namespace
{
// Every byte is 255, so the colour is opaque white in any channel order.
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Face f: c0 (0, 1), c1 (1, 1), c2 (1, 0), c3 (0, 0) as the triangles (c0, c1, c2) and (c0, c2, c3).
// clang-format off
#define SKYBOX_FACE(x0, y0, z0, x1, y1, z1, x2, y2, z2, x3, y3, z3)                                                 \
    {x0, y0, z0, kWhite, 0, 1}, {x1, y1, z1, kWhite, 1, 1}, {x2, y2, z2, kWhite, 1, 0}, {x0, y0, z0, kWhite, 0, 1},   \
        {x2, y2, z2, kWhite, 1, 0}, {x3, y3, z3, kWhite, 0, 0}
// Face f fills vertices 6f to 6f + 5, and RenderSingleFace uses the same number as the pass index.
// The order of the rows therefore decides which pass lands on which side: pass 0 is +z, pass 5 is
// -y.
const SkyboxGenerator::SixFaceVertex kSkyboxVB[SkyboxGenerator::kSixFaceVertexCount] = {
    SKYBOX_FACE(-1, 1, 1, 1, 1, 1, 1, -1, 1, -1, -1, 1),         // +z
    SKYBOX_FACE(1, 1, -1, -1, 1, -1, -1, -1, -1, 1, -1, -1),     // -z
    SKYBOX_FACE(1, 1, 1, 1, 1, -1, 1, -1, -1, 1, -1, 1),         // +x
    SKYBOX_FACE(-1, 1, -1, -1, 1, 1, -1, -1, 1, -1, -1, -1),     // -x
    SKYBOX_FACE(-1, 1, -1, 1, 1, -1, 1, 1, 1, -1, 1, 1),         // +y
    SKYBOX_FACE(-1, -1, 1, 1, -1, 1, 1, -1, -1, -1, -1, -1)};    // -y
#undef SKYBOX_FACE
// clang-format on
static_assert(sizeof(kSkyboxVB) == SkyboxGenerator::kSixFaceVertexCount * SkyboxGenerator::kSixFaceVertexSize,
              "the cube is 36 vertices of 24 bytes");

// An octahedron as eight separate triangles without shared vertices: the first four meet at the
// top, the last four at the bottom, and their bases lie on the horizon.
const float kOctaVerts[24][3] = {{0, 1, 0},  {0, 0, -1}, {1, 0, 0},  {0, 1, 0},  {1, 0, 0},  {0, 0, 1},
                                 {0, 1, 0},  {0, 0, 1},  {-1, 0, 0}, {0, 1, 0},  {-1, 0, 0}, {0, 0, -1},
                                 {0, -1, 0}, {1, 0, 0},  {0, 0, -1}, {0, -1, 0}, {0, 0, 1},  {1, 0, 0},
                                 {0, -1, 0}, {-1, 0, 0}, {0, 0, 1},  {0, -1, 0}, {0, 0, -1}, {-1, 0, 0}};

// The field order and sizes must match the format from GetCubemapSkyboxVertexFormat: 12 bytes of
// position, 4 of colour and 12 of three-part texture coordinate.
struct SphereVertex
{
    float x, y, z;
    uint32_t color;
    float u, v, w;
};
static_assert(sizeof(SphereVertex) == SkyboxGenerator::kSphereVertexSize, "a sphere vertex is 28 bytes");

GfxBuffer* s_SkyboxVB = nullptr;
MeshVertexFormat* s_SkyboxVertexFormat = nullptr;
GfxBuffer* s_SkyboxVBUVW = nullptr;
// Stays 0 until GetCubemapSkyboxVB has filled the sphere buffer.
int s_CubemapSkyboxVertexCount = 0;
MeshVertexFormat* s_CubemapSkyboxVertexFormat = nullptr;

// The formats live in the vertex-format manager, which goes with the runtime: forget them with it.
void ForgetSkyboxVertexFormats(void*)
{
    // The pointers are only dropped, not deleted; the next getter call asks the manager again.
    s_SkyboxVertexFormat = nullptr;
    s_CubemapSkyboxVertexFormat = nullptr;
}
// No initialise function is given, because the formats are fetched on demand.
RegisterRuntimeInitializeAndCleanup s_SkyboxFormatsRegistration(nullptr, ForgetSkyboxVertexFormats);

Vector3f Normalised(const Vector3f& v)
{
    // The vector must not have zero length, since the division is unchecked.
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return Vector3f(v.x / length, v.y / length, v.z / length);
}

Vector3f Midpoint(const Vector3f& a, const Vector3f& b)
{
    // Pushes the midpoint back out to the unit sphere: (1, 0, 0) and (0, 0, 1) average to (0.5, 0,
    // 0.5) and become about (0.707, 0, 0.707). The two points must not be opposite each other, as
    // their average would be zero.
    return Normalised(Vector3f(a.x * 0.5f + b.x * 0.5f, a.y * 0.5f + b.y * 0.5f, a.z * 0.5f + b.z * 0.5f));
}

float SquaredDistance(const Vector3f& a, const Vector3f& b)
{
    const Vector3f d(a.x - b.x, a.y - b.y, a.z - b.z);
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

void Subdivide(const std::vector<Vector3f>& in, std::vector<Vector3f>& out)
{
    // The output is cleared before the input is read, so the two must be different vectors;
    // callers swap them after each round.
    out.clear();
    out.reserve(in.size() * 4);
    for (size_t i = 0; i + 2 < in.size(); i += 3)
    {
        const Vector3f& a = in[i];
        const Vector3f& b = in[i + 1];
        const Vector3f& c = in[i + 2];
        const Vector3f ab = Midpoint(a, b), bc = Midpoint(b, c), ca = Midpoint(c, a);
        // Three corner triangles and the middle one, each wound like the original, so face culling
        // treats the new triangles the same way.
        for (const Vector3f& v : {a, ab, ca, ab, b, bc, bc, ca, ab, c, ca, bc})
            out.push_back(v);
    }
}

// Splits triangles lying within the threshold of the horizon in three, by the pair of vertices whose
// heights differ least as the base, keeping the winding.
void SplitNearHorizon(const std::vector<Vector3f>& in, float threshold, std::vector<Vector3f>& out)
{
    out.clear();
    out.reserve(in.size() * 2);
    for (size_t i = 0; i + 2 < in.size(); i += 3)
    {
        const Vector3f& p0 = in[i];
        const Vector3f& p1 = in[i + 1];
        const Vector3f& p2 = in[i + 2];
        // One vertex outside the band is enough to keep the whole triangle as it is.
        if (std::fabs(p0.y) > threshold || std::fabs(p1.y) > threshold || std::fabs(p2.y) > threshold)
        {
            out.push_back(p0);
            out.push_back(p1);
            out.push_back(p2);
            continue;
        }
        const float d12 = std::fabs(p1.y - p2.y), d10 = std::fabs(p1.y - p0.y), d20 = std::fabs(p2.y - p0.y);
        Vector3f b, c, s;
        // Heights 0, 0.1 and 0.4 differ least between p0 and p1, so those form the base and p2
        // becomes the apex s. Each branch assigns a rotation of (p0, p1, p2), never a swap, which
        // is what preserves the winding. Ties fall through to the last branch.
        if (d12 > d10 && d20 > d10)
            b = p0, c = p1, s = p2;
        else if (d10 > d12 && d20 > d12)
            b = p1, c = p2, s = p0;
        else
            b = p2, c = p0, s = p1;
        // Only the two sides rising from the base are cut; the nearly level base stays whole, so
        // detail is added mainly in height.
        const Vector3f m1 = Midpoint(b, s), m2 = Midpoint(c, s);
        for (const Vector3f& v : {s, m1, m2})
            out.push_back(v);
        // Below the apex triangle a four-sided piece remains. It is cut along the shorter
        // diagonal, m1 to c here and m2 to b otherwise, which avoids long thin triangles.
        if (SquaredDistance(m2, b) > SquaredDistance(m1, c))
        {
            for (const Vector3f& v : {m1, b, c, m2, m1, c})
                out.push_back(v);
        }
        else
        {
            for (const Vector3f& v : {m2, m1, b, m2, b, c})
                out.push_back(v);
        }
    }
}

// The passes a sphere sky draws: normal passes lit always, per vertex or as forward base.
bool IsSpherePass(const Lumivex::Pass& pass)
{
    const int mode = pass.GetLightMode();
    return pass.GetType() == Lumivex::kPassTypeNormal &&
           (mode == Lumivex::kPassAlways || mode == Lumivex::kPassVertex || mode == Lumivex::kPassForwardBase);
}

Lumivex::SubShader* ActiveSubShader(Shader* shader)
{
    // Null covers a missing shader, one without a parsed form or subshaders, and an active index
    // out of range; both drawing functions then draw nothing.
    const Lumivex::IntShader* form = shader != nullptr ? shader->GetLumivexShader() : nullptr;
    if (form == nullptr || form->GetSubShaderCount() == 0)
        return nullptr;
    const int index = shader->GetActiveSubShaderIndex();
    if (index < 0 || index >= form->GetSubShaderCount())
        return nullptr;
    return &form->GetSubShader(index);
}

void DrawSkyBuffer(GfxDevice& device, GfxBuffer* buffer, uint32_t stride, MeshVertexFormat* format,
                   const ChannelAssigns& channels, uint32_t firstVertex, uint32_t vertexCount)
{
    if (buffer == nullptr || format == nullptr)
        return;
    // The channels the pass reads choose the vertex declaration, so the same buffer serves passes
    // with different inputs.
    const uint32_t requested = channels.m_SourceMap;
    MeshBuffers buffers;
    buffers.vertexStreamCount = 1;
    buffers.vertexStreams[0].buffer = buffer;
    buffers.vertexStreams[0].stride = stride;
    buffers.vertexDecl = format->GetVertexDeclaration(requested, nullptr);
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangles;
    range.firstVertex = firstVertex;
    range.vertexCount = vertexCount;
    // Receives both the requested and the available channels so that inputs the sky's vertices
    // lack can be supplied. It has to run before the draw, which reads the stream count and
    // declaration from the same structure.
    AddDefaultStreamsToMeshBuffers(device, buffers, range, requested, format->GetAvailableChannels());
    device.DrawBuffers(nullptr, buffers.vertexStreams, int(buffers.vertexStreamCount), &range, 1, buffers.vertexDecl,
                       channels);
}

ShaderPassContext& SkyPassContext()
{
    // Uses the shared pass context when there is one, so the sky sees the keywords set there, and
    // the default one otherwise.
    return g_SharedPassContext != nullptr ? *g_SharedPassContext : GetDefaultPassContext();
}
} // namespace

namespace SkyboxGenerator
{
const SixFaceVertex* GetSixFaceSkyboxVertices()
{
    return kSkyboxVB;
}

int BuildCubemapSkyboxPositions(Vector3f* out, int capacity)
{
    // Works in two vectors that are swapped after each step, so current holds the latest mesh.
    std::vector<Vector3f> current, next;
    current.reserve(24);
    for (const auto& v : kOctaVerts)
        current.push_back(Normalised(Vector3f(v[0], v[1], v[2])));
    // Each round multiplies the triangles by four: 8, 32, 128, then 512, or 1536 vertices before
    // the horizon is refined.
    for (int pass = 0; pass < 3; ++pass)
    {
        Subdivide(current, next);
        current.swap(next);
    }
    // The wide band goes first and the narrow one inside it second, so a triangle close to the
    // horizon can become three and then nine. The mesh ends up finest where the sky's colour tends
    // to change fastest with height.
    for (float threshold : {0.5f, 0.25f})
    {
        SplitNearHorizon(current, threshold, next);
        current.swap(next);
    }
    // The full count is returned even when capacity cuts the copy short or out is null, so a
    // caller can ask for the size first and fetch the positions in a second call.
    const int count = int(current.size());
    if (out != nullptr)
        for (int i = 0; i < count && i < capacity; ++i)
            out[i] = current[size_t(i)];
    return count;
}

GfxBuffer* GetSixFaceSkyboxVB()
{
    // If creation fails, the pointer stays null and the next call tries again.
    if (s_SkyboxVB == nullptr)
    {
        GfxDevice& device = GetGfxDevice();
        s_SkyboxVB = device.CreateVertexBuffer();
        if (s_SkyboxVB != nullptr)
            device.UpdateBuffer(s_SkyboxVB, 0, kGfxBufferLabelDefault, sizeof(kSkyboxVB), kSkyboxVB, 0);
    }
    return s_SkyboxVB;
}

MeshVertexFormat* GetSixFaceSkyboxVertexFormat()
{
    // Fetched again after the cleanup callback has cleared the pointer.
    if (s_SkyboxVertexFormat == nullptr)
        s_SkyboxVertexFormat = GetMeshVertexFormatManager().GetDefault(kSkyboxChannelMask);
    return s_SkyboxVertexFormat;
}

GfxBuffer* GetCubemapSkyboxVB()
{
    // A buffer that exists was filled by an earlier call, which also stored the matching vertex
    // count.
    if (s_SkyboxVBUVW != nullptr)
        return s_SkyboxVBUVW;
    GfxDevice& device = GetGfxDevice();
    s_SkyboxVBUVW = device.CreateVertexBuffer();
    if (s_SkyboxVBUVW == nullptr)
        return nullptr;
    // The mesh is generated twice, once to learn its size and once to fill the array; this happens
    // only when the buffer is created.
    const int count = BuildCubemapSkyboxPositions(nullptr, 0);
    std::vector<Vector3f> positions(static_cast<size_t>(count));
    BuildCubemapSkyboxPositions(positions.data(), count);
    std::vector<SphereVertex> vertices(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& p = positions[size_t(i)];
        // On a unit sphere around the origin the position is also the view direction, so it
        // doubles as a three-part texture coordinate for cube map lookups.
        vertices[size_t(i)] = {p.x, p.y, p.z, kWhite, p.x, p.y, p.z};
    }
    device.UpdateBuffer(s_SkyboxVBUVW, 0, kGfxBufferLabelDefault, vertices.size() * sizeof(SphereVertex),
                        vertices.data(), 0);
    s_CubemapSkyboxVertexCount = count;
    return s_SkyboxVBUVW;
}

MeshVertexFormat* GetCubemapSkyboxVertexFormat()
{
    if (s_CubemapSkyboxVertexFormat == nullptr)
    {
        // Starts from a copy of the default layout and widens only the first texture coordinate to
        // three components. With fewer, the format would no longer match the 28-byte SphereVertex.
        VertexChannelsLayout layout = VertexLayouts::kVertexChannelsDefault;
        layout.channels[kShaderChannelTexCoord0].dimension = 3;
        VertexChannelsInfo channels{};
        BuildSingleStreamChannelInfo(kSkyboxChannelMask, layout, channels.channels);
        s_CubemapSkyboxVertexFormat = GetMeshVertexFormatManager().GetMeshVertexFormat(channels);
    }
    return s_CubemapSkyboxVertexFormat;
}

int GetCubemapSkyboxVertexCount()
{
    // Does not build anything itself, so it must be read after GetCubemapSkyboxVB.
    return s_CubemapSkyboxVertexCount;
}

void ReleaseSkyboxVertexBuffers()
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    if (s_SkyboxVB != nullptr)
        device.DeleteBuffer(s_SkyboxVB);
    if (s_SkyboxVBUVW != nullptr)
        device.DeleteBuffer(s_SkyboxVBUVW);
    // Clearing the pointers makes the next getter call create and fill new buffers instead of
    // handing out deleted ones.
    s_SkyboxVB = nullptr;
    s_SkyboxVBUVW = nullptr;
}
} // namespace SkyboxGenerator

void Skybox::SetupSun(const Camera&, GfxDevice& device)
{
    // These values stand when there is no sun: a fixed direction and black, so a lit sky shader
    // shows no sun.
    Vector3f direction(0.0f, 0.0f, -1.0f);
    ColorRGBAf colour(0.0f, 0.0f, 0.0f, 0.0f);
    const RenderSettings* settings = GetRenderSettingsPtr();
    if (const Light* sun = settings != nullptr ? settings->GetSun() : nullptr)
    {
        // A light shines along its local +z, so its local -z turned into world space points back
        // towards the sun. Without a transform the default direction is kept.
        GameObject* go = sun->GetGameObjectPtr();
        if (const Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr)
            direction = transform->TransformDirection(Vector3f(0.0f, 0.0f, -1.0f));
        // A nonzero s_DisableSun removes only the colour; the direction is still published, so
        // shaders that use it for the sky gradient keep working.
        if (s_DisableSun == 0)
            colour = sun->GetLightData().m_VertexLight.color;
    }
    int lightPos = -1, lightColor = -1;
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    // The w of 0 marks the value as a direction rather than a position.
    if (IsVectorBuiltinParam("_WorldSpaceLightPos0", &lightPos))
        builtins.SetVectorParam(lightPos, Vector4f(direction.x, direction.y, direction.z, 0.0f));
    if (IsVectorBuiltinParam("_LightColor0", &lightColor))
        builtins.SetVectorParam(lightColor, Vector4f(colour.r, colour.g, colour.b, colour.a));
    // Clears vertex lights and ambient harmonics, which could otherwise carry over from objects
    // drawn earlier and tint the sky.
    SetupVertexLightShaderParams(0, nullptr, SkyPassContext());
    SphericalHarmonicsL2 none;
    none.SetZero();
    ApplySHConstants(device, none);
}

void Skybox::RenderSingleFace(Material* material, int face)
{
    if (material == nullptr || face < 0 || face > 5)
        return;
    GfxDevice& device = GetGfxDevice();
    GfxBuffer* buffer = SkyboxGenerator::GetSixFaceSkyboxVB();
    Shader* shader = material->GetShader();
    Lumivex::SubShader* subShader = ActiveSubShader(shader);
    // The face number is also the pass number, so a subshader with fewer passes simply leaves the
    // remaining faces undrawn.
    if (subShader == nullptr || face >= subShader->GetValidPassCount())
        return;
    Lumivex::Pass* pass = subShader->GetPass(face);
    if (pass == nullptr || pass->GetType() != Lumivex::kPassTypeNormal)
        return;
    const ChannelAssigns* channels = material->SetPassFast(*pass, SkyPassContext(), shader, face, true);
    if (channels == nullptr)
        return;
    // Face 2 starts at vertex 12 and draws 12 to 17, the +x side.
    DrawSkyBuffer(device, buffer, SkyboxGenerator::kSixFaceVertexSize, SkyboxGenerator::GetSixFaceSkyboxVertexFormat(),
                  *channels, uint32_t(6 * face), 6);
}

void Skybox::RenderAllFaces(Material* material)
{
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    // Must come before the vertex count is read below, because building the buffer is what sets
    // the count.
    GfxBuffer* buffer = SkyboxGenerator::GetCubemapSkyboxVB();
    Shader* shader = material->GetShader();
    Lumivex::SubShader* subShader = ActiveSubShader(shader);
    if (subShader == nullptr)
        return;
    // The index is used for both the material and the subshader, so the loop stops at the smaller
    // of the two counts.
    const int passCount = std::min(material->GetPassCount(), subShader->GetValidPassCount());
    const uint32_t vertexCount = uint32_t(SkyboxGenerator::GetCubemapSkyboxVertexCount());
    for (int i = 0; i < passCount; ++i)
    {
        Lumivex::Pass* pass = subShader->GetPass(i);
        // An unsuitable or failing pass is skipped without ending the loop, so the later passes
        // still draw over the same sphere.
        if (pass == nullptr || !IsSpherePass(*pass))
            continue;
        const ChannelAssigns* channels = material->SetPassFast(*pass, SkyPassContext(), shader, i, true);
        if (channels == nullptr)
            continue;
        DrawSkyBuffer(device, buffer, SkyboxGenerator::kSphereVertexSize,
                      SkyboxGenerator::GetCubemapSkyboxVertexFormat(), *channels, 0, vertexCount);
    }
}

void Skybox::RenderSkybox(Material* material, const Camera& camera)
{
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    // Taken before any matrix is changed, since both branches below overwrite the world matrix and
    // one also the projection.
    DeviceMVPMatricesState saved(device);
    IVRDevice* vr = camera.GetStereoEnabled() ? GetIVRDevice() : nullptr;
    if (vr != nullptr && !vr->GetIsParallelProjection())
    {
        // Eyes of converging projections keep their own; the sky stays inside the far plane.
        const float scale = camera.GetFar() * 0.99f * 0.57735026f;
        // The factor 0.57735 is 1 over the square root of 3, the inverse of a unit cube's corner
        // distance. With a far plane of 1000 the scale is about 571.6, which puts the cube's
        // corners at 990, just inside; the sphere stays well within that.
        Matrix4x4f world;
        world.SetTranslate(camera.GetCameraToWorldMatrix().GetPosition());
        world.Scale(Vector3f(scale, scale, scale));
        device.SetWorldMatrix(world);
    }
    else
    {
        // Far beyond the far plane, 10000 for a far plane of 1000, which works only because the
        // projection set below does not clip there.
        const float scale = camera.GetFar() * 10.0f;
        Matrix4x4f world;
        // Centred on the camera, so moving the camera never brings the sky closer.
        world.SetTranslate(camera.GetCameraToWorldMatrix().GetPosition());
        world.Scale(Vector3f(scale, scale, scale));
        const float nearPlane = camera.GetNear() * 0.01f;
        Matrix4x4f projection;
        if (camera.GetOrthographic())
            projection.SetIdentity();
        else
            camera.GetSkyboxProjectionMatrix(nearPlane, projection);
        // The far plane at infinity, so that the scaled sky is never clipped.
        projection.Get(2, 2) = -0.999999f;
        // Makes w follow the view depth. When the matrix has 0 at (3, 3), a near plane of 0.003
        // maps to a depth of -1, and a point 10000 away to just under 1, so it stays inside the
        // clip range.
        projection.Get(3, 2) = -1.0f;
        projection.Get(2, 3) = -1.999999f * nearPlane;
        device.SetProjectionMatrix(projection);
        device.UpdateViewProjectionMatrix();
        device.SetWorldMatrix(world);
    }
    // Has to precede the draws, as the passes read the light values from the device's built-ins.
    SetupSun(camera, device);
    Shader* shader = material->GetShader();
    const Lumivex::IntShader* form = shader != nullptr ? shader->GetLumivexShader() : nullptr;
    // Six passes alone do not make a cube sky: a shader with lighting passes may reach six as
    // well, and its passes are meant for the whole sphere.
    const bool lit = form != nullptr && form->GetHasLightingPasses();
    if (material->GetPassCount() == 6 && !lit)
    {
        for (int face = 0; face < 6; ++face)
            RenderSingleFace(material, face);
    }
    else
        RenderAllFaces(material);
}

Material* Skybox::GetMaterial() const
{
    // Tests the reference before converting it, so an unset or lost material gives null, which
    // RenderSkybox accepts and ignores.
    return m_CustomSkybox.IsNull() ? nullptr : static_cast<Material*>(m_CustomSkybox);
}

void Skybox::SetMaterial(Material* material)
{
    // Stores the material's instance ID rather than a pointer, so the skybox does not own it; null
    // is stored as ID 0.
    m_CustomSkybox = PPtr<Material>(material != nullptr ? material->GetInstanceID() : 0);
}
