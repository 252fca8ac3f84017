#include "Runtime/Objects/Transform.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"

TAVLO_IMPLEMENT_CLASS(Transform, "Transform", "", 4, kClassNone);

Transform::Transform(MemLabelIdentifier label, ObjectCreationMode mode)
    : Tavlo::Component(label, mode), m_Children(kMemTransform)
{
}

Transform::~Transform()
{
    // A transform going away leaves no dangling links behind.
    if (m_Father != nullptr)
    {
        TransformComList& siblings = m_Father->m_Children;
        for (size_t i = 0; i < siblings.size(); ++i)
            if (siblings[i] == this)
            {
                siblings.erase(siblings.begin() + i);
                break;
            }
    }
    for (Transform* child : m_Children)
        child->m_Father = nullptr;
    ThreadedCleanup();
}

Transform::TransformComList::const_iterator Transform::Find(const Transform* child) const
{
    for (auto it = m_Children.begin(); it != m_Children.end(); ++it)
        if (*it == child)
            return it;
    return m_Children.end();
}

bool Transform::SetParent(Transform* parent)
{
    for (Transform* t = parent; t != nullptr; t = t->m_Father)
        if (t == this)
            return false;
    if (m_Father != nullptr)
    {
        TransformComList& siblings = m_Father->m_Children;
        for (size_t i = 0; i < siblings.size(); ++i)
            if (siblings[i] == this)
            {
                siblings.erase(siblings.begin() + i);
                break;
            }
    }
    m_Father = parent;
    if (parent != nullptr)
        parent->m_Children.push_back(this);
    if (GameObject* go = GetGameObjectPtr())
        go->TransformParentHasChanged();
    return true;
}

uint32_t Transform::CalculateSupportedMessages()
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return 0;
    const int messageID = MessageIdentifier::kTransformChanged.messageID;
    const MessageHandler& handler = MessageHandler::Get();
    for (int i = 0; i < go->GetComponentCount(); ++i)
        if (handler.HasMessageCallback(go->GetComponentPairAtIndex(i).typeIndex, messageID))
            return kSupportsTransformChanged;
    return 0;
}

void Transform::SupportedMessagesDidChange(int mask)
{
    m_HasChangedInterest = (uint32_t(mask) & kSupportsTransformChanged) != 0;
}
