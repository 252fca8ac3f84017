#pragma once
// The wake-up of loaded canvases for their frame, and scene seeds of canvases that the frame's
// layout moves: an overlay root away from the screen's middle whose branch holds elements, a
// disabled canvas and a nested one; camera canvases with their camera outside and inside them,
// pixel perfect or not; and an overlay over a chain of elements two hundred deep.
#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/UI/Canvas.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/SceneWriter.h"
#include "Tests/Support/SerializedFileWriter.h"

namespace fuzz
{
// A file's objects stay persistent, and so never active: the hierarchies that hold a canvas are
// taken out of the file and woken for the canvases' frame. Returns the instance identifiers taken,
// which the caller destroys with the file's own. Each root once; a loaded hierarchy is walked with
// a bound on its nodes.
inline std::vector<int> WakeLoadedCanvasHierarchies()
{
    std::vector<int> taken;
    dynamic_array<Object*> canvases(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<UI::Canvas>(), canvases);
    std::vector<GameObject*> roots;
    for (Object* object : canvases)
    {
        GameObject* go = static_cast<UI::Canvas*>(object)->GetGameObjectPtr();
        Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
        GameObject* top = transform != nullptr ? transform->GetRoot().GetGameObjectPtr() : nullptr;
        if (top != nullptr && top->IsSelfActive() && !top->IsActive() &&
            std::find(roots.begin(), roots.end(), top) == roots.end())
            roots.push_back(top);
    }
    PersistentManager& files = GetPersistentManager();
    for (GameObject* root : roots)
    {
        std::vector<Transform*> pending = {root->QueryComponentTransform()};
        for (size_t visited = 0; !pending.empty() && visited < 100000; ++visited)
        {
            Transform* at = pending.back();
            pending.pop_back();
            GameObject* go = at->GetGameObjectPtr();
            if (go == nullptr)
                continue;
            taken.push_back(go->GetInstanceID());
            files.MakeObjectUnpersistent(go->GetInstanceID(), kDontDestroyFromFile);
            for (int i = 0; i < go->GetComponentCount(); ++i)
                if (Tavlo::Component* component = go->GetComponentPairAtIndex(i).component)
                    files.MakeObjectUnpersistent(component->GetInstanceID(), kDontDestroyFromFile);
            for (int i = 0; i < at->GetChildrenCount(); ++i)
                pending.push_back(&at->GetChild(i));
        }
        root->ActivateAwakeRecursively();
        // Woken, the screen's canvases sit where their layout put them: moved off it, the frame's
        // layout moves them back, and their branches hear it.
        if (Transform* transform = root->QueryComponentTransform())
            transform->SetPosition(transform->GetPosition() + Vector3f(1.0F, 1.0F, 0.0F));
    }
    return taken;
}

inline GameObject& MoveSeedChild(const char* name, GameObject& parent, const char* c1, const char* c2 = nullptr)
{
    GameObject& go = CreateGameObject(name, "RectTransform", c1, c2, nullptr);
    go.QueryComponentTransform()->SetParent(parent.QueryComponentTransform());
    return go;
}

inline void WriteMoveSeed(const std::string& folder, const char* name, const std::vector<GameObject*>& roots)
{
    SceneWriter writer;
    for (GameObject* go : roots)
        writer.AddHierarchy(*go);
    TestSerializedFile file;
    std::string error;
    if (writer.AppendTo(file, &error))
        WriteSeed(folder, name, WriteTestSerializedFile(file));
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        DestroyObjectHighLevel(*it);
}

inline void WriteCanvasMoveSceneSeeds(const std::string& folder)
{
    {
        std::vector<GameObject*> roots;
        GameObject& moving = CreateGameObject("moving", "RectTransform", "Canvas", nullptr);
        roots.push_back(&moving);
        moving.QueryComponent<UI::Canvas>()->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
        moving.QueryComponentTransform()->SetLocalPosition(Vector3f(123.0F, -45.0F, 7.0F));
        MoveSeedChild("element", moving, "CanvasRenderer");
        GameObject& off = MoveSeedChild("off", moving, "Canvas", "CanvasRenderer");
        off.QueryComponent<UI::Canvas>()->SetEnabled(false);
        MoveSeedChild("below off", off, "CanvasRenderer");
        GameObject& nested = MoveSeedChild("nested", moving, "Canvas", "CanvasRenderer");
        MoveSeedChild("below nested", nested, "CanvasRenderer");

        GameObject& cameraObject = CreateGameObject("camera", "Transform", "Camera", nullptr);
        roots.push_back(&cameraObject);
        cameraObject.QueryComponentTransform()->SetLocalPosition(Vector3f(0.0F, 3.0F, -5.0F));
        const int camera = cameraObject.QueryComponent<Camera>()->GetInstanceID();
        for (bool pixelPerfect : {false, true})
        {
            GameObject& following = CreateGameObject("following", "RectTransform", "Canvas", nullptr);
            roots.push_back(&following);
            UI::Canvas& canvas = *following.QueryComponent<UI::Canvas>();
            canvas.SetRenderMode(UI::Canvas::kScreenSpaceCamera);
            canvas.SetCamera(camera);
            canvas.SetPixelPerfect(pixelPerfect);
            canvas.SetPlaneDistance(pixelPerfect ? 0.0F : 4.0F);
            MoveSeedChild("element", following, "CanvasRenderer");
        }
        // A camera inside its own canvas: the canvas cannot follow it.
        GameObject& holding = CreateGameObject("holding", "RectTransform", "Canvas", nullptr);
        roots.push_back(&holding);
        GameObject& inside = MoveSeedChild("inside", holding, "Camera");
        UI::Canvas& holder = *holding.QueryComponent<UI::Canvas>();
        holder.SetRenderMode(UI::Canvas::kScreenSpaceCamera);
        holder.SetCamera(inside.QueryComponent<Camera>()->GetInstanceID());
        MoveSeedChild("element", inside, "CanvasRenderer");
        WriteMoveSeed(folder, "CanvasMoves-branches-and-cameras", roots);
    }
    {
        GameObject& root = CreateGameObject("deep", "RectTransform", "Canvas", nullptr);
        root.QueryComponent<UI::Canvas>()->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
        root.QueryComponentTransform()->SetLocalPosition(Vector3f(-10.0F, 20.0F, 0.0F));
        GameObject* at = &root;
        for (int depth = 0; depth < 200; ++depth)
            at = &MoveSeedChild("link", *at, "CanvasRenderer");
        WriteMoveSeed(folder, "CanvasMoves-deep-branch", {&root});
    }
}
} // namespace fuzz
