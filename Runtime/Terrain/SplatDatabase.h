#pragma once
// The texturing part of a TerrainData: the splat prototypes (texture layers) and the alpha maps that
// hold their weights, four layers a texture. Loaded and kept as stored; the near patches' material
// takes layer 0's texture from here. Main thread.
#include <vector>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Textures/Texture.h"

struct SplatPrototype
{
    PPtr<Texture2D> texture;
    PPtr<Texture2D> normalMap;
    Vector2f tileSize = Vector2f(15.0F, 15.0F); // world size of one repeat along x and z
    Vector2f tileOffset = Vector2f(0.0F, 0.0F);
    Vector4f specularMetallic = Vector4f(0.0F, 0.0F, 0.0F, 0.0F);
    float smoothness = 0.0F;

    static const char* GetTypeString() { return "SplatPrototype"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class SplatDatabase
{
public:
    static const char* GetTypeString() { return "SplatDatabase"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    const std::vector<SplatPrototype>& GetSplatPrototypes() const { return m_Splats; }
    // Replaces the layers as they are; the alpha maps are left as they stand.
    void SetSplatPrototypes(const std::vector<SplatPrototype>& prototypes) { m_Splats = prototypes; }
    int GetAlphaTextureCount() const { return int(m_AlphaTextures.size()); }
    // The alpha map at index, or null for an index outside the list, identifier 0 or a missing object.
    Texture2D* GetAlphaTexture(int index) const;
    int GetAlphamapResolution() const { return m_AlphamapResolution; }
    int GetBaseMapResolution() const { return m_BaseMapResolution; }

private:
    std::vector<SplatPrototype> m_Splats;
    std::vector<PPtr<Texture2D>> m_AlphaTextures;
    int m_AlphamapResolution = 512;
    int m_BaseMapResolution = 512;
    int m_ColorSpace = -1; // the colour space of the last base-map computation; -1 never computed
    bool m_MaterialRequiresMetallic = true;
    bool m_MaterialRequiresSmoothness = true;
};

template<class TransferFunction>
void SplatPrototype::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(texture, "texture");
    transfer.Transfer(normalMap, "normalMap");
    transfer.Transfer(tileSize, "tileSize");
    transfer.Transfer(tileOffset, "tileOffset");
    transfer.Transfer(specularMetallic, "specularMetallic");
    transfer.Transfer(smoothness, "smoothness");
}

template<class TransferFunction>
void SplatDatabase::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Splats, "m_Splats");
    transfer.Transfer(m_AlphaTextures, "m_AlphaTextures");
    transfer.Transfer(m_AlphamapResolution, "m_AlphamapResolution");
    transfer.Transfer(m_BaseMapResolution, "m_BaseMapResolution");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_MaterialRequiresMetallic, "m_MaterialRequiresMetallic");
    transfer.Transfer(m_MaterialRequiresSmoothness, "m_MaterialRequiresSmoothness");
    transfer.Align();
}
