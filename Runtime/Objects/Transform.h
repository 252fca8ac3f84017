#pragma once
// Transform: the component that places a game object in the hierarchy. This is its hierarchy share:
// the parent, the ordered child list, and the transform-changed interest bit that follows its game
// object's supported-message mask (0x8). Main thread only.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/Component.h"

class Transform : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(Transform, Tavlo::Component)
public:
    using TransformComList = dynamic_array<Transform*>;
    enum : uint32_t
    {
        kSupportsTransformChanged = 0x8
    };

    Transform(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Transform() override;

    Transform* GetParent() const { return m_Father; }
    int GetChildrenCount() const { return int(m_Children.size()); }
    Transform& GetChild(int index) const { return *m_Children[size_t(index)]; }
    TransformComList& GetChildrenInternal() { return m_Children; }
    // Position of child in the child list, or the list's end.
    TransformComList::const_iterator Find(const Transform* child) const;

    // Detaches from the old parent and appends to the new one's children (null: a root), then tells
    // the game object that its parent changed. False when it would make a cycle.
    bool SetParent(Transform* parent);

    // 0x8 when some component of the game object handles "OnTransformChanged".
    uint32_t CalculateSupportedMessages() override;
    void SupportedMessagesDidChange(int mask) override;
    bool HasTransformChangedInterest() const { return m_HasChangedInterest; }

    void EnsureTransformHierarchyExists() {}
    void RebuildTransformHierarchy() {}

private:
    Transform* m_Father = nullptr;
    TransformComList m_Children;
    bool m_HasChangedInterest = false;
};
