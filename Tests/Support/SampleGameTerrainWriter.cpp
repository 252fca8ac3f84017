// Writers of the terrain games: hills with grass, trees and LOD trees, splat layers and their added
// pass, and the base map seen from afar.
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/SampleGameObjectsWriter.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Renderers/BillboardAsset.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/SceneWriter.h"

using namespace SampleGameObjects;

namespace
{
// The hills of the terrain games: 513 x 513 samples over the options' size.
void FillTerrainHills(TerrainData& data, const TerrainGameOptions& options)
{
    data.SetName("Hills");
    Heightmap& heightmap = data.GetHeightmap();
    heightmap.SetResolution(513);
    heightmap.SetSize(Vector3f(options.terrainSize, options.terrainHeight, options.terrainSize));
    // The sample count is read back from the heightmap, so the buffer and the rectangle given to
    // SetHeights follow whatever resolution is set above.
    const int n = heightmap.GetWidth();
    std::vector<float> heights(size_t(n) * size_t(n));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
        {
            // Dividing by n - 1 rather than n puts the last sample exactly on the far edge: with
            // 513 samples, i = 512 gives u = 1.
            const float u = float(i) / float(n - 1), v = float(j) / float(n - 1);
            // Heights are fractions of the terrain's height, one row of x samples after another.
            // The sine terms add at most 0.3 and 0.1 either way, so the result stays between 0.05
            // and 0.85 and never reaches the ends of the 0 to 1 range; at u = v = 0 both terms
            // vanish and the height is 0.45.
            heights[size_t(j) * size_t(n) + size_t(i)] =
                0.45F + 0.3F * std::sin(u * 17.0F) * std::cos(v * 11.0F) + 0.1F * std::sin((u + 2.0F * v) * 37.0F);
        }
    heightmap.SetHeights(0, 0, n, n, heights.data(), false);
}

// The terrain games' camera over a magenta background, above the terrain's near edge looking along
// +z and down.
GameObject& MakeTerrainGameCamera(MadeObjects& made, const TerrainGameOptions& options)
{
    Camera& camera = MakeMainCamera(made, ColorRGBAf(1.0F, 0.0F, 1.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    camera.SetNear(0.3F);
    camera.SetFar(1000.0F);
    Transform& eye = *cameraObject.QueryComponent<Transform>();
    const float middle = options.terrainSize * 0.5F;
    // The height counts from the top of the terrain's range, so with a positive cameraHeight no
    // hill reaches the camera. AddTerrainGameTrees and AddTerrainGameLODTree repeat this x (the
    // middle) and z (10) to measure distances from the camera, so all three places must change
    // together.
    eye.SetLocalPosition(Vector3f(middle, options.terrainHeight + options.cameraHeight, 10.0F));
    // Degrees become radians here, and a positive pitch turns the view down: 20 degrees is passed
    // as about 0.349.
    eye.SetLocalRotation(EulerToQuaternion(Vector3f(options.pitchDegrees * 3.14159265F / 180.0F, 0.0F, 0.0F)));
    return cameraObject;
}

// A script mapper that finds the near patches' shader by its name and farShader as "Diffuse", ahead
// of the default managers (so that they leave its slot alone).
bool AppendTerrainShaderMapper(MadeObjects& made, SceneWriter& sceneAssets, Shader& nearShader, Shader& farShader,
                               GlobalGameManagersTestFiles& files, std::string* error, Shader* addPassShader = nullptr)
{
    ScriptMapper& mapper = *made.Asset<ScriptMapper>();
    mapper.Reset();
    mapper.AddShader(nearShader);
    // The far shader is registered under a name that need not be its own, so that a lookup of
    // "Diffuse" ends at it.
    mapper.AddBuiltinShader("Diffuse", PPtr<Shader>(&farShader));
    if (addPassShader != nullptr)
        mapper.AddShader(*addPassShader);
    SceneWriter mapperFile;
    // Managers are stored under their index plus one, so this identifier is what makes the object
    // the script mapper.
    mapperFile.Add(mapper, ManagerContext::kScriptMapper + 1);
    // The shaders live in the scene's assets file, not beside the mapper, so each one the mapper
    // names is declared as an external reference with the identifier it has there. They must
    // therefore have been added to sceneAssets before this call.
    mapperFile.AddExternal(nearShader, kSceneAssetsFile, sceneAssets.GetLocalID(nearShader));
    mapperFile.AddExternal(farShader, kSceneAssetsFile, sceneAssets.GetLocalID(farShader));
    if (addPassShader != nullptr)
        mapperFile.AddExternal(*addPassShader, kSceneAssetsFile, sceneAssets.GetLocalID(*addPassShader));
    return mapperFile.AppendTo(files.managers, error);
}
} // namespace

namespace
{
// The terrain game's grass: one texture prototype of kTerrainGameGrassColor, one blade on every sample
// of a 512 x 512 detail map, drawn up to the options' grass distance by three detail shaders of one
// vertex-colour program (both faces).
bool AddTerrainGameGrass(MadeObjects& made, SceneWriter& sceneAssets, TerrainData& data, Terrain& terrain,
                         const TerrainGameOptions& options, std::vector<Shader*>& shaders)
{
    // Lookup goes by name, so each of the three names needs a shader object of its own, even
    // though the program inside is the same.
    for (const char* name : {"Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
                             "Hidden/TerrainEngine/Details/Vertexlit", "Hidden/TerrainEngine/Details/WavingDoublePass"})
    {
        SampleScene::StoredShader stored = SampleScene::MakeVertexColorShader();
        // The name is held twice, in the stored shader and in its parsed form; both are replaced
        // so that they agree.
        stored.m_Name = name;
        stored.parsed.m_Name = name;
        Shader* shader = AddStoredShader(made, sceneAssets, stored);
        if (shader == nullptr)
            return false;
        // Handed back to the caller, which passes the list to AppendDetailShaderMapper; no
        // material refers to these shaders, so the mapper's entry is how they are found.
        shaders.push_back(shader);
    }
    Texture2D* blade = made.Keep(SampleScene::MakeSoftSpotTexture(16));
    if (blade == nullptr)
        return false;
    blade->SetName("Blade");
    // Stored here, while the terrain data is stored by the caller after this returns, which keeps
    // the texture ahead of the asset that names it.
    sceneAssets.Add(*blade);
    DetailDatabase& details = data.GetDetailDatabase();
    // 32 patches of 16 samples a side give the 512 x 512 map that SetLayer fills below; change one
    // and the other has to follow.
    details.SetDetailResolution(32, 16);
    DetailPrototype grass;
    grass.prototypeTexture = PPtr<Texture2D>(blade);
    grass.renderMode = kDetailModeWavingGrass;
    // Each blade's size lies between 1 and 1.5 in both directions.
    grass.minWidth = grass.minHeight = 1.0F;
    grass.maxWidth = grass.maxHeight = 1.5F;
    const ColorRGBA32& c = kTerrainGameGrassColor;
    // The healthy and dry colours are equal, so the variation between them cannot shift a blade's
    // colour away from the expected one. Bytes are divided by 255 to give the 0 to 1 range.
    grass.healthyColor = grass.dryColor = ColorRGBAf(c.r / 255.0F, c.g / 255.0F, c.b / 255.0F, 1.0F);
    details.SetDetailPrototypes({grass});
    // Stored as the prototypes' textures, so that loading may pack the atlas off the main thread.
    details.GetPreloadTextureAtlasData() = {PPtr<Texture2D>(blade)};
    // One count per sample, 262,144 in all, written to layer 0, the layer of the single prototype
    // set above; the prototype has to exist before its layer is filled.
    const std::vector<int> counts(512 * 512, 1);
    details.SetLayer(0, 0, 512, 512, 0, counts.data());
    terrain.m_DetailObjectDistance = options.grassDistance;
    return true;
}

// A script mapper that finds the detail shaders by their names and farShader as "Diffuse".
bool AppendDetailShaderMapper(MadeObjects& made, SceneWriter& sceneAssets, const std::vector<Shader*>& shaders,
                              Shader& farShader, GlobalGameManagersTestFiles& files, std::string* error)
{
    // Same scheme as AppendTerrainShaderMapper, but for a list of shaders of any length. An empty
    // list would still leave "Diffuse" mapped.
    ScriptMapper& mapper = *made.Asset<ScriptMapper>();
    mapper.Reset();
    for (Shader* shader : shaders)
        mapper.AddShader(*shader);
    mapper.AddBuiltinShader("Diffuse", PPtr<Shader>(&farShader));
    SceneWriter mapperFile;
    mapperFile.Add(mapper, ManagerContext::kScriptMapper + 1);
    // Every shader put in the mapper above needs its external entry here, otherwise the mapper's
    // reference to it could not be written as one into the scene's assets file.
    for (Shader* shader : shaders)
        mapperFile.AddExternal(*shader, kSceneAssetsFile, sceneAssets.GetLocalID(*shader));
    mapperFile.AddExternal(farShader, kSceneAssetsFile, sceneAssets.GetLocalID(farShader));
    return mapperFile.AppendTo(files.managers, error);
}
} // namespace

namespace
{
// The terrain tree game's mesh trees: the object's vertices scaled by the tree's instance scale, in
// the material's colour.
const char* const kTerrainTreeGlsl =
    "#version 150\n"
    "#ifdef VERTEX\n"
    "uniform mat4 glstate_matrix_mvp;\n"
    "uniform vec4 _TreeInstanceScale;\n"
    "in vec4 in_POSITION0;\n"
    "void main() {\n"
    "    gl_Position = glstate_matrix_mvp * vec4(in_POSITION0.xyz * _TreeInstanceScale.xyz, 1.0);\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform vec4 _Color;\n"
    "out vec4 SV_Target0;\n"
    "void main() { SV_Target0 = _Color; }\n"
    "#endif\n";

// Its billboards: each corner moved from the tree's foot along the billboard camera's right by the
// corner's first coordinate and up by its second; a tree beyond the tree distance (squared, in x
// and z) falls outside the view. The vertex colour, untextured.
const char* const kTerrainTreeBillboardGlsl =
    "#version 150\n"
    "#ifdef VERTEX\n"
    "uniform mat4 glstate_matrix_mvp;\n"
    "uniform vec4 _TreeBillboardCameraRight;\n"
    "uniform vec4 _TreeBillboardCameraPos;\n"
    "uniform vec4 _TreeBillboardDistances;\n"
    "in vec4 in_POSITION0;\n"
    "in vec4 in_COLOR0;\n"
    "in vec4 in_TEXCOORD1;\n"
    "out vec4 vs_COLOR0;\n"
    "void main() {\n"
    "    vec2 d = in_POSITION0.xz - _TreeBillboardCameraPos.xz;\n"
    "    vec3 corner = in_POSITION0.xyz + _TreeBillboardCameraRight.xyz * in_TEXCOORD1.x + vec3(0.0, in_TEXCOORD1.y, "
    "0.0);\n"
    "    gl_Position = dot(d, d) > _TreeBillboardDistances.x ? vec4(0.0, 0.0, 2.0, 1.0)\n"
    "                                                        : glstate_matrix_mvp * vec4(corner, 1.0);\n"
    "    vs_COLOR0 = in_COLOR0;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "in vec4 vs_COLOR0;\n"
    "out vec4 SV_Target0;\n"
    "void main() { SV_Target0 = vs_COLOR0; }\n"
    "#endif\n";

} // namespace

// Starts from the vertex-colour shader and swaps in the name and the program, so the vertex inputs
// stay those of that shader's description. The name must stay as it is, because the terrain's
// billboards look the shader up by it. A null result is passed on, and callers have to check for
// it. Unlike the helpers around it, this function has external linkage, so other writers can use
// it too.
Shader* AddTerrainTreeBillboardShader(MadeObjects& made, SceneWriter& sceneAssets)
{
    return AddStoredShader(made, sceneAssets,
                           WithGlsl(SampleScene::MakeVertexColorShader(), "Hidden/TerrainEngine/BillboardTree",
                                    kTerrainTreeBillboardGlsl));
}

namespace
{
// The terrain game's trees (see TerrainGameOptions): a prefab stored inactive among the scene's
// assets, one prototype of it, the grid of instances on the ground; the billboard shader to be
// found by name.
bool AddTerrainGameTrees(MadeObjects& made, SceneWriter& sceneAssets, TerrainData& data, Terrain& terrain,
                         const TerrainGameOptions& options, std::vector<Shader*>& shaders)
{
    // Batching has to be off because the program scales positions in object space. A batch holds
    // vertices already moved to a shared space, and _TreeInstanceScale would then scale them about
    // that space's origin instead of about the tree's foot.
    Shader* treeShader = AddStoredShader(
        made, sceneAssets,
        WithBatchingDisabled(WithGlsl(SampleScene::MakeUnlitColorShader(), "Sample/Terrain Tree", kTerrainTreeGlsl)));
    Shader* billboardShader = AddTerrainTreeBillboardShader(made, sceneAssets);
    Mesh* cube = made.Keep(SampleScene::MakeCubeMesh());
    if (treeShader == nullptr || billboardShader == nullptr || cube == nullptr)
        return false;
    // Only the billboard shader joins the list of shaders to be found by name; the tree's own
    // shader is reached through the bark material.
    shaders.push_back(billboardShader);
    cube->SetName("Tree Cube");
    sceneAssets.Add(*cube);
    Material* bark = made.Keep(Material::CreateMaterial(*treeShader, 0));
    bark->SetName("Bark");
    const ColorRGBA32& t = kTerrainGameTreeColor;
    bark->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(t.r / 255.0F, t.g / 255.0F, t.b / 255.0F, 1.0F));
    sceneAssets.Add(*bark);
    // Stored inactive: a prefab, never part of the scene.
    GameObject& prefab = made.Root("Tree");
    AddComponent(prefab, "MeshFilter");
    AddComponent(prefab, "MeshRenderer");
    prefab.QueryComponentTransform()->SetLocalScale(Vector3f(2.0F, 6.0F, 2.0F));
    prefab.QueryComponent<MeshFilter>()->SetSharedMesh(cube);
    prefab.QueryComponent<MeshRenderer>()->SetMaterial(bark, 0);
    // The prefab goes into the assets file and not into the scene's, and nothing activates it, so
    // it serves only as the prototype's source.
    sceneAssets.AddHierarchy(prefab);

    TreeDatabase& trees = data.GetTreeDatabase();
    TreePrototype prototype;
    prototype.prefab = PPtr<GameObject>(&prefab);
    // The list holds one prototype, which is what index 0 of each instance below refers to.
    trees.SetTreePrototypes({prototype});
    // The camera's x and z from MakeTerrainGameCamera; height is left out because the billboard
    // program also measures distance in x and z only.
    const Vector2f eye(options.terrainSize * 0.5F, 10.0F);
    const Heightmap& heightmap = data.GetHeightmap();
    // 75 rows by 21 columns, 1575 places before the gap below is taken out. Positions are in world
    // units, so the terrain must be at least 390 long for v to stay within 1; at a size of 400 the
    // columns lie evenly about the camera's x of 200.
    for (float z = 20.0F; z <= 390.0F; z += 5.0F)
        for (float x = 150.0F; x <= 250.0F; x += 5.0F)
        {
            const float distance = std::sqrt((x - eye.x) * (x - eye.x) + (z - eye.y) * (z - eye.y));
            // Trees within one unit of distance 150 are left out, so that none stands on the
            // border between the two colours. At size 400 the eye is at (200, 10): for x = 200, z
            // = 155 is 145 away and gets the near colour, z = 160 is exactly 150 away and is
            // skipped, and z = 165 is 155 away and gets the far colour.
            if (distance >= 149.0F && distance <= 151.0F)
                continue;
            TreeInstance tree;
            const float u = x / options.terrainSize, v = z / options.terrainSize;
            // Instance positions are fractions of the terrain's size. The interpolated height
            // comes back in world units, hence the division by terrainHeight. The heightmap must
            // already be filled, or the trees would not stand on the hills.
            tree.position = Vector3f(u, heightmap.GetInterpolatedHeight(u, v) / options.terrainHeight, v);
            tree.widthScale = tree.heightScale = 1.0F;
            tree.color = distance < 149.0F ? kTerrainGameBillboardColor : kTerrainGameFarBillboardColor;
            tree.lightmapColor = ColorRGBA32(255, 255, 255, 255);
            tree.index = 0;
            trees.GetInstances().push_back(tree);
        }
    terrain.m_TreeDistance = options.treeDistance;
    terrain.m_TreeBillboardDistance = options.treeBillboardDistance;
    terrain.m_TreeCrossFadeLength = options.treeCrossFadeLength;
    return true;
}

// The terrain game's LOD tree (see TerrainGameOptions): a prefab stored inactive whose LOD group
// lists a box per mesh level and a billboard last, one prototype of it, one instance.
bool AddTerrainGameLODTree(MadeObjects& made, SceneWriter& sceneAssets, TerrainData& data, Terrain& terrain,
                           const TerrainGameOptions& options, std::vector<Shader*>& shaders)
{
    Shader* unlit = AddStoredShader(made, sceneAssets, SampleScene::MakeUnlitColorShader());
    Shader* outline = AddStoredShader(made, sceneAssets, SampleScene::MakeBillboardOutlineShader());
    Shader* treeBillboards = AddTerrainTreeBillboardShader(made, sceneAssets);
    Mesh* cube = made.Keep(SampleScene::MakeCubeMesh());
    if (unlit == nullptr || outline == nullptr || treeBillboards == nullptr || cube == nullptr)
        return false;
    // The unlit and outline shaders are reached through the materials made below; only the
    // billboard shader is looked up by name and needs an entry in the mapper.
    shaders.push_back(treeBillboards);
    cube->SetName("LOD Tree Cube");
    sceneAssets.Add(*cube);
    // Makes a named material of one colour and stores it among the scene's assets at once, so that
    // the renderers and the billboard asset that use it can refer to it when they are written.
    const auto colored = [&](Shader& shader, const char* name, const ColorRGBA32& c)
    {
        Material* material = made.Keep(Material::CreateMaterial(shader, 0));
        material->SetName(name);
        material->SetColor(Lumivex::FastPropertyName("_Color"),
                           ColorRGBAf(c.r / 255.0F, c.g / 255.0F, c.b / 255.0F, 1.0F));
        sceneAssets.Add(*material);
        return material;
    };
    Material* nearMaterial = colored(*unlit, "LOD 0", kTerrainGameTreeColor);
    Material* farMaterial = colored(*unlit, "LOD 1", kTerrainGameLODTreeColor);
    Material* boardMaterial = colored(*outline, "LOD Billboard", kTerrainGameBillboardColor);

    GameObject& prefab = made.Root("LOD Tree");
    auto* group = static_cast<LODGroup*>(AddComponent(prefab, "LODGroup"));
    if (group == nullptr)
        return false;
    // Builds one mesh level as a child of the prefab and returns its renderer for the LOD list.
    // Both levels share the cube and the placement and differ only in material, so the colour on
    // screen tells which level was drawn.
    const auto level = [&](const char* name, Material& material)
    {
        // The component names are a variable argument list that ends at the nullptr; without it
        // the call would read past its arguments.
        GameObject& go =
            CreateGameObjectWithHideFlags(name, true, 0, "Transform", "MeshFilter", "MeshRenderer", nullptr);
        Transform& transform = *go.QueryComponentTransform();
        transform.SetParent(prefab.QueryComponentTransform(), 0);
        // Set after parenting, so the values are relative to the prefab's root. For a cube of unit
        // size centred on its origin, a scale of 6 raised by 3 spans heights 0 to 6, with the foot
        // at the root.
        transform.SetLocalPosition(Vector3f(0.0F, 3.0F, 0.0F));
        transform.SetLocalScale(Vector3f(2.0F, 6.0F, 2.0F));
        go.QueryComponent<MeshFilter>()->SetSharedMesh(cube);
        go.QueryComponent<MeshRenderer>()->SetMaterial(&material, 0);
        return go.QueryComponent<MeshRenderer>();
    };
    MeshRenderer* near = level("LOD 0", *nearMaterial);
    MeshRenderer* far = level("LOD 1", *farMaterial);
    // The outline 2 wide and 6 high standing on the foot, both faces.
    auto* asset = made.Asset<BillboardAsset>();
    asset->SetName("LOD Tree Billboard");
    const Vector2f corners[4] = {Vector2f(-1, 0), Vector2f(1, 0), Vector2f(1, 6), Vector2f(-1, 6)};
    // The first two triangles cover the rectangle and the last two cover it again wound the other
    // way, so back-face culling leaves one of them visible from either side.
    const uint16_t indices[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    asset->SetVertices(corners, 4);
    asset->SetIndices(indices, 12);
    // Width and height repeat the extent of the corners above: x from -1 to 1 and y from 0 to 6.
    asset->SetWidth(2.0F);
    asset->SetHeight(6.0F);
    asset->SetMaterial(PPtr<Material>(boardMaterial));
    sceneAssets.Add(*asset);
    GameObject& board = CreateGameObjectWithHideFlags("Billboard", true, 0, "Transform", "BillboardRenderer", nullptr);
    // No offset here, unlike the boxes: the outline's corners already start at height 0.
    board.QueryComponentTransform()->SetParent(prefab.QueryComponentTransform(), 0);
    auto* billboard = board.QueryComponent<BillboardRenderer>();
    billboard->SetBillboard(PPtr<BillboardAsset>(asset));
    billboard->SetMaterial(boardMaterial, 0);
    // Screen heights must fall from level to level, each being the smallest at which its level is
    // still used. A relative height of 0.6 picks the first box, 0.3 the second and 0.05 the
    // billboard; below 0.01 nothing is drawn.
    std::vector<LODGroup::LOD> lods(3);
    lods[0].screenRelativeHeight = 0.5F;
    lods[0].renderers = {{PPtr<Renderer>(near)}};
    lods[1].screenRelativeHeight = 0.1F;
    lods[1].renderers = {{PPtr<Renderer>(far)}};
    lods[2].screenRelativeHeight = 0.01F;
    lods[2].renderers = {{PPtr<Renderer>(billboard)}};
    group->SetLODArray(lods);
    // The group's size is the tree's height before instance scaling, the length from which the
    // relative screen height is worked out.
    group->SetSize(6.0F);
    // Called once all three children hang from the root, so that this one call takes in the whole
    // prefab.
    sceneAssets.AddHierarchy(prefab);

    TreeDatabase& trees = data.GetTreeDatabase();
    TreePrototype prototype;
    prototype.prefab = PPtr<GameObject>(&prefab);
    trees.SetTreePrototypes({prototype});
    TreeInstance tree;
    // The tree stands straight ahead of the camera: the same middle x, and lodTreeDistance beyond
    // the camera's z of 10. With a distance of 90 on a terrain of 400, v = 100 / 400 = 0.25. The
    // sum must not exceed terrainSize, or the tree would stand past the edge.
    const float u = 0.5F, v = (10.0F + options.lodTreeDistance) / options.terrainSize;
    tree.position = Vector3f(u, data.GetHeightmap().GetInterpolatedHeight(u, v) / options.terrainHeight, v);
    // Four times the prefab's size makes the tree 8 wide and 24 high.
    tree.widthScale = tree.heightScale = 4.0F;
    tree.color = tree.lightmapColor = ColorRGBA32(255, 255, 255, 255);
    tree.index = 0;
    trees.GetInstances().push_back(tree);
    // Far beyond the camera's far plane of 1000, so the tree distance never removes the tree and
    // the LOD group alone decides what is drawn.
    terrain.m_TreeDistance = 5000.0F;
    return true;
}
} // namespace

// Builds the game in an order the steps depend on: shaders, textures and materials go into
// sceneAssets first, then the terrain data that names them, then the scene, whose references need
// the identifiers sceneAssets has given out, and last the managers, with the script mapper ahead
// of the defaults. The options choose between a layered ground and a plain green one, and add
// grass, a grid of trees or an LOD tree. Returns false at the first step that fails, with the
// reason in error.
bool WriteTerrainGame(const std::string& folder, const TerrainGameOptions& options, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    // The preload data is given identifier 1 explicitly; the objects added later take theirs from
    // the writer.
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Shader* unlit = AddStoredShader(made, sceneAssets, SampleScene::MakeUnlitColorShader());
    if (unlit == nullptr)
        return Fail(error, "cannot make the scene's assets");
    // Made and stored even when a layer texture is used, although the terrain takes it as its
    // template only without one.
    Material* material = made.Keep(Material::CreateMaterial(*unlit, 0));
    material->SetName("Ground");
    material->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(0.2F, 0.8F, 0.3F, 1.0F));
    sceneAssets.Add(*material);

    TerrainData* data = made.Asset<TerrainData>();
    // Comes before the trees are planted, because they read their heights from these hills.
    FillTerrainHills(*data, options);
    Shader* layerShader = nullptr;
    if (options.layerTexture)
    {
        layerShader = AddStoredShader(made, sceneAssets, SampleScene::MakeTerrainDiffuseShader());
        Texture2D* checker = made.Keep(SampleScene::MakeTextureFromPng(
            SampleScene::MakeCheckerPng(8, 2, ColorRGBA32(255, 128, 0, 255), ColorRGBA32(0, 64, 255, 255))));
        if (layerShader == nullptr || checker == nullptr)
            return Fail(error, "cannot make the terrain's layer");
        checker->SetName("Layer0");
        checker->SetWrapMode(0); // a layer repeats over the terrain
        sceneAssets.Add(*checker);
        SplatPrototype layer;
        layer.texture = PPtr<Texture2D>(checker);
        // A tenth of the terrain's size, so the checker repeats ten times each way: tiles of 40 on
        // a terrain of 400.
        layer.tileSize = Vector2f(options.terrainSize / 10.0F, options.terrainSize / 10.0F);
        data->GetSplatDatabase().SetSplatPrototypes({layer});
        // An alpha map carries the weights of up to four layers, so a single layer needs only map
        // 0. It is an object of its own and must be stored alongside the data that refers to it.
        sceneAssets.Add(*made.Keep(data->GetSplatDatabase().GetAlphaTexture(0)));
    }

    GameObject& cameraObject = MakeTerrainGameCamera(made, options);

    GameObject& ground = made.Root("Terrain");
    Terrain* terrain = static_cast<Terrain*>(AddComponent(ground, "Terrain"));
    if (terrain == nullptr)
        return Fail(error, "cannot make the terrain");
    terrain->SetTerrainData(PPtr<TerrainData>(data));
    terrain->m_MaterialType = Terrain::kMaterialDiffuse;
    // Without a layer there is no splat texture to draw, so the plain green material replaces the
    // built-in diffuse one.
    if (!options.layerTexture)
    {
        terrain->m_MaterialType = Terrain::kMaterialCustom;
        terrain->m_MaterialTemplate = PPtr<Material>(material);
    }
    terrain->m_HeightmapPixelError = options.pixelError;
    // Patches only: every patch is near and drawn with the template's copy.
    terrain->m_EditorRenderFlags = Terrain::kRenderHeightmap;
    // Gathers the shaders that are found by name only; the helpers below append to it, and the
    // script mapper is written from it further down.
    std::vector<Shader*> detailShaders;
    // A distance of zero or less means no grass, and the helper is then not run at all. The LOD
    // tree's distance works the same way.
    if (options.grassDistance > 0.0F &&
        !AddTerrainGameGrass(made, sceneAssets, *data, *terrain, options, detailShaders))
        return Fail(error, "cannot make the terrain's grass");
    if (options.trees && !AddTerrainGameTrees(made, sceneAssets, *data, *terrain, options, detailShaders))
        return Fail(error, "cannot make the terrain's trees");
    if (options.lodTreeDistance > 0.0F &&
        !AddTerrainGameLODTree(made, sceneAssets, *data, *terrain, options, detailShaders))
        return Fail(error, "cannot make the terrain's LOD tree");
    // After every texture it names, so that loading finds them read when the asset's maps and
    // atlas are made off the main thread.
    sceneAssets.Add(*data);
    // Only the camera and the ground are activated, once their components are set up; the tree
    // prefabs stay inactive.
    cameraObject.Activate();
    ground.Activate();

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    scene.AddHierarchy(cameraObject);
    scene.AddHierarchy(ground);
    // The scene and its assets are separate files, so what the scene's objects refer to is
    // declared with its identifier in the assets file. Both objects must already be in sceneAssets
    // at this point.
    scene.AddExternal(*material, kSceneAssetsFile, sceneAssets.GetLocalID(*material));
    scene.AddExternal(*data, kSceneAssetsFile, sceneAssets.GetLocalID(*data));
    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    SceneWriter managers;
    // The terrain finds its add-pass shader when it starts drawing, whatever its layers.
    Shader* addPass = AddStoredShader(made, sceneAssets, SampleScene::MakeTerrainAddPassShader());
    if (addPass == nullptr)
        return Fail(error, "cannot make the terrain's add-pass shader");
    // Exactly one of the two mapper writers runs. With a layer, the terrain's diffuse shader and
    // the add pass are mapped; without one, the add pass joins the gathered list and
    // AppendDetailShaderMapper maps that. In both cases "Diffuse" leads to the unlit colour
    // shader.
    if (layerShader != nullptr &&
        !AppendTerrainShaderMapper(made, sceneAssets, *layerShader, *unlit, files, error, addPass))
        return false;
    if (layerShader == nullptr)
        detailShaders.push_back(addPass);
    if (layerShader == nullptr && !AppendDetailShaderMapper(made, sceneAssets, detailShaders, *unlit, files, error))
        return false;
    // Has to follow the mapper, since the defaults leave alone a slot that is already filled.
    AddDefaultManagers(made, files, managers);
    if (!managers.AppendTo(files.managers, error))
        return false;
    return WriteGameFiles(made, folder, scene, sceneAssets, files, true, error);
}

namespace
{
// Passing the same colour for both squares turns the checker into a texture of one colour. Returns
// null when the texture cannot be made; the caller checks for that.
Texture2D* MakeTerrainLayerTexture(MadeObjects& made, const char* name, ColorRGBA32 colour)
{
    Texture2D* texture = made.Keep(SampleScene::MakeTextureFromPng(SampleScene::MakeCheckerPng(4, 1, colour, colour)));
    if (texture == nullptr)
        return nullptr;
    texture->SetName(name);
    // The base map is blended from the layers' pixels when the asset loads.
    texture->SetIsReadable(true);
    return texture;
}
} // namespace

namespace
{
// A terrain game of splat layers, each drawn with one of the game's one-colour textures; one alpha
// map weighs the terrain's left half (columns below 8 of 16) and its right half apart, the others
// keep what the layers' set-up gave them.
struct SplatLayersGame
{
    // The name is a plain pointer that is not copied here, so it must outlive the description;
    // string literals do.
    struct Texture
    {
        const char* name;
        ColorRGBA32 colour;
    };
    std::vector<Texture> textures;
    // Several layers may share a texture. Each index must be below the size of textures, as it is
    // used directly to pick one.
    std::vector<int> layerTextures; // per layer, the index of its texture
    // Which alpha map receives the weights below. Map k weighs layers 4k to 4k + 3, so the index
    // must be below the layer count divided by four, rounded up.
    int weightedMap = 0;
    // Red, green, blue and alpha are the weights of the map's four layers in turn, with 255 as
    // full weight.
    ColorRGBA32 leftWeights, rightWeights;
    float splatMapDistance = 0.0F;
    // Switches nothing on: the second pass follows from having more than four layers, and this
    // only makes the writer fail when they do not yield a second alpha map.
    bool addPass = false; // the layers need a second splat pass
};

// Shared by the base map and add-pass games, which differ only in the SplatLayersGame they
// describe. It follows the same order as WriteTerrainGame: textures and alpha maps, then the
// terrain data, then the scene and the managers.
bool WriteSplatLayersGame(const std::string& folder, const TerrainGameOptions& options, const SplatLayersGame& game,
                          std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    // Draws the patches nearer than the splat map distance from the layers themselves; farShader,
    // mapped as "Diffuse", draws those beyond it from the base map.
    Shader* nearShader = AddStoredShader(made, sceneAssets, SampleScene::MakeTerrainDiffuseShader());
    // The terrain finds its add-pass shader when it starts drawing, whatever its layers: always shipped.
    Shader* addShader = AddStoredShader(made, sceneAssets, SampleScene::MakeTerrainAddPassShader());
    Shader* farShader = AddStoredShader(made, sceneAssets, SampleScene::MakeUnlitTextureShader());
    std::vector<Texture2D*> textures;
    // Null results are kept in the list, so that the single check below covers every texture along
    // with the shaders.
    for (const SplatLayersGame::Texture& texture : game.textures)
        textures.push_back(MakeTerrainLayerTexture(made, texture.name, texture.colour));
    if (nearShader == nullptr || farShader == nullptr || addShader == nullptr ||
        std::find(textures.begin(), textures.end(), nullptr) != textures.end())
        return Fail(error, "cannot make the terrain's layers");
    for (Texture2D* texture : textures)
        sceneAssets.Add(*texture);

    TerrainData* data = made.Asset<TerrainData>();
    FillTerrainHills(*data, options);
    SplatDatabase& splats = data->GetSplatDatabase();
    // Must match the 16 x 16 texels written further down.
    splats.SetAlphamapResolution(16);
    splats.SetBaseMapResolution(64);
    SplatPrototype layer;
    layer.tileSize = Vector2f(options.terrainSize / 10.0F, options.terrainSize / 10.0F);
    std::vector<SplatPrototype> layers(game.layerTextures.size(), layer);
    // Layers start as copies of one prototype and so share its tile size; only the texture
    // differs.
    for (size_t i = 0; i < layers.size(); ++i)
        layers[i].texture = PPtr<Texture2D>(textures[size_t(game.layerTextures[i])]);
    splats.SetSplatPrototypes(layers);
    std::vector<Texture2D*> maps;
    // Rounds up to whole maps of four layers: two layers need one map, five need two. No layers
    // give no map, which the check below reports as a failure.
    for (size_t i = 0; i < (layers.size() + 3) / 4; ++i)
        maps.push_back(made.Keep(splats.GetAlphaTexture(int(i))));
    if (maps.empty() || std::find(maps.begin(), maps.end(), nullptr) != maps.end())
        return Fail(error, "cannot make the terrain's alpha maps");
    std::vector<ColorRGBA32> texels(16 * 16);
    // Each row is the same: columns 0 to 7 take the left weights and 8 to 15 the right, so the
    // border runs along z through the middle of the terrain.
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 16; ++column)
            texels[size_t(row * 16 + column)] = column < 8 ? game.leftWeights : game.rightWeights;
    // Replaces the whole of the chosen map, including the weights the layers' set-up put there. It
    // has to happen before the game is written, since the base map is blended from these weights
    // on loading.
    maps[size_t(game.weightedMap)]->SetPixels32(0, texels.data(), int(texels.size()));
    for (Texture2D* map : maps)
        sceneAssets.Add(*map);
    // A game meant to draw a second pass has the second alpha map that makes one.
    if (game.addPass && splats.GetAlphaTextureCount() < 2)
        return Fail(error, "the terrain's layers make no second pass");
    // After the layers' textures and the alpha maps, which the data names, so that they are read
    // before it on loading.
    sceneAssets.Add(*data);

    GameObject& cameraObject = MakeTerrainGameCamera(made, options);
    GameObject& ground = made.Root("Terrain");
    Terrain* terrain = static_cast<Terrain*>(AddComponent(ground, "Terrain"));
    if (terrain == nullptr)
        return Fail(error, "cannot make the terrain");
    terrain->SetTerrainData(PPtr<TerrainData>(data));
    terrain->m_MaterialType = Terrain::kMaterialDiffuse;
    terrain->m_HeightmapPixelError = options.pixelError;
    terrain->m_EditorRenderFlags = Terrain::kRenderAll;
    terrain->m_SplatMapDistance = game.splatMapDistance;
    cameraObject.Activate();
    ground.Activate();

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    scene.AddHierarchy(cameraObject);
    scene.AddHierarchy(ground);
    // The terrain uses no material template here, so its data is the only asset the scene
    // declares.
    scene.AddExternal(*data, kSceneAssetsFile, sceneAssets.GetLocalID(*data));
    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    // Written before the default managers below, which would otherwise put their own script mapper
    // in the slot.
    if (!AppendTerrainShaderMapper(made, sceneAssets, *nearShader, *farShader, files, error, addShader))
        return false;
    SceneWriter managers;
    AddDefaultManagers(made, files, managers);
    if (!managers.AppendTo(files.managers, error))
        return false;
    return WriteGameFiles(made, folder, scene, sceneAssets, files, true, error);
}
} // namespace

// Two layers share the first alpha map: red has full weight on the left half and blue on the
// right. With no patch near, the colours on screen come from the base map blended from the layers,
// not from the layers drawn directly.
bool WriteTerrainBaseMapGame(const std::string& folder, const TerrainGameOptions& options, std::string* error)
{
    SplatLayersGame game;
    game.textures = {{"Red", ColorRGBA32(230, 20, 20, 255)}, {"Blue", ColorRGBA32(20, 20, 230, 255)}};
    game.layerTextures = {0, 1};
    game.leftWeights = ColorRGBA32(255, 0, 0, 0);
    game.rightWeights = ColorRGBA32(0, 255, 0, 0);
    game.splatMapDistance = 0.0F; // every patch far
    return WriteSplatLayersGame(folder, options, game, error);
}

// The fifth layer does not fit in the first alpha map and so forces a second pass. The other four
// are black, so green on the ground can come only from that pass.
bool WriteTerrainAddPassGame(const std::string& folder, const TerrainGameOptions& options, std::string* error)
{
    // Five layers: four black ones in the first alpha map, the green fifth in the second, weighted
    // over the terrain's left half only.
    SplatLayersGame game;
    game.textures = {{"Black", ColorRGBA32(0, 0, 0, 255)}, {"Green", ColorRGBA32(20, 230, 20, 255)}};
    game.layerTextures = {0, 0, 0, 0, 1};
    // The second map, where the fifth layer is the first entry: its weight is the red channel. The
    // first map keeps the weights from the layers' set-up.
    game.weightedMap = 1;
    game.leftWeights = ColorRGBA32(255, 0, 0, 0);
    // No weight for the second map's layers on the right half, so the added pass contributes
    // nothing there and the ground stays black.
    game.rightWeights = ColorRGBA32(0, 0, 0, 0);
    game.addPass = true;
    game.splatMapDistance = 100000.0F; // every patch near
    return WriteSplatLayersGame(folder, options, game, error);
}
