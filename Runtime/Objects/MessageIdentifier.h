#pragma once
// One static record per message: its name (also the script method that receives it), the type of
// the value it carries, its options and, for integer codes that scripts see as a type of their own,
// that type's name. The message handler numbers the records at start-up (alphabetically); until then
// every number is -1. All of this runs on the main thread.
#include <cstdint>
#include <cstring>
#include <list>
#include <map>
#include <string>

#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Objects/Type.h"

struct MessageIdentifier
{
    enum Options : uint32_t
    {
        kNoOptions = 0,
        kSendToScripts = 1,                 // scripts receive it through their catch-all handler
        kDontSendToScripts = 0,
        kUseNotificationManager = 2,        // outside the handler table, never numbered
        kDontSendToDisabled = 4             // a disabled script behaviour does not receive it
    };

    MessageIdentifier(const char* name, Options options, const Tavlo::Type* parameterType = nullptr,
                      const char* scriptParameterName = nullptr);

    const char* messageName;
    const char* scriptParamName;
    int messageID;
    const Tavlo::Type* parameterType;
    uint32_t options;

    bool HasOption(uint32_t option) const { return (options & option) != 0; }

    using RegisteredMessages = std::list<MessageIdentifier*, stl_allocator<MessageIdentifier*, kMemPermanent>>;
    struct NameLess
    {
        bool operator()(const char* a, const char* b) const;
    };
    using SortedMessages = std::map<const char*, MessageIdentifier*, NameLess>;

    // Creates the list when needed and appends the built-in records in table order.
    static void StaticInitialize(void* userData);
    static void StaticDestroy(void* userData);
    // Null before StaticInitialize.
    static RegisteredMessages* GetRegisteredMessages();
    // The records whose option 2 is set (true) or clear (false), one per name; a repeated name keeps
    // the first record and logs what differs in the later one.
    static SortedMessages GetSortedMessages(bool notificationMessages);

#define MESSAGE(constant, name, type, options, scriptName) static MessageIdentifier constant;
#include "Runtime/Objects/MessageIdentifiers.inc"
#undef MESSAGE
};

// What a message carries: the value's type record (null for none), the value (an int, float or
// bool stored in place, or a pointer) and a managed object.
struct MessageData
{
    const Tavlo::Type* type = nullptr;
    intptr_t data = 0;
    MonoObject* scriptingObjectData = nullptr;

    template<typename T>
    void SetData(T value, const Tavlo::Type* valueType)
    {
        static_assert(sizeof(T) <= sizeof(intptr_t), "stored in place");
        type = valueType;
        data = 0;
        memcpy(&data, &value, sizeof(T));
    }
    // A value larger than the field travels as a pointer to it: read it as that pointer.
    template<typename T>
    T GetData() const
    {
        static_assert(sizeof(T) <= sizeof(intptr_t), "stored in place");
        T value;
        memcpy(&value, &data, sizeof(T));
        return value;
    }
};
