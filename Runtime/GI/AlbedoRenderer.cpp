/*
 * Draws a list of objects into an off-screen texture laid out by lightmap UVs and hands the pixels
 * on as an RGBA image. RenderAlbedo and RenderEmissive both go through RenderObjects, which sets
 * up the target and matrices, runs RenderAllTheObjects twice (filled, then wireframe), reads the
 * result back and swizzles it; the postprocess functions then fill the caller's buffer. A material
 * is drawn with the pass GetMetaShaderPass finds, or replaced by the default diffuse material when
 * it has none. The matrices, sRGB write and wireframe settings are saved first and put back
 * afterwards.
 */
#include "Runtime/GI/AlbedoRenderer.h"

#include <cstring>
#include <optional>
#include <utility>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Modules/Interfaces/ITerrainManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GI/Dilation.h"
#include "Runtime/GI/EnlightenHelpers.h"
#include "Runtime/GI/Enlighten/MaterialHashes.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ScopedDeviceFrame.h"
#include "Runtime/Lighting/GISettings.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/MeshRenderingData.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Runtime/Shaders/SharedShaderPropertySheet.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
const Lumivex::FastPropertyName kOneOverOutputBoost("tavlo_OneOverOutputBoost");
const Lumivex::FastPropertyName kMaxOutputValue("tavlo_MaxOutputValue");
const Lumivex::FastPropertyName kUseLinearSpace("tavlo_UseLinearSpace");
constexpr int kBuiltinLightmapST = 61;
constexpr int kBuiltinDynamicLightmapST = 62;

Material* ResolveMaterial(int instanceID)
{
    // An id of 0, or one that names something other than a Material, gives null. The entry is
    // still kept, and the draw loop uses the fallback material for it.
    return instanceID != 0 ? dynamic_pptr_cast<Material>(PPtr<Object>(instanceID)) : nullptr;
}

// A terrain's base material tiled to one chunk for the draw, and back to the whole base map when
// the object's drawing ends, however it ends.
class ChunkTiling
{
public:
    ChunkTiling(Material& material, Lumivex::FastPropertyName name, const Vector4f& chunk)
        : m_Material(material), m_Name(name)
    {
        // x and y are the scale, z and w the offset: (0.25, 0.25, 0.5, 0) shows a tile a quarter
        // of the base map wide that starts halfway along it.
        m_Material.SetTextureScaleAndOffset(m_Name, Vector2f(chunk.x, chunk.y), Vector2f(chunk.z, chunk.w));
    }
    // This writes the fixed values 1 and 0, not the ones found at construction, so a tiling the
    // material had before is not brought back.
    ~ChunkTiling() { m_Material.SetTextureScaleAndOffset(m_Name, Vector2f(1.0F, 1.0F), Vector2f(0.0F, 0.0F)); }
    // A copy would reset the tiling when it died, while the original was still needed for drawing.
    ChunkTiling(const ChunkTiling&) = delete;
    ChunkTiling& operator=(const ChunkTiling&) = delete;

private:
    // Held by reference: the material has to outlive this object, whose destructor still writes to
    // it.
    Material& m_Material;
    Lumivex::FastPropertyName m_Name;
};

struct Entry
{
    Material* material = nullptr;
    int subMesh = 0;
};

// Runs the whole draw list once into the active target. The type says which image is being made,
// renderType which outputs and which vertex placement the shader is asked for. RenderObjects calls
// it twice with the same arguments, so it must leave nothing behind that changes the second run.
void RenderAllTheObjects(int renderType, const dynamic_array<AlbedoRendererObject>& objects, eRenderTextureType type,
                         GfxDevice& device)
{
    Material* fallback = Material::GetDefaultDiffuseMaterial();
    // Looked up once for all objects; -1 when the default material is null or has no meta pass,
    // which is handled at each entry below.
    const int fallbackPass = GetMetaShaderPassIndex(fallback);
    ShaderPassContext& context = GetDefaultPassContext();
    const bool alternative = (renderType & kGIRenderAlternativeVertexPlacement) != 0;
    context.properties.SetVector(Lumivex::FastPropertyName("tavlo_MetaVertexControl"),
                                 alternative ? Vector4f(1, 0, 0, 0) : Vector4f(0, 1, 0, 0));
    // An albedo image asks for albedo even when renderType lacks that bit. For an emission image,
    // renderType 2 gives the control vector (0, 1, 0, 0), and 3 gives (1, 1, 0, 0).
    const bool albedo = (renderType & kGIRenderAlbedo) != 0 || type == kRenderTextureAlbedo;
    const bool emission = (renderType & (kGIRenderRealtimeEmission | kGIRenderBakedEmission)) != 0;
    context.properties.SetVector(Lumivex::FastPropertyName("tavlo_MetaFragmentControl"),
                                 Vector4f(albedo ? 1.0F : 0.0F, emission ? 1.0F : 0.0F, 0.0F, 0.0F));
    const float boost = GetGISettings().m_AlbedoBoost;
    // The shader gets the reciprocal: a boost of 2 arrives as 0.5.
    context.properties.SetFloat(kOneOverOutputBoost, 1.0F / boost);
    context.properties.SetFloat(kMaxOutputValue, 0.97F);
    context.properties.SetFloat(kUseLinearSpace, GetActiveColorSpace() == kLinearColorSpace ? 1.0F : 0.0F);

    dynamic_array<Entry> entries(kMemTempAlloc);
    for (const AlbedoRendererObject& object : objects)
    {
        // The array is shared by all objects, so entries of the previous one must go before this
        // one adds its own.
        entries.clear();
        MeshRenderer* renderer = GetRendererFromInstanceId(object.m_InstanceID);
        Mesh* mesh = nullptr;
        Mesh* extraStreams = nullptr;
        const SharedShaderPropertySheet* custom = nullptr;
        if (renderer != nullptr)
        {
            // A renderer can use several materials; each is paired with the sub-mesh it covers,
            // and null materials are kept so that their sub-mesh is still drawn with the fallback.
            for (int i = 0; i < renderer->GetMaterialCount(); ++i)
                entries.push_back(Entry{ResolveMaterial(renderer->GetMaterial(i)), renderer->GetSubsetIndex(i)});
            mesh = renderer->GetCachedMesh();
            extraStreams = renderer->GetAdditionalVertexStreams();
            custom = renderer->GetCustomProperties();
        }
        // Declared inside the loop body so that its destructor runs after this object's draws and
        // also on the continue below. It stays empty for anything but a terrain with a base
        // material.
        std::optional<ChunkTiling> tiling;
        if (Terrain* terrain = GetTerrainFromInstanceId(object.m_InstanceID))
        {
            ITerrainManager* terrains = GetITerrainManager();
            if (Material* base = terrains != nullptr ? terrains->TryGetSplatBaseMaterial(terrain) : nullptr)
            {
                tiling.emplace(*base, terrains->GetSplatBaseMaterialTextureName(), object.m_ChunkST);
                entries.push_back(Entry{base, 0});
                // A terrain is drawn through its proxy mesh as a single entry with sub-mesh 0;
                // extra vertex streams belong to a renderer's mesh and are dropped.
                mesh = terrains->GetEnlightenProxyMesh(terrain);
                extraStreams = nullptr;
            }
        }
        // Reached by ids that resolve to neither a renderer nor a terrain, by renderers without
        // materials or mesh, and by terrains without a base material or proxy mesh.
        if (entries.empty() || mesh == nullptr)
            continue;
        BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        // Both parameters get the same scale and offset, so a pass finds its place in the atlas
        // whichever one it reads. (0.5, 0.5, 0.5, 0) maps UVs 0 to 1 onto u 0.5 to 1 and v 0 to
        // 0.5.
        builtins.SetVectorParam(kBuiltinLightmapST, object.m_LightmapST);
        builtins.SetVectorParam(kBuiltinDynamicLightmapST, object.m_LightmapST);
        for (const Entry& entry : entries)
        {
            // Material and pass index are chosen together, since an index is only meaningful for
            // the shader it was looked up in.
            const int own = entry.material != nullptr ? GetMetaShaderPassIndex(entry.material) : -1;
            Material* material = own != -1 ? entry.material : fallback;
            const int pass = own != -1 ? own : fallbackPass;
            // Only possible when the entry has no meta pass and the fallback has none either. The
            // entry is reported and skipped; the object's other entries are still drawn.
            if (pass == -1 || material == nullptr)
            {
                const Object* named = Object::IDToPointer(object.m_InstanceID);
                printf_console("GI: material '%s' does not have Meta pass, and could not find default material. "
                               "Object '%s' will not be affecting GI.\n",
                               material != nullptr ? material->GetName() : "N/A",
                               named != nullptr ? named->GetName() : "N/A");
                continue;
            }
            // In an emission image a material counts only if it emits in a way that was asked for:
            // with renderType 2, one with baked emission alone is skipped. With neither emission
            // bit set nothing is drawn. The test looks at the material chosen above, which may be
            // the fallback.
            if (type == kRenderTextureEmission &&
                !(((renderType & kGIRenderRealtimeEmission) != 0 && gi::HasRealtimeEmissive(*material)) ||
                  ((renderType & kGIRenderBakedEmission) != 0 && gi::HasBakedEmissive(*material))))
                continue;
            // The channel assignments returned here tell the draw call which vertex data the pass
            // reads, so without them there is nothing to draw with.
            const ChannelAssigns* channels = material->SetPassSlow(pass, context);
            if (channels == nullptr)
                continue;
            // These properties belong to the renderer, not to the material, so SetPassSlow is not
            // given them and they go to the device separately before the draw.
            if (custom != nullptr)
                device.SetShaderPropertiesShared(*custom);
            DrawUtil::DrawMeshRaw(*channels, *mesh, entry.subMesh, extraStreams);
        }
    }
}

} // namespace

Lumivex::Pass* GetMetaShaderPass(Material* material, int* index)
{
    // Set before the first early return, so every failure leaves -1 and GetMetaShaderPassIndex
    // needs no check of its own.
    if (index != nullptr)
        *index = -1;
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    const Lumivex::IntShader* runtime = shader != nullptr ? shader->GetLumivexShader() : nullptr;
    if (runtime == nullptr)
        return nullptr;
    // The index is range-checked because a shader may have no active sub-shader to look in.
    const int active = runtime->GetActiveSubShaderIndex();
    if (active < 0 || active >= runtime->GetSubShaderCount())
        return nullptr;
    const Lumivex::SubShader& subShader = runtime->GetSubShader(active);
    // Walking down from the end makes the last matching pass win when there are several.
    for (int p = subShader.GetValidPassCount() - 1; p >= 0; --p)
        if (Lumivex::IntShader::PassHasLightMode(*subShader.GetPass(p), "META"))
        {
            if (index != nullptr)
                *index = p;
            return subShader.GetPass(p);
        }
    return nullptr;
}

int GetMetaShaderPassIndex(Material* material)
{
    int index = -1;
    GetMetaShaderPass(material, &index);
    return index;
}

void Swizzle(ColorRGBA32* data, int width, int height)
{
    // Widened before multiplying, so the product is not computed in int.
    const size_t texels = size_t(width) * size_t(height);
    for (size_t i = 0; i < texels; ++i)
    {
        const ColorRGBA32 t = data[i];
        // Read as RGBA, an ARGB texel has its alpha in r, red in g, green in b and blue in a.
        // Bytes 255, 10, 20, 30 become 10, 20, 30, 255.
        data[i] = ColorRGBA32(t.g, t.b, t.a, t.r);
    }
}

bool RenderObjects(eRenderTextureType type, int width, int height, const dynamic_array<AlbedoRendererObject>& objects,
                   int renderType, Image& out)
{
    GfxDevice* present = GetUncheckedGfxDevice();
    RenderBufferManager* buffers = GetRenderBufferManagerPtr();
    if (present == nullptr || buffers == nullptr || width <= 0 || height <= 0)
        return false;
    out.SetImage(width, height, kTexFormatARGB32, true);
    // SetImage returns nothing that is checked here; a null data pointer is how a failed
    // allocation shows.
    if (out.GetImageData() == nullptr)
        return false;
    RenderTexture* target =
        buffers->GetTempBuffer(width, height, 0, kRTFormatARGB32, 0, type == kRenderTextureEmission ? 1 : 0, 0, 1);
    if (target == nullptr)
        return false;
    GfxDevice& device = *present;
    bool read = false;
    {
        const ScopedDeviceFrame frame(device);
        const bool savedSRGB = device.GetSRGBWrite();
        // The write mode follows the target, so that colours are encoded the way the texture
        // expects; the previous mode is restored at the end of the block.
        device.SetSRGBWrite(target->GetSRGBReadWrite());
        RenderTexture::SetActive(target, 0, -1, 0);
        // Alpha must start at 0: the dilation afterwards takes alpha 0 to mean that nothing was
        // drawn there.
        const float clear[4] = {0.0F, 0.0F, 0.0F, 0.0F};
        device.Clear(7, clear, 1.0F, 0);
        // All four are read before any is changed, and put back after the read-back.
        const Matrix4x4f savedView = device.GetViewMatrix();
        const Matrix4x4f savedWorld = device.GetWorldMatrix();
        const Matrix4x4f savedProjection = device.GetProjectionMatrix();
        const bool savedInvert = device.GetInvertProjectionMatrix();
        Matrix4x4f projection;
        // With identity view and world matrices, positions from (0, 0) to (1, 1) fill the target
        // exactly, which is the unit square of the lightmap UVs.
        projection.SetOrtho(0.0F, 1.0F, 0.0F, 1.0F, -1.0F, 1.0F);
        device.SetInvertProjectionMatrix(false);
        device.SetProjectionMatrix(projection);
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetViewMatrix(identity);
        device.SetWorldMatrix(identity);
        RenderAllTheObjects(renderType, objects, type, device);
        // The edges of thin triangles too, which filled rasterisation may miss.
        const bool wireframe = device.GetWireframe();
        device.SetWireframe(true);
        RenderAllTheObjects(renderType, objects, type, device);
        device.SetWireframe(wireframe);
        // The pixels must be fetched while the target is still active and before ReleaseTempBuffer
        // gives it back for reuse. A failure is only remembered, so that the state below is
        // restored either way.
        read = device.ReadbackImage(out, 0, 0, width, height, 0, 0);
        device.SetProjectionMatrix(savedProjection);
        device.SetInvertProjectionMatrix(savedInvert);
        device.SetViewMatrix(savedView);
        device.SetWorldMatrix(savedWorld);
        buffers->ReleaseTempBuffer(target);
        device.SetSRGBWrite(savedSRGB);
    }
    Swizzle(reinterpret_cast<ColorRGBA32*>(out.GetImageData()), width, height);
    RenderTexture::SetActive(nullptr);
    return read;
}

bool RenderAlbedo(int width, int height, const dynamic_array<AlbedoRendererObject>& objects, ColorRGBA32* out,
                  int downsampleCount, int dilateCount, int renderType, bool postprocess, const ChartMask* mask)
{
    const GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr || device->GetRenderer() == kGfxRendererNull)
    {
        // A null renderer exists as a device but draws nothing, so it is refused here along with a
        // missing device.
        ErrorString("Error: Global Illumination requires a graphics device to render albedo.");
        return false;
    }
    Image image;
    // When rendering fails, the caller's buffer has not been written.
    if (!RenderObjects(kRenderTextureAlbedo, width, height, objects, renderType, image))
        return false;
    return PostprocessAlbedo(image, out, downsampleCount, dilateCount, postprocess, mask);
}

bool RenderEmissive(int width, int height, const dynamic_array<AlbedoRendererObject>& objects, ColorRGBA32* out,
                    int downsampleCount, int dilateCount, int renderType, bool postprocess, const ChartMask* mask)
{
    // The rendered image lives only for this call; the postprocess step writes its result into
    // out.
    Image image;
    if (!RenderObjects(kRenderTextureEmission, width, height, objects, renderType, image))
        return false;
    return PostprocessEmissive(image, out, downsampleCount, dilateCount, postprocess, mask);
}
