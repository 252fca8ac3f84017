/*
 * Lets a component answer for its game object: name, active state and message delivery are passed
 * on through m_GameObject, with a fallback in each case when there is none. SendMessageDirect
 * takes the other path and reaches one object alone, without its neighbours.
 */
#include "Runtime/Objects/Component.h"

#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerialize.h"

TAVLO_IMPLEMENT_CLASS(Tavlo::Component, "Component", "Tavlo", 2, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Tavlo::Component)

GameObjectBackReference& GameObjectBackReference::operator=(GameObject* gameObject)
{
    ImmediatePtr<GameObject>::operator=(gameObject);
    // The base assignment knows nothing of the remembered identifier, so it has to be refreshed
    // with every new link.
    RememberLinkedInstanceID();
    return *this;
}

void GameObjectBackReference::RememberLinkedInstanceID()
{
    m_LinkedInstanceID = GetInstanceID();
}

namespace Tavlo
{
const char* Component::GetName() const
{
    return m_GameObject != nullptr ? m_GameObject->GetName() : GetClassName();
}

void Component::SetName(const char* name)
{
    if (m_GameObject != nullptr)
        m_GameObject->SetName(name);
}

void Component::SetEnabled(bool)
{
    std::string text = "Component of class '";
    // Appending a null pointer to a std::string is undefined, hence the empty text for a class
    // without a name.
    text += GetClassName() != nullptr ? GetClassName() : "";
    text += "' does not support SetEnabled calls. Do not call SetEnabled on this class.";
    WarningString(text.c_str());
}

bool Component::IsActive() const
{
    return m_GameObject != nullptr && m_GameObject->IsActive();
}

void Component::SendMessageAny(const MessageIdentifier& message, MessageData& data)
{
    if (m_GameObject != nullptr)
        m_GameObject->SendMessageAny(message, data);
}
} // namespace Tavlo

void SendMessageDirect(Object& target, const MessageIdentifier& message, MessageData& data)
{
    MessageHandler& handler = MessageHandler::Get();
    const uint32_t typeIndex = target.GetCachedTypeIndex();
    // A message the class has no callback for is dropped silently.
    if (handler.HasMessageCallback(typeIndex, message.messageID))
        handler.HandleMessage(&target, typeIndex, message.messageID, data);
}
