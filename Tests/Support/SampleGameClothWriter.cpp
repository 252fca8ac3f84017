/*
 * Makes a skinned grid mesh that a Cloth can move, and writes the game in which such a sheet falls
 * onto a ball. WriteClothFlagGame puts the shader, mesh and material into sceneAssets first, then
 * builds the camera, light, ball and flag, queues the wind script, and attaches it when all the
 * roots are known. The scene then refers to the mesh and the material by the local IDs that
 * sceneAssets gave them, so the assets have to be added before the externals are.
 */
#include "Tests/Support/SampleGameClothWriter.h"

#include <vector>

#include "Runtime/Lighting/Light.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/Cloth/Cloth.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SampleSceneAssets.h"

using namespace SampleGameObjects;

Mesh* MakeClothGridMesh(int columns, int rows, const Vector3f& origin, const Vector3f& across, const Vector3f& along,
                        const Vector3f& normal)
{
    Mesh* mesh = NewObject<Mesh>();
    std::vector<Vector3f> positions, normals;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
        {
            positions.push_back(origin + across * float(c) + along * float(r));
            normals.push_back(normal);
        }
    std::vector<uint32_t> indices;
    // Stops one short in both directions because each cell reaches to the next row and column. A 9
    // by 9 grid has 8 x 8 = 64 cells, so 128 triangles and 384 indices; a single row or column
    // gives none.
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c + 1 < columns; ++c)
        {
            // For the first cell of a grid 9 columns wide, a is 0, b is 1 across, d is 9 along and
            // e is 10 on the diagonal, which gives the triangles 0, 10, 9 and 0, 1, 10. Both share
            // the diagonal from a to e.
            const uint32_t a = uint32_t(r * columns + c), b = a + 1, d = a + uint32_t(columns), e = d + 1;
            indices.insert(indices.end(), {a, e, d, a, b, e});
        }
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    mesh->SetNormals(normals.data(), uint32_t(normals.size()));
    if (!mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles))
        return nullptr;
    std::vector<BoneInfluence> influences(positions.size());
    for (BoneInfluence& influence : influences)
    {
        // The whole weight goes to bone 0, the only index there is, since one bind pose is set
        // below. A renderer of this mesh therefore needs exactly one bone in its list.
        influence.weight[0] = 1.0f;
        influence.boneIndex[0] = 0;
    }
    if (!mesh->SetBoneWeights(influences.data(), uint32_t(influences.size())))
        return nullptr;
    Matrix4x4f bindPose;
    bindPose.SetIdentity();
    mesh->SetBindPoses(&bindPose, 1);
    return mesh;
}

namespace
{
Mesh* MakeFlagMesh()
{
    // Nine vertices have eight gaps, so half the width is 0.5 x 0.15 x 8 = 0.6. Only x is centred
    // on the flag's transform; z starts at 0, which puts the first row, with the pinned corners,
    // at the transform itself.
    const float half = 0.5f * kClothFlagSpacing * float(kClothFlagSize - 1);
    return MakeClothGridMesh(kClothFlagSize, kClothFlagSize, Vector3f(-half, 0.0f, 0.0f),
                             Vector3f(kClothFlagSpacing, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, kClothFlagSpacing),
                             Vector3f(0.0f, 1.0f, 0.0f));
}
} // namespace

bool WriteClothFlagGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Shader* lit = AddStoredShader(made, sceneAssets, SampleScene::MakeLitShadowedShader());
    Mesh* flagMesh = made.Keep(MakeFlagMesh());
    if (lit == nullptr || flagMesh == nullptr)
        return Fail(error, "cannot make the flag's assets");
    Material* cloth = made.Keep(Material::CreateMaterial(*lit, 0));
    cloth->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(0.9f, 0.2f, 0.2f, 1.0f));
    sceneAssets.Add(*flagMesh);
    sceneAssets.Add(*cloth);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.05f, 0.05f, 0.1f, 1.0f));
    GameObject& cameraObject = camera.GetGameObject();
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0f, 0.5f, -4.0f));
    GameObject& lightObject = made.Root("Directional Light");
    static_cast<Light*>(AddComponent(lightObject, "Light"))->SetLightType(kLightDirectional);
    lightObject.QueryComponent<Transform>()->SetLocalEulerAngles(Vector3f(30.0f, 20.0f, 0.0f));

    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& wind = MakeScript(made, manager, "ClothWind", "PlayerScripts", scriptAssembly.c_str());

    GameObject& ball = made.Root("Ball");
    // The ball's top is at 0.2 + 0.3 = 0.5, half a metre under the sheet at height 1, and its z of
    // 0.6 is the middle of the sheet's 0 to 1.2.
    ball.QueryComponent<Transform>()->SetPosition(Vector3f(0.0f, 0.2f, 0.6f));
    auto* sphere = static_cast<SphereCollider*>(AddComponent(ball, "SphereCollider"));
    GameObject& flag = made.Root("Flag");
    flag.QueryComponent<Transform>()->SetPosition(Vector3f(0.0f, 1.0f, 0.0f));
    auto* skin = static_cast<SkinnedMeshRenderer*>(AddComponent(flag, "SkinnedMeshRenderer"));
    if (sphere == nullptr || skin == nullptr)
        return Fail(error, "cannot add the ball's collider or the flag's renderer");
    sphere->SetRadius(0.3f);
    skin->SetMesh(flagMesh);
    skin->SetMaterialCount(1);
    skin->SetMaterial(PPtr<Material>(cloth), 0);
    dynamic_array<PPtr<Transform>> bones;
    // The one bone is the flag's own transform, which fits the mesh's identity bind pose: the
    // skinned sheet stands where its vertices were laid out, relative to the flag.
    bones.push_back(PPtr<Transform>(flag.QueryComponent<Transform>()));
    skin->SetBones(bones);
    skin->SetRootBone(flag.QueryComponent<Transform>());
    auto* flagCloth = static_cast<Tavlo::Cloth*>(AddComponent(flag, "Cloth"));
    if (flagCloth == nullptr)
        return Fail(error, "cannot add the flag's cloth");
    const size_t particles = size_t(kClothFlagSize) * size_t(kClothFlagSize);
    // One entry for each grid vertex, 81 in all, in the mesh's row order. Indices 0 and 8 are
    // therefore the two ends of the first row, and a maxDistance of 0 holds them to their skinned
    // positions.
    std::vector<Tavlo::Cloth::ClothConstrainCoefficients> coefficients(particles);
    coefficients[0].maxDistance = 0.0f;
    coefficients[size_t(kClothFlagSize) - 1].maxDistance = 0.0f;
    // GetCoefficients gives a const reference, so the cast is what lets the list be filled in
    // place, with its size set to the particle count at the same time.
    auto& stored = const_cast<dynamic_array<Tavlo::Cloth::ClothConstrainCoefficients>&>(flagCloth->GetCoefficients());
    stored.assign(coefficients.data(), coefficients.data() + coefficients.size());
    flagCloth->GetSphereColliders() = {{sphere, nullptr}};
    flagCloth->SetDamping(0.1f);
    made.ScriptLater(flag, wind);

    std::vector<GameObject*> roots{&cameraObject, &lightObject, &ball, &flag};
    made.ActivateAndAddScripts(roots);
    SceneWriter scene;
    scene.Add(made.FlatAmbient(ColorRGBAf(0.3f, 0.3f, 0.3f, 1.0f)));
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    // The scene file holds only references to the mesh and the material. GetLocalID can answer
    // because both were added to sceneAssets above.
    scene.AddExternal(*flagMesh, kSceneAssetsFile, sceneAssets.GetLocalID(*flagMesh));
    scene.AddExternal(*cloth, kSceneAssetsFile, sceneAssets.GetLocalID(*cloth));
    return WriteGameWithOneScript(made, folder, scene, sceneAssets, manager, wind, scriptAssemblyPath, error);
}
