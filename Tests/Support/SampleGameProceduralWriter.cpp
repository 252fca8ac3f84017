/*
 * Writes two games that each show a quad drawn with a procedural material. A function describes a
 * small graph and turns it into package bytes; the writer puts them in a SubstanceArchive and sets
 * up a texture and material whose names, uids and input order match the graph. Quad, archive,
 * textures and material go into the shared assets, and WriteProceduralQuadGame then adds the
 * script and writes the scene. The checker game generates its texture on loading, while the
 * picture game uses the caching behaviour and an image input.
 */
#include "Tests/Support/SampleGameProceduralWriter.h"

#include <cstring>

#include "Kits/Substance/SubstancePackage.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/SubstanceArchive.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SampleSceneAssets.h"

using namespace SampleGameObjects;

namespace
{
// The checker graph (uid 1): "$outputsize" (uid 1001, 3 for 8 pixels), "colour" (uid 10), output 20.
std::vector<uint8_t> ProceduralCheckerPackage()
{
    SubstancePackageGraph graph;
    graph.uid = 1;
    graph.label = "checker";
    SubstancePackageInput size;
    size.uid = 1001;
    size.kind = kSubstanceInputInteger2;
    size.identifier = "$outputsize";
    // The size is given as a power of two for each axis: 3 means 2^3 = 8 pixels.
    size.defaultValue[0] = size.defaultValue[1] = 3;
    SubstancePackageInput colour;
    colour.uid = 10;
    colour.kind = kSubstanceInputFloat4;
    colour.identifier = "colour";
    // All four components become 1, opaque white, the same value that WriteProceduralCheckerGame
    // gives the material's input.
    for (float& value : colour.defaultValue)
        value = 1;
    // The order counts, because nodes refer to inputs by position: index 1, used by the light node
    // below, is the colour.
    graph.inputs = {size, colour};
    SubstancePackageNode light;
    light.kind = kSubstanceNodeUniform;
    light.input = 1;
    SubstancePackageNode dark;
    dark.kind = kSubstanceNodeUniform;
    dark.params[3] = 1;
    SubstancePackageNode checker;
    checker.kind = kSubstanceNodeChecker;
    checker.params[0] = 2;
    checker.a = 0;
    checker.b = 1;
    // Nodes are also known by position: light is 0, dark 1 and checker 2, so the output's node 2
    // is the checker. A node inserted earlier would shift these numbers.
    graph.nodes = {light, dark, checker};
    SubstancePackageOutput output;
    // The texture's m_SubstanceTextureUID is built from this same 20; the two have to agree.
    output.uid = 20;
    output.node = 2;
    graph.outputs = {output};
    SubstancePackage package;
    package.graphs = {graph};
    return WriteSubstancePackage(package);
}

// The picture graph (uid 3): "$outputsize" (uid 1003, 3 for 8 pixels), the colour "tint" (uid 10)
// times the image input "picture" (uid 11), output 20.
std::vector<uint8_t> ProceduralPicturePackage()
{
    SubstancePackageGraph graph;
    graph.uid = 3;
    graph.label = "picture";
    SubstancePackageInput size;
    size.uid = 1003;
    size.kind = kSubstanceInputInteger2;
    size.identifier = "$outputsize";
    size.defaultValue[0] = size.defaultValue[1] = 3;
    SubstancePackageInput tint;
    tint.uid = 10;
    tint.kind = kSubstanceInputFloat4;
    tint.identifier = "tint";
    for (float& value : tint.defaultValue)
        value = 1;
    SubstancePackageInput picture;
    picture.uid = 11;
    picture.kind = kSubstanceInputImage;
    picture.identifier = "picture";
    // The image node reads input 2 and the uniform node input 1, so tint and picture must keep
    // these places. The material's input list follows the same order.
    graph.inputs = {size, tint, picture};
    SubstancePackageNode image;
    image.kind = kSubstanceNodeImage;
    image.input = 2;
    SubstancePackageNode colour;
    colour.kind = kSubstanceNodeUniform;
    colour.input = 1;
    SubstancePackageNode product;
    product.kind = kSubstanceNodeBlend;
    product.params[0] = 1;
    // Multiplies the two nodes channel by channel: a white picture pixel (1) times a tint blue of
    // 0.5 gives 0.5.
    product.params[1] = kSubstanceBlendMultiply;
    product.a = 0;
    product.b = 1;
    // Both sources stand before the blend that uses them; the blend is node 2, which the output
    // names.
    graph.nodes = {image, colour, product};
    SubstancePackageOutput output;
    output.uid = 20;
    output.node = 2;
    graph.outputs = {output};
    SubstancePackage package;
    package.graphs = {graph};
    return WriteSubstancePackage(package);
}

// The camera, the drawn quad with its material and the script on it, written as a game.
bool WriteProceduralQuadGame(const std::string& folder, MadeObjects& made, SceneWriter& sceneAssets,
                             GameObject& cameraObject, Mesh& quad, ProceduralMaterial& material,
                             const char* scriptClass, std::string* error)
{
    GameObject& drawn = MakeDrawn(made, "Procedural Quad", quad, material, Vector3f(0.0F, 0.0F, 5.0F), 2.0F);
    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& script = MakeScript(made, manager, scriptClass, "PlayerScripts", scriptAssembly.c_str());
    // The script sits on the drawn quad itself, not on a separate driver object.
    made.ScriptLater(drawn, script);
    made.ActivateAndAddScripts({&cameraObject, &drawn});

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    scene.AddHierarchy(cameraObject);
    scene.AddHierarchy(drawn);
    // The casts give both list entries one type, which the loop over a braced list needs. Both
    // assets must already be in sceneAssets, or there would be no local ID to refer to, so the
    // callers add them before this call.
    for (const Object* asset : {static_cast<Object*>(&quad), static_cast<Object*>(&material)})
        scene.AddExternal(*asset, kSceneAssetsFile, sceneAssets.GetLocalID(*asset));
    return WriteGameWithScripts(made, folder, scene, sceneAssets, manager, {&script}, scriptAssemblyPath, error,
                                MakeGameSettingsFiles());
}
} // namespace

bool WriteProceduralCheckerGame(const std::string& folder, const char* scriptClass, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    GameObject& cameraObject = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F)).GetGameObject();

    Shader* shader = AddStoredShader(made, sceneAssets, SampleScene::MakeUnlitTextureShader());
    // Kept alive by made, but not yet part of the assets file; it is added there with the others
    // at the end.
    Mesh* quad = made.Keep(SampleScene::MakeQuadMesh());
    SubstanceArchive* archive = made.Asset<SubstanceArchive>();
    ProceduralTexture* texture = made.Asset<ProceduralTexture>();
    ProceduralMaterial* material = made.Asset<ProceduralMaterial>();
    if (shader == nullptr || quad == nullptr || archive == nullptr || texture == nullptr || material == nullptr)
        return Fail(error, "cannot make the procedural quad's assets");
    archive->SetName("Checker Package");
    archive->SetPackageData(ProceduralCheckerPackage());
    texture->SetName("Checker");
    // Puts 20 in both the upper and the lower 32 bits: 20 * 2^32 + 20 = 85899345940. The cast has
    // to come before the shift, as shifting a 32-bit value by 32 is undefined.
    texture->m_SubstanceTextureUID = uint64_t(20) << 32 | 20;
    texture->m_AlphaSource = 1; // raw: 32-bit pixels
    texture->m_Mipmaps = 1;
    // Texture and material point at each other: the texture to its material here, the material to
    // the texture through "_MainTex" and its list of textures below.
    texture->SetProceduralMaterial(material);
    material->SetName("Checker");
    material->SetShader(shader);
    material->SetTexture("_MainTex", texture);
    material->m_SubstancePackage = archive;
    // The same text as the graph's label in the package; renaming one means renaming the other.
    material->m_PrototypeName = "checker";
    material->m_LoadingBehavior = kProceduralGenerate;
    material->m_Flags |= ProceduralMaterial::kReadable; // its probe reads the cells back through GetPixels32
    // Lists the texture as an output of the material, in addition to its use by the shader.
    ProceduralTextureData record;
    record.texture = texture;
    material->GetTextures().push_back(record);
    // Parallel arrays, one column for each input. The columns keep the order of graph.inputs,
    // because the index is also stored as internalIndex, and the uids repeat those of the package.
    const char* names[] = {"$outputsize", "colour"};
    const int types[] = {kSubstanceVector2, kSubstanceColor4};
    const int kinds[] = {kSubstanceInputInteger2, kSubstanceInputFloat4};
    const uint32_t uids[] = {1001, 10};
    const Vector4f values[] = {Vector4f(3, 3, 0, 0), Vector4f(1, 1, 1, 1)};
    for (int i = 0; i < 2; ++i)
    {
        SubstanceInput input;
        input.name = names[i];
        input.type = types[i];
        input.internalType = kinds[i];
        input.internalIndex = i;
        input.internalGraphUID = uids[i];
        input.value = values[i];
        material->GetInputs().push_back(input);
    }
    // All four must be added before the call below, which looks up the local IDs of quad and
    // material.
    sceneAssets.Add(*quad);
    sceneAssets.Add(*archive);
    sceneAssets.Add(*texture);
    sceneAssets.Add(*material);
    return WriteProceduralQuadGame(folder, made, sceneAssets, cameraObject, *quad, *material, scriptClass, error);
}

bool WriteProceduralCacheGame(const std::string& folder, const char* scriptClass, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    GameObject& cameraObject = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F)).GetGameObject();

    Shader* shader = AddStoredShader(made, sceneAssets, SampleScene::MakeUnlitTextureShader());
    Mesh* quad = made.Keep(SampleScene::MakeQuadMesh());
    SubstanceArchive* archive = made.Asset<SubstanceArchive>();
    ProceduralTexture* texture = made.Asset<ProceduralTexture>();
    ProceduralMaterial* material = made.Asset<ProceduralMaterial>();
    Texture2D* picture = made.Asset<Texture2D>();
    // InitTexture stands last so that the null test on picture is done before the call through it.
    if (shader == nullptr || quad == nullptr || archive == nullptr || texture == nullptr || material == nullptr ||
        picture == nullptr || !picture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, 1))
        return Fail(error, "cannot make the cached procedural quad's assets");
    picture->SetName("Picture");
    // 2 * 2 pixels of 4 bytes are 16 bytes, all 255: opaque white. Multiplied by it, the tint
    // comes out unchanged.
    memset(picture->GetRawImageData(), 255, 2 * 2 * 4);
    archive->SetName("Picture Package");
    archive->SetPackageData(ProceduralPicturePackage());
    texture->SetName("Picture Out");
    texture->m_SubstanceTextureUID = uint64_t(20) << 32 | 20;
    texture->m_AlphaSource = 1; // raw: 32-bit pixels
    texture->m_Mipmaps = 1;
    texture->SetProceduralMaterial(material);
    material->SetName("Picture");
    material->SetShader(shader);
    material->SetTexture("_MainTex", texture);
    material->m_SubstancePackage = archive;
    material->m_PrototypeName = "picture";
    material->m_LoadingBehavior = kProceduralDoNothingAndCache;
    material->m_Flags |= ProceduralMaterial::kReadable; // its script reads the output back
    // Fills the hash with the fixed bytes 1 to 16, so it is not all zero and is the same on each
    // run. The checker game leaves its hash alone.
    for (int i = 0; i < 16; ++i)
        material->m_Hash[i] = uint8_t(i + 1);
    ProceduralTextureData record;
    record.texture = texture;
    material->GetTextures().push_back(record);
    const char* names[] = {"$outputsize", "tint", "picture"};
    const int types[] = {kSubstanceVector2, kSubstanceColor4, kSubstanceTexture};
    const int kinds[] = {kSubstanceInputInteger2, kSubstanceInputFloat4, kSubstanceInputImage};
    const uint32_t uids[] = {1003, 10, 11};
    // The tint differs from the graph's default of all ones: its blue is 0.5, so output showing
    // that blue comes from the material's value and not from the package. The picture's vector is
    // only a filler; its content is the texture set after the loop.
    const Vector4f values[] = {Vector4f(3, 3, 0, 0), Vector4f(1, 1, 0.5F, 1), Vector4f(0, 0, 0, 0)};
    for (int i = 0; i < 3; ++i)
    {
        SubstanceInput input;
        input.name = names[i];
        input.type = types[i];
        input.internalType = kinds[i];
        input.internalIndex = i;
        input.internalGraphUID = uids[i];
        input.value = values[i];
        material->GetInputs().push_back(input);
    }
    // Index 2 is "picture", as the loop appended the inputs in array order.
    material->GetInputs()[2].texture = picture;
    sceneAssets.Add(*quad);
    sceneAssets.Add(*archive);
    sceneAssets.Add(*texture);
    // The picture needs its own place in the assets, since the material's input refers to it.
    sceneAssets.Add(*picture);
    sceneAssets.Add(*material);
    return WriteProceduralQuadGame(folder, made, sceneAssets, cameraObject, *quad, *material, scriptClass, error);
}
