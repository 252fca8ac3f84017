#pragma once
// The background unload of one scene: nothing to do on the loading thread; its main-thread
// integration unloads the scene (when it still exists) and drops it from the scene list. Queued by
// RuntimeSceneManager::UnloadSceneAsync once the scene is in state 3.
#include "Runtime/Player/PreloadManagerOperation.h"

class TavloScene;

class UnloadSceneOperation : public PreloadManagerOperation
{
public:
    explicit UnloadSceneOperation(const TavloScene& scene);
    ~UnloadSceneOperation() override = default;

    void Perform() override {}
    void IntegrateMainThread() override;

private:
    int m_SceneHandle;
};
