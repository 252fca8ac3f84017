/*
 * Builds a 2D scene of falling boxes and jointed bodies in memory and writes it out as a game
 * folder. One helper makes a dynamic body of either shape and registers it as a root; a second
 * uses it for the boxes and for the three bodies that then receive a joint. Failure travels up as
 * a null pointer, then as false, and finally as the error text. The reporter script is handed out
 * only after every body and joint has been made.
 */
#include "Tests/Support/SampleGameEdgeJointsWriter.h"

#include <cstdio>
#include <vector>

#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"
#include "Runtime/Physics2D/SliderJoint2D.h"
#include "Runtime/Physics2D/TargetJoint2D.h"
#include "Runtime/Player/PreloadData.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameObjectsWriter.h"

using namespace SampleGameObjects;

namespace
{
// Returns null if a component cannot be added; the object stays in roots even then, so callers
// give up on the whole scene. The position is set before the body is added, and thus before any
// joint the caller adds.
GameObject* EdgeGameBody(MadeObjects& made, std::vector<GameObject*>& roots, const char* name, const Vector3f& at,
                         bool circle)
{
    GameObject& go = made.Root(name);
    roots.push_back(&go);
    go.QueryComponentTransform()->SetPosition(at);
    if (AddComponent(go, "Rigidbody2D") == nullptr)
        return nullptr;
    if (circle)
    {
        auto* shape = static_cast<CircleCollider2D*>(AddComponent(go, "CircleCollider2D"));
        if (shape == nullptr)
            return nullptr;
        shape->SetRadius(0.5F);
    }
    else
    {
        auto* shape = static_cast<BoxCollider2D*>(AddComponent(go, "BoxCollider2D"));
        if (shape == nullptr)
            return nullptr;
        shape->SetSize(Vector2f(1.0F, 1.0F));
    }
    return &go;
}

bool MakeEdgeGameObjects(MadeObjects& made, MonoScript& reporter, std::vector<GameObject*>& roots)
{
    GameObject& ground = made.Root("Ground");
    roots.push_back(&ground);
    auto* edge = static_cast<EdgeCollider2D*>(AddComponent(ground, "EdgeCollider2D"));
    if (edge == nullptr)
        return false;
    // Point i lies at x = -9 + 2i, giving -9, -7, -5 and so on up to 9. The boxes at -7 and 1 are
    // therefore above points 1 and 5, and the one at -4 is above the middle of the segment from -5
    // to -3.
    std::vector<Vector2f> points;
    for (int i = 0; i < 10; ++i)
        points.push_back(Vector2f(-9.0F + 2.0F * float(i), 0.0F));
    if (!edge->SetPoints(points.data(), points.size()))
        return false;

    // Collects the objects that get the reporter, in order of creation. The ground is a root but
    // is left out here.
    std::vector<GameObject*> scripted;
    for (int i = 0; i < kEdgeGameBoxCount; ++i)
    {
        // Eight bytes hold "Box", up to four digits and the terminator.
        char name[8];
        std::snprintf(name, sizeof(name), "Box%d", i);
        GameObject* box = EdgeGameBody(made, roots, name, Vector3f(kEdgeGameBoxes[i], 3.0F, 0.0F), false);
        if (box == nullptr)
            return false;
        scripted.push_back(box);
    }

    GameObject* wheel = EdgeGameBody(made, roots, "Wheel", Vector3f(4.0F, 5.0F, 0.0F), true);
    // A missing wheel gives a null hinge, so the one check below covers both failures.
    auto* hinge = wheel ? static_cast<HingeJoint2D*>(AddComponent(*wheel, "HingeJoint2D")) : nullptr;
    if (hinge == nullptr)
        return false;
    // At 90 degrees per second a full turn takes four seconds. The motor's values are set first
    // and it is switched on after.
    JointMotor2D turn;
    turn.m_MotorSpeed = 90.0F;
    turn.m_MaximumMotorForce = 1000.0F;
    hinge->SetMotor(turn);
    hinge->SetUseMotor(true);
    scripted.push_back(wheel);

    GameObject* slider = EdgeGameBody(made, roots, "Slider", Vector3f(7.0F, 3.0F, 0.0F), false);
    auto* slide = slider ? static_cast<SliderJoint2D*>(AddComponent(*slider, "SliderJoint2D")) : nullptr;
    if (slide == nullptr)
        return false;
    slide->SetConnectedAnchor(Vector2f(7.0F, 5.0F)); // straight above: a vertical slide, starting at 2
    // Measured down from the anchor at y 5, translation 1 is y 4 and 2.5 is y 2.5. The start at y
    // 3 is within that range, and at the lowest point the box's underside is at y 2, clear of the
    // ground.
    JointTranslationLimits2D range;
    range.m_LowerTranslation = 1.0F;
    range.m_UpperTranslation = 2.5F;
    slide->SetLimits(range);
    slide->SetUseLimits(true);
    slide->SetUseMotor(false);
    scripted.push_back(slider);

    // The joint keeps its default settings, so no target is given here.
    GameObject* seeker = EdgeGameBody(made, roots, "Seeker", Vector3f(0.0F, 6.0F, 0.0F), false);
    if (seeker == nullptr || AddComponent(*seeker, "TargetJoint2D") == nullptr)
        return false;
    scripted.push_back(seeker);

    for (GameObject* go : scripted)
        made.ScriptLater(*go, reporter);
    return true;
}
} // namespace

bool WritePhysics2DEdgeJointsGame(const std::string& folder, std::string* error)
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
    // With no slash in the path, npos + 1 wraps to 0 and the full string is used.
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& reporter = MakeScript(made, manager, "EdgeJointsReporter", "PlayerScripts", scriptAssembly.c_str());
    std::vector<GameObject*> roots{&cameraObject};
    if (!MakeEdgeGameObjects(made, reporter, roots))
        return Fail(error, "cannot make the edge and joints game's objects");
    // Needs the complete root list, and comes before the hierarchies are added to the scene.
    made.ActivateAndAddScripts(roots);
    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    return WriteGameWithOneScript(made, folder, scene, sceneAssets, manager, reporter, scriptAssemblyPath, error);
}
