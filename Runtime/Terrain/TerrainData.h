#pragma once
// TerrainData (persistent class 156): the asset a terrain is drawn from. It holds the splat
// database (texture layers), the tree and detail databases, the heightmap and the sorted list of the game objects that
// use it, and broadcasts every change to them as a set of ChangedFlags: their Terrain components react, and each game
// object gets OnTerrainChanged. Main thread.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/SplatDatabase.h"

class GameObject;

class TerrainData : public NamedObject
{
    TAVLO_DECLARE_OBJECT(TerrainData, NamedObject)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum ChangedFlags
    {
        kHeightsChanged = 1,
        kTreesChanged = 2,
        kHeightsChangedDelayLod = 4,
        kFlushAllRenderers = 8,
        kDetailsDirty = 16,
        kDataDestroyed = 256
    };

    TerrainData(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TerrainData() override;

    // Shutdown destroys every live asset (BeforeShutdown) after the ordinary objects went.
    static void InitializeClass();
    static void CleanupClass();
    static void BeforeShutdown();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // On the loading thread: the splat database's maps computed ahead of the main thread's awake.
    void AwakeFromLoadThreaded() override;
    void CheckConsistency() override;
    void MainThreadCleanup() override;

    // The user list: instance identifiers, ascending, each once (0 for a null game object).
    void AddUser(GameObject* user);
    void RemoveUser(GameObject* user);
    bool HasUser(GameObject* user) const;
    const dynamic_array<int>& GetUsers() const { return m_Users; }
    // Each resolvable user in ascending order: its Terrain first, then the OnTerrainChanged message.
    void NotifyUsers(ChangedFlags flags);
    // Each user's Terrain takes the static lightmap index (no message).
    void SetLightmapIndexOnUsers(int index);
    // One tree instance was replaced: each resolvable user's Terrain updates that tree, then the user gets
    // OnTerrainChanged with kTreesChanged.
    void NotifyUsersOnTreeUpdated(int index);

    SplatDatabase& GetSplatDatabase() { return m_SplatDatabase; }
    const SplatDatabase& GetSplatDatabase() const { return m_SplatDatabase; }
    TreeDatabase& GetTreeDatabase() { return m_TreeDatabase; }
    const TreeDatabase& GetTreeDatabase() const { return m_TreeDatabase; }
    DetailDatabase& GetDetailDatabase() { return m_DetailDatabase; }
    const DetailDatabase& GetDetailDatabase() const { return m_DetailDatabase; }
    Heightmap& GetHeightmap() { return m_Heightmap; }
    const Heightmap& GetHeightmap() const { return m_Heightmap; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    void ThreadedCleanup() {}

private:
    SplatDatabase m_SplatDatabase;
    TreeDatabase m_TreeDatabase;
    DetailDatabase m_DetailDatabase;
    Heightmap m_Heightmap;
    dynamic_array<int> m_Users = dynamic_array<int>(kMemTerrain);
};
