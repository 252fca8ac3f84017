/*
 * Keeps the record of one scene: its roots as links in a circular list, and its level managers as
 * instance IDs. Storing identifiers means each use looks the manager up again, so one destroyed
 * elsewhere is found missing instead of leaving a stale pointer. ExtractLevelGameManagers fills
 * the slots, and publishing them to the manager context is a separate call. Roots change scene by
 * being unlinked first and then appended, and that order matters because appending ignores a root
 * that is still linked.
 */
#include "Runtime/Player/TavloScene.h"

#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GarbageCollectSharedAssets.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Persistence/AwakeFromLoadQueue.h"

namespace
{
bool IsLevelManagerSlot(int slot)
{
    // The upper bound is exclusive: 24 + 4 = 28, so 27 is the last slot accepted.
    return slot >= TavloScene::kFirstLevelManagerSlot &&
           slot < TavloScene::kFirstLevelManagerSlot + TavloScene::kLevelManagerCount;
}
} // namespace

TavloScene::TavloScene(int handle, const TavloStr& path, const TavloStr& sharedAssetsPath, const TavloGUID& guid,
                       int buildIndex)
    : ThreadSharedObject(kMemSceneManager), m_Handle(handle), m_SharedAssetsPath(sharedAssetsPath),
      m_BuildIndex(buildIndex)
{
    // An empty list is the sentinel pointing at itself, so linking and unlinking need no null
    // checks at either end.
    m_Roots.previous = m_Roots.next = &m_Roots;
    SetPathAndGUID(path, guid);
}

TavloScene::~TavloScene()
{
    // The roots are left as they are; only the list head goes.
    m_Roots.previous = m_Roots.next = &m_Roots;
}

void TavloScene::SetPathAndGUID(const TavloStr& path, const TavloGUID& guid)
{
    m_Path = path;
    const std::string name = DeletePathNameExtension(GetLastPathNameComponent(std::string_view(path.data(), path.size())));
    // This also replaces a name given earlier through SetName.
    m_Name.assign(name.data(), name.size());
    m_GUID = guid;
}

void TavloScene::AddRootToScene(TavloScene& scene, Transform& transform)
{
    TransformSceneNode& node = transform.GetSceneRootNode();
    // A root linked in another scene's list is left there too, with its scene pointer unchanged.
    if (node.IsInList())
        return;
    node.owner = &transform;
    // Inserts just before the sentinel, which is the tail. The old tail must be read here before
    // the sentinel's previous link is overwritten. In an empty list the old tail is the sentinel
    // itself, so the same steps also set the head.
    node.previous = scene.m_Roots.previous;
    node.next = &scene.m_Roots;
    scene.m_Roots.previous->next = &node;
    scene.m_Roots.previous = &node;
    transform.SetSceneInternal(&scene);
}

void TavloScene::RemoveRootFromScene(Transform& transform, bool)
{
    TransformSceneNode& node = transform.GetSceneRootNode();
    if (node.IsInList())
    {
        node.previous->next = node.next;
        node.next->previous = node.previous;
        node.previous = node.next = nullptr;
    }
    // The scene pointer is cleared even when the transform was in no list.
    transform.SetSceneInternal(nullptr);
}

void TavloScene::ClearRoots()
{
    // Each pass unlinks the current head, so no iterator has to survive the removal.
    while (!IsEmpty())
        RemoveRootFromScene(*m_Roots.next->owner, false);
}

void TavloScene::TakeRootsFrom(TavloScene& source)
{
    // With itself as source, the loop would move the head to the tail of the same list and never
    // find it empty.
    if (&source == this)
        return;
    while (!source.IsEmpty())
    {
        Transform& root = *source.m_Roots.next->owner;
        RemoveRootFromScene(root, false);
        AddRootToScene(*this, root);
    }
}

size_t TavloScene::GetRootCount() const
{
    size_t count = 0;
    for (const TransformSceneNode* node = m_Roots.next; node != &m_Roots; node = node->next)
        ++count;
    return count;
}

void TavloScene::UnloadSceneObjects()
{
    // Identifiers, looked up again at each turn: a destruction may take other roots with it.
    std::vector<int> roots;
    roots.reserve(GetRootCount());
    // The identifiers are gathered before anything is destroyed, so the list isn't walked while
    // destructions change it.
    ForEachRoot([&](Transform& root) {
        if (GameObject* gameObject = root.GetGameObjectPtr())
            roots.push_back(gameObject->GetInstanceID());
    });
    for (int instanceID : roots)
    {
        GameObject* gameObject = dynamic_pptr_cast<GameObject>(Object::IDToPointer(instanceID));
        if (gameObject == nullptr)
            continue;
        Transform* transform = gameObject->QueryComponent<Transform>();
        // An earlier destruction may have moved this object to another scene or taken it out of
        // the list; it is then no longer this scene's to destroy.
        if (transform == nullptr || transform->GetScene() != this)
            continue;
        DestroyObjectHighLevel(gameObject);
    }
    ClearRoots();
}

GameManager* TavloScene::GetLevelGameManager(int slot) const
{
    if (!IsLevelManagerSlot(slot))
        return nullptr;
    // Slots count from 24 and the array from 0, so slot 26 reads index 2.
    return PPtr<GameManager>(m_LevelGameManagers[slot - kFirstLevelManagerSlot]).GetPtr();
}

bool TavloScene::HasLevelGameManager(const GameManager* manager) const
{
    // A slot without a manager also yields null, so a null argument would otherwise match it.
    if (manager == nullptr)
        return false;
    for (int i = 0; i < kLevelManagerCount; ++i)
    {
        if (GetLevelGameManager(kFirstLevelManagerSlot + i) == manager)
            return true;
    }
    return false;
}

void TavloScene::MarkLevelGameManagerDependencies(GarbageCollectorThreadState& state) const
{
    for (int instanceID : m_LevelGameManagers)
        MarkInstanceIDAsRoot(instanceID, state);
}

void TavloScene::RegisterLevelGameManagersWithManagerContext() const
{
    for (int i = 0; i < kLevelManagerCount; ++i)
    {
        if (m_LevelGameManagers[i] == 0)
            continue;
        if (GameManager* manager = GetLevelGameManager(kFirstLevelManagerSlot + i))
            SetManagerPtrInContext(kFirstLevelManagerSlot + i, manager);
    }
}

void TavloScene::ExtractLevelGameManagers(AwakeFromLoadQueue& queue)
{
    // Only the identifiers are forgotten here; managers held before are not destroyed.
    for (int& instanceID : m_LevelGameManagers)
        instanceID = 0;
    const ManagerContext& context = GetManagerContext();
    const AwakeFromLoadQueue::Item* items = queue.GetItems(AwakeFromLoadQueue::kManagersQueue);
    const size_t itemCount = queue.GetItemCount(AwakeFromLoadQueue::kManagersQueue);
    for (int i = 0; i < kLevelManagerCount; ++i)
    {
        const Tavlo::Type* type = context.m_ManagerTypes[kFirstLevelManagerSlot + i];
        if (type == nullptr)
            continue;
        bool found = false;
        for (size_t j = 0; j < itemCount; ++j)
        {
            Object* object = PPtr<Object>(items[j].objectPPtr).GetPtr();
            if (object == nullptr || object->GetType() != type)
                continue;
            if (!found)
            {
                found = true;
                // A match that is not a LevelGameManager stores 0 but still counts as found. The
                // slot then gets a new manager in the second pass.
                m_LevelGameManagers[i] = object->Is<LevelGameManager>() ? object->GetInstanceID() : 0;
            }
            else if (PPtr<Object>(m_LevelGameManagers[i]).GetPtr() != nullptr)
            {
                // The first match stays in the slot; a later one is reported and otherwise
                // ignored.
                ErrorString(Format("Multiple managers are loaded of type: %s", type->GetName()).c_str());
            }
        }
    }
    // Runs after the whole queue has been searched, so a manager is produced only where no loaded
    // one can be resolved. A slot with no registered type stays at 0.
    for (int i = 0; i < kLevelManagerCount; ++i)
    {
        const Tavlo::Type* type = context.m_ManagerTypes[kFirstLevelManagerSlot + i];
        if (type == nullptr || PPtr<Object>(m_LevelGameManagers[i]).GetPtr() != nullptr)
            continue;
        Object* manager = Object::Produce(type, 0, kMemBaseObject, kCreateObjectDefault);
        if (manager == nullptr)
            continue;
        // Nothing was read into this object, so it is reset before it is awakened.
        manager->Reset();
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        manager->SetName(type->GetName());
        m_LevelGameManagers[i] = manager->GetInstanceID();
    }
}

void TavloScene::CreateLevelGameManagers()
{
    // With no items to match, the first pass finds nothing and every slot that has a registered
    // type gets a new manager.
    AwakeFromLoadQueue empty(kMemTempAlloc);
    ExtractLevelGameManagers(empty);
}

void TavloScene::UnloadLevelGameManagers()
{
    for (int& instanceID : m_LevelGameManagers)
    {
        // A manager that is already gone is skipped, and its slot is still zeroed.
        if (Object* manager = Object::IDToPointer(instanceID))
            DestroyObjectHighLevel(manager);
        instanceID = 0;
    }
}
