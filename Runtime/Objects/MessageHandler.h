#pragma once
// Message dispatch tables. Classes register one handler per message from their InitializeClass hook
// (script behaviours one catch-all handler); ResolveCallbacks then copies handlers down the class
// tree, the nearest ancestor's winning, and builds one bit per (class, message): bit t + classCount * m
// for type index t and message number m. Senders test that bit and call the class's forwarder.
// Start-up, registration and sends run on the main thread.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/MessageIdentifier.h"

class TypeManager;

class MessageForwarder
{
public:
    using MessagePtr = void (*)(void* receiver, int messageID, MessageData& data);
    using CanHandleMessagePtr = bool (*)(void* receiver, int messageID, MessageData& data);

    // The handler of the number, else the catch-all (the bit table says one exists).
    void HandleMessage(void* receiver, int messageID, MessageData& data) const;
    void RegisterMessageCallback(int messageID, MessagePtr message, const Tavlo::Type* parameterType);
    void RegisterAllMessagesCallback(MessagePtr message, CanHandleMessagePtr canHandle);
    bool HasMessageCallback(const MessageIdentifier& identifier) const;
    bool WillHandleMessage(void* receiver, const MessageIdentifier& identifier) const;
    const Tavlo::Type* GetExpectedParameterType(int messageID) const;
    // Takes the base's entries where this forwarder has none, and its catch-all when this has none.
    void AddBaseMessages(const MessageForwarder& base);
    void Clear();

    MessagePtr GetMessageCallback(int messageID) const
    {
        return messageID >= 0 && size_t(messageID) < m_SupportedMessages.size() ? m_SupportedMessages[messageID]
                                                                                 : nullptr;
    }
    MessagePtr GetGeneralMessage() const { return m_GeneralMessage; }

private:
    std::vector<MessagePtr> m_SupportedMessages;
    std::vector<const Tavlo::Type*> m_SupportedMessagesParameter;
    MessagePtr m_GeneralMessage = nullptr;
    CanHandleMessagePtr m_CanHandleGeneralMessage = nullptr;
};

class MessageHandler
{
public:
    static MessageHandler& Get() { return ms_Instance; }
    static MessageHandler ms_Instance;

    // Stores both and numbers the messages; after the types are numbered, before InitializeClass.
    void Initialize(TypeManager* typeManager, const Tavlo::Type* root);
    void InitializeMessageIdentifiers();
    // False (logged) for a message without a number: nothing is stored then.
    bool RegisterMessageCallback(const Tavlo::Type* type, const MessageIdentifier& identifier,
                                 MessageForwarder::MessagePtr message, const Tavlo::Type* parameterType);
    void RegisterAllMessagesCallback(const Tavlo::Type* type, MessageForwarder::MessagePtr message,
                                     MessageForwarder::CanHandleMessagePtr canHandle);
    void ResolveCallbacks();
    void Cleanup();

    // False before ResolveCallbacks, for unnumbered messages and for unknown type indices.
    bool HasMessageCallback(uint32_t typeIndex, int messageID) const
    {
        if (typeIndex >= m_ClassCount || uint32_t(messageID) >= m_MessageCount)
            return false;
        const uint32_t bit = typeIndex + m_ClassCount * uint32_t(messageID);
        return (m_SupportedMessages[bit >> 5] >> (bit & 31)) & 1u;
    }
    void SetClassHandlesMessage(uint32_t typeIndex, int messageID, bool handles);
    bool WillHandleMessage(void* receiver, uint32_t typeIndex, int messageID) const;
    void HandleMessage(void* receiver, uint32_t typeIndex, int messageID, MessageData& data) const
    {
        // Within the numbered classes and messages the forwarder's choice is kept in one flat table.
        if (typeIndex < m_ClassCount && uint32_t(messageID) < m_MessageCount)
        {
            if (const MessageForwarder::MessagePtr message = m_Handlers[typeIndex + m_ClassCount * uint32_t(messageID)])
                message(receiver, messageID, data);
            return;
        }
        m_Forwarder[typeIndex].HandleMessage(receiver, messageID, data);
    }

    int MessageNameToID(const std::string& name) const;
    const char* MessageIDToName(int messageID) const;
    const Tavlo::Type* MessageIDToParameterType(int messageID) const;
    MessageIdentifier MessageIDToMessageIdentifier(int messageID) const;

    uint32_t GetClassCount() const { return m_ClassCount; }
    uint32_t GetMessageCount() const { return m_MessageCount; }

private:
    void EnsureForwarders(const Tavlo::Type* type);
    // Copies the forwarder's handler of every numbered message into the flat table.
    void StoreHandlers(uint32_t typeIndex);

    TypeManager* m_TypeManager = nullptr;
    const Tavlo::Type* m_Root = nullptr;
    dynamic_array<uint32_t> m_SupportedMessages{kMemPermanent};
    // What the class's forwarder calls for the message, at the index of the bit above.
    dynamic_array<MessageForwarder::MessagePtr> m_Handlers{kMemPermanent};
    std::vector<MessageForwarder> m_Forwarder;
    uint32_t m_ClassCount = 0;
    uint32_t m_MessageCount = 0;
    std::vector<MessageIdentifier> m_MessageIDs;
    std::map<std::string, int> m_MessageNameToIndex;
};

// Whether the data's type is the message's parameter type.
bool CheckMessageDataType(int messageID, MessageData& data);
