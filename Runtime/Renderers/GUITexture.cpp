#include "Runtime/Renderers/GUITexture.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/DynamicVBO.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialDisplayListCache.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Position, colour and the first texture coordinate: x, y, z, RGBA bytes (red lowest), u, v.
struct GUIVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(GUIVertex) == 24, "the GUI vertex layout");

DefaultMeshVertexFormat gGUI2DVertexFormat(13);

// The quad, and the 3 x 3 cells of a 4 x 4 grid (vertex 4 * row + column), cells in row order.
const uint16_t kQuadIndices[6] = {0, 2, 1, 1, 2, 3};
uint16_t gNineSliceIndices[54];
bool gNineSliceIndicesMade = false;

const uint16_t* NineSliceIndices()
{
    if (!gNineSliceIndicesMade)
    {
        int n = 0;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
            {
                const uint16_t a = uint16_t(row * 4 + column);
                const uint16_t cell[6] = {a, uint16_t(a + 4), uint16_t(a + 1), uint16_t(a + 1), uint16_t(a + 4),
                                          uint16_t(a + 5)};
                for (uint16_t index : cell)
                    gNineSliceIndices[n++] = index;
            }
        gNineSliceIndicesMade = true;
    }
    return gNineSliceIndices;
}

// The shared material of "Hidden/Internal-GUITexture", held by identifier so that a destroyed
// material is made again.
PPtr<Material> gGUI2DMaterial;

void ForgetGUI2DMaterial(void*)
{
    gGUI2DMaterial = PPtr<Material>();
}
RegisterRuntimeInitializeAndCleanup s_GUITextureRegistration(nullptr, ForgetGUI2DMaterial);

bool IsPowerOfTwoOrZero(int value)
{
    return value >= 0 && (value & (value - 1)) == 0;
}

// Writes the chunk's vertices from its columns and rows (four each for the grid, two for the quad).
void WriteGrid(GUIVertex* out, const float* xs, const float* us, const float* ys, const float* vs, int columns,
               int rows, ColorRGBA32 color)
{
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            *out++ = GUIVertex{xs[column], ys[row], 0.0F, color, us[column], vs[row]};
}
} // namespace

float RoundToGUIPixel(float v)
{
    const float shifted = v + 0.5F;
    return float(int(shifted < 0.0F ? shifted - 0.99999994F : shifted));
}

Material* GetGUI2DMaterial()
{
    if (Material* material = gGUI2DMaterial)
        return material;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Internal-GUITexture") : nullptr;
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(*shader, 61);
    gGUI2DMaterial = material;
    return material;
}

bool WriteGUITextureGrid(DynamicVBOChunkHandle& chunk, const float (&xs)[4], const float (&us)[4],
                         const float (&ys)[4], const float (&vs)[4], ColorRGBA32 color)
{
    DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    if (!vbo.GetChunk(uint32_t(sizeof(GUIVertex)), 16, 54, kPrimitiveTriangles, chunk) || chunk.vbPtr == nullptr ||
        chunk.ibPtr == nullptr)
        return false;
    WriteGrid(static_cast<GUIVertex*>(chunk.vbPtr), xs, us, ys, vs, 4, 4, color);
    std::memcpy(chunk.ibPtr, NineSliceIndices(), 54 * sizeof(uint16_t));
    vbo.ReleaseChunk(chunk, 16, 54);
    return true;
}

void DrawGUITextureChunk(const DynamicVBOChunkHandle& chunk, const ChannelAssigns& channels)
{
    MeshVertexFormat* format = gGUI2DVertexFormat.GetVertexFormatOrDefault();
    VertexDeclaration* declaration = format != nullptr ? format->GetVertexDeclaration(channels.GetSourceMap()) : nullptr;
    GetGfxDevice().GetDynamicVBO().DrawChunk(chunk, channels, gGUI2DVertexFormat.GetChannelMask(), declaration);
}

void HandleGUITextureProps(ShaderPropertySheet& sheet, Texture* texture)
{
    if (texture == nullptr)
    {
        HandleGUITextureProps(sheet, texture, 0, 0);
        return;
    }
    HandleGUITextureProps(sheet, texture, texture->GetDataWidth(), texture->GetDataHeight());
}

void HandleGUITextureProps(ShaderPropertySheet& sheet, Texture* texture, int testedWidth, int testedHeight)
{
    static const Lumivex::FastPropertyName kMainTex("_MainTex");
    sheet.SetTexture(kMainTex, texture);
    if (texture == nullptr || sheet.FindProperty(kMainTex, ShaderPropertySheet::kTexture) < 0)
        return;
    const int gpuWidth = texture->GetGPUWidth(), gpuHeight = texture->GetGPUHeight();
    const int dataWidth = texture->GetDataWidth(), dataHeight = texture->GetDataHeight();
    if (texture->GetDimension() == 2 && (!IsPowerOfTwoOrZero(testedWidth) || !IsPowerOfTwoOrZero(testedHeight)) &&
        !texture->IsNPOTAllowed() && texture->GetUsageMode() != 6)
    {
        const int shift = texture->HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
        const float sx = (gpuWidth >> shift) < 1 ? 1.0F : float(dataWidth >> shift) / float(gpuWidth >> shift);
        const float sy = (gpuHeight >> shift) < 1 ? 1.0F : float(dataHeight >> shift) / float(gpuHeight >> shift);
        sheet.SetTextureUnscaled(kMainTex, texture, Vector2f(sx, sy), Vector2f(0.0F, 0.0F));
        return;
    }
    sheet.SetTextureScaleAndOffset(kMainTex, Vector2f(1.0F, 1.0F), Vector2f(0.0F, 0.0F));
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder,
                    int rightBorder, int topBorder, int bottomBorder, float borderScale, ColorRGBA32 color,
                    Material* material, int pass)
{
    Material* internal = GetGUI2DMaterial();
    if (texture == nullptr)
    {
        ErrorString("DrawGUITexture: texture is null");
        return;
    }
    if (material == nullptr)
        material = internal;
    if (material == nullptr || !IsGfxDevice())
        return;

    float tx = 0.0F, ty = 0.0F;
    texture->GetNpotTexelSize(tx, ty);
    const float us = float(texture->GetDataWidth()) * tx, vs = float(texture->GetDataHeight()) * ty;
    const float x0 = RoundToGUIPixel(screenRect.x), x3 = RoundToGUIPixel(screenRect.x + screenRect.width);
    const float yTop = RoundToGUIPixel(screenRect.y), yBottom = RoundToGUIPixel(screenRect.y + screenRect.height);
    const float u0 = sourceRect.x * us, u3 = (sourceRect.x + sourceRect.width) * us;
    const float v0 = sourceRect.y * vs, v3 = (sourceRect.y + sourceRect.height) * vs;

    DynamicVBOChunkHandle chunk;
    const bool borders = leftBorder != 0 || rightBorder != 0 || topBorder != 0 || bottomBorder != 0;
    // The screen's top edge shows the top of the source rectangle.
    if (!borders)
    {
        DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
        if (!vbo.GetChunk(uint32_t(sizeof(GUIVertex)), 4, 6, kPrimitiveTriangles, chunk) || chunk.vbPtr == nullptr ||
            chunk.ibPtr == nullptr)
            return;
        const float xs[2] = {x0, x3}, uvs[2] = {u0, u3}, ys[2] = {yBottom, yTop}, vvs[2] = {v0, v3};
        WriteGrid(static_cast<GUIVertex*>(chunk.vbPtr), xs, uvs, ys, vvs, 2, 2, color);
        std::memcpy(chunk.ibPtr, kQuadIndices, sizeof(kQuadIndices));
        vbo.ReleaseChunk(chunk, 4, 6);
    }
    else
    {
        const float l = float(leftBorder), r = float(rightBorder), t = float(topBorder), b = float(bottomBorder);
        const float xs[4] = {x0, x0 + l, x3 - r, x3};
        const float uvs[4] = {u0, u0 + l * tx * borderScale, u3 - r * tx * borderScale, u3};
        const float ys[4] = {yBottom, yBottom - b, yTop + t, yTop};
        const float vvs[4] = {v0, v0 + b * ty * borderScale, v3 - t * ty * borderScale, v3};
        if (!WriteGUITextureGrid(chunk, xs, uvs, ys, vvs, color))
            return;
    }

    // The material draws this texture as its "_MainTex", in a copy of its data of its own.
    {
        SharedMaterialData* built = material->AcquireSharedMaterialData();
        built->Release();
    }
    material->UnshareMaterialData();
    SharedMaterialData* data = material->AcquireSharedMaterialData();
    MaterialDisplayListCache::InvalidateDisplayLists(*data);
    HandleGUITextureProps(data->properties, texture);
    data->SetHashesDirty(true);
    data->Release();

    const int passCount = material->GetPassCount();
    if (pass >= passCount)
        ErrorString(Format("Invalid pass number (%d) for Graphics.DrawTexture. Material=%s, npasses=%d", pass,
                           material->GetName(), passCount)
                        .c_str());
    for (int i = 0; i < passCount; ++i)
    {
        if (pass >= 0 && i != pass)
            continue;
        if (const ChannelAssigns* channels = material->SetPassSlow(i, GetDefaultPassContext()))
            DrawGUITextureChunk(chunk, *channels);
    }
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Material* material, int pass)
{
    DrawGUITexture(screenRect, texture, Rectf(0, 0, 1, 1), 0, 0, 0, 0, 1.0F, color, material, pass);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, int leftBorder, int rightBorder, int topBorder,
                    int bottomBorder, ColorRGBA32 color, Material* material, int pass)
{
    DrawGUITexture(screenRect, texture, Rectf(0, 0, 1, 1), leftBorder, rightBorder, topBorder, bottomBorder, 1.0F,
                   color, material, pass);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, int leftBorder, int rightBorder, int topBorder,
                    int bottomBorder, float borderScale, ColorRGBA32 color, Material* material, int pass)
{
    DrawGUITexture(screenRect, texture, Rectf(0, 0, 1, 1), leftBorder, rightBorder, topBorder, bottomBorder,
                   borderScale, color, material, pass);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder,
                    int rightBorder, int topBorder, int bottomBorder, ColorRGBA32 color, Material* material, int pass)
{
    DrawGUITexture(screenRect, texture, sourceRect, leftBorder, rightBorder, topBorder, bottomBorder, 1.0F, color,
                   material, pass);
}
