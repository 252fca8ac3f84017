#include "Runtime/Web/JSONUtility.h"

#include <new>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Web/JSONRead.h"
#include "Runtime/Web/JSONScriptTransfer.h"
#include "Runtime/Web/JSONWrite.h"

namespace JSONUtility
{
const char* ParseErrorMessage(int code)
{
    static const char* const kMessages[] = {
        "No error.",
        "The document is empty.",
        "The document root must not follow by other values.",
        "Invalid value.",
        "Missing a name for object member.",
        "Missing a colon after a name of object member.",
        "Missing a comma or '}' after an object member.",
        "Missing a comma or ']' after an array element.",
        "Incorrect hex digit after \\u escape in string.",
        "The surrogate pair in string is invalid.",
        "Invalid escape character in string.",
        "Missing a closing quotation mark in string.",
        "Invalid encoding in string.",
        "Number too big to be stored in double.",
        "Miss fraction part in number.",
        "Miss exponent in number.",
        "Terminate parsing due to Handler error.",
        "Unspecific syntax error.",
    };
    if (code < 0 || size_t(code) >= sizeof(kMessages) / sizeof(kMessages[0]))
        return "Unknown error.";
    return kMessages[code];
}

JSONRead* CreateReaderFromString(core::string& text, core::string& error, TransferInstructionFlags flags)
{
    void* memory = TAVLO_MALLOC_ALIGNED(kMemTempAlloc, sizeof(JSONRead), 16);
    if (memory == nullptr)
    {
        error = "JSON parse error: Out of memory.";
        return nullptr;
    }
    // The text is the caller's private copy: parsed in place, with its length, so a zero byte in it
    // is a parse error rather than its end.
    JSONRead* reader = new (memory)
        JSONRead(text.data(), text.size(), TransferInstructionFlags(flags | kTransferCloning), kMemDefault, true);
    if (reader->HasParseError())
    {
        error = Format("JSON parse error: %s", ParseErrorMessage(int(reader->GetParseError()))).c_str();
        DestroyReader(reader);
        return nullptr;
    }
    if (reader->GetRootType() != rapidjson::kObjectType)
    {
        error = "JSON must represent an object type.";
        DestroyReader(reader);
        return nullptr;
    }
    return reader;
}

void SerializeObject(MonoObject* object, core::string& text, bool pretty, TransferInstructionFlags flags)
{
    if (object == nullptr)
        return;
    JSONWrite writer(TransferInstructionFlags(flags | kTransferCloning));
    TransferScriptingObject(writer, object, scripting_object_get_class(object), nullptr);
    writer.OutputToString(text, pretty);
}

MonoObject* DeserializeObject(core::string& text, MonoClass* klass, core::string& error, TransferInstructionFlags flags)
{
    JSONRead* reader = CreateReaderFromString(text, error, flags);
    if (reader == nullptr)
        return nullptr;
    MonoObject* instance = klass != nullptr ? Scripting::RuntimeCreateAndInitObjectLogException(klass) : nullptr;
    TransferScriptingObject(*reader, instance, klass, nullptr);
    DestroyReader(reader);
    return instance;
}

bool DeserializeObjectOverwriting(core::string& text, MonoObject* object, core::string& error,
                                  TransferInstructionFlags flags)
{
    JSONRead* reader = CreateReaderFromString(text, error, flags);
    if (reader == nullptr)
        return false;
    if (object != nullptr)
        TransferScriptingObject(*reader, object, scripting_object_get_class(object), nullptr);
    DestroyReader(reader);
    return true;
}

void DestroyReader(JSONRead* reader)
{
    if (reader == nullptr)
        return;
    reader->~JSONRead();
    TAVLO_FREE(kMemTempAlloc, reader);
}
} // namespace JSONUtility
