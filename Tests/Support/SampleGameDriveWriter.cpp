#include "Tests/Support/SampleGameDriveWriter.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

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
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/FixedJoint.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SpringJoint.h"
#include "Runtime/Physics/TerrainCollider.h"
#include "Runtime/Physics/Vehicles/WheelCollider.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/NavMeshTileWriter.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SceneWriter.h"

using namespace SampleGameObjects;

namespace SampleGameDrive
{
namespace
{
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
        if (distance2 < 9.0F * hill.radius * hill.radius)
            height += hill.height * std::exp(-distance2 / (hill.radius * hill.radius));
    }
    return std::fmin(height, kHillHeight);
}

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
} // namespace

float RoadHeight(float z)
{
    if (z <= kSlopeStart)
        return 0.0F;
    if (z >= kSlopeStart + kSlopeLength)
        return kSlopeRise;
    return kSlopeRise * (z - kSlopeStart) / kSlopeLength;
}

bool WriteDriveGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.45F, 0.6F, 0.8F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(kCarX, 8.0F, -12.0F));

    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    std::map<std::string, MonoScript*> scripts;
    const auto script = [&](GameObject& go, const char* className)
    {
        MonoScript*& stored = scripts[className];
        if (stored == nullptr)
            stored = &MakeScript(made, manager, className, "PlayerScripts", scriptAssembly.c_str());
        made.ScriptLater(go, *stored);
    };
    std::vector<GameObject*> roots = {&cameraObject};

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
    for (int z = 0; z < kDriveHeightSamples; ++z)
        for (int x = 0; x < kDriveHeightSamples; ++x)
            heights[size_t(z) * kDriveHeightSamples + size_t(x)] =
                DriveTerrainHeight(float(x) * spacing, float(z) * spacing) / kHillHeight;
    heightmap.SetHeights(0, 0, kDriveHeightSamples, kDriveHeightSamples, heights.data(), false);

    // Stored inactive: a prefab, never part of the scene.
    GameObject& prefab = made.Root("Pine");
    auto* trunk = static_cast<BoxCollider*>(AddComponent(prefab, "BoxCollider"));
    if (trunk == nullptr)
        return Fail(error, "cannot make the tree prefab");
    trunk->SetSize(Vector3f(1.0F, kTreeHeight, 1.0F));
    trunk->SetCenter(Vector3f(0.0F, kTreeHeight / 2.0F, 0.0F));
    TreeDatabase& trees = data->GetTreeDatabase();
    TreePrototype prototype;
    prototype.prefab = PPtr<GameObject>(&prefab);
    trees.GetTreePrototypes().push_back(prototype);
    for (const Vector2f& place : kTreePlaces)
    {
        TreeInstance tree;
        // On the level top: the trees' stored heights are the terrain's there.
        tree.position = Vector3f(place.x / kDriveTerrainSize, kSlopeRise / kHillHeight, place.y / kDriveTerrainSize);
        tree.widthScale = tree.heightScale = 1.0F;
        tree.index = 0;
        trees.GetInstances().push_back(tree);
    }
    sceneAssets.AddHierarchy(prefab);
    sceneAssets.Add(*data);
    GameObject& hills = made.Root("Hills");
    auto* terrainCollider = static_cast<TerrainCollider*>(AddComponent(hills, "TerrainCollider"));
    if (terrainCollider == nullptr)
        return Fail(error, "cannot make the terrain collider");
    terrainCollider->SetTerrainData(PPtr<TerrainData>(data));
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
    }
    script(car, "DriveCarDriver");
    script(car, "DriveLapRecorder");
    roots.push_back(&car);

    GameObject* gate = DriveBox(made, "Gate", Vector3f(kCarX, 0.9F, kGateZ), Vector3f(4.0F, 1.5F, 0.2F));
    auto* gateBody = gate != nullptr ? static_cast<Rigidbody*>(AddComponent(*gate, "Rigidbody")) : nullptr;
    auto* hinge = gateBody != nullptr ? static_cast<Tavlo::HingeJoint*>(AddComponent(*gate, "HingeJoint")) : nullptr;
    if (hinge == nullptr)
        return Fail(error, "cannot make the gate");
    gateBody->SetMass(20.0F);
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

    const float kerbLength = kWallX - kKerbX;
    GameObject* kerb = DriveBox(made, "Kerb", Vector3f(kKerbX + kerbLength / 2.0F, kKerbHeight / 2.0F, kWalkerZ),
                                Vector3f(kerbLength, kKerbHeight, 4.0F));
    GameObject* wall = DriveBox(made, "Wall", Vector3f(kWallX + 0.5F, 1.5F, kWalkerZ), Vector3f(1.0F, 3.0F, 4.0F));
    if (kerb == nullptr || wall == nullptr)
        return Fail(error, "cannot make the kerb and the wall");
    roots.push_back(kerb);
    roots.push_back(wall);

    GameObject& walker = made.Root("Walker");
    walker.QueryComponentTransform()->SetPosition(Vector3f(kWalkerStartX, 1.1F, kWalkerZ));
    auto* controller = static_cast<CharacterController*>(AddComponent(walker, "CharacterController"));
    if (controller == nullptr)
        return Fail(error, "cannot make the walker");
    controller->SetRadius(0.5F);
    controller->SetHeight(2.0F);
    controller->SetStepOffset(0.3F);
    script(walker, "DriveWalker");
    roots.push_back(&walker);

    // The chain: a held top, the first link fixed under it, the next two each on a spring.
    GameObject* above = DriveBox(made, "ChainTop", kChainTop, Vector3f(0.5F, 0.5F, 0.5F));
    auto* topBody = above != nullptr ? static_cast<Rigidbody*>(AddComponent(*above, "Rigidbody")) : nullptr;
    if (topBody == nullptr)
        return Fail(error, "cannot make the chain's top");
    topBody->SetIsKinematic(true);
    roots.push_back(above);
    const char* const links[] = {"Link1", "Link2", "Link3"};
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
        if (joint == nullptr)
            return Fail(error, std::string("cannot make the chain's ") + links[i]);
        body->SetMass(kLinkMass);
        joint->SetConnectedBody(PPtr<Rigidbody>(above->QueryComponent<Rigidbody>()));
        script(*link, "DriveChainProbe");
        roots.push_back(link);
        above = link;
    }

    // The followers' ground: a baked grid of 1 m cells from the origin up to the wall, raised over
    // the kerb, with the planter carved out of it as the game runs.
    NavMeshGridTile grid;
    grid.cellsX = int(kWallX);
    grid.cellsZ = kFollowCellsZ;
    grid.height = [](float x, float z)
    { return x >= kKerbX && x <= kWallX && std::fabs(z - kWalkerZ) <= 2.0F ? kKerbHeight : 0.0F; };
    NavMeshData* navMesh = made.Asset<NavMeshData>();
    NavMeshSettings* navSettings = made.Asset<NavMeshSettings>();
    if (navMesh == nullptr || navSettings == nullptr)
        return Fail(error, "cannot make the navigation mesh");
    navMesh->SetName("Drive Walkway");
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

    // Not playing, the agents stay out of any crowd while the scene is made.
    const bool playing = IsWorldPlaying();
    SetIsWorldPlaying(false);
    made.ActivateAndAddScripts(roots);
    SetIsWorldPlaying(playing);
    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    scene.Add(*navSettings);
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    scene.AddExternal(*data, kSceneAssetsFile, sceneAssets.GetLocalID(*data));
    scene.AddExternal(*navMesh, kSceneAssetsFile, sceneAssets.GetLocalID(*navMesh));
    std::vector<MonoScript*> ordered;
    for (const auto& [className, stored] : scripts)
        ordered.push_back(stored);
    return WriteGameWithScripts(made, folder, scene, sceneAssets, manager, ordered, scriptAssemblyPath, error);
}
} // namespace SampleGameDrive
