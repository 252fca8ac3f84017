#pragma once
// The seeds of the scene harnesses: one small scene per component class the player registers and
// can add to a game object (a game object with its transform, that component and what it requires),
// written by the test scene writer. Transforms and scripts get none of their own.
#include <string>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/SceneWriter.h"

namespace fuzz
{
// Canvases that lean on others: an overlay root with a nested canvas that overrides sorting (an
// element with a group below it), and a root drawn in front of a camera of the same scene.
inline void WriteCanvasSceneSeeds(const std::string& folder)
{
    std::string error;
    GameObject& root = CreateGameObject("root", "RectTransform", "Canvas", nullptr);
    root.QueryComponent<UI::Canvas>()->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    GameObject& nested = CreateGameObject("nested", "RectTransform", "Canvas", nullptr);
    nested.QueryComponentTransform()->SetParent(root.QueryComponentTransform());
    nested.QueryComponent<UI::Canvas>()->SetOverrideSorting(true);
    nested.QueryComponent<UI::Canvas>()->SetSortingOrder(-3);
    GameObject& element = CreateGameObject("element", "RectTransform", "CanvasRenderer", "CanvasGroup", nullptr);
    element.QueryComponentTransform()->SetParent(nested.QueryComponentTransform());
    SceneWriter nestedWriter;
    nestedWriter.AddHierarchy(root);
    std::vector<uint8_t> bytes = nestedWriter.Write(&error);
    if (!bytes.empty())
        WriteSeed(folder, "CanvasNested", bytes);

    GameObject& camera = CreateGameObject("camera", "Transform", "Camera", nullptr);
    UI::Canvas& inFront = *root.QueryComponent<UI::Canvas>();
    inFront.SetRenderMode(UI::Canvas::kScreenSpaceCamera);
    inFront.SetCamera(camera.QueryComponent<Camera>()->GetInstanceID());
    SceneWriter cameraWriter;
    cameraWriter.AddHierarchy(camera);
    cameraWriter.AddHierarchy(root);
    bytes = cameraWriter.Write(&error);
    if (!bytes.empty())
        WriteSeed(folder, "CanvasCamera", bytes);
    DestroyObjectHighLevel(&camera);
    DestroyObjectHighLevel(&root);
}

// A spot light with a cookie of the same file, so that the light's texture reference is read and
// resolved as a scene's would be.
inline void WriteLightWithCookieSeed(const std::string& folder)
{
    GameObject& gameObject = CreateGameObject("lit", "Transform", "Light", nullptr);
    Light* light = gameObject.QueryComponent<Light>();
    Texture2D* cookie =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (light != nullptr && cookie != nullptr && cookie->InitTexture(8, 8, kTexFormatRGBA32, 0, 1, 1))
    {
        light->SetLightType(kLightSpot);
        light->SetCookie(cookie);
        SceneWriter writer;
        writer.AddHierarchy(gameObject);
        writer.Add(*cookie);
        std::string error;
        const std::vector<uint8_t> bytes = writer.Write(&error);
        if (!bytes.empty())
            WriteSeed(folder, "Light-cookie", bytes);
    }
    DestroyObjectHighLevel(&gameObject);
    if (cookie != nullptr)
        DestroySingleObject(cookie);
}

// A box on a body above a flat ground box, so that a loaded scene has something to step.
inline void WriteBodyOnGroundSeed(const std::string& folder)
{
    GameObject& ground = CreateGameObject("ground", "Transform", "BoxCollider", nullptr);
    ground.QueryComponent<BoxCollider>()->SetSize(Vector3f(20.0f, 1.0f, 20.0f));
    GameObject& box = CreateGameObject("box", "Transform", nullptr);
    box.QueryComponentTransform()->SetPosition(Vector3f(0.0f, 1.2f, 0.0f));
    AddComponent(box, "BoxCollider");
    AddComponent(box, "Rigidbody");
    SceneWriter writer;
    writer.AddHierarchy(ground);
    writer.AddHierarchy(box);
    std::string error;
    const std::vector<uint8_t> bytes = writer.Write(&error);
    if (!bytes.empty())
        WriteSeed(folder, "Rigidbody-on-ground", bytes);
    DestroyObjectHighLevel(&box);
    DestroyObjectHighLevel(&ground);
}

// Loaded bodies and colliders are stepped as the player's fixed update would: a few steps of the
// physics scene with their poses written back (the physics and time managers and the jobs are made
// once when the runtime lacks them).
inline void StepLoadedPhysics()
{
    if (!JobQueueCreated())
        CreateJobSystem();
    if (GetManagerPtrFromContext(ManagerContext::kTimeManager) == nullptr)
        SetManagerPtrInContext(ManagerContext::kTimeManager,
                               Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (GetPhysicsManagerPtr() == nullptr)
        SetManagerPtrInContext(ManagerContext::kPhysicsManager,
                               Object::Produce(TypeOf<PhysicsManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr)
        return;
    GetTimeManager().SetFixedDeltaTime(0.02f);
    for (int step = 0; step < 3; ++step)
        manager->FixedUpdate();
}

inline void WriteOneSceneSeedPerComponentClass(const std::string& folder)
{
    StartRuntimeWithNullGraphics();
    const Tavlo::Type* component = TypeOf<Tavlo::Component>();
    for (uint32_t i = 0; i < RTTI::ms_runtimeTypes.Count; ++i)
    {
        const Tavlo::Type* type = Tavlo::Type::FromRTTI(RTTI::ms_runtimeTypes.Types[i]);
        if (type == nullptr || type->IsAbstract() || type->factory == nullptr || !type->IsDerivedFrom(component) ||
            type->IsDerivedFrom(TypeOf<Transform>()) || type->IsDerivedFrom(TypeOf<MonoBehaviour>()))
            continue;
        GameObject& gameObject = CreateGameObject("probe", "Transform", nullptr);
        std::string error;
        if (AddComponent(gameObject, type->GetName(), &error) != nullptr)
        {
            SceneWriter writer;
            writer.AddHierarchy(gameObject);
            const std::vector<uint8_t> bytes = writer.Write(&error);
            if (!bytes.empty())
                WriteSeed(folder, type->GetName(), bytes);
        }
        DestroyObjectHighLevel(&gameObject);
    }
    WriteCanvasSceneSeeds(folder);
    WriteLightWithCookieSeed(folder);
    WriteBodyOnGroundSeed(folder);
}
} // namespace fuzz
