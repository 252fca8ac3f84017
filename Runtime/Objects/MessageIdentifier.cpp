#include "Runtime/Objects/MessageIdentifier.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/ClassRegistration.h"

class Collider;
class Collider2D;
class Joint2D;
class GameObject;
class Mesh;
namespace Tavlo
{
class Component;
}

namespace
{
// The script-side type names are single text objects: records compare them by address.
const char* const kNetworkPlayerName = "NetworkPlayer";
const char* const kNetworkDisconnectionName = "NetworkDisconnection";
const char* const kNetworkConnectionErrorName = "NetworkConnectionError";
const char* const kMasterServerEventName = "MasterServerEvent";
const char* const kTerrainChangedFlagsName = "TerrainChangedFlags";

MessageIdentifier::RegisteredMessages* gRegisteredMessageIdentifiers = nullptr;

RegisterRuntimeInitializeAndCleanup s_MessageIdentifierRegistration(MessageIdentifier::StaticInitialize,
                                                                     MessageIdentifier::StaticDestroy, 0);
} // namespace

#define CLASS(T) (&TypeInfoContainer<T>::rtti)
#define BUILTIN(name) GetBuiltinTypeRecord(name)
#define NONE nullptr
#define MESSAGE(constant, name, type, options, scriptName)                                                             \
    MessageIdentifier MessageIdentifier::constant(name, MessageIdentifier::Options(options), type, scriptName);
#include "Runtime/Objects/MessageIdentifiers.inc"
#undef MESSAGE
#undef CLASS
#undef BUILTIN
#undef NONE

MessageIdentifier::MessageIdentifier(const char* name, Options messageOptions, const Tavlo::Type* type,
                                     const char* scriptParameterName)
    : messageName(name), scriptParamName(scriptParameterName), messageID(-1), parameterType(type),
      options(messageOptions)
{
}

bool MessageIdentifier::NameLess::operator()(const char* a, const char* b) const
{
    // Byte-wise: uppercase before lowercase, a prefix before the longer name.
    return strcmp(a, b) < 0;
}

void MessageIdentifier::StaticInitialize(void*)
{
    if (gRegisteredMessageIdentifiers == nullptr)
        gRegisteredMessageIdentifiers = TAVLO_NEW(RegisteredMessages, kMemPermanent)();
#define MESSAGE(constant, name, type, options, scriptName) gRegisteredMessageIdentifiers->push_back(&constant);
#include "Runtime/Objects/MessageIdentifiers.inc"
#undef MESSAGE
}

void MessageIdentifier::StaticDestroy(void*)
{
    TAVLO_DELETE(gRegisteredMessageIdentifiers, kMemPermanent);
    gRegisteredMessageIdentifiers = nullptr;
}

MessageIdentifier::RegisteredMessages* MessageIdentifier::GetRegisteredMessages()
{
    return gRegisteredMessageIdentifiers;
}

MessageIdentifier::SortedMessages MessageIdentifier::GetSortedMessages(bool notificationMessages)
{
    SortedMessages sorted;
    if (gRegisteredMessageIdentifiers == nullptr)
        return sorted;
    for (MessageIdentifier* record : *gRegisteredMessageIdentifiers)
    {
        if (record->HasOption(kUseNotificationManager) != notificationMessages)
            continue;
        auto inserted = sorted.insert(SortedMessages::value_type(record->messageName, record));
        if (inserted.second)
            continue;
        const MessageIdentifier& first = *inserted.first->second;
        if (first.parameterType != record->parameterType || first.scriptParamName != record->scriptParamName)
        {
            std::string text = "There are conflicting definitions of the message: ";
            text += record->messageName;
            text += ". The parameter of one message has to be the same across all definitions of that message.";
            ErrorString(text.c_str());
        }
        if (first.options != record->options)
        {
            std::string text = "There are conflicting options of the message: ";
            text += record->messageName;
            ErrorString(text.c_str());
        }
    }
    return sorted;
}
