#include "Runtime/Player/UnloadSceneOperation.h"

#include "Runtime/Player/SceneManager.h"
#include "Runtime/Player/TavloScene.h"

UnloadSceneOperation::UnloadSceneOperation(const TavloScene& scene) : m_SceneHandle(scene.GetHandle())
{
}

void UnloadSceneOperation::IntegrateMainThread()
{
    // A scene dropped meanwhile (a single load's world unload) leaves nothing to do.
    RuntimeSceneManager& scenes = GetSceneManager();
    if (TavloScene* scene = scenes.GetScene(m_SceneHandle))
    {
        scenes.UnloadSceneInternal(*scene);
        scenes.RemoveAndDeleteScene(*scene);
    }
    SetProgress(1.0f);
}
