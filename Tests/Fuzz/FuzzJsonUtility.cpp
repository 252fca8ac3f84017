// JSON text from a script's hands read over script objects with FromJsonOverwrite's path: into an
// object of the fixture's class with every field kind (plain values, strings, value types, enums,
// nested classes and structs, arrays and lists of values and of classes), filled or at its defaults,
// and into one whose callbacks run; what was read is written again. The input is a class byte, then
// the text. Seeds are ToJson's texts of the same objects. The managed runtime starts once per process.
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Web/JSONUtility.h"
#include "Tests/Fuzz/FuzzScripting.h"

#include <string>

namespace
{
// What JsonCalls.Make builds, by name.
const char* const kObjects[] = {"filled", "default", "nulls", "callbacks", "deep", "derived"};
constexpr size_t kObjectCount = sizeof(kObjects) / sizeof(kObjects[0]);
ScriptingMethodMono s_Make;

void StartScripting()
{
    s_Make = scripting_class_get_method_from_name(fuzz::FixtureClass("JsonCalls"), "Make", 1);
}

MonoObject* Make(size_t index)
{
    if (s_Make.method == nullptr)
        return nullptr;
    void* arguments[] = {scripting_string_new(kObjects[index])};
    MonoObject* exception = nullptr;
    MonoObject* object = scripting_method_invoke(s_Make, nullptr, arguments, &exception);
    return exception == nullptr ? object : nullptr;
}

std::string Written(MonoObject* object)
{
    core::string text(kMemTempAlloc);
    JSONUtility::SerializeObject(object, text, false, kNoTransferInstructionFlags);
    return std::string(text.data(), text.size());
}

void WriteSeeds(const std::string& folder)
{
    StartScripting();
    for (size_t i = 0; i < kObjectCount; ++i)
    {
        MonoObject* object = Make(i);
        if (object == nullptr)
            continue;
        const ScriptingGCHandle handle = scripting_gchandle_new(object);
        const std::string text = Written(object);
        fuzz::Bytes seed{uint8_t(i)};
        seed.insert(seed.end(), text.begin(), text.end());
        fuzz::WriteSeed(folder, kObjects[i], seed);
        scripting_gchandle_free(handle);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    StartScripting();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    MonoObject* object = Make(input.Byte() % kObjectCount);
    if (object == nullptr)
        return 0;
    const ScriptingGCHandle handle = scripting_gchandle_new(object);
    // The script API's private copy of the text, parsed in place.
    core::string text(reinterpret_cast<const char*>(input.Cursor()), input.Remaining(), kMemTempAlloc);
    core::string error(kMemTempAlloc);
    if (JSONUtility::DeserializeObjectOverwriting(text, object, error, kNoTransferInstructionFlags))
        Written(object);
    scripting_gchandle_free(handle);
    return 0;
}
