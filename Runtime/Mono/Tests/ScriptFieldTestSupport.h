/*
 * Tests build stored data with Bytes, make managed instances with New, and compare what Write
 * gives or what Read and SafeRead leave in the fields. These all end in the same
 * TransferScriptingObject call and differ in the transfer object handed to it. StoredTree
 * describes an instance's fields for SafeRead, and both open a root named Base of type
 * MonoBehaviour, so the two must be changed together. New keeps a handle to each instance until
 * TearDown, which lets tests hold plain MonoObject pointers across further allocations.
 */
#pragma once
// A started runtime with the engine's classes registered, and the script-field round trips the
// field tests share: writing an instance in the streamed form, reading it back in either byte
// order, describing it in a type tree and reading it through that tree.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptComponentAddition.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Serialization/SerializationCommands.h"
#include "Runtime/Mono/Serialization/TransferField.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockWriter.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Player/RuntimeInitialize.h"

// Little-endian bytes built piece by piece; with swapped set, each value's bytes reversed (the
// other byte order's data).
struct Bytes
{
    std::vector<uint8_t> data;
    // Put looks at this on each call, so set it before the first value. Zeros ignores it, as zero
    // bytes read the same in both orders.
    bool swapped = false;
    template<class T>
    Bytes& Put(T value)
    {
        const size_t at = data.size();
        data.resize(at + sizeof(T));
        std::memcpy(data.data() + at, &value, sizeof(T));
        // Only the bytes just appended are turned round: an int32_t 3 goes in as 03 00 00 00, or
        // as 00 00 00 03 when swapped. A single byte is unchanged.
        if (swapped)
            std::reverse(data.begin() + std::ptrdiff_t(at), data.end());
        return *this;
    }
    Bytes& Zeros(size_t n)
    {
        data.resize(data.size() + n, 0);
        return *this;
    }
};

class ScriptFieldTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        // Game objects get wrappers of the engine's class, as the bindings register it.
        Scripting::RegisterScriptingClassForType(TypeOf<GameObject>(), EngineClass("GameObject"));
    }
    void TearDown() override
    {
        // Undoes the registration made in SetUp, which is not held by the fixture and would
        // otherwise stay for later tests.
        Scripting::RegisterScriptingClassForType(TypeOf<GameObject>(), nullptr);
        for (ScriptingGCHandle handle : m_Handles)
            scripting_gchandle_free(handle);
    }

    // A constructor that throws fails the test through EXPECT without ending it, since ASSERT
    // cannot be used in a function that returns a value.
    MonoObject* New(const char* className)
    {
        MonoObject* exception = nullptr;
        MonoObject* instance = scripting_object_new_and_invoke_default_constructor(FixtureClass(className), &exception);
        EXPECT_EQ(nullptr, exception);
        m_Handles.push_back(scripting_gchandle_new(instance));
        return instance;
    }
    // The method is looked up on the target's runtime class by name and parameter count, so count
    // must equal the number of entries in arguments.
    MonoObject* Invoke(MonoObject* target, const char* method, void** arguments = nullptr, int count = 0)
    {
        const ScriptingMethodMono found =
            scripting_class_get_method_from_name(scripting_object_get_class(target), method, count);
        EXPECT_NE(nullptr, found.method) << method;
        MonoObject* exception = nullptr;
        MonoObject* result = scripting_method_invoke(found, target, arguments, &exception);
        EXPECT_EQ(nullptr, exception) << method;
        return result;
    }
    // The offset is added to the object's own address, so it already includes the object header.
    // For a reference field the result is the address of the slot, not the object referred to.
    static char* Field(MonoObject* instance, const char* name)
    {
        MonoClassField* field = scripting_class_get_field_from_name(scripting_object_get_class(instance), name);
        EXPECT_NE(nullptr, field) << name;
        return reinterpret_cast<char*>(instance) + scripting_field_get_offset(field);
    }
    static MonoArray* ArrayField(MonoObject* instance, const char* name)
    {
        return *reinterpret_cast<MonoArray**>(Field(instance, name));
    }
    // The count is the list's own and can be smaller than the backing array's length, such as 3
    // elements in an array of 16.
    static ArrayInfo ListField(MonoObject* instance, const char* name)
    {
        MonoClass* klass = scripting_object_get_class(instance);
        return LinearCollectionField(GeneralMonoObject{true, instance, klass, -1},
                                     scripting_class_get_field_from_name(klass, name))
            .GetArray();
    }

    // Writing can change the instance: a null nested object field is filled with a constructed
    // object, which is then what gets written.
    static std::vector<uint8_t> Write(MonoObject* instance)
    {
        MemoryBlockWriter cacher(256);
        StreamedBinaryWrite<false> writer;
        writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
        TransferScriptingObject(writer, instance, scripting_object_get_class(instance), nullptr);
        // Completion comes before the bytes are taken, so that the result holds the whole stream.
        writer.GetCachedWriter().CompleteWriting();
        return cacher.Bytes();
    }
    // The bytes consumed.
    template<bool kSwap = false>
    static size_t Read(const std::vector<uint8_t>& bytes, MonoObject* instance,
                       TransferInstructionFlags flags = kNoTransferInstructionFlags)
    {
        BlockedBytes blocks(bytes);
        StreamedBinaryRead<kSwap> reader(flags);
        reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
        TransferScriptingObject(reader, instance, scripting_object_get_class(instance), nullptr);
        // The end position equals bytes.size() when the fields consumed exactly what was stored,
        // which is how tests detect a field read too short or too long.
        return reader.GetCachedReader().End();
    }

    // The tree a script instance's fields give under a script host's root.
    static TypeTree StoredTree(MonoObject* instance)
    {
        MonoClass* klass = scripting_object_get_class(instance);
        TypeTree tree(kMemTypeTree);
        GenerateTypeTreeTransfer transfer(tree, kNoTransferInstructionFlags, nullptr, 0);
        transfer.BeginTransfer("Base", "MonoBehaviour", nullptr, kNoTransferFlags);
        TransferScriptingObject(transfer, instance, klass, nullptr);
        transfer.EndTransfer();
        return tree;
    }
    static void SafeRead(const std::vector<uint8_t>& bytes, const TypeTree& tree, MonoObject* instance)
    {
        BlockedBytes blocks(bytes);
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, int64_t(blocks.Length()), kNoTransferInstructionFlags)
            .InitRead(blocks.Cacher(), 0, blocks.Length());
        // The stored root has to be found before the fields can be looked up beneath it. A failed
        // ASSERT leaves only this function, and the calling test goes on.
        ASSERT_NE(0, reader.BeginTransfer("Base", "MonoBehaviour", nullptr, true));
        TransferScriptingObject(reader, instance, scripting_object_get_class(instance), nullptr);
        reader.EndTransfer();
    }

    std::vector<ScriptingGCHandle> m_Handles;
};
