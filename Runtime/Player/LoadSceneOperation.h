#pragma once
// The load of one scene. The loading thread reads the scene's preload table and shared-assets file,
// then its level file (never the global managers a level file may hold); the main thread merges the
// loaded objects into the world. A single load first destroys the previous world except the objects
// kept across loads and what they reference; an additive load only adds; the player's first scene
// is a single load that tells no script "OnLevelWasLoaded".
//
// Threads: Perform on the loading thread; everything else on the main thread. The operation holds
// one reference on its scene from construction until its integration.
#include <atomic>
#include <vector>

#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Persistence/AwakeFromLoadQueue.h"
#include "Runtime/Player/LoadOperation.h"
#include "Runtime/Player/SceneManager.h"

class TavloScene;

class LoadSceneOperation : public LoadOperation
{
public:
    LoadSceneOperation(TavloScene& scene, const TavloStr& levelPath, RuntimeSceneManager::LoadingMode mode,
                       bool mustCompleteNextFrame);
    ~LoadSceneOperation() override;

    bool GetAllowSceneActivation() override { return m_AllowSceneActivation.load(std::memory_order_relaxed); }
    void SetAllowSceneActivation(bool allow) override { m_AllowSceneActivation.store(allow, std::memory_order_relaxed); }
    void SetFinalTiming(float perform, float integrateMainThread, float integrateTimeSliced, float total) override;
    void Perform() override;
    // Once the time-sliced work is complete after Perform, activation waits one more step.
    bool IntegrateTimeSliced(int budgetMilliseconds) override;
    void IntegrateMainThread() override;
    bool MustCompleteNextFrame() override { return m_MustCompleteNextFrame; }

    // Releases the streams of the level and shared-assets files unless the persistent manager keeps
    // them in memory or in its cache. The argument is not used.
    void UnloadStreams(bool);
    // Level managers taken, made current (not for additive loads), the before-awake callbacks, the
    // objects awoken, the after-awake callbacks.
    void CompleteAwakeSequence();
    // The single and first-scene activation (main thread despite the name).
    void PlayerLoadSceneFromThread();
    void CleanupMemory();

    TavloScene* GetScene() const { return m_Scene; }
    RuntimeSceneManager::LoadingMode GetLoadingMode() const { return m_LoadingMode; }
    AwakeFromLoadQueue& GetAwakeQueue() { return m_AwakeQueue; }

private:
    void ReleaseScene();

    TavloScene* m_Scene;
    TavloStr m_LevelPath;
    AwakeFromLoadQueue m_AwakeQueue;
    // The identifiers of the level's objects, as its read gave them (written by the loading thread
    // before the operation is performed).
    std::vector<int> m_SceneInstanceIDs;
    RuntimeSceneManager::LoadingMode m_LoadingMode;
    std::atomic<bool> m_AllowSceneActivation{true};
    bool m_TimeSlicedIntegrationFinished = false;
    bool m_MustCompleteNextFrame;
};
