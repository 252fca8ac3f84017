#pragma once
// Tavlo::Component: the base of everything a game object holds. A component belongs to at most one
// game object and points back to it through m_GameObject. Main thread only.
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/ImmediatePtr.h"
#include "Runtime/Objects/MessageIdentifier.h"

class GameObject;

// Passed through a deactivation pass to each component's Deactivate.
enum DeactivateOperation
{
    kNormalDeactivate = 0,
    kWillDestroySingleComponentDeactivate = 1,
    kWillDestroyGameObjectDeactivate = 2
};

// The awake mode of an activation pass and of a component added to an active game object.
enum : int
{
    kDidLoadFromDisk = 3,
    kActivateAwakeFromLoad = 8
};

// A component's back reference to its game object, with the instance identifier that game object
// had when the reference was set: a component's destruction asks the table whether its game object
// is still alive before it touches that game object's list, since the game object may have been
// freed first (a batch that frees in chunks, or one object after another in any order).
class GameObjectBackReference : public ImmediatePtr<GameObject>
{
public:
    GameObjectBackReference& operator=(GameObject* gameObject);
    // The identifier of the game object as linked (0 with none); the game object is not read.
    int GetLinkedInstanceID() const { return m_LinkedInstanceID; }
    // After a stored reference was read into the base.
    void RememberLinkedInstanceID();

private:
    int m_LinkedInstanceID = 0;
};

namespace Tavlo
{
class Component : public EditorExtension
{
    TAVLO_DECLARE_OBJECT(Component, EditorExtension)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    Component(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    ~Component() override { ThreadedCleanup(); }

    // The game object's name; the class name when there is no game object.
    const char* GetName() const override;
    // Renames the game object; nothing without one.
    void SetName(const char* name) override;
    // A component whose game object does not list it is attached again (logged).
    void CheckConsistency() override;

    virtual uint32_t CalculateSupportedMessages() { return 0; }
    virtual void SupportedMessagesDidChange(int) {}
    virtual void WillDestroyComponent() {}
    virtual void Deactivate(DeactivateOperation) {}
    virtual bool HasEnabled() const { return false; }
    virtual bool GetEnabled() const { return true; }
    // Warns: only behaviours have an enabled flag.
    virtual void SetEnabled(bool);

    GameObject* GetGameObjectPtr() const { return m_GameObject; }
    GameObject& GetGameObject() const { return *m_GameObject; }
    bool IsActive() const;

    // Delivers to every component of the game object that handles the message; nothing without one.
    void SendMessageAny(const MessageIdentifier& message, MessageData& data);

    // Stored form: the Object part, then the back reference "m_GameObject" (left out when cloning).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    GameObjectBackReference m_GameObject;

protected:
    void ThreadedCleanup() {}
};
} // namespace Tavlo

// Delivers to that one object through its own class's forwarder when its class handles the message.
void SendMessageDirect(Object& target, const MessageIdentifier& message, MessageData& data);
