/*
 * Clones an object, or the whole transform tree of a game object, in separate passes. First every
 * copy is produced under the creation lock and a table from source ID to copy ID is filled; then
 * each source's data is streamed into its copy and the references are remapped through that table;
 * last, the copies are awakened together. Game objects and plain transforms get their data in the
 * first pass and skip the stream. The public functions name and place the clone between the second
 * and the last pass, and tell the parent after it.
 */
#include "Runtime/Objects/CloneObject.h"

#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TransformSpatial.h"
#include "Runtime/Objects/TransformUtility.h"
#include "Runtime/Persistence/AwakeFromLoadQueue.h"
#include "Runtime/Persistence/BlockMemoryCacheWriter.h"
#include "Runtime/Persistence/MemoryCacherReadBlocks.h"

namespace
{
// The reader of a clone copy: the cloning bit and the bit that marks a copy made in memory.
const TransferInstructionFlags kCloneReadFlags = TransferInstructionFlags(0x10000000u | kTransferCloning);
// The awake mode of objects made from code (clones among them).
const AwakeFromLoadMode kInstantiateOrCreateFromCodeAwakeFromLoad = 4;
const size_t kReservedBlocks = 256;
// With 8-byte pointers, 249 sources take 1992 bytes; 499 slots of 4 bytes take 1996.
const uint32_t kInlineSources = 249;
const uint32_t kInlineSlots = 499;

const Tavlo::Type* s_ScriptType = nullptr;
CloneScriptingDataFunction s_CloneScriptingData = nullptr;

// Maps references during the remap pass. An ID in the table becomes its copy's ID, or 0 when the
// copy could not be made; an ID outside the table is returned unchanged, so a clone keeps pointing
// at the same outside objects as its source.
class RemapFunctorTempRemapTable : public ReferenceFunctor
{
public:
    explicit RemapFunctorTempRemapTable(const TempRemapTable& table) : m_Table(table) {}
    int GenerateInstanceID(int instanceID, TransferMetaFlags) override
    {
        const auto it = m_Table.find(instanceID);
        return it != m_Table.end() ? it->second : instanceID;
    }

private:
    const TempRemapTable& m_Table;
};

// Looks among the objects in memory first and asks the persistent manager only on a miss. ID 0
// means no object.
Object* ResolveObject(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (Object* object = Object::IDToPointer(instanceID))
        return object;
    return ReadObjectFromPersistentManager(instanceID);
}

// One empty copy of the source's exact class, the creation lock held. Null (logged) when the class
// cannot be produced: the caller leaves it out.
Object* ProduceCopy(Object& source)
{
    const Tavlo::Type* type = source.GetType();
    const Tavlo::Type* exact =
        type != nullptr ? Tavlo::Type::FindTypeByPersistentTypeID(type->GetPersistentTypeID()) : nullptr;
    Object* copy = Object::Produce(exact, 0, kMemBaseObject, kCreateObjectDefaultNoLock);
    if (copy == nullptr)
    {
        ErrorStringObject(Format("Could not clone object '%s' of class '%s': the class cannot be created. The clone "
                                 "leaves it out.",
                                 source.GetName(), source.GetClassName())
                              .c_str(),
                          source.GetInstanceID());
        return nullptr;
    }
    // The hook gets a copy that is still empty; its serialized data arrives only later, in
    // CopyObjectData.
    if (s_CloneScriptingData != nullptr && copy->Is(s_ScriptType))
        s_CloneScriptingData(*copy, source);
    return copy;
}

// Works on its own string, so SetName never receives a pointer into the name it replaces. Repeated
// cloning stacks the suffix: "Door" gives "Door(Clone)", and cloning that gives
// "Door(Clone)(Clone)".
void AppendClonedName(Object& clone)
{
    std::string name = clone.GetName();
    name += "(Clone)";
    clone.SetName(name.c_str());
}

Object* FindCopyOf(const Object& source, const TempRemapTable& table)
{
    const auto it = table.find(source.GetInstanceID());
    return it != table.end() ? Object::IDToPointer(it->second) : nullptr;
}

// Writes the source into the blocks, reads the same bytes into the copy, then remaps the copy in
// place. The blocks are shared by all objects of one clone operation, each of which starts writing
// anew.
void CopyObjectData(Object& source, Object& copy, BlockMemoryCacheWriter& blocks, RemapPPtrTransfer& remap)
{
    StreamedBinaryWrite<false> writer;
    CachedWriter& cachedWriter = writer.Init(kTransferCloning, BuildTargetSelection{-2, 0});
    cachedWriter.InitWrite(blocks);
    source.VirtualRedirectTransfer(writer);
    cachedWriter.CompleteWriting();
    // The blocks may hold more room than this object used, so the reader is limited to the bytes
    // just written.
    const size_t length = cachedWriter.GetPosition();

    MemoryCacherReadBlocks cacher(blocks.GetBlocks(), int32_t(length), BlockMemoryCacheWriter::kBlockSize);
    StreamedBinaryRead<false> reader(kCloneReadFlags, copy.GetMemoryLabel());
    reader.GetCachedReader().InitRead(cacher, 0, length);
    copy.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();

    // Must follow the read: the data just read still refers to the source's objects, and reading
    // after the remap would bring those references back.
    copy.VirtualRedirectTransfer(remap);
}
} // namespace

void SetCloneScriptingDataFunction(const Tavlo::Type* scriptType, CloneScriptingDataFunction function)
{
    // Without a script type the function is dropped too, because ProduceCopy tests only the
    // function before it checks a copy against the type.
    s_ScriptType = scriptType;
    s_CloneScriptingData = scriptType != nullptr ? function : nullptr;
}

// Duplicates the transform data of root's tree into the parent's hierarchy, or into a new one,
// then replaces each slot's transform with a produced copy and links the new tree under the
// parent. The caller holds the creation lock and sorts the table afterwards, since entries are
// pushed unsorted here.
void CollectAndProduceGameObjectHierarchy(Transform& root, Transform* parent, TempRemapTable& table)
{
    root.EnsureTransformHierarchyExists();
    const uint32_t systemMask = GetHasChangedDeprecatedSystemMask();
    // The count includes root itself: a root with two children gives 3, so a new hierarchy uses
    // slots 0 to 2.
    uint32_t count = root.GetTransformAccess().hierarchy->deepChildCount[root.GetTransformHierarchyIndex()];
    TransformHierarchy* destination;
    uint32_t firstSlot, lastSlot;
    int32_t parentSlot = -1;
    uint32_t parentLastChild = 0;
    if (parent != nullptr)
    {
        parent->EnsureTransformHierarchyExists();
        // May move the parent's block, and the source's when they share it: read handles after.
        parent->EnsureCapacityIncrease(count);
        // Taken before the new slots are added; it marks the place in the parent's thread where
        // the copied tree is inserted at the end.
        parentLastChild = parent->FindLastChildIndex();
        parentSlot = int32_t(parent->GetTransformHierarchyIndex());
        destination = parent->GetTransformAccess().hierarchy;
        const TransformAccess source = root.GetTransformAccess();
        TransformInternal::AddTransformSubhierarchy(*source.hierarchy, source.index, *destination, firstSlot, lastSlot,
                                                    systemMask, true);
    }
    else
    {
        destination = TransformInternal::CreateTransformHierarchy(count);
        const TransformAccess source = root.GetTransformAccess();
        TransformInternal::CopyTransformSubhierarchy(*source.hierarchy, source.index, *destination, systemMask, true);
        firstSlot = 0;
        lastSlot = count - 1;
    }
    const TransformHierarchy& sourceHierarchy = *root.GetTransformAccess().hierarchy;

    // The work arrays live on the stack while they are small (under 2000 bytes together).
    Transform* inlineSources[kInlineSources];
    uint32_t inlineSlotMap[kInlineSlots];
    dynamic_array<Transform*> heapSources(kMemTempAlloc);
    dynamic_array<uint32_t> heapSlotMap(kMemTempAlloc);
    Transform** sources = inlineSources;
    uint32_t* slotMap = inlineSlotMap;
    // The two arrays are indexed differently: sources by destination slot, slotMap by source slot.
    // Each therefore compares its own hierarchy's capacity, not the number of transforms being
    // copied, as slots can lie anywhere in a block.
    if (destination->capacity > kInlineSources)
    {
        heapSources.resize_initialized(destination->capacity, nullptr);
        sources = heapSources.data();
    }
    if (sourceHierarchy.capacity > kInlineSlots)
    {
        heapSlotMap.resize_initialized(sourceHierarchy.capacity, 0);
        slotMap = heapSlotMap.data();
    }

    const Tavlo::Type* gameObjectType = TypeOf<GameObject>();
    // Follows the copied tree's own thread until -1. The tree is not yet linked into the parent's
    // thread, otherwise this walk would run on into transforms that are not part of the copy.
    for (int32_t slot = int32_t(firstSlot); slot != -1; slot = destination->nextIndices[slot])
    {
        // After the data copy the slot still names the source's transform. It has to be saved in
        // sources before the slot is overwritten with the new one.
        Transform& original = *destination->transforms[slot];
        sources[slot] = &original;
        slotMap[original.GetTransformHierarchyIndex()] = uint32_t(slot);

        GameObject* sourceOwner = original.GetGameObjectPtr();
        if (sourceOwner == nullptr)
        {
            // A bare transform in the tree is copied alone; its slot still needs one.
            Transform* copy = static_cast<Transform*>(ProduceCopy(original));
            if (copy == nullptr)
                copy = static_cast<Transform*>(
                    Object::Produce(TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefaultNoLock));
            table.push_unsorted({original.GetInstanceID(), copy->GetInstanceID()});
            destination->transforms[slot] = copy;
            continue;
        }
        GameObject& sourceGO = *sourceOwner;
        GameObject* go =
            static_cast<GameObject*>(Object::Produce(gameObjectType, 0, kMemBaseObject, kCreateObjectDefaultNoLock));
        table.push_unsorted({sourceGO.GetInstanceID(), go->GetInstanceID()});
        // This is the only place where a game object in a tree gets its properties, as
        // CloneObjectImpl skips game objects.
        sourceGO.CopyProperties(*go);
        for (int i = 0; i < sourceGO.GetComponentCount(); ++i)
        {
            Tavlo::Component* sourceComponent = sourceGO.GetComponentPtrAtIndex(i);
            if (sourceComponent == nullptr)
                continue;
            Tavlo::Component* copy = static_cast<Tavlo::Component*>(ProduceCopy(*sourceComponent));
            // A failed copy is recorded as 0 rather than left out, so references to that component
            // inside the clone become null instead of pointing at the source's component.
            table.push_unsorted({sourceComponent->GetInstanceID(), copy != nullptr ? copy->GetInstanceID() : 0});
            if (copy != nullptr)
                GameObject::AddComponentInternal(*go, *copy);
        }
        Transform* transform = go->QueryComponentTransform();
        if (transform == nullptr)
        {
            // The slot needs a transform even when the source's class could not be made.
            transform = static_cast<Transform*>(
                Object::Produce(TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefaultNoLock));
            GameObject::AddComponentInternal(*go, *transform);
        }
        destination->transforms[slot] = transform;
    }

    // The root's parent is outside the copied tree, so it is set directly: the parent's slot, or
    // -1 for a clone without a parent.
    destination->parentIndices[firstSlot] = parentSlot;
    for (int32_t slot = destination->nextIndices[firstSlot]; slot != -1; slot = destination->nextIndices[slot])
    {
        const Transform& original = *sources[slot];
        const int32_t sourceParent = sourceHierarchy.parentIndices[original.GetTransformHierarchyIndex()];
        // Translates the parent through the source's slot numbers. If the source parent sits in
        // slot 4 and was copied to slot 0, slotMap[4] is 0 and the child's parent index becomes 0.
        destination->parentIndices[slot] = int32_t(slotMap[sourceParent]);
    }

    // At this point the destination's transforms are the copies, sources holds the originals, and
    // slotMap leads from an original's slot to its copy's.
    Transform::InstantiateTransformSubhierarchyInternal(*destination, sources, slotMap, firstSlot);

    if (parent != nullptr)
    {
        // The tree is linked in only once it is complete. The parent gains one child, but the deep
        // counts from the parent upwards take the whole count, 3 for a root with two children.
        parent->GetChildrenInternal().push_back(destination->transforms[firstSlot]);
        TransformInternal::InsertTransformThreadAfter(*destination, parentLastChild, firstSlot, lastSlot);
        TransformInternal::UpdateDeepChildCountUpwards(*destination, parentSlot, int32_t(count));
    }
}

// Decides how much is cloned. A component stands for its game object, so cloning it copies that
// game object's whole tree; without a transform to start from, only the source itself is copied.
void CollectAndProduceClonedIsland(Object& source, Transform* parent, TempRemapTable& table)
{
    if (table.capacity() < 64)
        table.reserve(64);
    GameObject* go = dynamic_pptr_cast<GameObject>(&source);
    if (go == nullptr)
        if (Tavlo::Component* component = dynamic_pptr_cast<Tavlo::Component>(&source))
            go = component->GetGameObjectPtr();
    // Held over the whole production, because every Produce call in this pass uses the mode that
    // takes no lock itself.
    LockObjectCreation();
    Transform* root = go != nullptr ? go->QueryComponentTransform() : nullptr;
    if (root != nullptr)
        CollectAndProduceGameObjectHierarchy(*root, parent, table);
    else
    {
        Object* copy = ProduceCopy(source);
        // A game object's own data is never streamed (see CloneObjectImpl): one without a
        // transform takes its properties here.
        if (go != nullptr && copy != nullptr && go == &source)
            go->CopyProperties(*static_cast<GameObject*>(copy));
        table.push_unsorted({source.GetInstanceID(), copy != nullptr ? copy->GetInstanceID() : 0});
    }
    UnlockObjectCreation();
    // Entries were appended in the order of production; the lookups by source ID that follow need
    // them sorted.
    table.sort();
}

// Returns the copy that corresponds to source itself, so cloning a component yields the copied
// component and not its game object. The copies have not been awakened yet: the caller has to pass
// the same table to AwakeAndActivateClonedObjects.
Object* CloneObjectImpl(Object* source, Transform* parent, TempRemapTable& table)
{
    if (source == nullptr)
        return nullptr;
    // All copies exist before any data is read, so a reference can be remapped even when its
    // target comes later in the table.
    CollectAndProduceClonedIsland(*source, parent, table);

    BlockMemoryCacheWriter blocks(kMemTempAlloc);
    blocks.ReserveBlocks(kReservedBlocks);
    RemapFunctorTempRemapTable functor(table);
    RemapPPtrTransfer remap(kTransferCloning, true);
    remap.SetGenerateIDFunctor(&functor);

    const Tavlo::Type* transformType = TypeOf<Transform>();
    const Tavlo::Type* gameObjectType = TypeOf<GameObject>();
    for (const auto& pair : table)
    {
        if (pair.second == 0)
            continue;
        Object* original = ResolveObject(pair.first);
        if (original == nullptr)
            continue;
        // Their data was copied while they were produced.
        const Tavlo::Type* type = original->GetType();
        // The types are compared exactly. A class derived from Transform does not match and still
        // goes through the stream, which carries its additional data.
        if (type == transformType || type == gameObjectType)
            continue;
        if (Object* copy = Object::IDToPointer(pair.second))
            CopyObjectData(*original, *copy, blocks, remap);
    }
    return FindCopyOf(*source, table);
}

// Queues every copy that exists and awakens them as one group. Entries of 0 and copies that are
// gone by now are skipped.
void AwakeAndActivateClonedObjects(const TempRemapTable& table)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Reserve(unsigned(table.size()));
    for (const auto& pair : table)
    {
        Object* copy = pair.second != 0 ? Object::IDToPointer(pair.second) : nullptr;
        if (copy == nullptr)
            continue;
        // Clones start without hide flags, whatever the source had, and do so before their awake
        // runs.
        copy->SetHideFlags(0);
        queue.Add(*copy, nullptr, false, -1);
    }
    queue.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad, false);
}

// Gives the destination the source's world position, rotation and scale. Does nothing unless both
// objects lead to a transform that already has a hierarchy.
void CopyWorldSpaceTransformDataWithoutNotifications(Object* source, Object* destination)
{
    Transform* from = GetTransformFromComponentOrGameObject(source);
    Transform* to = GetTransformFromComponentOrGameObject(destination);
    if (from == nullptr || to == nullptr || !from->HasHierarchy() || !to->HasHierarchy())
        return;
    Vector3f position;
    Quaternionf rotation;
    GetWorldPositionAndRotation(from->GetTransformAccess(), position, rotation);
    const Matrix3x3f scale = GetWorldScale(from->GetTransformAccess());
    const RectTransformHooks& hooks = GetRectTransformHooks();
    // For a rect transform, the rect's position and size are read from the source and applied
    // after the matrix, so that they have the last word over what the matrix set. Without both
    // hooks it is treated like a plain transform.
    if (IsExactlyRectTransform(*from) && hooks.getWorldSpace != nullptr && hooks.setWorldSpace != nullptr)
    {
        Vector3f rectPosition;
        Vector2f size;
        hooks.getWorldSpace(*from, rectPosition, size);
        SetGlobalMatrixLossy(to->GetTransformAccess(), position, rotation, scale);
        hooks.setWorldSpace(*to, rectPosition, size, false);
        return;
    }
    SetGlobalMatrixLossy(to->GetTransformAccess(), position, rotation, scale);
}

namespace
{
void NotifyChildrenChanged(Transform& parent)
{
    MessageData data;
    parent.SendMessageAny(MessageIdentifier::kTransformChildrenChanged, data);
}
} // namespace

Object* CloneObject(Object& source)
{
    TempRemapTable table;
    Object* clone = CloneObjectImpl(&source, nullptr, table);
    if (clone != nullptr)
        AppendClonedName(*clone);
    // Runs even when clone is null: a component whose class could not be created may still have
    // left a copied game object and its other components in the table.
    AwakeAndActivateClonedObjects(table);
    return clone;
}

Object* CloneObject(Object& source, Transform& parent, bool worldPositionStays)
{
    TempRemapTable table;
    Object* clone = CloneObjectImpl(&source, &parent, table);
    if (clone != nullptr)
    {
        AppendClonedName(*clone);
        // Otherwise the clone keeps the source's local values, which now count relative to the new
        // parent. The world placement is set before the awake, so the copies awaken in their final
        // place.
        if (worldPositionStays)
            CopyWorldSpaceTransformDataWithoutNotifications(&source, clone);
    }
    AwakeAndActivateClonedObjects(table);
    // Sent last, so that receivers find the new child already awakened.
    if (clone != nullptr)
        NotifyChildrenChanged(parent);
    return clone;
}

// Clones, names and places, but does not awaken: table goes back to the caller, who must do so
// even when the result is null. A clone without a transform is returned named but not placed.
Object* InstantiateObject(Object& source, Transform* parent, const Vector3f& position, const Quaternionf& rotation,
                          TempRemapTable& table)
{
    Object* clone = CloneObjectImpl(&source, parent, table);
    if (clone == nullptr)
        return nullptr;
    Transform* transform = GetTransformFromComponentOrGameObject(clone);
    AppendClonedName(*clone);
    if (transform == nullptr)
        return clone;
    // An exact rect transform is awakened here ahead of the others, before its position and
    // rotation are set; it is still in the table and so takes part in the common awake as well.
    if (IsExactlyRectTransform(*transform))
        transform->AwakeFromLoad(kDefaultAwakeFromLoad);
    transform->SetPosition(position);
    transform->SetRotation(rotation);
    return clone;
}

Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation)
{
    TempRemapTable table;
    Object* clone = InstantiateObject(source, nullptr, position, rotation, table);
    // The position and rotation are already set, so awake code sees the requested placement and
    // not the source's.
    AwakeAndActivateClonedObjects(table);
    return clone;
}

Object* InstantiateObject(Object& source, Transform& parent, const Vector3f& position, const Quaternionf& rotation)
{
    TempRemapTable table;
    Object* clone = InstantiateObject(source, &parent, position, rotation, table);
    AwakeAndActivateClonedObjects(table);
    // As with a parented CloneObject, the parent hears of the child only after the awake, and not
    // at all when there is no clone.
    if (clone != nullptr)
        NotifyChildrenChanged(parent);
    return clone;
}
