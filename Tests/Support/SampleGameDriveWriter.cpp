/*
 * Builds a 3D driving game with a terrain, car, gate, walkers, chain, flag and navigation agents,
 * and a second scene with a 2D radar. WriteDriveGame runs the whole sequence and the helpers each
 * make one part, reporting failure by null or false, at which it stops. Assets go into sceneAssets
 * first, because the scenes refer to them by the local IDs it hands out. Objects collect in roots
 * or radarRoots and scripts are queued by class name; all are activated in one call, and then the
 * scenes, managers and scripts are written with matching script IDs.
 */
#include "Tests/Support/SampleGameDriveWriter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/Modules/CollisionModule.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Cloth/Cloth.h"
#include "Runtime/Physics/FixedJoint.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SpringJoint.h"
#include "Runtime/Physics/TerrainCollider.h"
#include "Runtime/Physics/Vehicles/WheelCollider.h"
#include "Runtime/Physics2D/AreaEffector2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Renderers/TrailRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Runtime/Text/Tests/TestFonts.h"
#include "Runtime/Wind/WindZone.h"
#include "Tests/Support/AnimatorControllerWriter.h"
#include "Tests/Support/AudioMixerAssetWriter.h"
#include "Tests/Support/AudioTestWriter.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/NavMeshTileWriter.h"
#include "Tests/Support/SampleGameClothWriter.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SampleSceneAssets.h"
#include "Tests/Support/SceneWriter.h"
#include "Tests/Support/SkyAndFilterAssets.h"

using namespace SampleGameObjects;

namespace SampleGameDrive
{
namespace
{
// A power of two plus one, the usual shape of a heightmap: 65 samples a side bound 64 cells, with
// a sample on each edge of the terrain.
constexpr int kDriveHeightSamples = 65;

// Height in metres of the terrain at (x, z): the road's slope plus the two round hills, each cut off
// well before the roads so that they stay exactly flat.
float DriveTerrainHeight(float x, float z)
{
    float height = RoadHeight(z);
    for (const DriveHill& hill : kHills)
    {
        const float dx = x - hill.x, dz = z - hill.z;
        const float distance2 = dx * dx + dz * dz;
        // Past three radii a hill adds nothing. At that distance the bell curve is down to e^-9,
        // about 0.00012 of the hill's height, so the cut leaves a step of roughly a millimetre on
        // a hill 10 m high.
        if (distance2 < 9.0F * hill.radius * hill.radius)
            height += hill.height * std::exp(-distance2 / (hill.radius * hill.radius));
    }
    // Heights are stored as fractions of kHillHeight, so the cap keeps the fraction at 1 or below
    // where a hill stands on raised road or two hills overlap.
    return std::fmin(height, kHillHeight);
}

ColorRGBAf DriveColour(const ColorRGBA32& c)
{
    // Bytes from 0 to 255 become 0 to 1, so 51 gives 0.2. The colour's own alpha is dropped and
    // the result is opaque.
    return ColorRGBAf(c.r / 255.0F, c.g / 255.0F, c.b / 255.0F, 1.0F);
}

// What the game draws with: one-colour materials for the car and the trees, and the terrain's
// layers, blended into its base map when the terrain loads and drawn far with "Diffuse".
struct DriveLooks
{
    // The pointers are borrowed: the objects are made through MadeObjects and nothing here deletes
    // them. They start null and are filled by MakeDriveLooks, which has to succeed before any
    // other helper takes a DriveLooks.
    Shader* unlit = nullptr;
    Shader* nearTerrain = nullptr;
    Shader* addPass = nullptr;
    Shader* farTerrain = nullptr;
    Shader* treeBillboards = nullptr;
    Shader* gui = nullptr;
    Shader* guiText = nullptr;
    Mesh* cube = nullptr;
    Material* paint = nullptr;
    Material* bark = nullptr;
};

bool MakeDriveLooks(MadeObjects& made, SceneWriter& sceneAssets, DriveLooks& looks)
{
    looks.unlit = AddStoredShader(made, sceneAssets, SampleScene::MakeUnlitColorShader());
    looks.nearTerrain = AddStoredShader(made, sceneAssets, SampleScene::MakeTerrainDiffuseShader());
    looks.addPass = AddStoredShader(made, sceneAssets, SampleScene::MakeTerrainAddPassShader());
    looks.farTerrain = AddStoredShader(made, sceneAssets, SampleScene::MakeUnlitTextureShader());
    // Found by name when the terrain draws its trees, whatever their distance.
    SampleScene::StoredShader billboards = SampleScene::MakeVertexColorShader();
    // The stored shader carries its name twice, outside and in its parsed form, and both are
    // replaced so that they agree on the name the terrain asks for.
    billboards.m_Name = "Hidden/TerrainEngine/BillboardTree";
    billboards.parsed.m_Name = "Hidden/TerrainEngine/BillboardTree";
    looks.treeBillboards = AddStoredShader(made, sceneAssets, billboards);
    // The pause menu's styles draw their backgrounds as they are, its labels' text blended over.
    AddGUIClipShaders(made, sceneAssets, looks.gui, looks.guiText);
    looks.cube = made.Keep(SampleScene::MakeCubeMesh());
    // Everything is tested at once before the first use. The materials come after this because
    // making one dereferences looks.unlit.
    if (looks.unlit == nullptr || looks.nearTerrain == nullptr || looks.addPass == nullptr ||
        looks.farTerrain == nullptr || looks.treeBillboards == nullptr || looks.gui == nullptr ||
        looks.guiText == nullptr || looks.cube == nullptr)
        return false;
    looks.cube->SetName("Drive Cube");
    sceneAssets.Add(*looks.cube);
    // Adds each material to sceneAssets as it makes it, since both scenes later ask for the
    // materials' local IDs there.
    const auto colored = [&](const char* name, const ColorRGBA32& colour)
    {
        Material* material = made.Keep(Material::CreateMaterial(*looks.unlit, 0));
        material->SetName(name);
        material->SetColor(Lumivex::FastPropertyName("_Color"), DriveColour(colour));
        sceneAssets.Add(*material);
        return material;
    };
    looks.paint = colored("Car Paint", kCarColour);
    looks.bark = colored("Bark", kTreeColour);
    return true;
}

// The terrain's two layers, grass west of the road's middle and sand east of it.
bool AddDriveLayers(MadeObjects& made, SceneWriter& sceneAssets, TerrainData& data)
{
    SplatDatabase& splats = data.GetSplatDatabase();
    // The 16 is repeated in the size of the texel array and in the loops that fill it below; the
    // three have to change together.
    splats.SetAlphamapResolution(16);
    splats.SetBaseMapResolution(64);
    std::vector<SplatPrototype> layers;
    for (const auto& [name, colour] : {std::pair{"Grass", kGrassColour}, std::pair{"Sand", kSandColour}})
    {
        // A checker whose two colours are the same, which makes a plain one-colour texture.
        Texture2D* texture =
            made.Keep(SampleScene::MakeTextureFromPng(SampleScene::MakeCheckerPng(4, 1, colour, colour)));
        if (texture == nullptr)
            return false;
        texture->SetName(name);
        // The base map is blended from the layers' pixels when the terrain loads.
        texture->SetIsReadable(true);
        sceneAssets.Add(*texture);
        SplatPrototype layer;
        layer.texture = PPtr<Texture2D>(texture);
        layer.tileSize = Vector2f(kDriveTerrainSize / 10.0F, kDriveTerrainSize / 10.0F);
        layers.push_back(layer);
    }
    splats.SetSplatPrototypes(layers);
    Texture2D* map = made.Keep(splats.GetAlphaTexture(0));
    if (map == nullptr)
        return false;
    std::vector<ColorRGBA32> texels(16 * 16);
    // Red is the weight of the first layer and green that of the second. Columns 0 to 7 are all
    // grass and 8 to 15 all sand, so the border runs along z at half the terrain's width.
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 16; ++column)
            texels[size_t(row * 16 + column)] = column < 8 ? ColorRGBA32(255, 0, 0, 0) : ColorRGBA32(0, 255, 0, 0);
    map->SetPixels32(0, texels.data(), int(texels.size()));
    sceneAssets.Add(*map);
    return true;
}

// A script mapper that finds the terrain's shaders by name and the far one as "Diffuse", ahead of
// the default managers (so that they leave its slot alone).
bool AppendDriveShaderMapper(MadeObjects& made, const SceneWriter& sceneAssets, const DriveLooks& looks,
                             GlobalGameManagersTestFiles& files, std::string* error)
{
    ScriptMapper& mapper = *made.Asset<ScriptMapper>();
    mapper.Reset();
    mapper.AddShader(*looks.nearTerrain);
    // The far shader is registered under the built-in name instead of its own, so a lookup of
    // "Diffuse" yields this unlit texture shader.
    mapper.AddBuiltinShader("Diffuse", PPtr<Shader>(looks.farTerrain));
    mapper.AddShader(*looks.addPass);
    mapper.AddShader(*looks.treeBillboards);
    mapper.AddShader(*looks.gui);
    mapper.AddShader(*looks.guiText);
    SceneWriter mapperFile;
    // A manager's local ID in the managers file is its index plus one; the MonoManager is stored
    // by the same rule at the end of WriteDriveGame.
    mapperFile.Add(mapper, ManagerContext::kScriptMapper + 1);
    // Covers the six shaders the mapper was given. The unlit colour shader is not among them: the
    // materials refer to it directly and nothing looks it up by name here.
    for (Shader* shader :
         {looks.nearTerrain, looks.farTerrain, looks.addPass, looks.treeBillboards, looks.gui, looks.guiText})
        mapperFile.AddExternal(*shader, kSceneAssetsFile, sceneAssets.GetLocalID(*shader));
    return mapperFile.AppendTo(files.managers, error);
}

// A child of parent drawing the cube in material, centred at local and sized size.
GameObject& DriveCubeChild(const char* name, Transform& parent, const Vector3f& local, const Vector3f& size,
                           const DriveLooks& looks, Material& material)
{
    GameObject& go = CreateGameObjectWithHideFlags(name, true, 0, "Transform", "MeshFilter", "MeshRenderer", nullptr);
    Transform& transform = *go.QueryComponentTransform();
    // The parent is set before the local pose, so that the position and scale that follow are read
    // against it. The scale sits on this child alone, which lets a parent's collider keep sizes in
    // metres.
    transform.SetParent(&parent, 0);
    transform.SetLocalPosition(local);
    transform.SetLocalScale(size);
    go.QueryComponent<MeshFilter>()->SetSharedMesh(looks.cube);
    go.QueryComponent<MeshRenderer>()->SetMaterial(&material, 0);
    return go;
}

// The engine's sound: a second of its tone, stored beside the scene's assets as a shipped game
// stores it, and the mixer whose "Music" group it plays through.
struct DriveSound
{
    // Set by MakeDriveSound to an object made through MadeObjects, so it is borrowed like the
    // mixer's parts.
    AudioClip* clip = nullptr;
    TestMixerAsset mixer;
};

bool MakeDriveSound(MadeObjects& made, SceneWriter& sceneAssets, const std::string& folder, DriveSound& sound,
                    std::string* error)
{
    // 48000 samples at 48000 a second make the one second that m_Length states below. The clip's
    // channels, frequency and bit depth are typed in by hand and have to match what is encoded
    // here.
    const std::vector<uint8_t> wav =
        EncodeTestSound(MakeSine(kEngineTone, kEngineAmplitude, 48000, 48000), 48000, TestSoundFormat::kWav16);
    // The file goes into the game folder, while the clip names it without the folder, so the game
    // can be moved. A change of name has to be made in both places.
    const std::string resource = folder + "/sharedassets0.resource";
    if (wav.empty() || !WriteBytes(resource, wav))
        return Fail(error, "cannot write " + resource);
    AudioClip& clip = *made.Asset<AudioClip>();
    clip.SetName("Engine");
    clip.m_Channels = 1;
    clip.m_Frequency = 48000;
    clip.m_BitsPerSample = 16;
    clip.m_Length = 1.0F;
    clip.m_CompressionFormat = 0;
    clip.m_Resource.m_Source = "sharedassets0.resource";
    // The size is that of the whole file, header included, because the clip is the only thing
    // stored in it.
    clip.m_Resource.m_Size = wav.size();
    sceneAssets.Add(clip);
    sound.clip = &clip;
    sound.mixer.mixer = made.Asset<AudioMixer>();
    // The groups and snapshots are made empty, and FillTestMixerAsset then fills the set in one
    // go. WriteDriveGame picks group 1 for the engine's output.
    for (int g = 0; g < 3; ++g)
        sound.mixer.groups.push_back(made.Asset<AudioMixerGroup>());
    for (int n = 0; n < 3; ++n)
        sound.mixer.snapshots.push_back(made.Asset<AudioMixerSnapshot>());
    TestMixerSettings settings;
    settings.name = "DriveMixer";
    // Its snapshots go over on the unscaled clock: the pause menu's stops the game's time.
    settings.updateMode = 1;
    if (!FillTestMixerAsset(settings, sound.mixer))
        return Fail(error, "the mixer did not read back");
    // The mixer, its groups and its snapshots are separate objects that refer to each other, so
    // each is added to the same file. The scene later asks for the local ID of one of the groups.
    sceneAssets.Add(*sound.mixer.mixer);
    for (AudioMixerGroup* group : sound.mixer.groups)
        sceneAssets.Add(*group);
    for (AudioMixerSnapshot* snapshot : sound.mixer.snapshots)
        sceneAssets.Add(*snapshot);
    return true;
}

// Gives a collider and no drawing. With nothing more the box is fixed scenery, as the kerb and the
// wall are; the gate and the chain's parts get a Rigidbody from the caller. The size is set on the
// collider and the transform stays unscaled, so joint anchors on it are in metres. The caller also
// has to add the result to roots.
GameObject* DriveBox(MadeObjects& made, const char* name, const Vector3f& centre, const Vector3f& size)
{
    GameObject& go = made.Root(name);
    go.QueryComponentTransform()->SetPosition(centre);
    auto* box = static_cast<BoxCollider*>(AddComponent(go, "BoxCollider"));
    if (box == nullptr)
        return nullptr;
    box->SetSize(size);
    return &go;
}
// A rear wheel's dust: a particle system where the tyre meets the ground that emits nothing of
// itself (the car's script emits while the wheel slips), its particles left behind in the world,
// sinking under a share of gravity onto the terrain, which they meet and stay on.
bool AddWheelDust(GameObject& wheel, Material& material)
{
    GameObject& go = CreateGameObjectWithHideFlags("Dust", true, 0, "Transform", nullptr);
    go.QueryComponentTransform()->SetParent(wheel.QueryComponentTransform(), 0);
    go.QueryComponentTransform()->SetLocalPosition(Vector3f(0.0F, -kDriveWheelRadius + 0.05F, 0.0F));
    auto* system = static_cast<ParticleSystem*>(AddComponent(go, "ParticleSystem"));
    // The renderer is not added by name: it is expected to come with the particle system, so it
    // can only be looked up after that has been added.
    ParticleSystemRenderer* renderer = go.QueryComponent<ParticleSystemRenderer>();
    if (system == nullptr || renderer == nullptr)
        return false;
    ParticleSystemReadOnlyState& ro = system->GetReadOnlyStateForWrite();
    // The system loops and plays from the start although its rate and burst count are zero below,
    // so it is already running whenever the script emits into it.
    ro.looping = true;
    ro.lengthInSec = 1.0F;
    ro.playOnAwake = true;
    system->SetSimulationSpace(kSimWorld);
    InitialModule& initial = system->GetInitialModule();
    initial.startLifetime.scalar = kDustLifetime;
    initial.startSpeed.scalar = 0.0F;
    initial.startSize.scalar = 0.3F;
    initial.startColor.maxColor = kDustColour;
    initial.gravityModifier.scalar = kDustGravity;
    initial.maxNumParticles = 1000;
    // Without a shape the particles start at the object's own position, the foot of the tyre, and
    // a start speed of zero leaves only gravity to move them.
    system->GetShapeModule().enabled = false;
    ParticleSystemEmissionData& emission = system->GetEmissionModule().data;
    emission.rateOverTime.scalar = 0.0F;
    emission.burstCount = 0;
    CollisionModule& collision = system->GetCollisionModule();
    collision.enabled = true;
    collision.type = kCollisionWorld;
    // No bounce, so a particle that reaches the ground loses its speed into it instead of hopping
    // up again.
    collision.m_Bounce.scalar = 0.0F;
    renderer->GetDataForWrite().renderMode = kParticleRenderBillboard;
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(&material), 0);
    return true;
}

// A rear wheel's skid mark: a dark ribbon left at the tyre's foot, drawn only while the car's script
// turns it on (while the wheel slips), each point kept kSkidSeconds.
bool AddWheelSkid(GameObject& wheel, Material& material)
{
    GameObject& go = CreateGameObjectWithHideFlags("Skid", true, 0, "Transform", nullptr);
    go.QueryComponentTransform()->SetParent(wheel.QueryComponentTransform(), 0);
    go.QueryComponentTransform()->SetLocalPosition(Vector3f(0.0F, -kDriveWheelRadius + 0.02F, 0.0F));
    auto* trail = static_cast<TrailRenderer*>(AddComponent(go, "TrailRenderer"));
    if (trail == nullptr)
        return false;
    trail->SetTime(kSkidSeconds);
    // A new point is laid only after 0.1 m of travel, so a 2 m skid is drawn with about 20 points
    // however many frames it takes.
    trail->SetMinVertexDistance(0.1F);
    trail->GetWritableParameters().widthMultiplier = 0.3F;
    trail->SetMaterialCount(1);
    trail->SetMaterial(PPtr<Material>(&material), 0);
    trail->SetEnabled(false);
    return true;
}

// The walker's figure, a drawn child whose Animator's "Walk" state blends "Idle" (upright) and
// "Stride" (leaning kWalkerLean degrees towards +x) by "Mix"; the other two states hold it upright.
GameObject* AddWalkerFigure(MadeObjects& made, SceneWriter& sceneAssets, const DriveLooks& looks, GameObject& walker,
                            AnimatorController*& controller)
{
    // The figure is a box 1.8 m high, centred in the walker's controller, which is 2 m high. The
    // Animator goes on this child, so leaning it leaves the walker's own transform upright.
    GameObject& figure = DriveCubeChild("Figure", *walker.QueryComponentTransform(), Vector3f(0.0F, 0.0F, 0.0F),
                                        Vector3f(0.6F, 1.8F, 0.6F), looks, *looks.bark);
    auto* animator = static_cast<Animator*>(AddComponent(figure, "Animator"));
    controller = made.Asset<AnimatorController>();
    if (animator == nullptr || controller == nullptr)
        return nullptr;
    // A positive turn about -z takes up towards +x: 90 degrees would carry (0, 1, 0) to (1, 0, 0).
    // About +z the same lean would tip the figure to -x.
    const Vector3f forward(0.0F, 0.0F, -1.0F);
    std::vector<AnimationClip*> clips;
    // The order matters, because SetBlendTestController is given the clips as a plain list. The
    // first two are the pair that is blended, the last two belong to the remaining states.
    for (const auto& [name, lean] : {std::pair{"Idle", 0.0F}, std::pair{"Stride", kWalkerLean},
                                     std::pair{"Stand", 0.0F}, std::pair{"Still", 0.0F}})
    {
        AnimationClip* clip = made.Asset<AnimationClip>();
        if (clip == nullptr)
            return nullptr;
        clip->SetName(name);
        // The start and end angles are the same, so each clip holds one pose for its whole second
        // and any change seen in the figure comes from the blending.
        FillRotationClip(*clip, forward, lean, lean, 1.0F);
        sceneAssets.Add(*clip);
        clips.push_back(clip);
    }
    controller->SetName("Walker Controller");
    SetBlendTestController(*controller, clips);
    sceneAssets.Add(*controller);
    animator->SetRuntimeAnimatorController(controller);
    return &figure;
}
} // namespace

namespace
{
// The radar's objects, roots of the second scene: its camera, its floor, the blip, the gust and the
// dots (see the header).
bool MakeRadarObjects(MadeObjects& made, const DriveLooks& looks,
                      const std::function<void(GameObject&, const char*)>& script, std::vector<GameObject*>& roots)
{
    GameObject& cameraObject = made.Root("RadarCamera");
    auto* radar = static_cast<Camera*>(AddComponent(cameraObject, "Camera"));
    if (radar == nullptr)
        return false;
    radar->SetClearFlags(kClearSolidColor);
    radar->SetBackgroundColor(ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    radar->SetRenderingPath(kRenderPathForward);
    radar->SetOrthographic(true);
    radar->SetOrthographicSize(kRadarHalfHeight);
    radar->SetNear(1.0F);
    radar->SetFar(20.0F);
    // Cameras draw in rising order of depth, so the radar at 2 comes after the minimap at -1 and
    // paints its own viewport over what is already there.
    radar->SetDepth(2.0F);
    radar->SetNormalizedViewportRect(kRadarViewport);
    // Ten metres back from the radar's plane. With near 1 and far 20 the view runs from 9 m before
    // the plane to 10 m behind it, which takes in the thin boxes on it.
    cameraObject.QueryComponentTransform()->SetPosition(kRadarOrigin - Vector3f(0.0F, 0.0F, 10.0F));
    roots.push_back(&cameraObject);

    // Makes a root placed relative to kRadarOrigin, with the look as a scaled child and the 2D
    // collider on the unscaled root, so one size in metres serves both. The root is added to roots
    // even when the collider fails; the null result then ends the build.
    const auto drawn = [&](const char* name, const Vector3f& at, const Vector2f& size, Material& material)
    {
        GameObject& go = made.Root(name);
        go.QueryComponentTransform()->SetPosition(kRadarOrigin + at);
        DriveCubeChild("Look", *go.QueryComponentTransform(), Vector3f(0.0F, 0.0F, 0.0F),
                       Vector3f(size.x, size.y, 0.1F), looks, material);
        auto* box = static_cast<BoxCollider2D*>(AddComponent(go, "BoxCollider2D"));
        if (box != nullptr)
            box->SetSize(size);
        roots.push_back(&go);
        return box != nullptr ? &go : nullptr;
    };
    // The floor is 0.5 high, so a centre 0.25 above the lower edge of the view makes it fill
    // exactly the lowest half metre.
    const float floorY = -kRadarHalfHeight + 0.25F;
    if (drawn("RadarFloor", Vector3f(0.0F, floorY, 0.0F), Vector2f(2.0F * kRadarHalfWidth, 0.5F), *looks.bark) ==
        nullptr)
        return false;
    // The blip passes over the dots: a trigger, it moves nothing.
    GameObject* blip = drawn("Blip", Vector3f(-kRadarHalfWidth, 0.0F, 0.0F), Vector2f(0.6F, 0.6F), *looks.paint);
    auto* blipBody = blip != nullptr ? static_cast<Rigidbody2D*>(AddComponent(*blip, "Rigidbody2D")) : nullptr;
    if (blipBody == nullptr)
        return false;
    blip->QueryComponent<BoxCollider2D>()->SetIsTrigger(true);
    // A kinematic body is moved by neither gravity nor contacts, so the blip's course is left to
    // its script.
    blipBody->SetBodyType(Rigidbody2D::kKinematic);
    script(*blip, "DriveRadarBlip");

    // The gust: a trigger over the right half of the radar that its effector uses, pushing up.
    GameObject& gust = made.Root("Gust");
    // From the floor up to a metre over the middle: the dot it lifts hovers at its top, in view.
    gust.QueryComponentTransform()->SetPosition(kRadarOrigin + Vector3f(0.5F * kRadarHalfWidth, -1.0F, 0.0F));
    auto* field = static_cast<BoxCollider2D*>(AddComponent(gust, "BoxCollider2D"));
    auto* area = static_cast<AreaEffector2D*>(AddComponent(gust, "AreaEffector2D"));
    if (field == nullptr || area == nullptr)
        return false;
    field->SetIsTrigger(true);
    field->SetUsedByEffector(true);
    // With a half height H, the centre at -1 and a height of 2H - 2 give a span from -H to H - 2.
    // Across, it runs from the middle of the radar to its right edge, so Dot2 starts inside the
    // gust and Dot1 outside.
    field->SetSize(Vector2f(kRadarHalfWidth, 2.0F * kRadarHalfHeight - 2.0F));
    // The angle is taken in the world and not from the gust's rotation, so 90 degrees is straight
    // up.
    area->SetUseGlobalAngle(true);
    area->SetForceAngle(90.0F);
    area->SetForceMagnitude(kRadarGust);
    area->SetDrag(kRadarGustDrag);
    roots.push_back(&gust);
    for (const auto& [name, x] :
         {std::pair{"Dot1", -0.5F * kRadarHalfWidth}, std::pair{"Dot2", 0.5F * kRadarHalfWidth}})
    {
        // Half the floor's height and half the dot's make 0.25 + 0.25 = 0.5, so each dot starts
        // resting on the floor without falling or overlapping.
        GameObject* dot = drawn(name, Vector3f(x, floorY + 0.5F, 0.0F), Vector2f(0.5F, 0.5F), *looks.bark);
        auto* body = dot != nullptr ? static_cast<Rigidbody2D*>(AddComponent(*dot, "Rigidbody2D")) : nullptr;
        if (body == nullptr)
            return false;
        // At a mass of 1 a force and the acceleration it gives are the same number, so kRadarGust
        // can be compared directly with gravity.
        body->SetMass(1.0F);
        script(*dot, "DriveRadarDot");
    }
    return true;
}
} // namespace

// The three pieces meet without a step: the slope's formula gives 0 at its start and kSlopeRise at
// its end, and half the rise midway. Both ends are handled first, so a slope of length zero never
// reaches the division.
float RoadHeight(float z)
{
    if (z <= kSlopeStart)
        return 0.0F;
    if (z >= kSlopeStart + kSlopeLength)
        return kSlopeRise;
    return kSlopeRise * (z - kSlopeStart) / kSlopeLength;
}

// The mixerPlugin argument is the path of a native audio plugin to ship with the game, or empty
// for none. Files are written from early on, the engine's sound being among the first, so a false
// result can leave the folder partly filled.
bool WriteDriveGame(const std::string& folder, std::string* error, const std::string& mixerPlugin)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    DriveLooks looks;
    if (!MakeDriveLooks(made, sceneAssets, looks))
        return Fail(error, "cannot make what the game draws with");
    DriveSound sound;
    // Returns without a message of its own because MakeDriveSound has already reported the reason
    // through error.
    if (!MakeDriveSound(made, sceneAssets, folder, sound, error))
        return false;
    Camera& camera = MakeMainCamera(made, DriveColour(kSkyColour));
    camera.SetNear(0.3F);
    camera.SetFar(1000.0F);
    GameObject& cameraObject = camera.GetGameObject();
    AddComponent(cameraObject, "AudioListener");
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(kDriveCameraPosition);
    // A turn by an angle about x is the quaternion (sin(angle / 2), 0, 0, cos(angle / 2)); 30
    // degrees gives about (0.259, 0, 0, 0.966). The minimap camera and the sun are turned in the
    // same way.
    const float look = kDriveCameraPitch * float(M_PI) / 180.0F;
    cameraObject.QueryComponent<Transform>()->SetLocalRotation(
        Quaternionf(std::sin(look / 2.0F), 0.0F, 0.0F, std::cos(look / 2.0F)));

    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    std::map<std::string, MonoScript*> scripts;
    // Keeps one MonoScript for each class name: the first use makes it, later ones reuse it, as
    // when the walker and the stroller share DriveWalker. The map entry is taken by reference so
    // that the new script is stored through it. The script is only queued here, so each call has
    // to come before ActivateAndAddScripts.
    const auto script = [&](GameObject& go, const char* className)
    {
        MonoScript*& stored = scripts[className];
        if (stored == nullptr)
            stored = &MakeScript(made, manager, className, "PlayerScripts", scriptAssembly.c_str());
        made.ScriptLater(go, *stored);
    };
    std::vector<GameObject*> roots = {&cameraObject};
    script(cameraObject, "DrivePauseMenu");
    GameObject& minimapObject = made.Root("MinimapCamera");
    auto* minimap = static_cast<Camera*>(AddComponent(minimapObject, "Camera"));
    if (minimap == nullptr)
        return Fail(error, "cannot make the minimap's camera");
    minimap->SetClearFlags(kClearSolidColor);
    minimap->SetBackgroundColor(ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    minimap->SetRenderingPath(kRenderPathForward);
    minimap->SetOrthographic(true);
    minimap->SetOrthographicSize(kMinimapHalfSize);
    minimap->SetNear(1.0F);
    // Twice the camera's height, so the view reaches as far below y 0 as the camera hangs above
    // it.
    minimap->SetFar(2.0F * kMinimapHeight);
    // Below the radar's depth of 2, so the minimap's camera draws before the radar's.
    minimap->SetDepth(-1.0F);
    minimapObject.QueryComponentTransform()->SetPosition(Vector3f(kMinimapCentre.x, kMinimapHeight, kMinimapCentre.y));
    // Looking down, its up along +z.
    minimapObject.QueryComponentTransform()->SetRotation(
        Quaternionf(std::sin(float(M_PI) / 4.0F), 0.0F, 0.0F, std::cos(float(M_PI) / 4.0F)));
    script(minimapObject, "DriveMinimap");
    roots.push_back(&minimapObject);

    GameObject& sun = made.Root("Sun");
    auto* light = static_cast<Light*>(AddComponent(sun, "Light"));
    if (light == nullptr)
        return Fail(error, "cannot make the sun");
    light->SetLightType(kLightDirectional);
    light->SetColor(ColorRGBAf(1.0F, 0.95F, 0.85F, 1.0F));
    light->SetIntensity(1.0F);
    // Soft shadows, from high in the south-west.
    light->SetShadowType(2);
    const float pitch = 50.0F * float(M_PI) / 180.0F;
    sun.QueryComponentTransform()->SetRotation(Quaternionf(std::sin(pitch / 2.0F), 0.0F, 0.0F, std::cos(pitch / 2.0F)));
    roots.push_back(&sun);

    TerrainData* data = made.Asset<TerrainData>();
    if (data == nullptr)
        return Fail(error, "cannot make the terrain data");
    data->Reset();
    Heightmap& heightmap = data->GetHeightmap();
    heightmap.SetResolution(kDriveHeightSamples);
    heightmap.SetSize(Vector3f(kDriveTerrainSize, kHillHeight, kDriveTerrainSize));
    const float spacing = kDriveTerrainSize / float(kDriveHeightSamples - 1);
    std::vector<float> heights(size_t(kDriveHeightSamples) * kDriveHeightSamples);
    // Goes row by row along z with x running fastest, and stores each height as a fraction of
    // kHillHeight, the vertical size set above. A height equal to kHillHeight is stored as 1.
    for (int z = 0; z < kDriveHeightSamples; ++z)
        for (int x = 0; x < kDriveHeightSamples; ++x)
            heights[size_t(z) * kDriveHeightSamples + size_t(x)] =
                DriveTerrainHeight(float(x) * spacing, float(z) * spacing) / kHillHeight;
    heightmap.SetHeights(0, 0, kDriveHeightSamples, kDriveHeightSamples, heights.data(), false);
    if (!AddDriveLayers(made, sceneAssets, *data))
        return Fail(error, "cannot make the terrain's layers");

    // Stored inactive: a prefab, never part of the scene. Its one level draws a box the size of
    // its collider (the level's renderer keeps its own pose; the root keeps the collider unscaled).
    GameObject& prefab = made.Root("Pine");
    auto* trunk = static_cast<BoxCollider*>(AddComponent(prefab, "BoxCollider"));
    auto* group = static_cast<LODGroup*>(AddComponent(prefab, "LODGroup"));
    if (trunk == nullptr || group == nullptr)
        return Fail(error, "cannot make the tree prefab");
    trunk->SetSize(Vector3f(1.0F, kTreeHeight, 1.0F));
    // Lifts the box by half its height so that its foot is at the prefab's origin, the point a
    // tree is planted by. The crown drawn below uses the same offset and size, so what is seen and
    // what is hit agree.
    trunk->SetCenter(Vector3f(0.0F, kTreeHeight / 2.0F, 0.0F));
    GameObject& crown =
        DriveCubeChild("Crown", *prefab.QueryComponentTransform(), Vector3f(0.0F, kTreeHeight / 2.0F, 0.0F),
                       Vector3f(1.0F, kTreeHeight, 1.0F), looks, *looks.bark);
    std::vector<LODGroup::LOD> lods(1);
    lods[0].screenRelativeHeight = 0.001F;
    lods[0].renderers = {{PPtr<Renderer>(crown.QueryComponent<MeshRenderer>())}};
    group->SetLODArray(lods);
    group->SetSize(kTreeHeight);
    TreeDatabase& trees = data->GetTreeDatabase();
    TreePrototype prototype;
    prototype.prefab = PPtr<GameObject>(&prefab);
    trees.GetTreePrototypes().push_back(prototype);
    // The places are in metres and a tree's stored position is a fraction of the terrain, so a
    // place at half of kDriveTerrainSize becomes 0.5. The height is a fraction of kHillHeight, the
    // same scale as the samples above.
    for (const Vector2f& place : kTreePlaces)
    {
        TreeInstance tree;
        // On the level top: the trees' stored heights are the terrain's there.
        tree.position = Vector3f(place.x / kDriveTerrainSize, kSlopeRise / kHillHeight, place.y / kDriveTerrainSize);
        tree.widthScale = tree.heightScale = 1.0F;
        tree.color = tree.lightmapColor = ColorRGBA32(255, 255, 255, 255);
        // Index 0 is the one prototype added above.
        tree.index = 0;
        trees.GetInstances().push_back(tree);
    }
    // The prefab goes into the same file as the terrain data that points at it, so that reference
    // needs no external. It is never put into roots, which keeps it out of the activation and out
    // of the scene.
    sceneAssets.AddHierarchy(prefab);
    sceneAssets.Add(*data);
    GameObject& hills = made.Root("Hills");
    auto* terrainCollider = static_cast<TerrainCollider*>(AddComponent(hills, "TerrainCollider"));
    if (terrainCollider == nullptr)
        return Fail(error, "cannot make the terrain collider");
    terrainCollider->SetTerrainData(PPtr<TerrainData>(data));
    auto* terrain = static_cast<Terrain*>(AddComponent(hills, "Terrain"));
    if (terrain == nullptr)
        return Fail(error, "cannot make the terrain");
    // The collider and the drawn terrain share one TerrainData, so the ground that the car meets
    // is the ground that is drawn.
    terrain->SetTerrainData(PPtr<TerrainData>(data));
    terrain->m_MaterialType = Terrain::kMaterialDiffuse;
    terrain->m_EditorRenderFlags = Terrain::kRenderAll;
    // Every patch drawn far, from the base map the layers blend into.
    terrain->m_SplatMapDistance = 0.0F;
    script(hills, "DriveTerrainProbe");
    roots.push_back(&hills);

    GameObject& car = made.Root("Car");
    car.QueryComponentTransform()->SetPosition(Vector3f(kCarX, 0.8F, kCarStartZ));
    auto* carBox = static_cast<BoxCollider*>(AddComponent(car, "BoxCollider"));
    auto* carBody = static_cast<Rigidbody*>(AddComponent(car, "Rigidbody"));
    if (carBox == nullptr || carBody == nullptr)
        return Fail(error, "cannot make the car's body");
    carBox->SetSize(Vector3f(1.6F, 0.5F, 3.0F));
    carBody->SetMass(kCarMass);
    // Not a wheel: the driver skips a child without a wheel collider.
    DriveCubeChild("Body", *car.QueryComponentTransform(), Vector3f(0.0F, 0.0F, 0.0F), Vector3f(1.6F, 0.5F, 3.0F),
                   looks, *looks.paint);
    // Uses the vertex colour shader first made for the tree billboards, so that particles show the
    // colour their system gives them; the paint and bark materials have one fixed colour each.
    Material* dust = made.Keep(Material::CreateMaterial(*looks.treeBillboards, 0));
    dust->SetName("Dust");
    sceneAssets.Add(*dust);
    struct Place
    {
        const char* name;
        Vector3f local;
    };
    for (const Place& place :
         {Place{"FrontLeft", Vector3f(-0.8F, -0.2F, 1.2F)}, Place{"FrontRight", Vector3f(0.8F, -0.2F, 1.2F)},
          Place{"RearLeft", Vector3f(-0.8F, -0.2F, -1.2F)}, Place{"RearRight", Vector3f(0.8F, -0.2F, -1.2F)}})
    {
        GameObject& wheel = CreateGameObjectWithHideFlags(place.name, true, 0, "Transform", nullptr);
        wheel.QueryComponentTransform()->SetParent(car.QueryComponentTransform(), Transform::kWorldPositionStays);
        wheel.QueryComponentTransform()->SetLocalPosition(place.local);
        auto* collider = static_cast<WheelCollider*>(AddComponent(wheel, "WheelCollider"));
        if (collider == nullptr)
            return Fail(error, std::string("cannot add the wheel ") + place.name);
        collider->SetRadius(kDriveWheelRadius);
        collider->SetMass(kDriveWheelMass);
        // A negative local z marks a rear wheel, here -1.2 against 1.2 in front. Only those two
        // get the dust and the skid mark, and the tests in this condition are also what builds
        // them.
        if (place.local.z < 0.0F && (!AddWheelDust(wheel, *dust) || !AddWheelSkid(wheel, *looks.bark)))
            return Fail(error, std::string("cannot make the dust of ") + place.name);
    }
    auto* engine = static_cast<AudioSource*>(AddComponent(car, "AudioSource"));
    if (engine == nullptr)
        return Fail(error, "cannot make the car's engine sound");
    engine->m_AudioClip = sound.clip;
    // With no spatial share the engine is heard equally loud wherever the camera is.
    engine->SetSpatialBlendMix(0.0F);
    engine->m_PlayOnAwake = true;
    engine->m_Loop = true;
    // The scene needs an external for this very group, so the index is repeated in the AddExternal
    // call near the end and has to stay the same there.
    engine->m_OutputAudioMixerGroup = sound.mixer.groups[1];
    script(car, "DriveCarDriver");
    script(car, "DriveEngineSound");
    script(car, "DriveLapRecorder");
    script(car, "DriveDust");
    roots.push_back(&car);

    GameObject* gate = DriveBox(made, "Gate", Vector3f(kCarX, 0.9F, kGateZ), Vector3f(4.0F, 1.5F, 0.2F));
    // Each step is tried only if the one before it worked, so the single null test on hinge covers
    // the box, the body and the joint.
    auto* gateBody = gate != nullptr ? static_cast<Rigidbody*>(AddComponent(*gate, "Rigidbody")) : nullptr;
    auto* hinge = gateBody != nullptr ? static_cast<Tavlo::HingeJoint*>(AddComponent(*gate, "HingeJoint")) : nullptr;
    if (hinge == nullptr)
        return Fail(error, "cannot make the gate");
    gateBody->SetMass(20.0F);
    // The gate is 4 m wide and centred on the car's line, so an anchor at -2 puts the vertical
    // axis on its left edge. Its centre at 0.9 and height of 1.5 leave its lower edge 0.15 above y
    // 0, free to swing.
    hinge->SetAnchor(Vector3f(-2.0F, 0.0F, 0.0F));
    hinge->SetAxis(Vector3f(0.0F, 1.0F, 0.0F));
    // Stops short of swinging round into the car's road again.
    JointLimits limits;
    limits.min = -kGateLimit;
    limits.max = kGateLimit;
    hinge->SetLimits(limits);
    hinge->SetUseLimits(true);
    script(*gate, "DriveGateProbe");
    roots.push_back(gate);

    // The kerb fills the whole way from its front edge to the wall: its centre is half its length
    // past kKerbX, and the wall, 1 m thick about kWallX + 0.5, begins exactly where it ends.
    const float kerbLength = kWallX - kKerbX;
    GameObject* kerb = DriveBox(made, "Kerb", Vector3f(kKerbX + kerbLength / 2.0F, kKerbHeight / 2.0F, kWalkerZ),
                                Vector3f(kerbLength, kKerbHeight, 4.0F));
    GameObject* wall = DriveBox(made, "Wall", Vector3f(kWallX + 0.5F, 1.5F, kWalkerZ), Vector3f(1.0F, 3.0F, 4.0F));
    if (kerb == nullptr || wall == nullptr)
        return Fail(error, "cannot make the kerb and the wall");
    roots.push_back(kerb);
    roots.push_back(wall);

    GameObject& walker = made.Root("Walker");
    // A controller 2 m high has its foot 1 m below its centre, so it starts 0.1 m above the ground
    // and settles onto it.
    walker.QueryComponentTransform()->SetPosition(Vector3f(kWalkerStartX, 1.1F, kWalkerZ));
    auto* controller = static_cast<CharacterController*>(AddComponent(walker, "CharacterController"));
    if (controller == nullptr)
        return Fail(error, "cannot make the walker");
    controller->SetRadius(0.5F);
    controller->SetHeight(2.0F);
    // This has to stay at least as high as the kerb for the walker to climb it; the stroller
    // differs from the walker in just this value and in its z.
    controller->SetStepOffset(0.3F);
    script(walker, "DriveWalker");
    roots.push_back(&walker);
    AnimatorController* figureController = nullptr;
    GameObject* figure = AddWalkerFigure(made, sceneAssets, looks, walker, figureController);
    if (figure == nullptr)
        return Fail(error, "cannot make the walker's figure");
    script(*figure, "DriveWalkerFigure");
    // Beside it, one whose step offset is lower than the kerb: the kerb stops it.
    GameObject& stroller = made.Root("Stroller");
    stroller.QueryComponentTransform()->SetPosition(Vector3f(kWalkerStartX, 1.1F, kStrollerZ));
    auto* strolling = static_cast<CharacterController*>(AddComponent(stroller, "CharacterController"));
    if (strolling == nullptr)
        return Fail(error, "cannot make the stroller");
    strolling->SetRadius(0.5F);
    strolling->SetHeight(2.0F);
    strolling->SetStepOffset(kStrollerStepOffset);
    script(stroller, "DriveWalker");
    roots.push_back(&stroller);

    // The chain: a held top, the first link fixed under it, the next two each on a spring.
    GameObject* above = DriveBox(made, "ChainTop", kChainTop, Vector3f(0.5F, 0.5F, 0.5F));
    auto* topBody = above != nullptr ? static_cast<Rigidbody*>(AddComponent(*above, "Rigidbody")) : nullptr;
    if (topBody == nullptr)
        return Fail(error, "cannot make the chain's top");
    // A kinematic body stays where it is put, so the top carries the links' weight without
    // falling.
    topBody->SetIsKinematic(true);
    roots.push_back(above);
    const char* const links[] = {"Link1", "Link2", "Link3"};
    // The links hang 1, 2 and 3 m under the top, and as the boxes are 0.5 m high there is a gap of
    // 0.5 m between neighbours.
    for (int i = 0; i < 3; ++i)
    {
        GameObject* link =
            DriveBox(made, links[i], kChainTop - Vector3f(0.0F, float(i + 1), 0.0F), Vector3f(0.5F, 0.5F, 0.5F));
        auto* body = link != nullptr ? static_cast<Rigidbody*>(AddComponent(*link, "Rigidbody")) : nullptr;
        Tavlo::Joint* joint = nullptr;
        if (body != nullptr && i == 0)
            joint = static_cast<Tavlo::Joint*>(AddComponent(*link, "FixedJoint"));
        else if (body != nullptr)
        {
            auto* spring = static_cast<Tavlo::SpringJoint*>(AddComponent(*link, "SpringJoint"));
            if (spring != nullptr)
            {
                spring->SetSpring(kChainSpring);
                spring->SetDamper(10.0F);
                // Inside the tolerance the spring lets go: well under the sags.
                spring->SetTolerance(0.001F);
            }
            joint = spring;
        }
        // Also catches a failed box or body, since joint is still null then; the dereferences
        // below depend on it.
        if (joint == nullptr)
            return Fail(error, std::string("cannot make the chain's ") + links[i]);
        body->SetMass(kLinkMass);
        // Ties the link to the body made just before it. Moving above on to this link at the end
        // of the round is what makes a chain; without that all three would hang from the top.
        joint->SetConnectedBody(PPtr<Rigidbody>(above->QueryComponent<Rigidbody>()));
        script(*link, "DriveChainProbe");
        roots.push_back(link);
        above = link;
    }

    // The flag on its pole and the breeze that moves it.
    Mesh* flagMesh = made.Keep(MakeClothGridMesh(kFlagColumns, kFlagRows, Vector3f(0.0F, 0.0F, 0.0F),
                                                 Vector3f(kFlagSpacing, 0.0F, 0.0F),
                                                 Vector3f(0.0F, -kFlagSpacing, 0.0F), Vector3f(0.0F, 0.0F, -1.0F)));
    GameObject& flag = made.Root("Flag");
    flag.QueryComponentTransform()->SetPosition(kFlagTop);
    auto* flagSkin = static_cast<SkinnedMeshRenderer*>(AddComponent(flag, "SkinnedMeshRenderer"));
    auto* flagCloth = flagSkin != nullptr ? static_cast<Tavlo::Cloth*>(AddComponent(flag, "Cloth")) : nullptr;
    if (flagMesh == nullptr || flagCloth == nullptr)
        return Fail(error, "cannot make the flag");
    sceneAssets.Add(*flagMesh);
    flagSkin->SetMesh(flagMesh);
    flagSkin->SetMaterialCount(1);
    flagSkin->SetMaterial(PPtr<Material>(looks.bark), 0);
    dynamic_array<PPtr<Transform>> flagBones;
    flagBones.push_back(PPtr<Transform>(flag.QueryComponentTransform()));
    flagSkin->SetBones(flagBones);
    flagSkin->SetRootBone(flag.QueryComponentTransform());
    std::vector<Tavlo::Cloth::ClothConstrainCoefficients> held(size_t(kFlagColumns) * size_t(kFlagRows));
    // Holds the first vertex of each row, at index r times the columns. The grid runs across along
    // +x and down along -y, so these form the upright edge at the pole, while the rest of the
    // sheet is free.
    for (int r = 0; r < kFlagRows; ++r)
        held[size_t(r) * size_t(kFlagColumns)].maxDistance = 0.0F;
    auto& coefficients =
        const_cast<dynamic_array<Tavlo::Cloth::ClothConstrainCoefficients>&>(flagCloth->GetCoefficients());
    coefficients.assign(held.data(), held.data() + held.size());
    flagCloth->SetDamping(0.1F);
    script(flag, "DriveFlag");
    roots.push_back(&flag);
    GameObject& pole = made.Root("FlagPole");
    // The pole is 0.1 thick, so moving it by 0.05 puts its face against the flag's held edge. Its
    // length is kFlagTop.y, from y 0 up to the height of the flag's top row.
    pole.QueryComponentTransform()->SetPosition(Vector3f(kFlagTop.x - 0.05F, 0.0F, kFlagTop.z));
    DriveCubeChild("Pole", *pole.QueryComponentTransform(), Vector3f(0.0F, 0.5F * kFlagTop.y, 0.0F),
                   Vector3f(0.1F, kFlagTop.y, 0.1F), looks, *looks.bark);
    roots.push_back(&pole);
    GameObject& breeze = made.Root("Breeze");
    breeze.QueryComponentTransform()->SetPosition(kFlagTop - Vector3f(4.0F, 0.0F, 0.0F));
    // Turned a quarter about y: its forward, +z of its own, along +x.
    breeze.QueryComponentTransform()->SetRotation(
        Quaternionf(0.0F, std::sin(float(M_PI) / 4.0F), 0.0F, std::cos(float(M_PI) / 4.0F)));
    auto* zone = static_cast<WindZone*>(AddComponent(breeze, "WindZone"));
    if (zone == nullptr)
        return Fail(error, "cannot make the breeze");
    zone->SetMode(0);
    // The zone is stored as still air, with no main wind, turbulence or pulse, so the flag hangs
    // until something raises these values as the game runs.
    zone->SetWindMain(0.0F);
    zone->SetWindTurbulence(0.0F);
    zone->SetWindPulseMagnitude(0.0F);
    script(breeze, "DriveBreeze");
    roots.push_back(&breeze);

    // The followers' ground: a baked grid of 1 m cells from the origin up to the wall, raised over
    // the kerb, with the planter carved out of it as the game runs.
    NavMeshGridTile grid;
    grid.cellsX = int(kWallX);
    grid.cellsZ = kFollowCellsZ;
    // The raised patch repeats the kerb's box: the same range of x, and 2 m to either side of
    // kWalkerZ for its depth of 4. If the kerb moves without this, the agents' ground no longer
    // fits the one that is there.
    grid.height = [](float x, float z)
    { return x >= kKerbX && x <= kWallX && std::fabs(z - kWalkerZ) <= 2.0F ? kKerbHeight : 0.0F; };
    NavMeshData* navMesh = made.Asset<NavMeshData>();
    NavMeshSettings* navSettings = made.Asset<NavMeshSettings>();
    if (navMesh == nullptr || navSettings == nullptr)
        return Fail(error, "cannot make the navigation mesh");
    navMesh->SetName("Drive Walkway");
    // The size passed on is the longer side of the grid, so a single tile covers it in both
    // directions.
    navMesh->SetData({WriteNavMeshGridTile(grid)}, GridTileParams(float(std::max(grid.cellsX, grid.cellsZ))));
    sceneAssets.Add(*navMesh);
    navSettings->SetNavMeshData(navMesh);
    GameObject& planter = made.Root("Planter");
    planter.QueryComponentTransform()->SetPosition(kPlanterCentre);
    auto* obstacle = static_cast<NavMeshObstacle*>(AddComponent(planter, "NavMeshObstacle"));
    if (obstacle == nullptr)
        return Fail(error, "cannot make the planter");
    obstacle->SetExtents(kPlanterExtents);
    obstacle->SetCarving(true);
    roots.push_back(&planter);
    for (const Vector3f& start : kFollowerStarts)
    {
        // The number comes from the element's address, so start has to stay a reference into
        // kFollowerStarts. The second element is 1 past the first, and 1 + 1 names it Follower2; a
        // copy would give a meaningless difference.
        const std::string name = "Follower" + std::to_string(&start - kFollowerStarts + 1);
        GameObject& go = made.Root(name.c_str());
        go.QueryComponentTransform()->SetPosition(start);
        auto* agent = static_cast<NavMeshAgent*>(AddComponent(go, "NavMeshAgent"));
        if (agent == nullptr)
            return Fail(error, "cannot make " + name);
        agent->SetSpeed(kFollowerSpeed);
        agent->SetRadius(0.4F);
        agent->SetStoppingDistance(kFollowerStoppingDistance);
        script(go, "DriveFollower");
        roots.push_back(&go);
    }

    // The radar, the game's second scene, which the camera's script loads over the first.
    std::vector<GameObject*> radarRoots;
    // The same script lambda is passed in, so the radar's classes join the one map and get their
    // IDs together with the main scene's.
    if (!MakeRadarObjects(made, looks, script, radarRoots))
        return Fail(error, "cannot make the radar");
    script(cameraObject, "DriveOverlayLoader");

    // Not playing, the agents stay out of any crowd while the scene is made.
    const bool playing = IsWorldPlaying();
    // The playing state is global, so it is turned off only round the activation and then put back
    // to what it was.
    SetIsWorldPlaying(false);
    // The radar's roots are activated together with the others, but roots itself stays as it was,
    // because the main scene is written from it alone.
    std::vector<GameObject*> everyRoot = roots;
    everyRoot.insert(everyRoot.end(), radarRoots.begin(), radarRoots.end());
    made.ActivateAndAddScripts(everyRoot);
    SetIsWorldPlaying(playing);
    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    scene.Add(*navSettings);
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    // Each asset that an object of this scene points at needs an external. The walker's clips and
    // the terrain's layers need none: they are reached through the controller and the terrain
    // data, which sit beside them in sceneAssets.
    scene.AddExternal(*data, kSceneAssetsFile, sceneAssets.GetLocalID(*data));
    scene.AddExternal(*navMesh, kSceneAssetsFile, sceneAssets.GetLocalID(*navMesh));
    scene.AddExternal(*looks.cube, kSceneAssetsFile, sceneAssets.GetLocalID(*looks.cube));
    scene.AddExternal(*sound.clip, kSceneAssetsFile, sceneAssets.GetLocalID(*sound.clip));
    scene.AddExternal(*sound.mixer.groups[1], kSceneAssetsFile, sceneAssets.GetLocalID(*sound.mixer.groups[1]));
    scene.AddExternal(*looks.paint, kSceneAssetsFile, sceneAssets.GetLocalID(*looks.paint));
    scene.AddExternal(*figureController, kSceneAssetsFile, sceneAssets.GetLocalID(*figureController));
    scene.AddExternal(*looks.bark, kSceneAssetsFile, sceneAssets.GetLocalID(*looks.bark));
    scene.AddExternal(*dust, kSceneAssetsFile, sceneAssets.GetLocalID(*dust));
    scene.AddExternal(*flagMesh, kSceneAssetsFile, sceneAssets.GetLocalID(*flagMesh));
    std::vector<MonoScript*> ordered;
    // A map is walked in the order of its keys, so the scripts are numbered by class name and not
    // by the order in which objects asked for them.
    for (const auto& [className, stored] : scripts)
        ordered.push_back(stored);
    std::vector<std::string> preloaded;
    if (!mixerPlugin.empty())
    {
        // The library is copied as libTestAudioPluginA.so, while the settings list the bare name
        // without prefix or ending. The folders are made from the outer to the inner, since each
        // needs its parent.
        const std::string name = "TestAudioPluginA";
        if (!MakeFolder(folder + "/Plugins") || !MakeFolder(folder + "/Plugins/x86_64") ||
            !CopyFile(mixerPlugin, folder + "/Plugins/x86_64/lib" + name + ".so", true))
            return Fail(error, "cannot copy " + mixerPlugin);
        preloaded.push_back(name);
    }
    GlobalGameManagersTestFiles files = MakeGameSettingsFiles(preloaded, false, {kRadarScenePath});
    if (!AppendDriveShaderMapper(made, sceneAssets, looks, files, error))
        return false;
    // The scripts as WriteGameWithScripts stores them, with the pause menu's font among the
    // built-in resources.
    SceneWriter managers, assets;
    managers.Add(manager, ManagerContext::kMonoManager + 1);
    int64_t scriptID = 2;
    SceneWriter radarScene;
    for (GameObject* root : radarRoots)
        radarScene.AddHierarchy(*root);
    for (const Object* asset : {static_cast<const Object*>(looks.cube), static_cast<const Object*>(looks.paint),
                                static_cast<const Object*>(looks.bark)})
        radarScene.AddExternal(*asset, kSceneAssetsFile, sceneAssets.GetLocalID(*asset));
    // The IDs start at 2 and run in step for all the writers: assets stores a script under the
    // same ID by which the two scenes and the managers refer to it. Three scripts would take 2, 3
    // and 4. A writer left out of this loop could not refer to the scripts.
    for (MonoScript* stored : ordered)
    {
        scene.AddExternal(*stored, kSharedAssetsFile, scriptID);
        radarScene.AddExternal(*stored, kSharedAssetsFile, scriptID);
        managers.AddExternal(*stored, kSharedAssetsFile, scriptID);
        assets.Add(*stored, scriptID);
        ++scriptID;
    }
    AddDefaultManagers(made, files, managers);
    const auto font = [&](SceneWriter& resources, Shader& uiShader)
    { return AddBuiltinFont(made, resources, uiShader, TestFontPath()); };
    // The managers and the script assets are appended to files before WriteGameFiles is given it,
    // and the conditions run from left to right, so the order here cannot be changed. Each of
    // these calls reports its own error.
    if (!managers.AppendTo(files.managers, error) || !assets.AppendTo(files.assets, error) ||
        !WriteGameFiles(made, folder, scene, sceneAssets, files, true, error, font))
        return false;
    // The copy keeps the file name that was given to SetAssemblyNames, by which the game finds the
    // scripts' classes.
    if (!CopyFile(scriptAssemblyPath, folder + "/Managed/" + scriptAssembly, true))
        return Fail(error, "cannot copy " + scriptAssemblyPath);
    // Scene files are counted from zero, so the second scene is level1. WriteGameFiles is handed
    // only the first scene, which is why this one is written separately.
    if (!radarScene.WriteToFile(folder + "/level1", error))
        return Fail(error, "cannot write the radar's scene");
    return true;
}
} // namespace SampleGameDrive
