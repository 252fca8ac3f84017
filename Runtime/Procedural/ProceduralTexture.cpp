#include "Runtime/Procedural/ProceduralTexture.h"

#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Procedural/ProceduralMaterial.h"

TAVLO_IMPLEMENT_CLASS(ProceduralTexture, "ProceduralTexture", "", 186, kClassSealed);

void ProceduralTexture::GetPixels32(int x, int y, int width, int height, ColorRGBA32* destination) const
{
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
        {
            const int sx = x + column, sy = y + row;
            const bool inside = sx >= 0 && sy >= 0 && sx < m_Width && sy < m_Height;
            destination[size_t(row) * size_t(width) + size_t(column)] =
                inside ? m_Pixels[size_t(sy) * size_t(m_Width) + size_t(sx)] : ColorRGBA32(0, 0, 0, 0);
        }
}

void ProceduralTexture::SetGeneratedImage(int width, int height, const std::vector<ColorRGBA32>& pixels, int format)
{
    const size_t count = width > 0 && height > 0 ? size_t(width) * size_t(height) : 0;
    m_Width = count != 0 ? width : 0;
    m_Height = count != 0 ? height : 0;
    m_Pixels.assign(count, ColorRGBA32(0, 0, 0, 0));
    for (size_t i = 0; i < count && i < pixels.size(); ++i)
        m_Pixels[i] = pixels[i];
    m_RuntimeFormat = format;
    m_GenerationState = kGenerated;
}

ProceduralMaterial* ProceduralTexture::GetProceduralMaterial() const
{
    return m_Material;
}

void ProceduralTexture::SetProceduralMaterial(ProceduralMaterial* material)
{
    m_Material = material;
}
