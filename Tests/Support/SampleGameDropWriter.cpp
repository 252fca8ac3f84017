/*
 * Builds a 2D scene in memory and writes it out as a game folder. The public function makes the
 * assets, the camera and the script entry, then two helpers put the static grounds and the falling
 * bodies into one shared holder and append each root to one shared list. That list drives both the
 * activation and the writing of hierarchies, so a root missing from it would be skipped by both. A
 * helper that returns false ends the run before the game's files are written.
 */
#include "Tests/Support/SampleGameDropWriter.h"

#include <cstdio>

#include "Runtime/Meshes/Geometry/Polygon2D.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"
#include "Runtime/Player/PreloadData.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameObjectsWriter.h"

using namespace SampleGameObjects;

namespace
{
bool MakeGrounds(MadeObjects& made, std::vector<GameObject*>& roots)
{
    GameObject& floor = made.Root("Floor");
    roots.push_back(&floor);
    auto* polygon = static_cast<PolygonCollider2D*>(AddComponent(floor, "PolygonCollider2D"));
    if (polygon == nullptr)
        return false;
    // The four corners run counter-clockwise from the lower left, and the first is not repeated at
    // the end.
    Polygon2D::TPath path;
    for (const Vector2f& p :
         {Vector2f(-10.0F, -1.0F), Vector2f(0.0F, -1.0F), Vector2f(0.0F, 0.0F), Vector2f(-10.0F, 0.0F)})
        path.push_back(p);
    polygon->GetPoly().SetPathCount(1);
    polygon->GetPoly().SetPath(0, path);
    // The path went straight into the polygon that GetPoly returns, so the collider has to be
    // refreshed afterwards.
    polygon->RefreshPoly();

    GameObject& rail = made.Root("Rail");
    roots.push_back(&rail);
    auto* edge = static_cast<EdgeCollider2D*>(AddComponent(rail, "EdgeCollider2D"));
    if (edge == nullptr)
        return false;
    // The columns at x 3, 5 and 7 meet inner points exactly, while 1.5 and 8.5 fall within the
    // first and last segments. The height of 1 must agree with DropGameGroundTop, from which the
    // drop heights are taken.
    const Vector2f points[] = {Vector2f(0.0F, 1.0F), Vector2f(3.0F, 1.0F), Vector2f(5.0F, 1.0F), Vector2f(7.0F, 1.0F),
                               Vector2f(10.0F, 1.0F)};
    return edge->SetPoints(points, 5);
}

bool MakeDropped(MadeObjects& made, MonoScript& reporter, std::vector<GameObject*>& roots)
{
    for (int column = 0; column < kDropGameColumnCount; ++column)
    {
        const float x = kDropGameColumns[column];
        const float ground = DropGameGroundTop(x);
        char boxName[16], ballName[16];
        std::snprintf(boxName, sizeof(boxName), "Box%d", column);
        std::snprintf(ballName, sizeof(ballName), "Ball%d", column);
        GameObject& box = made.Root(boxName);
        GameObject& ball = made.Root(ballName);
        roots.push_back(&box);
        roots.push_back(&ball);
        // Column 0 (x -9, ground 0) gets its box at y 3 and ball at y 5; column 5 (x 1.5, ground
        // 1) gets 4 and 6. The box's top is then 3.5 above the ground and the ball's bottom 4.5,
        // so the two start a full unit apart.
        box.QueryComponentTransform()->SetPosition(Vector3f(x, ground + 3.0F, 0.0F));
        ball.QueryComponentTransform()->SetPosition(Vector3f(x, ground + 5.0F, 0.0F));
        if (AddComponent(box, "Rigidbody2D") == nullptr || AddComponent(ball, "Rigidbody2D") == nullptr)
            return false;
        auto* square = static_cast<BoxCollider2D*>(AddComponent(box, "BoxCollider2D"));
        auto* circle = static_cast<CircleCollider2D*>(AddComponent(ball, "CircleCollider2D"));
        if (square == nullptr || circle == nullptr)
            return false;
        square->SetSize(Vector2f(1.0F, 1.0F));
        circle->SetRadius(0.5F);
        made.ScriptLater(box, reporter);
        made.ScriptLater(ball, reporter);
    }
    return true;
}
} // namespace

bool WritePhysics2DDropGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 0.0F, -10.0F));
    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    // Keeps what follows the last slash; with no slash, rfind gives npos, npos + 1 wraps to 0 and
    // the whole string is kept.
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& reporter = MakeScript(made, manager, "Effector2DReporter", "PlayerScripts", scriptAssembly.c_str());
    std::vector<GameObject*> roots{&cameraObject};
    if (!MakeGrounds(made, roots) || !MakeDropped(made, reporter, roots))
        return Fail(error, "cannot make the drop game's objects");
    // Runs once both helpers have filled roots, and before AddHierarchy, so that the objects are
    // written in their final state.
    made.ActivateAndAddScripts(roots);
    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    return WriteGameWithOneScript(made, folder, scene, sceneAssets, manager, reporter, scriptAssemblyPath, error);
}
