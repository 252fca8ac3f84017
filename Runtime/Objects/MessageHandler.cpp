#include "Runtime/Objects/MessageHandler.h"

#include <cstdio>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/TypeManager.h"

MessageHandler MessageHandler::ms_Instance;

// ---- MessageForwarder

void MessageForwarder::HandleMessage(void* receiver, int messageID, MessageData& data) const
{
    MessagePtr message = GetMessageCallback(messageID);
    if (message == nullptr)
        message = m_GeneralMessage;
    if (message != nullptr)
        message(receiver, messageID, data);
}

void MessageForwarder::RegisterMessageCallback(int messageID, MessagePtr message, const Tavlo::Type* parameterType)
{
    if (messageID < 0)
        return;
    if (m_SupportedMessages.size() <= size_t(messageID))
    {
        m_SupportedMessages.resize(size_t(messageID) + 1, nullptr);
        m_SupportedMessagesParameter.resize(size_t(messageID) + 1, nullptr);
    }
    m_SupportedMessages[messageID] = message;
    m_SupportedMessagesParameter[messageID] = parameterType;
}

void MessageForwarder::RegisterAllMessagesCallback(MessagePtr message, CanHandleMessagePtr canHandle)
{
    m_GeneralMessage = message;
    m_CanHandleGeneralMessage = canHandle;
}

bool MessageForwarder::HasMessageCallback(const MessageIdentifier& identifier) const
{
    if (GetMessageCallback(identifier.messageID) != nullptr)
        return true;
    return m_GeneralMessage != nullptr && identifier.HasOption(MessageIdentifier::kSendToScripts);
}

bool MessageForwarder::WillHandleMessage(void* receiver, const MessageIdentifier& identifier) const
{
    if (GetMessageCallback(identifier.messageID) != nullptr)
        return true;
    if (m_GeneralMessage == nullptr || !identifier.HasOption(MessageIdentifier::kSendToScripts))
        return false;
    if (m_CanHandleGeneralMessage == nullptr)
        return false;
    MessageData empty;
    return m_CanHandleGeneralMessage(receiver, identifier.messageID, empty);
}

const Tavlo::Type* MessageForwarder::GetExpectedParameterType(int messageID) const
{
    return messageID >= 0 && size_t(messageID) < m_SupportedMessagesParameter.size()
               ? m_SupportedMessagesParameter[messageID]
               : nullptr;
}

void MessageForwarder::AddBaseMessages(const MessageForwarder& base)
{
    const size_t size = std::max(m_SupportedMessages.size(), base.m_SupportedMessages.size());
    m_SupportedMessages.resize(size, nullptr);
    m_SupportedMessagesParameter.resize(size, nullptr);
    for (size_t i = 0; i < base.m_SupportedMessages.size(); ++i)
    {
        if (m_SupportedMessages[i] == nullptr && base.m_SupportedMessages[i] != nullptr)
        {
            m_SupportedMessages[i] = base.m_SupportedMessages[i];
            m_SupportedMessagesParameter[i] = base.m_SupportedMessagesParameter[i];
        }
    }
    if (m_GeneralMessage == nullptr)
    {
        m_GeneralMessage = base.m_GeneralMessage;
        m_CanHandleGeneralMessage = base.m_CanHandleGeneralMessage;
    }
}

void MessageForwarder::Clear()
{
    std::vector<MessagePtr>().swap(m_SupportedMessages);
    std::vector<const Tavlo::Type*>().swap(m_SupportedMessagesParameter);
    m_GeneralMessage = nullptr;
    m_CanHandleGeneralMessage = nullptr;
}

// ---- MessageHandler

void MessageHandler::Initialize(TypeManager* typeManager, const Tavlo::Type* root)
{
    m_TypeManager = typeManager;
    m_Root = root;
    InitializeMessageIdentifiers();
}

void MessageHandler::InitializeMessageIdentifiers()
{
    MessageIdentifier::SortedMessages sorted = MessageIdentifier::GetSortedMessages(false);
    m_MessageIDs.clear();
    m_MessageNameToIndex.clear();
    m_MessageIDs.reserve(sorted.size());
    int number = 0;
    for (const auto& entry : sorted)
    {
        m_MessageNameToIndex[entry.first] = number;
        MessageIdentifier copy = *entry.second;
        copy.messageID = number;
        m_MessageIDs.push_back(copy);
        ++number;
    }
    if (MessageIdentifier::RegisteredMessages* registered = MessageIdentifier::GetRegisteredMessages())
    {
        for (MessageIdentifier* record : *registered)
        {
            auto found = m_MessageNameToIndex.find(record->messageName);
            record->messageID = found != m_MessageNameToIndex.end() && !record->HasOption(MessageIdentifier::kUseNotificationManager)
                                    ? found->second
                                    : -1;
        }
    }
}

void MessageHandler::EnsureForwarders(const Tavlo::Type* type)
{
    size_t last = type->GetRuntimeTypeIndex();
    if (m_Root != nullptr && m_Root->GetDescendantCount() > 0)
        last = std::max(last, size_t(m_Root->GetRuntimeTypeIndex() + m_Root->GetDescendantCount() - 1));
    if (m_Forwarder.size() < last + 1)
        m_Forwarder.resize(last + 1);
}

bool MessageHandler::RegisterMessageCallback(const Tavlo::Type* type, const MessageIdentifier& identifier,
                                             MessageForwarder::MessagePtr message, const Tavlo::Type* parameterType)
{
    if (identifier.messageID < 0)
    {
        std::string text = "The message ";
        text += identifier.messageName;
        text += " has no message number; a handler cannot be registered for it.";
        ErrorString(text.c_str());
        return false;
    }
    if (type == nullptr || type->GetRuntimeTypeIndex() >= RTTI::MaxRuntimeTypeId)
        return false;
    EnsureForwarders(type);
    m_Forwarder[type->GetRuntimeTypeIndex()].RegisterMessageCallback(identifier.messageID, message, parameterType);
    StoreHandlers(type->GetRuntimeTypeIndex());
    return true;
}

void MessageHandler::RegisterAllMessagesCallback(const Tavlo::Type* type, MessageForwarder::MessagePtr message,
                                                 MessageForwarder::CanHandleMessagePtr canHandle)
{
    if (type == nullptr || type->GetRuntimeTypeIndex() >= RTTI::MaxRuntimeTypeId)
        return;
    EnsureForwarders(type);
    m_Forwarder[type->GetRuntimeTypeIndex()].RegisterAllMessagesCallback(message, canHandle);
    StoreHandlers(type->GetRuntimeTypeIndex());
}

void MessageHandler::StoreHandlers(uint32_t typeIndex)
{
    if (typeIndex >= m_ClassCount)
        return;
    const MessageForwarder& forwarder = m_Forwarder[typeIndex];
    for (uint32_t m = 0; m < m_MessageCount; ++m)
    {
        MessageForwarder::MessagePtr message = forwarder.GetMessageCallback(int(m));
        m_Handlers[typeIndex + m_ClassCount * m] = message != nullptr ? message : forwarder.GetGeneralMessage();
    }
}

void MessageHandler::ResolveCallbacks()
{
    if (m_Root != nullptr)
        EnsureForwarders(m_Root);
    const RTTI::RuntimeTypeArray& types = RTTI::ms_runtimeTypes;
    for (size_t i = 0; i < m_Forwarder.size() && i < types.Count; ++i)
    {
        const RTTI* type = types.Types[i];
        if (type == nullptr)
            continue;
        for (const RTTI* base = type->base; base != nullptr; base = base->base)
        {
            const uint32_t baseIndex = base->derivedFromInfo.typeIndex;
            if (baseIndex < m_Forwarder.size())
                m_Forwarder[i].AddBaseMessages(m_Forwarder[baseIndex]);
        }
    }

    m_MessageCount = uint32_t(m_MessageNameToIndex.size());
    m_ClassCount = uint32_t(m_Forwarder.size());
    const size_t bits = size_t(m_ClassCount) * m_MessageCount;
    m_SupportedMessages.clear();
    m_SupportedMessages.resize_initialized((bits + 31) / 32, 0u, kExactResize);
    m_Handlers.clear();
    m_Handlers.resize_initialized(bits, nullptr, kExactResize);

    for (uint32_t i = 0; i < m_ClassCount; ++i)
    {
        const MessageForwarder& forwarder = m_Forwarder[i];
        for (uint32_t m = 0; m < m_MessageCount; ++m)
        {
            const MessageIdentifier& record = m_MessageIDs[m];
            bool handles = forwarder.HasMessageCallback(record);
            const Tavlo::Type* registered = forwarder.GetExpectedParameterType(int(m));
            if (handles && registered != nullptr && registered != record.parameterType)
            {
                char text[4096];
                snprintf(text, sizeof(text),
                         "The message: %s in the class with type index: %d uses a parameter type that is different "
                         "from the message's parameter type: %s != %s.",
                         record.messageName, int(i), registered->GetName() != nullptr ? registered->GetName() : "null",
                         record.parameterType != nullptr && record.parameterType->GetName() != nullptr
                             ? record.parameterType->GetName()
                             : "null");
                ErrorString(text);
                handles = false;
            }
            SetClassHandlesMessage(i, int(m), handles);
        }
        StoreHandlers(i);
    }
}

void MessageHandler::SetClassHandlesMessage(uint32_t typeIndex, int messageID, bool handles)
{
    if (typeIndex >= m_ClassCount || uint32_t(messageID) >= m_MessageCount)
        return;
    const uint32_t bit = typeIndex + m_ClassCount * uint32_t(messageID);
    if (handles)
        m_SupportedMessages[bit >> 5] |= 1u << (bit & 31);
    else
        m_SupportedMessages[bit >> 5] &= ~(1u << (bit & 31));
}

bool MessageHandler::WillHandleMessage(void* receiver, uint32_t typeIndex, int messageID) const
{
    if (typeIndex >= m_Forwarder.size() || messageID < 0 || size_t(messageID) >= m_MessageIDs.size())
        return false;
    return m_Forwarder[typeIndex].WillHandleMessage(receiver, m_MessageIDs[messageID]);
}

void MessageHandler::Cleanup()
{
    m_TypeManager = nullptr;
    m_Root = nullptr;
    m_SupportedMessages.clear_dealloc();
    m_Handlers.clear_dealloc();
    for (MessageForwarder& forwarder : m_Forwarder)
        forwarder.Clear();
    std::vector<MessageForwarder>().swap(m_Forwarder);
    m_ClassCount = 0;
    m_MessageCount = 0;
    m_MessageIDs.clear();
    m_MessageNameToIndex.clear();
}

int MessageHandler::MessageNameToID(const std::string& name) const
{
    auto found = m_MessageNameToIndex.find(name);
    return found == m_MessageNameToIndex.end() ? -1 : found->second;
}

const char* MessageHandler::MessageIDToName(int messageID) const
{
    return messageID >= 0 && size_t(messageID) < m_MessageIDs.size() ? m_MessageIDs[messageID].messageName : nullptr;
}

const Tavlo::Type* MessageHandler::MessageIDToParameterType(int messageID) const
{
    return messageID >= 0 && size_t(messageID) < m_MessageIDs.size() ? m_MessageIDs[messageID].parameterType
                                                                     : nullptr;
}

MessageIdentifier MessageHandler::MessageIDToMessageIdentifier(int messageID) const
{
    if (messageID >= 0 && size_t(messageID) < m_MessageIDs.size())
        return m_MessageIDs[messageID];
    return MessageIdentifier("", MessageIdentifier::kNoOptions);
}

bool CheckMessageDataType(int messageID, MessageData& data)
{
    return MessageHandler::Get().MessageIDToParameterType(messageID) == data.type;
}
