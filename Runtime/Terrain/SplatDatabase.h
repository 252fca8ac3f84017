#pragma once
// The texturing part of a TerrainData: the splat prototypes (texture layers) and the alpha maps that
// hold their weights, four layers a texture, and the maps derived from them for far patches: the
// base map (the layers pre-blended by their weights, smoothness in alpha) and the specular/metallic
// map. The derived maps are owned here, never stored, and destroyed by MainThreadCleanup. Main thread.
#include <vector>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Textures/Texture.h"

struct ColorRGBAf;

// Writes colour into every texel of the alpha map's first level (bytes a, r, g, b), then uploads it;
// "Unable to retrieve image reference" when the texture has no writable level.
void ClearAlphaMap(Texture2D* texture, const ColorRGBAf& colour);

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

class TerrainData;

class SplatDatabase
{
public:
    // owner: the asset whose heightmap sizes the layers and whose identifier the messages carry.
    explicit SplatDatabase(TerrainData* owner) : m_Owner(owner) {}
    SplatDatabase(const SplatDatabase&) = delete;
    SplatDatabase& operator=(const SplatDatabase&) = delete;
    static const char* GetTypeString() { return "SplatDatabase"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    const std::vector<SplatPrototype>& GetSplatPrototypes() const { return m_Splats; }
    // Replaces the layers, making or destroying alpha maps so that there is one per four layers (a
    // first one made gives layer 0 full weight, later ones zero), then recomputes the base map.
    void SetSplatPrototypes(const std::vector<SplatPrototype>& prototypes);
    // A new alpha map of the alpha-map resolution filled with colour, named "SplatAlpha <index>" for
    // the index it will take; not added to the list. Main thread.
    Texture2D* AllocateAlphamap(const ColorRGBAf& colour);
    // Stores r and clears every alpha map to r x r, layer 0 at full weight: painted weights are lost.
    void SetAlphamapResolution(int r);
    void SetBaseMapResolution(int r);
    void SetMaterialRequiresMetallic(bool value);
    void SetMaterialRequiresSmoothness(bool value);
    int GetAlphaTextureCount() const { return int(m_AlphaTextures.size()); }
    // The alpha map at index, or null for an index outside the list, identifier 0 or a missing object.
    Texture2D* GetAlphaTexture(int index) const;
    int GetAlphamapResolution() const { return m_AlphamapResolution; }
    int GetBaseMapResolution() const { return m_BaseMapResolution; }

    // Every weight as a byte, index (row * R + column) * layers + layer with R the alpha-map
    // resolution (a first alpha map of another width is adopted as R, with a warning). An alpha map
    // that is missing, of the wrong size or unreadable logs an error and gives zero weights.
    // Returns the side the bytes cover: R, or 1 when no alpha map can be read (all weights zero);
    // layerStride: the layers a texel holds, those up to the last readable alpha map's four (the
    // later ones weigh nothing).
    int GetAlphamaps(std::vector<uint8_t>& bytes, int* layerStride);
    // A rectangle of the weights as floats, index ((row * width) + column) * layers + layer; an alpha
    // map that is missing gives zeros ("splatdatabase alphamap %d is null"). A rectangle outside
    // the alpha maps reads and writes nothing, with an error.
    void GetAlphamaps(int x, int y, int width, int height, float* out);
    // Writes the rectangle into every alpha map (the channels beyond the last layer as 0) and marks
    // the base map dirty.
    void SetAlphamaps(int x, int y, int width, int height, const float* values);

    // Computes the base map and the specular/metallic map from the layers and their weights, then
    // uploads both. loadingThread: stop unless every texture is loaded. A map that cannot be made
    // logs "Unable to create base map" and leaves the maps as they were and the dirty flag set.
    void RecalculateBasemap(bool loadingThread);
    void RecalculateBasemapIfDirty();
    void SetBasemapDirty(bool dirty) { m_BaseMapDirty = dirty; }
    bool IsBasemapDirty() const { return m_BaseMapDirty; }
    // Gives the maps identifiers (hidden, unsaved, clamped) the first time, then uploads them.
    void UploadBasemap();
    // The base map once it has an identifier, else null; a change of the active colour space since
    // the last computation recomputes it first.
    Texture* GetBasemap();
    Texture* GetSpecularMetallicMap();
    // True when every layer texture and every alpha map resolves to a Texture2D.
    bool CheckResourcesAvailable() const;
    // The texture, looked up thread-safely while on the loading thread.
    Texture2D* ResolveTexture(const PPtr<Texture2D>& texture) const;
    // One alpha map per four layers: a missing one (beyond the list, identifier 0 or not loadable) is
    // made anew and marks the base map dirty.
    void CheckConsistency();
    // After loading: consistency, then the base map computed (or uploaded when it was computed while
    // loading).
    void AwakeFromLoad();
    // On the loading thread, while no other thread touches the asset: the base map and the
    // specular/metallic map computed when every texture can be had (uploaded by AwakeFromLoad).
    void AwakeFromLoadThreaded();
    void MainThreadCleanup();

private:
    int GetOwnerID() const;
    bool CheckAlphamapRect(int x, int y, int width, int height) const;
    // visit(map or null, scratch pixels of the rectangle, first layer, its channels, layers) per
    // alpha map holding layers; false (with the error) for a rectangle outside the maps.
    template<class Visit>
    bool ForEachAlphaMapInRect(int x, int y, int width, int height, Visit visit);
    // Drops the maps that were destroyed from outside (an unload of every object): they are owned
    // here, but live in the object table once uploaded.
    void ForgetDestroyedMaps();
    // A prototype's tile size, tile offset, specular/metallic value or smoothness that is not
    // finite is replaced by its default, with one error for the list: the base map converts them
    // to integers. Runs where the prototypes come in (a read, a script's list).
    void KeepPrototypesFinite();

    TerrainData* m_Owner;
    Texture2D* m_BaseMap = nullptr;
    Texture2D* m_SpecularMetallicMap = nullptr;
    int m_BaseMapID = 0; // the maps' identifiers once uploaded
    int m_SpecularMetallicMapID = 0;
    bool m_BaseMapDirty = true;
    std::vector<SplatPrototype> m_Splats;
    std::vector<PPtr<Texture2D>> m_AlphaTextures;
    // Set while the loading thread computes the maps: textures are then looked up thread-safely,
    // partly loaded ones too.
    bool m_OnLoadingThread = false;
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
    if (transfer.IsReading())
        KeepPrototypesFinite();
    transfer.Transfer(m_AlphaTextures, "m_AlphaTextures");
    transfer.Transfer(m_AlphamapResolution, "m_AlphamapResolution");
    transfer.Transfer(m_BaseMapResolution, "m_BaseMapResolution");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_MaterialRequiresMetallic, "m_MaterialRequiresMetallic");
    transfer.Transfer(m_MaterialRequiresSmoothness, "m_MaterialRequiresSmoothness");
    transfer.Align();
}
