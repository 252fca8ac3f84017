#pragma once
// NavMeshSettings (persistent class 196): the scene manager through which a scene names its baked
// navigation mesh. Its class initialisation brings up the navigation manager and hooks it to the
// engine: a loaded scene hands its mesh over before its objects wake (so agents that wake find it),
// an unloaded scene takes it back, and the asset collector keeps the asset of every loaded surface.
// Main thread.
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"

class NavMeshSettings : public LevelGameManager
{
    TAVLO_DECLARE_OBJECT(NavMeshSettings, LevelGameManager)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kVersion = 2
    };
    NavMeshSettings(MemLabelIdentifier label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
    ~NavMeshSettings() override { ThreadedCleanup(); }

    static void InitializeClass();
    static void CleanupClass();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Null when the reference is empty or its object cannot be had.
    NavMeshData* GetNavMeshData() const;
    void SetNavMeshData(NavMeshData* data);
    // Worth storing only when it names an asset that exists.
    bool ShouldWriteForBuild() const override { return GetNavMeshData() != nullptr; }

protected:
    void ThreadedCleanup() {}

private:
    PPtr<NavMeshData> m_NavMeshData;
};

// The settings of the scenes whose level managers are registered, null without.
NavMeshSettings* GetNavMeshSettings();

// The scene hooks, public for tests that load scenes by hand.
void NavMeshLoadScene(int sceneHandle, AwakeFromLoadQueue& queue, int loadingMode);
void NavMeshUnloadScene(int sceneHandle);
