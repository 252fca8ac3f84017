/*
 * Keeps one shared list of manager events and brackets each scene test with engine start-up and
 * clean-up. SetUp starts the engine before it binds the slots. TearDown releases the preload
 * manager, unloads the scenes while leaving their objects alive, destroys those objects by
 * identifier and empties the slots, and the base fixture shuts down last. The two makers supply
 * named roots and scenes for use between those points.
 */
#include "Runtime/Player/Tests/SceneTestSupport.h"

#include "Runtime/Lighting/OcclusionCullingSettings.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/PreloadManager.h"

TAVLO_IMPLEMENT_CLASS(TestRenderSettings, "TestRenderSettings", "", 1461, kClassNone);
TAVLO_IMPLEMENT_CLASS(TestLightmapSettings, "TestLightmapSettings", "", 1462, kClassNone);
TAVLO_IMPLEMENT_CLASS(TestNavMeshSettings, "TestNavMeshSettings", "", 1463, kClassNone);

std::vector<std::string>& LevelManagerEvents()
{
    static std::vector<std::string> s_Events;
    return s_Events;
}

void SceneTest::SetUp()
{
    RuntimeStartupTest::SetUp();
    ASSERT_TRUE(InitializeEngineNoGraphics());
    SetManagerTypeInContext(24, TypeOf<OcclusionCullingSettings>());
    SetManagerTypeInContext(25, TypeOf<TestRenderSettings>());
    SetManagerTypeInContext(26, TypeOf<TestLightmapSettings>());
    SetManagerTypeInContext(27, TypeOf<TestNavMeshSettings>());
    // The list is static and outlives a test. Emptying it last also drops anything recorded while
    // the engine started and the slots were bound.
    LevelManagerEvents().clear();
}

void SceneTest::TearDown()
{
    ReleasePreloadManager();
    RuntimeSceneManager& scenes = GetSceneManager();
    scenes.ClearAndUnloadWaitingForLoadingScenes();
    scenes.UnloadAllScenesWithoutDestroyingGameObjects();
    scenes.ClearDontDestroyOnLoadObjects();
    // Identifiers, looked up at each turn: destroying a root takes its children with it.
    dynamic_array<int> gameObjects(kMemTempAlloc);
    Object::FindInstanceIDsOfType(TypeOf<GameObject>(), gameObjects);
    for (int instanceID : gameObjects)
    {
        if (Object* gameObject = Object::IDToPointer(instanceID))
        {
            // The qualified name runs Object's own version, bypassing an override in a derived
            // class.
            gameObject->Object::SetHideFlags(0);
            DestroyObjectHighLevel(gameObject);
        }
    }
    for (int slot = 24; slot < 28; ++slot)
        SetManagerTypeInContext(slot, nullptr);
    RuntimeStartupTest::TearDown();
}

GameObject& SceneTest::MakeRoot(const char* name)
{
    return CreateGameObject(name, "Transform", nullptr);
}

TavloScene& SceneTest::MakeLoadedScene(const char* path)
{
    TavloScene* scene = GetSceneManager().CreateScene();
    scene->SetPathAndGUID(path, TavloGUID());
    return *scene;
}
