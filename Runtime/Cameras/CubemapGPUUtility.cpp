/*
 * Draws cubemap faces one quad at a time, with the face's corner directions as texture
 * coordinates. The blend mixes two cubemaps in a single sweep over levels and faces; the
 * convolution blurs level by level, reading from one cube while writing the other, then copies
 * levels across so that the first cube holds the result. Both keep one MaterialStateCache for the
 * whole call: its material must be set up before RenderFace, and its property sheet filled again
 * for each face. Materials and the quad's vertex buffer are shared statics made on first use and
 * dropped by separate clean-up routes.
 */
#include "Runtime/Cameras/CubemapGPUUtility.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/Skybox.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"

// Within a row one component stays fixed, the face's axis, and neighbouring corners differ in one
// component. Face 0 averages to (1, 0, 0), the direction sampled at the middle of its quad.
// Changing the order of a row turns or mirrors that face.
const float kCubemapFaceCorners[6][4][3] = {
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}}, {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}}, {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}}, {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
};

namespace
{
struct CubemapGPUUtility_Static
{
    Lumivex::FastPropertyName mainTex{"_MainTex"};
    Lumivex::FastPropertyName texel{"_Texel"};
    Lumivex::FastPropertyName level{"_Level"};
    Lumivex::FastPropertyName scale{"_Scale"};
    Lumivex::FastPropertyName radius{"_Radius"};
    Lumivex::FastPropertyName texA{"_TexA"};
    Lumivex::FastPropertyName texB{"_TexB"};
    Lumivex::FastPropertyName value{"_value"};
};

// Made per call: property names outlive no runtime start-up.
CubemapGPUUtility_Static Names()
{
    return CubemapGPUUtility_Static();
}

// Made on the first blend; the other two are made together on the first convolution. While a
// shader is not found the pointers stay null, so the next call looks again.
Material* gBlendMaterial = nullptr;
Material* gBlurMaterial = nullptr;
Material* gCopyMaterial = nullptr;

// The materials live as long as the runtime's objects: forget them with it.
void ForgetCubemapMaterials(void*)
{
    gBlendMaterial = nullptr;
    gBlurMaterial = nullptr;
    gCopyMaterial = nullptr;
}
RegisterRuntimeInitializeAndCleanup s_CubemapMaterialsRegistration(nullptr, ForgetCubemapMaterials);

Shader* FindHiddenShader(const char* name)
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    return mapper != nullptr ? mapper->FindShader(name) : nullptr;
}

// The first face's depth; every face drawn after it lies 2^-16 nearer.
constexpr float kFirstFaceDepth = 0.99998474f;
// The step applies across a whole convolution, not per level. With width 128, firstMip 1, all
// levels, all faces and finish set, 42 blurred, 24 copied and 42 remapped faces make 108 draws,
// and the last depth is still about 0.99835.
constexpr float kFaceDepthStep = 1.0f / 65536.0f;

// Draws the masked faces of rt at mip with the current material, "_MainTex" source and "_Level".
struct FaceDrawer
{
    GfxDevice& device;
    MaterialStateCache& cache;
    int faceMask;
    float z = kFirstFaceDepth;

    void DrawFaces(RenderTexture* rt, int mip, Texture* source, float level, bool blur, float texel)
    {
        const CubemapGPUUtility_Static names = Names();
        for (int face = 0; face < 6; ++face)
        {
            if ((faceMask & (1 << face)) == 0)
                continue;
            // RenderFace empties the sheet after applying it, so these values have to be set
            // inside the loop; set once before it, they would reach the first drawn face and no
            // other.
            cache.properties.SetTexture(names.mainTex, source);
            cache.properties.SetFloat(names.level, level);
            if (blur)
            {
                cache.properties.SetFloat(names.texel, texel);
                cache.properties.SetFloat(names.scale, 1.0f);
                cache.properties.SetFloat(names.radius, 3.0f);
            }
            RenderFace(device, cache, rt, mip, face, z);
            z -= kFaceDepthStep;
        }
    }
};

// The material reads its source from its own "_MainTex" on devices that bind textures only when a
// pass is set up: a change of source sets the pass up again.
void UseWithSource(MaterialStateCache& cache, Material* material, Texture* source)
{
    // Clearing cache.material is what gets past the early return in Use. Blurring between two
    // cubes changes the source at each level and so sets the pass up each time, while the remap
    // loop reads b throughout and sets it up once. A fresh cache has no material, so a source left
    // over from an earlier call still gets its pass set up.
    if (material->GetTexture(Names().mainTex) != source)
    {
        material->SetTexture(Names().mainTex, source);
        cache.material = nullptr;
    }
    cache.Use(material);
}
} // namespace

namespace
{
// The face quad is drawn from a small buffer of two triangles rather than through immediate mode,
// which devices without a streaming buffer do not draw: the corners (0, 0), (0, 1), (1, 1), (1, 0)
// carry the face's directions c0, c3, c2, c1.
struct FaceVertex
{
    // 28 bytes without padding: position, packed colour, direction. The order has to match the
    // skybox vertex format that DrawFaceQuad takes its declaration from.
    float x, y, z;
    uint32_t colour;
    float u, v, w;
};
GfxBuffer* s_FaceQuadVB = nullptr;

// Without channels, which is the case when no pass was set up, nothing is drawn. The one small
// buffer is made on the first draw and rewritten for each face, since both the directions and the
// depth change.
void DrawFaceQuad(GfxDevice& device, const ChannelAssigns* channels, const float (*c)[3], float z)
{
    if (channels == nullptr)
        return;
    if (s_FaceQuadVB == nullptr)
        s_FaceQuadVB = device.CreateVertexBuffer();
    MeshVertexFormat* format = SkyboxGenerator::GetCubemapSkyboxVertexFormat();
    if (s_FaceQuadVB == nullptr || format == nullptr)
        return;
    const uint32_t white = 0xFFFFFFFFu;
    const FaceVertex corners[4] = {{0, 0, z, white, c[0][0], c[0][1], c[0][2]},
                                   {0, 1, z, white, c[3][0], c[3][1], c[3][2]},
                                   {1, 1, z, white, c[2][0], c[2][1], c[2][2]},
                                   {1, 0, z, white, c[1][0], c[1][1], c[1][2]}};
    const FaceVertex vertices[6] = {corners[0], corners[1], corners[2], corners[0], corners[2], corners[3]};
    device.UpdateBuffer(s_FaceQuadVB, 0, kGfxBufferLabelDefault, sizeof(vertices), vertices, 0);
    MeshBuffers buffers;
    buffers.vertexStreamCount = 1;
    buffers.vertexStreams[0].buffer = s_FaceQuadVB;
    buffers.vertexStreams[0].stride = sizeof(FaceVertex);
    buffers.vertexDecl = format->GetVertexDeclaration(channels->m_SourceMap, nullptr);
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangles;
    range.vertexCount = 6;
    AddDefaultStreamsToMeshBuffers(device, buffers, range, channels->m_SourceMap, format->GetAvailableChannels());
    device.DrawBuffers(nullptr, buffers.vertexStreams, int(buffers.vertexStreamCount), &range, 1, buffers.vertexDecl,
                       *channels);
}
} // namespace

void MaterialStateCache::Use(Material* next)
{
    if (next == material)
        return;
    material = next;
    pass = 0;
    // A null material or a failed pass leaves channels null, and DrawFaceQuad then skips its draw.
    channels = next != nullptr ? next->SetPassSlow(0, GetDefaultPassContext(), 0, true) : nullptr;
}

void RenderFace(GfxDevice& device, MaterialStateCache& cache, RenderTexture* rt, int mip, int face, float z)
{
    RenderTexture::SetActive(rt, mip, face, 0, 0);
    // The clear has to follow SetActive, because it acts on the face bound there.
    if (GetGraphicsCaps().clearByDrawingQuad || GetGraphicsCaps().clearTargetBeforeDraw)
    {
        const float red[4] = {1.0f, 0.0f, 0.0f, 0.0f};
        device.Clear(1, red, 1.0f, 0);
    }
    device.SetShaderPropertiesCopied(cache.properties);
    cache.properties.Clear(true);
    DrawFaceQuad(device, cache.channels, kCubemapFaceCorners[face], z);
}

void ReleaseCubemapGPUBuffers()
{
    // The pointer is reset even when there is no device left to delete the buffer on; otherwise a
    // later face would draw from a buffer of the old device.
    if (s_FaceQuadVB != nullptr && IsGfxDevice())
        GetGfxDevice().DeleteBuffer(s_FaceQuadVB);
    s_FaceQuadVB = nullptr;
}

bool CubemapGPUBlend(Texture* a, Texture* b, float blend, RenderTexture* destination)
{
    if (gBlendMaterial == nullptr)
    {
        Shader* shader = FindHiddenShader("Hidden/CubeBlend");
        if (shader == nullptr)
            return false;
        gBlendMaterial = Material::CreateMaterial(*shader, 61);
    }
    if (destination == nullptr || !IsGfxDevice())
        return false;
    const CubemapGPUUtility_Static names = Names();
    // The textures and the blend value go into the material before Use sets up its pass; the level
    // differs per draw and goes through the sheet instead.
    gBlendMaterial->SetTexture(names.texA, a);
    gBlendMaterial->SetTexture(names.texB, b);
    gBlendMaterial->SetFloat(names.value, std::clamp(blend, 0.0f, 1.0f));
    GfxDevice& device = GetGfxDevice();
    {
        DeviceMVPMatricesState saved(device);
        LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
        device.SetInvertProjectionMatrix(destination->CalculateNeedsInvertedProjection());
        MaterialStateCache cache;
        cache.device = &device;
        cache.Use(gBlendMaterial);
        int level = 0;
        // A mipmapped destination of width 128 gets levels 0 to 7, which is 48 faces; one without
        // mips stops after level 0. Each face of each level is drawn once here, so the depth stays
        // the same throughout.
        for (int size = destination->GetWidth(); size > 0; size >>= 1, ++level)
        {
            for (int face = 0; face < 6; ++face)
            {
                cache.properties.SetFloat(names.level, float(level));
                RenderFace(device, cache, destination, level, face, kFirstFaceDepth);
            }
            if (!destination->GetMipMap())
                break;
        }
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    }
    return true;
}

float CubemapConvolutionRemapLevel(int size, int level)
{
    // v grows by 1/6 per level, accumulated as the remap pass walks the levels.
    float v = 0.0f;
    for (int i = 0; i < level; ++i)
        v += 1.0f / 6.0f;
    if ((size >> level) < 2)
        return 7.0f;
    // For size 128 and level 1, v is 1/6 and t about 8.5. The largest power of two not above t is
    // 8, so k is 3 and the result is 2 + 0.5 / 8, about 2.06. The fraction is linear between two
    // powers of two. At t = 1 the formula gives -1, so it joins up with the early return above.
    const float t = std::pow(v, 1.9f) * 2.0f * float(size);
    if (t < 1.0f)
        return -1.0f;
    int k = 8;
    while (k > 0 && float(1 << k) > t)
        --k;
    const float low = float(1 << k);
    return float(k - 1) + (t - low) / (2.0f * low - low);
}

int CubemapGPUConvolution(RenderTexture* a, RenderTexture* b, bool skip, int faceMask, unsigned firstMip,
                          unsigned lastMip, bool finish)
{
    if (a == nullptr || b == nullptr || !IsGfxDevice())
        return -1;
    // Both shaders are looked up before either material is made, so a missing one leaves no
    // half-made pair behind.
    if (gCopyMaterial == nullptr || gBlurMaterial == nullptr)
    {
        Shader* copy = FindHiddenShader("Hidden/CubeCopy");
        Shader* blur = FindHiddenShader("Hidden/CubeBlur");
        if (copy == nullptr || blur == nullptr)
            return -1;
        gCopyMaterial = Material::CreateMaterial(*copy, 61);
        gBlurMaterial = Material::CreateMaterial(*blur, 61);
    }
    a->SetFilterMode(0);
    b->SetFilterMode(0);
    GfxDevice& device = GetGfxDevice();
    // A frame that the caller already opened is left open; EndFrame below pairs with this
    // BeginFrame alone.
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
    {
        device.BeginFrame();
        // A device that cannot draw now draws nothing; the frame begun here still ends.
        if (!device.IsValidState())
        {
            device.EndFrame();
            return -1;
        }
    }
    int result = 0;
    {
        DeviceMVPMatricesState saved(device);
        LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
        device.SetInvertProjectionMatrix(b->CalculateNeedsInvertedProjection());
        MaterialStateCache cache;
        cache.device = &device;
        FaceDrawer drawer{device, cache, faceMask};
        const int width = a->GetWidth();

        bool reachedEnd = false;
        float texel = 0.0f;
        unsigned i = 1;
        for (int w = width / 2; w > 0; w >>= 1, ++i)
        {
            texel = 1.0f / float(w);
            if (i > lastMip)
                continue;
            if (i < firstMip)
            {
                // An even firstMip reads its source from b, but the odd level before it may have
                // been completed in a by an earlier call. For firstMip 4, level 3 is copied from a
                // to b first, unless skip says that b already has it.
                if (a != b && i == firstMip - 1 && (i & 1) != 0 && !skip)
                {
                    UseWithSource(cache, gCopyMaterial, a);
                    drawer.DrawFaces(b, int(i), a, float(firstMip - 1), false, 0.0f);
                }
            }
            else
            {
                // Odd levels are written to b from a, even levels to a from b: level 1 reads mip 0
                // of a, level 2 reads level 1 of b. The texel size is that of the level being
                // written.
                RenderTexture* source = (i & 1) == 0 ? b : a;
                RenderTexture* target = (i & 1) == 0 ? a : b;
                UseWithSource(cache, gBlurMaterial, source);
                drawer.DrawFaces(target, int(i), source, float(i - 1), true, texel);
            }
            reachedEnd = w == 1;
        }

        if (reachedEnd && finish)
        {
            int m = 0;
            // Fills in what b lacks: the even levels, which were blurred into a, and the levels
            // below firstMip. The odd levels from firstMip on are already in b and must not be
            // overwritten from a.
            for (int size = width; size > 0; size >>= 1, ++m)
                if (unsigned(m) < firstMip || (m & 1) == 0)
                {
                    UseWithSource(cache, gCopyMaterial, a);
                    drawer.DrawFaces(b, m, a, float(m), false, 0.0f);
                }
            b->SetFilterMode(2);
            // Needs the whole chain in b, since a level may sample far from its own number. Mip 0
            // of a is left as it was.
            for (int level = 1; (width >> level) > 0; ++level)
            {
                UseWithSource(cache, gCopyMaterial, b);
                drawer.DrawFaces(a, level, b, CubemapConvolutionRemapLevel(width, level), false, 0.0f);
            }
            result = (faceMask & (1 << 5)) != 0 ? 1 : 0;
        }
        else if (a != b && width >= 2)
        {
            int lastSize = 0;
            // Without the remap, a still lacks the odd levels of this range, which were blurred
            // into b. For width 128, a range that takes in level 7 ends at size 1 and, with face 5
            // selected, returns 1.
            for (unsigned level = 1; ((width / 2) >> (level - 1)) > 0; level += 2)
            {
                if (level < firstMip || level > lastMip)
                    continue;
                UseWithSource(cache, gCopyMaterial, b);
                drawer.DrawFaces(a, int(level), b, float(level), false, 0.0f);
                lastSize = width >> level;
            }
            result = lastSize == 1 && (faceMask & (1 << 5)) != 0 ? 1 : 0;
        }
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        if (result == 1)
            a->SetFilterMode(2);
    }
    if (beganFrame)
        device.EndFrame();
    return result;
}
