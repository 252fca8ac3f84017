#pragma once
// GameObject: a named, tagged, layered container of components. It owns the ordered list of
// (type index, component) pairs, delivers messages to its components in list order, keeps the union
// of their supported-message masks, and while it is active in the hierarchy sits in one of the two
// lists of the GameObjectManager (tagged, untagged). Activation walks the Transform hierarchy and
// awakens newly active components together through an awake queue. Main thread only.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/ConstantString.h"

class AwakeFromLoadQueue;
class Transform;
class GameObject;

// Intrusive circular list of game objects (a list head is a node whose owner is null).
struct GameObjectNode
{
    GameObjectNode* previous = nullptr;
    GameObjectNode* next = nullptr;
    GameObject* owner = nullptr;

    bool IsInList() const { return next != nullptr; }
    void RemoveFromList();
    // Appends this node before head (at the list's end).
    void InsertBefore(GameObjectNode& head);
};

class GameObjectManager
{
public:
    GameObjectManager();
    GameObjectNode m_TaggedNodes;
    GameObjectNode m_ActiveNodes;

    static GameObjectManager* s_Instance;
    static void StaticInitialize();
    static void StaticDestroy();
};
GameObjectManager& GetGameObjectManager();

bool IsWorldPlaying();
void SetIsWorldPlaying(bool playing);

class GameObject : public EditorExtension
{
    TAVLO_DECLARE_OBJECT(GameObject, EditorExtension)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kGameObjectVersion = 5
    };
    // Activation state values.
    enum : uint32_t
    {
        kNotActivating = 0,
        kActivatingChildren = 1,
        kActivatingComponents = 2,
        kDeactivatingChildren = 4,
        kDeactivatingComponents = 8,
        kDestroying = 16,
        kActivationStepMask = 15
    };

    struct ComponentPair
    {
        uint32_t typeIndex;
        // Fresh whenever the pair is given a component: a message walk tells a component added
        // at a destroyed one's address from the one it called without reading either object.
        uint32_t serial = 0;
        ImmediatePtr<Tavlo::Component> component;

        // Any thread (loading threads read game objects).
        static uint32_t NextSerial();

        const Tavlo::Component* GetComponentPtr() const { return component; }
        Tavlo::Component* GetComponentPtr() { return component; }
        uint32_t GetTypeIndex() const { return typeIndex; }

        static const char* GetTypeString() { return "ComponentPair"; }
        // Reading (and remapping with write-back) sets the type index from the resolved component.
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };
    using Container = dynamic_array<ComponentPair>;

    GameObject(MemLabelIdentifier label, ObjectCreationMode mode);
    ~GameObject() override;

    static void InitializeClass();
    static void CleanupClass();

    // ---- Object overrides
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    // Repairs the component list of a loaded game object: duplicates, unloadable components,
    // broken back references, and exactly one transform at index 0. Each repair is logged.
    void CheckConsistency() override;
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;
    void SetHideFlags(int flags) override;

    // ---- component list
    // Appends, sets the back reference and hide flags, recomputes the mask and awakes the component
    // (mode 8 when active in the hierarchy, else 0). Checks nothing.
    void AddComponentInternal(Tavlo::Component* component);
    // Appends and sets the back reference only.
    static void AddComponentInternal(GameObject& gameObject, Tavlo::Component& component);
    // Removes the pair, clears its back reference, tells the rest "OnDidRemoveComponent", recomputes.
    void RemoveComponentAtIndex(int index);
    static void RemoveComponentFromGameObjectInternal(Tavlo::Component& component);
    // The first stage of every object's destruction ends here (after its MainThreadCleanup): a
    // component whose game object is still alive (in the table) leaves its list, each entry of it,
    // and forgets it; nothing is sent and no mask is recomputed. A game object that left the table
    // is going or gone and is not read: its components may go before or after it in any order
    // (game objects' own destruction does not read their components).
    static void UnlinkDestroyedObject(Object& object);
    // False (nothing stored) when the reference does not resolve to a component or index is out of range.
    bool SetComponentAtIndexInternal(int instanceID, int index);
    // Removes, in one pass and keeping the order of the rest, the pairs for which drop answers true;
    // touches no component and sends nothing (a loaded list, before its game object is awoken).
    // Answers how many went.
    size_t RemoveComponentPairsWhere(bool (*drop)(const ComponentPair& pair, void* context), void* context);
    void SwapComponents(int a, int b);

    int GetComponentCount() const { return int(m_Component.size()); }
    Tavlo::Component* GetComponentPtrAtIndex(int index) const { return m_Component[size_t(index)].component; }
    const ComponentPair& GetComponentPairAtIndex(int index) const { return m_Component[size_t(index)]; }
    int GetComponentIndex(const Tavlo::Component* component) const;
    Tavlo::Component* QueryComponentByType(const Tavlo::Type* type) const;
    Tavlo::Component* QueryComponentByExactType(const Tavlo::Type* type) const;
    template<class T>
    T* QueryComponent() const
    {
        return static_cast<T*>(QueryComponentByType(TypeOf<T>()));
    }
    Transform* QueryComponentTransform() const;
    int CountDerivedComponents(int persistentTypeID) const;
    // The first component, in list order, derived from a class the given class conflicts with
    // (unregistered class IDs in the conflict set are skipped); null when none.
    Tavlo::Component* FindConflictingComponentPtr(int persistentTypeID) const;
    const Container& GetComponentContainer() const { return m_Component; }
    // Leaves exactly one Transform-derived component, at index 0 (a missing one is added). Of a
    // Transform and a RectTransform the RectTransform stays unless laterWins, when the later one
    // does. Without alsoPersistent a persistent game object with several is left unchanged. True
    // exactly when the list held one Transform-derived component to begin with.
    bool EnsureUniqueTransform(bool laterWins, bool alsoPersistent);

    // ---- supported messages
    uint32_t GetSupportedMessages() const { return m_SupportedMessages; }
    uint32_t GetSupportedMessagesRecalculate();
    void InvalidateSupportedMessages() { m_SupportedMessages = 0; }
    void SetSupportedMessagesDirty();
    // Changes whenever a component is added, removed or replaced, or the supported messages are
    // dirtied (a script bound anew): an answer cached from the components is good while it holds.
    uint32_t GetMessageVersion() const { return m_MessageVersion; }
    void BumpMessageVersion() { ++m_MessageVersion; }

    // ---- layer, tag
    uint32_t GetLayer() const { return m_Layer; }
    uint32_t GetLayerMask() const { return 1u << m_Layer; }
    // Outside 0..31 logs and changes nothing; otherwise stores and sends "OnLayersChanged".
    void SetLayer(int layer);
    uint32_t GetTag() const { return m_Tag; }
    void SetTag(uint32_t tag);
    void CopyProperties(GameObject& other) const;
    bool GetIsStaticDeprecated() const { return false; }
    void SetIsStaticDeprecated(bool) {}
    bool IsStaticBatchable() const { return false; }

    // ---- messages
    void SendMessageAny(const MessageIdentifier& message, MessageData& data);
    bool WillHandleMessage(const MessageIdentifier& message);

    // ---- activation
    // Asked on every wake of a component: the cached answer stays inline.
    bool IsActive() const { return m_IsActiveCached != 255 ? m_IsActiveCached != 0 : ComputeIsActive(); }
    bool IsSelfActive() const { return m_IsActive != 0; }
    bool IsActiveIgnoreImplicitPrefab() const;
    void Activate();
    void Deactivate(DeactivateOperation operation);
    void SetSelfActive(bool active);
    void ActivateAwakeRecursively(DeactivateOperation operation = kNormalDeactivate);
    void TransformParentHasChanged();
    void MarkActiveRecursively(bool active);
    void SetActiveRecursivelyDeprecated(bool active);
    void ActivateAwakeRecursivelyInternal(DeactivateOperation operation, AwakeFromLoadQueue& queue);
    uint32_t GetActivationState() const { return m_ActivationState; }
    bool IsDestroying() const { return (m_ActivationState & kDestroying) != 0; }
    // Marks the game object as being destroyed (for good) and tells every component.
    void WillDestroyGameObject();

    bool IsInManagerList() const { return m_ActiveGONode.IsInList(); }

    // ---- callbacks
    using SetGONameCallback = void (*)(GameObject*);
    using DestroyedCallback = void (*)(GameObject*);
    static void RegisterSetGONameCallback(SetGONameCallback callback) { s_SetGONameCallback = callback; }
    static void RegisterDestroyedCallback(DestroyedCallback callback) { s_GameObjectDestroyedCallback = callback; }
    static void InvokeDestroyedCallback(GameObject* gameObject);

    // Stored form (version 5): the component list (left out when cloning), layer, name, tag, active.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    void ThreadedCleanup() {}

private:
    bool ComputeIsActive() const;
    void UpdateActiveGONode();
    bool RefuseWhilePassRuns() const;
    void SendLayersChanged();
    void ActivateAwakeWithQueue(DeactivateOperation operation, bool runPass);

    Container m_Component;
    uint32_t m_Layer = 0;
    uint16_t m_Tag = 0;
    uint8_t m_IsActive = 0;
    mutable uint8_t m_IsActiveCached = 255;
    uint32_t m_ActivationState = 0;
    uint32_t m_SupportedMessages = 0;
    uint32_t m_MessageVersion = 1;
    ConstantString m_Name;
    GameObjectNode m_ActiveGONode;

    static SetGONameCallback s_SetGONameCallback;
    static DestroyedCallback s_GameObjectDestroyedCallback;
};

#include "Runtime/Objects/GameObjectTransfer.h"
