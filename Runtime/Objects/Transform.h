#pragma once
// Transform: the component every game object carries. Its pose lives in the TransformHierarchy
// block of its root (a handle, m_TransformAccess); the component keeps the parent and the ordered
// children as object links (the tree's stored form) and, for a root, its node in its scene's root
// list. The block's chain visits the nodes in the pre-order of m_Children. Main thread only; every
// structural operation may move slots between blocks, so no job may hold handles of the blocks
// involved while one runs. Pose operations require a block (awake builds one).
#include <atomic>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/TransformChangeDispatch.h"
#include "Runtime/Objects/TransformHierarchy.h"

class TavloScene;
class Transform;

// Links a root transform into its scene's root list (previous, next, owner).
struct TransformSceneNode
{
    TransformSceneNode* previous = nullptr;
    TransformSceneNode* next = nullptr;
    Transform* owner = nullptr;

    bool IsInList() const { return next != nullptr; }
};

class Transform : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(Transform, Tavlo::Component)
public:
    // The byte-swapping writer keeps the object base's slot (the player writes native data only).
    using Super::VirtualRedirectTransfer;
    void VirtualRedirectTransfer(StreamedBinaryWrite<false>& transfer) override;
    void VirtualRedirectTransfer(StreamedBinaryRead<false>& transfer) override;
    void VirtualRedirectTransfer(RemapPPtrTransfer& transfer) override;
    void VirtualRedirectTransfer(GenerateTypeTreeTransfer& transfer) override;
    void VirtualRedirectTransfer(StreamedBinaryRead<true>& transfer) override;
    void VirtualRedirectTransfer(SafeBinaryRead& transfer) override;

    using TransformComList = dynamic_array<ImmediatePtr<Transform>>;
    enum : uint32_t
    {
        kSupportsTransformChanged = 0x8
    };
    enum SetParentOption : uint32_t
    {
        kWorldPositionStays = 1,
        kLocalPositionStays = 2,
        kParentLinksOnly = 8
    };
    enum RemoveParentFlags : uint32_t
    {
        kRemoveFromChildrenOnly = 0,
        kDetachFromHierarchy = 1
    };

    Transform(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Transform() override;

    // Create and destroy the change dispatch and register the has-changed system.
    static void InitializeClass();
    static void CleanupClass();

    // ---- stored form (TransformSerialize.cpp)
    // The component's field, the pose, then the links. Reads fill only the stored fields and links;
    // the native write first takes the block's pose.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // "m_Children" and "m_Father", left out of cloning passes.
    template<class TransferFunction>
    void CompleteTransformTransfer(TransferFunction& transfer);
    void ApplySerializedToRuntimeData();
    void ApplyRuntimeToSerializedData();
    // Repairs loaded data: non-finite pose parts, the rotation's length, and the parent and child links.
    void CheckConsistency() override;
    // Sends message to the game objects of the subtree, in chain order.
    void BroadcastMessageAny(const MessageIdentifier& message, MessageData& data);

    // ---- object overrides
    void MainThreadCleanup() override;
    // How many transforms have been cleaned up or destroyed so far: a holder of transform pointers
    // that finds the count unchanged knows that none of them is gone.
    static uint32_t GetCleanupCount() { return s_CleanupCount.load(std::memory_order_acquire); }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    uint32_t CalculateSupportedMessages() override;
    void SupportedMessagesDidChange(int mask) override;
    // MainThreadCleanup without the scene step.
    void CleanupTransformHierarchy();

    // ---- handles and queries
    TransformAccess GetTransformAccess() const { return m_TransformAccess; }
    uint32_t GetTransformHierarchyIndex() const { return m_TransformAccess.index; }
    bool HasHierarchy() const { return m_TransformAccess.hierarchy != nullptr; }
    // Forgets the block (its slot was freed or the block destroyed); the slot number is kept.
    void ClearTransformHierarchyAccess()
    {
        m_TransformAccess.hierarchy = nullptr;
        TransformInternal::CountHierarchyChange();
    }
    Transform* GetParent() const { return m_Father; }
    Transform& GetRoot();
    int GetChildrenCount() const { return int(m_Children.size()); }
    Transform& GetChild(int index) const { return *m_Children[size_t(index)]; }
    TransformComList& GetChildrenInternal() { return m_Children; }
    // Position of child in the child list, or the list's end.
    TransformComList::const_iterator Find(const Transform* child) const;
    int GetSiblingIndex() const;
    Transform* FindPreviousSibling() const;
    // The slot of the last node of this subtree (the own slot without children).
    uint32_t FindLastChildIndex() const;
    uint32_t GetHierarchyCapacity() const;
    uint32_t GetHierarchyCount() const;
    int CountNodesDeep() const;
    // Whether the block's message bit for this node is set.
    bool HasTransformChangedInterest() const;

    // ---- scene roots
    TavloScene* GetScene() const;
    bool IsSceneRoot() const { return m_Father == nullptr && !IsPersistent(); }
    TransformSceneNode& GetSceneRootNode() { return m_SceneRootNode; }
    void SetSceneInternal(TavloScene* scene) { m_Scene = scene; }

    // ---- parenting and order
    // False when refused: the same parent is true at once; a game object being destroyed, a cycle,
    // or (logged) a parent that is activating or deactivating refuse.
    bool SetParent(Transform* parent, uint32_t options = kWorldPositionStays);
    void RemoveFromParent(uint32_t flags);
    // A negative index (compared unsigned) or one past the end means last.
    void SetSiblingIndexInternal(int index, bool notify);
    void SetSiblingIndex(int index) { SetSiblingIndexInternal(index, true); }
    void MoveAfterSiblingInternal(Transform* sibling, bool notify);
    void UpdateAllChildrenOrders() {}
    void SendTransformParentingMessages(uint32_t mask);

    // ---- block capacity and rebuilding
    // A capacity below the live count is raised to it. With kAllocateOptionMayFail, false and the
    // block left as it was when a block of that capacity cannot be had.
    bool SetHierarchyCapacity(uint32_t capacity, AllocateOptions options = kAllocateOptionNone);
    void EnsureCapacityIncrease(uint32_t count);
    static void UpdateTransformAccessors(TransformHierarchy& hierarchy, uint32_t slot);
    // The last step of instantiating a copied tree: sources[s] is the source transform copied to slot
    // s, slotMap[source slot] the slot its copy took.
    static void InstantiateTransformSubhierarchyInternal(TransformHierarchy& hierarchy, Transform* const* sources,
                                                         const uint32_t* slotMap, uint32_t firstSlot);
    void RebuildTransformHierarchy();
    void EnsureTransformHierarchyExists();
    void InitializeTransformHierarchyRecursive(TransformHierarchy& hierarchy, uint32_t& nextSlot, int32_t parentSlot);
    // One node of InitializeTransformHierarchyRecursive: its pose, masks and links in slot.
    void InitializeTransformSlot(TransformHierarchy& hierarchy, uint32_t slot, int32_t parentSlot);
    void ClearTransformHierarchyAndApplyToSerializedData();

    // ---- change dispatch and messages
    bool GetHasChangedDeprecated() const;
    void SetHasChangedDeprecated(bool changed);
    void SetIsDispatchInterested(TransformChangeSystemHandle handle, bool interested);
    static void RemoveDeregisteredChangeSystemsFromAllTransforms();
    // Delivers "OnTransformChanged" with mask for the subtree, then queues the block.
    void SendTransformChanged(uint32_t mask);
    // Queues the block, then delivers what the "WithoutNotification" setters left pending.
    void SendTransformChangedToModifiedTransforms();
    // For a move whose message no one would hear: forgets what the "WithoutNotification" setters
    // left pending at this transform alone. Writes only its block, so a job owning the block may
    // call it; the block is queued apart (QueueChangedBlock, main thread).
    void ForgetPendingChange();
    // The same for this transform's whole subtree, when no transform of it takes the message (a
    // delivery would then only clear what is pending): true once forgotten, false (nothing
    // touched) when some transform of the subtree would hear it. Same thread rule as above.
    bool ForgetPendingChangesOfUnheardSubtree();
    void QueueChangedBlock();
    // Whether QueueChangedBlock would add the block now (reads the block only).
    bool ChangedBlockAwaitsQueue() const;

    // ---- local and world pose
    Vector3f GetLocalPosition() const;
    Quaternionf GetLocalRotation() const;
    Vector3f GetLocalScale() const;
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    Vector3f GetLocalEulerAngles(math::RotationOrder order = math::kOrderZXY) const;
    Matrix3x3f GetWorldScale() const;
    Vector3f GetWorldScaleLossy() const;
    uint32_t GetTransformType() const;
    Matrix4x4f GetLocalToWorldMatrix() const;
    void GetLocalToWorldMatrix(Matrix4x4f& out) const;
    Matrix4x4f GetWorldToLocalMatrix() const;
    Matrix4x4f GetLocalToWorldMatrixNoScale() const;
    Matrix4x4f GetWorldToLocalMatrixNoScale() const;

    Vector3f TransformPoint(const Vector3f& point) const;
    Vector3f TransformVector(const Vector3f& vector) const;
    Vector3f TransformDirection(const Vector3f& direction) const;
    Vector3f InverseTransformPoint(const Vector3f& point) const;
    Vector3f InverseTransformVector(const Vector3f& vector) const;
    Vector3f InverseTransformDirection(const Vector3f& direction) const;
    Vector3f TransformPointWithLocalOffset(const Vector3f& point, const Vector3f& offset) const;

    void SetLocalPosition(const Vector3f& position);
    void SetPosition(const Vector3f& position);
    void SetPositionWithLocalOffset(const Vector3f& point, const Vector3f& offset);
    void SetLocalRotation(const Quaternionf& rotation);
    void SetRotation(const Quaternionf& rotation);
    void SetLocalEulerAngles(const Vector3f& eulerDegrees, math::RotationOrder order = math::kOrderZXY);
    void RotateAroundLocal(const Vector3f& axis, float radians);
    void RotateAround(const Vector3f& worldAxis, float radians);
    void SetLocalScale(const Vector3f& scale);
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    // SetPositionAndRotation(Vector3f(x, y, GetPosition().z), rotation), looking the slot up once;
    // returns the z kept.
    float SetPositionXYAndRotation(float x, float y, const Quaternionf& rotation);
    // SetPositionXYAndRotation by a component of this game object that ignores the change message
    // of its own writes: while it is the object's only receiver of the message, the object is not
    // sent it. The children, the change systems and hasChanged see the write as any other.
    float SetPositionXYAndRotationBy(const Tavlo::Component& writer, float x, float y, const Quaternionf& rotation);
    void SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    void SetLocalPositionWithoutNotification(const Vector4f& position);
    void SetLocalPositionWithoutNotification(const Vector3f& position)
    {
        SetLocalPositionWithoutNotification(Vector4f(position, 0.0F));
    }
    // SetLocalPositionWithoutNotification for count transforms in turn (positions holds four
    // floats per transform), with the hierarchy's arrays read once per run of the same hierarchy.
    static void SetLocalPositionsWithoutNotification(Transform* const* transforms, const float* positions,
                                                     size_t count);
    void SetLocalRotationWithoutNotification(const Quaternionf& rotation);
    void SetLocalScaleWithoutNotification(const Vector3f& scale);
    void SetPositionWithoutNotification(const Vector3f& position);
    void SetRotationWithoutNotification(const Quaternionf& rotation);
    void SetPositionAndRotationWithoutNotification(const Vector3f& position, const Quaternionf& rotation);

    // The stored (serialized) pose; authoritative only while there is no block.
    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;

private:
    // Rewrites the parent and child links of both transforms directly.
    friend void MergeTransformComponents(Transform& from, Transform& to, bool copyLocalValues);
    // Sends a message with empty data to the game objects of the subtree, in chain order.
    void SendMessageToSubtree(const MessageIdentifier& message);
    void SendMessageToSelf(const MessageIdentifier& message);
    // Removes null, foreign and repeated entries from the child list, with an error for each.
    void RepairChildrenList();
    // Before a loaded tree gets its block: a parent cycle is cut (one transform becomes a root) and
    // every child list is repaired, so the walks that build the block end.
    void RepairLoadedLinksForBlock();
    void RemoveFromChildrenList(Transform* child, bool lastFirst);
    // Marks the subtree for systems, sends mask (when notify) and queues (when notify).
    // Called only where they are defined, so that the setters inline them.
    inline void FinishPoseChange(uint32_t systems, uint32_t messageMask, bool notify, bool selfHears = true);
    // The world pose setters' common tail: stores a local pose, then marks, sends and queues.
    inline void StoreLocalPositionAndRotation(const Vector3f& position, const Quaternionf& rotation,
                                              bool selfHears = true);
    // Whether a component of the game object other than writer handles the change message.
    bool HasChangeReceiverBesides(const Tavlo::Component& writer) const;
    inline bool StorePosition(const Vector3f& local);
    inline bool StoreRotation(const Quaternionf& normalized);
    bool StoreScale(const Vector3f& scale);

    TransformAccess m_TransformAccess;
    static std::atomic<uint32_t> s_CleanupCount;
    TransformComList m_Children;
    ImmediatePtr<Transform> m_Father;
    TransformSceneNode m_SceneRootNode;
    TavloScene* m_Scene = nullptr;
};

// The has-changed system (-1 until the class initialises) and its bit.
extern TransformChangeSystemHandle gHasChangedDeprecatedSystem;
uint32_t GetHasChangedDeprecatedSystemMask();

// Delivers "OnTransformChanged" to the subtree at slot: each node's mask is mask or its pending bits
// after propagation (descendants gain 0x11, without 0x10 when they had bits of their own). Without
// selfHears the node at slot itself is not sent it (its pending bits are cleared all the same).
void SendTransformChangedMask(TransformHierarchy& hierarchy, uint32_t slot, uint32_t mask, bool selfHears = true);

namespace TransformInternal
{
extern std::atomic<uint32_t> g_ChangedMessagesSent;
}
// How many "OnTransformChanged" messages have been sent so far: a pass that writes transforms and
// finds the count unchanged after a write knows that no receiver's code ran in it.
inline uint32_t GetTransformChangedMessageCount()
{
    return TransformInternal::g_ChangedMessagesSent.load(std::memory_order_relaxed);
}
