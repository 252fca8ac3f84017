/*
 * Keeps a terrain asset's splat, tree, detail and height data in step with the game objects that
 * use it. Loaded data passes through AwakeFromLoadThreaded and AwakeFromLoad, which wake the
 * databases and tell the users to flush their renderers. Users are held as instance identifiers,
 * not pointers, so each broadcast resolves them afresh and passes over those that yield no object.
 * Cleanup broadcasts first and only then takes the databases down.
 */
#include "Runtime/Terrain/TerrainData.h"

#include <algorithm>

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Terrain/Terrain.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(TerrainData, "TerrainData", "", 156, kClassNone, &TerrainData::InitializeClass,
                                 nullptr, &TerrainData::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(TerrainData)

void TerrainData::InitializeClass()
{
    // The check keeps a repeated class initialization from registering BeforeShutdown twice.
    if (!GlobalCallbacks::Get().midCleanupAllObjects.IsRegistered(&TerrainData::BeforeShutdown))
        GlobalCallbacks::Get().midCleanupAllObjects.Register(&TerrainData::BeforeShutdown);
}

void TerrainData::CleanupClass()
{
    GlobalCallbacks::Get().midCleanupAllObjects.Unregister(&TerrainData::BeforeShutdown);
}

void TerrainData::BeforeShutdown()
{
    // The assets go while their users' components and the managers they reach still exist.
    dynamic_array<Object*> all(kMemTempAlloc);
    // All assets are gathered before the first is destroyed, so the search is over by the time
    // objects start to go.
    Object::FindObjectsOfType(TypeOf<TerrainData>(), all);
    for (Object* data : all)
        DestroySingleObject(data);
}

// The detail database is given the address of m_TreeDatabase, so the tree database must stay
// declared before it: members are built in declaration order and destroyed in reverse.
TerrainData::TerrainData(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_SplatDatabase(this), m_TreeDatabase(this), m_DetailDatabase(this, &m_TreeDatabase),
      m_Heightmap(this)
{
}

TerrainData::~TerrainData()
{
    ThreadedCleanup();
}

template<class TransferFunction>
void TerrainData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // m_Users is not transferred: it is run-time state, filled again through AddUser by whoever
    // uses the asset.
    transfer.Transfer(m_SplatDatabase, "m_SplatDatabase");
    transfer.Transfer(m_DetailDatabase, "m_DetailDatabase");
    transfer.Transfer(m_Heightmap, "m_Heightmap");
}

// The streamed writers are named outside this file (a stored record written for its readers).
template void TerrainData::Transfer(StreamedBinaryWrite<false>&);
template void TerrainData::Transfer(StreamedBinaryWrite<true>&);

void TerrainData::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    m_SplatDatabase.AwakeFromLoadThreaded();
    m_DetailDatabase.AwakeFromLoadThreaded();
}

void TerrainData::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_SplatDatabase.AwakeFromLoad();
    m_DetailDatabase.AwakeFromLoad();
    // Tree prototypes are refreshed before the flush is broadcast, so a user that rebuilds its
    // renderers in response finds the current ones.
    m_TreeDatabase.RefreshPrototypes();
    NotifyUsers(kFlushAllRenderers);
    m_Heightmap.AwakeFromLoad();
}

void TerrainData::CheckConsistency()
{
    Super::CheckConsistency();
    m_Heightmap.CheckConsistency();
    m_TreeDatabase.ValidateTrees();
    m_DetailDatabase.CheckConsistency();
    m_SplatDatabase.CheckConsistency();
}

void TerrainData::MainThreadCleanup()
{
    // Users hear of the end while all the databases are still intact, because their reactions may
    // still read them.
    NotifyUsers(kDataDestroyed);
    m_SplatDatabase.MainThreadCleanup();
    m_TreeDatabase.MainThreadCleanup();
    m_DetailDatabase.MainThreadCleanup();
    Super::MainThreadCleanup();
}

void TerrainData::AddUser(GameObject* user)
{
    const int id = user != nullptr ? user->GetInstanceID() : 0;
    // The search gives the slot that keeps the list ascending, which RemoveUser and HasUser rely
    // on for their own binary searches. With users 12 and 40, adding 20 inserts at index 1, while
    // adding 40 again changes nothing.
    int* at = std::lower_bound(m_Users.begin(), m_Users.end(), id);
    if (at != m_Users.end() && *at == id)
        return;
    m_Users.insert(at, id);
}

void TerrainData::RemoveUser(GameObject* user)
{
    const int id = user != nullptr ? user->GetInstanceID() : 0;
    int* at = std::lower_bound(m_Users.begin(), m_Users.end(), id);
    if (at != m_Users.end() && *at == id)
        m_Users.erase(at);
}

bool TerrainData::HasUser(GameObject* user) const
{
    const int id = user != nullptr ? user->GetInstanceID() : 0;
    return std::binary_search(m_Users.begin(), m_Users.end(), id);
}

void TerrainData::SetLightmapIndexOnUsers(int index)
{
    // Walks a copy for the same reason as NotifyUsers: a call into a terrain may alter m_Users and
    // invalidate the iteration.
    dynamic_array<int> users(m_Users);
    for (int id : users)
    {
        GameObject* go = id != 0 ? static_cast<GameObject*>(PPtr<GameObject>(id)) : nullptr;
        if (Terrain* terrain = go != nullptr ? go->QueryComponent<Terrain>() : nullptr)
            terrain->SetLightmapIndex(index, kStaticLightmap);
    }
}

void TerrainData::NotifyUsersOnTreeUpdated(int index)
{
    dynamic_array<int> users(m_Users);
    for (int id : users)
    {
        GameObject* go = id != 0 ? static_cast<GameObject*>(PPtr<GameObject>(id)) : nullptr;
        if (go == nullptr)
            continue;
        if (Terrain* terrain = go->QueryComponent<Terrain>())
            terrain->OnTreeUpdated(index);
        // The message also goes to users without a Terrain component, which have no other notice
        // of the change.
        MessageData data;
        data.SetData(int(kTreesChanged), GetBuiltinTypeRecord("int"));
        go->SendMessageAny(MessageIdentifier::kTerrainChanged, data);
    }
}

void TerrainData::NotifyUsers(ChangedFlags flags)
{
    // A user's reaction may change the list (a terrain leaving): walk a copy.
    dynamic_array<int> users(m_Users);
    for (int id : users)
    {
        if (id == 0)
            continue;
        GameObject* go = PPtr<GameObject>(id);
        if (go == nullptr)
            continue;
        if (Terrain* terrain = go->QueryComponent<Terrain>())
            terrain->OnTerrainChanged(flags);
        MessageData data;
        data.SetData(int(flags), GetBuiltinTypeRecord("int"));
        go->SendMessageAny(MessageIdentifier::kTerrainChanged, data);
    }
}
