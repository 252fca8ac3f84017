// A terrain asset's surface from the input: eight bytes of edits, then the asset's stored record in
// any of the loader's read forms (FuzzRecord.h). The stored layers are pointed at textures of the
// harness's own (mipmapped, without alpha, not square, one texel, none), an alpha map the database
// made may be given a size that lies (half, double, not square), the detail prototypes and the
// stored atlas list are pointed at a grass texture and a mesh object; then the maps are computed on
// the loading thread's path and the main thread's (which must agree), a rectangle of weights is
// read and written, every patch's detail meshes are built in each mode at the input's density, and
// the detail renderer culls the patches for a camera placed by the input, and a rectangle of
// detail counts is read and written.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Modules/Interfaces/ITerrainManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Fuzz/FuzzRecord.h"
#include "Tests/Support/SampleSceneAssets.h"

namespace
{
constexpr size_t kEditBytes = 8;
constexpr size_t kMostLayers = 12;
constexpr size_t kMostDetailPrototypes = 8;
constexpr int kMostPatchesASide = 16;

GameObject* s_MeshObject = nullptr;
GameObject* s_Camera = nullptr;

TerrainData* ProduceData()
{
    return static_cast<TerrainData*>(Object::Produce(TypeOf<TerrainData>(), 0, kMemBaseObject, kCreateObjectDefault));
}

Texture2D* MakeTexture(int width, int height, TextureFormat format, bool mips, std::vector<int>& made)
{
    auto* texture =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    made.push_back(texture->GetInstanceID());
    texture->Reset();
    texture->SetIsReadable(true);
    if (!texture->InitTexture(width, height, format, mips ? Texture2D::kInitWithMipMaps : Texture2D::kInitNone, 1, -1))
        return texture;
    for (int level = 0; level < texture->GetMipCount(); ++level)
    {
        const int w = std::max(width >> level, 1), h = std::max(height >> level, 1);
        std::vector<ColorRGBA32> pixels(size_t(w) * size_t(h));
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = ColorRGBA32(uint8_t(i * 37), uint8_t(i * 11 + level), uint8_t(200 - i), uint8_t(i * 5));
        texture->SetPixels32(level, pixels.data(), int(pixels.size()));
    }
    return texture;
}

bool MadeByTheDatabase(const Texture2D* texture)
{
    return texture != nullptr && std::strncmp(texture->GetName(), "SplatAlpha ", 11) == 0;
}

std::vector<uint8_t> BaseMapBytes(SplatDatabase& splats)
{
    auto* base = static_cast<Texture2D*>(splats.GetBasemap());
    std::vector<uint8_t> bytes;
    if (base == nullptr)
        return bytes;
    bytes.resize(size_t(base->GetDataWidth()) * size_t(base->GetDataHeight()) * 4);
    if (!base->GetPixels32(0, reinterpret_cast<ColorRGBA32*>(bytes.data()), int(bytes.size() / 4)))
        bytes.clear();
    return bytes;
}

void WriteSurfaceSeeds(const std::string& folder, const std::string& name, TerrainData& data, const fuzz::Bytes& edits)
{
    for (uint8_t form = 0; form < fuzz::kRecordFormCount; ++form)
        for (const uint8_t checked : {uint8_t(4), uint8_t(0)})
        {
            if (checked == 0 && form != fuzz::kRecordStreamed)
                continue; // unchecked records in one form are enough to start from
            fuzz::Bytes seed = edits;
            seed.push_back(uint8_t(form | checked));
            if (form == fuzz::kRecordSafeStoredLayout)
            {
                TypeTree tree;
                GenerateTypeTree(data, tree, kNoTransferInstructionFlags);
                fuzz::Append(seed, fuzz::StoredLayout(tree));
            }
            fuzz::Append(seed, form == fuzz::kRecordStreamedSwapped ? fuzz::WriteRecord<true>(data)
                                                                    : fuzz::WriteRecord<false>(data));
            fuzz::WriteSeed(folder, name + "-form" + std::to_string(form) + (checked != 0 ? "" : "-unchecked"), seed);
        }
}

// Terrains of 4, 5 and 6 layers (one alpha map, two with a partly used second, two with its last
// channels unused) with 0, 1 and 16 detail patches a side holding a prototype of every mode; one
// whose alpha map list is longer than its layers and whose stored atlas list is shorter than its
// prototypes.
void WriteSeeds(const std::string& folder)
{
    fuzz::StartRuntimeWithNullGraphics();
    const struct
    {
        int layers;
        int patches;
        fuzz::Bytes edits;
    } terrains[] = {
        {4, 0, {0, 0, 0, 0, 8, 8, 128, 0}},
        {5, 1, {1, 1, 2, 3, 5, 4, 255, 1}},
        {6, 16, {2, 2, 250, 4, 30, 2, 64, 2}},
        {5, 16, {3, 3, 0, 0, 16, 16, 200, 3}},
        {6, 1, {4, 4, 10, 10, 4, 4, 0, 4}},
    };
    std::vector<int> made;
    for (const auto& t : terrains)
    {
        TerrainData* data = ProduceData();
        data->GetHeightmap().SetResolution(33);
        data->GetHeightmap().SetSize(Vector3f(100, 20, 100));
        SplatDatabase& splats = data->GetSplatDatabase();
        splats.SetAlphamapResolution(16);
        splats.SetBaseMapResolution(32);
        std::vector<SplatPrototype> layers(size_t(t.layers));
        for (size_t i = 0; i < layers.size(); ++i)
        {
            layers[i].texture = PPtr<Texture2D>(MakeTexture(8, 8, kTexFormatRGBA32, true, made));
            layers[i].tileSize = Vector2f(10.0F + 5.0F * float(i), 25.0F);
            layers[i].tileOffset = Vector2f(float(i), -2.0F);
            layers[i].specularMetallic = Vector4f(0.1F, 0.2F, 0.3F, 0.25F * float(i));
            layers[i].smoothness = 0.5F;
        }
        splats.SetSplatPrototypes(layers);
        DetailDatabase& details = data->GetDetailDatabase();
        details.SetDetailResolution(t.patches, 8);
        std::vector<DetailPrototype> prototypes(3);
        for (int mode = 0; mode < 3; ++mode)
        {
            prototypes[size_t(mode)].renderMode = mode;
            prototypes[size_t(mode)].usePrototypeMesh = mode == kDetailModeVertexLit ? 1 : 0;
        }
        details.SetDetailPrototypes(prototypes);
        const int side = t.patches * 8;
        std::vector<int> counts(size_t(side) * size_t(side));
        for (size_t i = 0; i < counts.size(); ++i)
            counts[i] = int(i % 5);
        for (int prototype = 0; prototype < 3 && side > 0; ++prototype)
            details.SetLayer(0, 0, side, side, prototype, counts.data());
        if (&t == &terrains[4])
            details.GetPreloadTextureAtlasData().resize(1);
        WriteSurfaceSeeds(folder, std::to_string(t.layers) + "-layers-" + std::to_string(t.patches) + "-patches", *data,
                          t.edits);
        std::vector<int> maps;
        for (int i = 0; i < splats.GetAlphaTextureCount(); ++i)
            if (Texture2D* map = splats.GetAlphaTexture(i))
                maps.push_back(map->GetInstanceID());
        DestroySingleObject(data);
        fuzz::DestroyObjectsOf(maps);
    }
    fuzz::DestroyObjectsOf(made);
}

// The alpha map the edit names, made by the database, gets a size that disagrees with the
// resolution: half, double, or not square.
void LieAboutAnAlphaMap(SplatDatabase& splats, uint8_t edit)
{
    const int count = splats.GetAlphaTextureCount();
    if (count == 0 || edit % 4 == 0)
        return;
    Texture2D* map = splats.GetAlphaTexture(int(edit / 4) % count);
    if (!MadeByTheDatabase(map))
        return;
    const int r = std::max(splats.GetAlphamapResolution(), 1);
    const int width = edit % 4 == 1 ? std::max(r / 2, 1) : std::min(r * 2, 64);
    const int height = edit % 4 == 3 ? std::max(width / 2, 1) : width;
    map->InitTexture(width, height, kTexFormatARGB32, Texture2D::kInitWithMipMaps, 1, -1);
}

void Surface(TerrainData& asset, const uint8_t* edits, std::vector<int>& made)
{
    SplatDatabase& splats = asset.GetSplatDatabase();
    Texture2D* textures[] = {MakeTexture(8, 8, kTexFormatRGBA32, true, made),
                             MakeTexture(4, 4, kTexFormatRGB24, true, made),
                             MakeTexture(16, 4, kTexFormatRGBA32, false, made),
                             MakeTexture(1, 1, kTexFormatARGB32, true, made), nullptr};
    // Layers re-pointed at the harness's textures, when that destroys no alpha map the record names
    // (it may name any texture of the process).
    std::vector<SplatPrototype> layers = splats.GetSplatPrototypes();
    if (layers.size() > kMostLayers)
        layers.resize(kMostLayers);
    for (size_t i = 0; i < layers.size(); ++i)
        layers[i].texture = PPtr<Texture2D>(textures[(edits[0] + i) % std::size(textures)]);
    if ((layers.size() + 3) / 4 >= size_t(splats.GetAlphaTextureCount()))
        splats.SetSplatPrototypes(layers);
    LieAboutAnAlphaMap(splats, edits[1]);

    DetailDatabase& details = asset.GetDetailDatabase();
    Texture2D* grass = textures[edits[7] % 2];
    std::vector<DetailPrototype> prototypes = details.GetDetailPrototypes();
    if (prototypes.size() > kMostDetailPrototypes)
        prototypes.resize(kMostDetailPrototypes);
    for (size_t i = 0; i < prototypes.size(); ++i)
    {
        prototypes[i].prototypeTexture = PPtr<Texture2D>((edits[7] + i) % 3 == 2 ? nullptr : grass);
        prototypes[i].prototype = PPtr<GameObject>((edits[7] + i) % 4 == 3 ? nullptr : s_MeshObject);
    }
    details.SetDetailPrototypes(prototypes);
    for (PPtr<Texture2D>& entry : details.GetPreloadTextureAtlasData())
        entry = PPtr<Texture2D>(grass);

    // The loading thread's path (it refills the asset's uploaded map, which the read's awake made),
    // then the main thread's awake, which computes again: both must give the same base map.
    const bool everyTextureThere = splats.CheckResourcesAvailable();
    asset.AwakeFromLoadThreaded();
    const std::vector<uint8_t> loaded = BaseMapBytes(splats);
    asset.AwakeFromLoad(kDidLoadFromDisk);
    const std::vector<uint8_t> awoken = BaseMapBytes(splats);
    if (everyTextureThere && !loaded.empty() && !awoken.empty() && loaded != awoken)
        abort();

    const int layerCount = int(splats.GetSplatPrototypes().size());
    const int x = int(int8_t(edits[2])), y = int(int8_t(edits[3]));
    const int w = edits[4] % 40, h = edits[5] % 40;
    std::vector<float> weights(size_t(w) * size_t(h) * size_t(std::max(layerCount, 1)), 0.25F);
    splats.GetAlphamaps(x, y, w, h, weights.data());
    bool onlyOwnMaps = true;
    for (int i = 0; i < splats.GetAlphaTextureCount(); ++i)
        onlyOwnMaps = onlyOwnMaps && (splats.GetAlphaTexture(i) == nullptr || MadeByTheDatabase(splats.GetAlphaTexture(i)));
    if (onlyOwnMaps)
        splats.SetAlphamaps(x, y, w, h, weights.data());
    splats.RecalculateBasemapIfDirty();

    const float density = float(edits[6]) / 200.0F - 0.1F;
    const Vector3f size = asset.GetHeightmap().GetSize();
    const int n = details.GetPatchCount();
    const int side = std::min(n, kMostPatchesASide);
    for (int py = 0; py < side; ++py)
        for (int px = 0; px < side; ++px)
            for (int mode = 0; mode < 3; ++mode)
                if (Mesh* mesh = details.BuildMesh(px, py, size, DetailRenderMode(mode), density))
                    DestroySingleObject(mesh);
    // The last patch and one past the map.
    for (const int p : {n - 1, n})
        if (Mesh* mesh = details.BuildMesh(p, p, size, kDetailModeWavingGrass, density))
            DestroySingleObject(mesh);
    // The detail renderer over the patches, as a camera's culling pass runs it: within the edit's
    // distance, from a place over the terrain.
    GameObject& terrainObject = CreateGameObject("terrain", "Transform", "Terrain", nullptr);
    if (Terrain* terrain = terrainObject.QueryComponent<Terrain>(); terrain != nullptr && s_Camera != nullptr)
    {
        terrain->SetTerrainData(PPtr<TerrainData>(&asset));
        terrain->m_DetailObjectDistance = float(edits[2]) + 0.5F;
        terrain->m_DetailObjectDensity = density;
        Transform* eye = s_Camera->QueryComponentTransform();
        eye->SetPosition(Vector3f(size.x * float(edits[4]) / 255.0F, 5.0F, size.z * float(edits[5]) / 255.0F));
        CullingParameters parameters;
        parameters.cullingMask = ~0u;
        Camera* camera = s_Camera->QueryComponent<Camera>();
        for (int pass = 0; pass < 2 && camera != nullptr; ++pass)
        {
            GetITerrainManager()->CullAllTerrains(camera, parameters);
            camera->ClearIntermediateRenderers(0);
        }
    }
    for (int py = 0; py < side; ++py)
        for (int px = 0; px < side; ++px)
        {
            volatile bool empty = details.IsPatchEmpty(px, py);
            volatile bool dirty = details.IsPatchDirty(px, py);
            (void)empty;
            (void)dirty;
        }
    DestroyObjectHighLevel(&terrainObject);
    std::vector<int> counts(size_t(w) * size_t(h), int(edits[6]) - 20);
    const int prototype = int(edits[7] % 10) - 1;
    std::vector<int> supported(size_t(std::max(details.GetSupportedLayers(x, y, w, h, nullptr), 0)));
    details.GetSupportedLayers(x, y, w, h, supported.data());
    details.GetLayer(x, y, w, h, prototype, counts.data());
    details.SetLayer(x, y, w, h, prototype, counts.data());
    details.SetLayer(x, y, w, h, 0, counts.data());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntimeWithNullGraphics();
    fuzz::SilenceLog();
    if (GetITerrainManager() == nullptr)
        SetITerrainManager(TAVLO_NEW(TerrainManager, kMemTerrain)());
    SampleScene::StoredShader stored = SampleScene::MakeUnlitColorShader();
    Shader* shader = SampleScene::LoadStoredShader(SampleScene::WriteStoredShader(stored));
    Material* material = shader != nullptr ? Material::CreateMaterial(*shader, 0) : nullptr;
    // The detail shaders, found by name, so that every mode is built and drawn.
    ScriptMapper* mapper = GetScriptMapperPtr();
    if (mapper == nullptr)
    {
        mapper = static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerPtrInContext(ManagerContext::kScriptMapper, mapper);
    }
    for (const char* name :
         {"Hidden/TerrainEngine/Details/BillboardWavingDoublePass", "Hidden/TerrainEngine/Details/Vertexlit",
          "Hidden/TerrainEngine/Details/WavingDoublePass"})
    {
        SampleScene::StoredShader detail = SampleScene::MakeVertexColorShader();
        detail.m_Name = name;
        detail.parsed.m_Name = name;
        if (Shader* found = SampleScene::LoadStoredShader(SampleScene::WriteStoredShader(detail)))
            mapper->AddShader(*found);
    }
    s_Camera = &CreateGameObject("camera", "Transform", "Camera", nullptr);
    s_MeshObject = &CreateGameObject("Detail mesh", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    s_MeshObject->QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>(SampleScene::MakeCubeMesh()));
    if (material != nullptr)
        s_MeshObject->QueryComponent<MeshRenderer>()->SetMaterial(material, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    uint8_t edits[kEditBytes];
    for (uint8_t& edit : edits)
        edit = input.Byte();
    TerrainData* asset = ProduceData();
    std::vector<int> made;
    if (fuzz::ReadRecord(*asset, input))
        Surface(*asset, edits, made);
    // The alpha maps are assets of their own: they outlive the terrain asset unless destroyed.
    std::vector<int> maps;
    SplatDatabase& splats = asset->GetSplatDatabase();
    for (int i = 0; i < splats.GetAlphaTextureCount(); ++i)
        if (Texture2D* map = splats.GetAlphaTexture(i); MadeByTheDatabase(map))
            maps.push_back(map->GetInstanceID());
    DestroySingleObject(asset);
    fuzz::DestroyObjectsOf(maps);
    fuzz::DestroyObjectsOf(made);
    return 0;
}
