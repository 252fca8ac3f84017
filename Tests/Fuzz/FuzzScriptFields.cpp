// The script-field readers over the scripting fixture's classes (fields of every kind, lists and
// arrays of values and of classes, nested collections, references, deep nesting): the streamed
// reader in either byte order and the safe reader, through the class's own layout or a stored
// layout (a type tree in the blob form) that the input carries. The managed runtime starts once
// per process. The input is a class byte, a form byte, the stored layout if any, then the bytes.
// The class byte one past the fixture's classes selects the legacy particle array a script hands
// to an emitter (FuzzLegacyParticleArraySeeds.h); its form byte is not read.
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Serialization/SerializationCommandQueue.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Tests/Fuzz/FuzzLegacyParticleArraySeeds.h"
#include "Tests/Fuzz/FuzzRecord.h"
#include "Tests/Fuzz/FuzzScripting.h"

#include <cstdio>

namespace
{
const char* const kClasses[] = {"Collections",    "Example",     "Values",     "ReferencesOnly",     "Deep",
                                "StreamedLayout", "StreamedAll", "Acceptance", "HoldsCallbackInner", "PrivateVariables",
                                "ListHolder"};
constexpr size_t kClassCount = sizeof(kClasses) / sizeof(kClasses[0]);
MonoClass* s_Classes[kClassCount] = {};

void StartScripting()
{
    for (size_t i = 0; i < kClassCount; ++i)
        s_Classes[i] = fuzz::FixtureClass(kClasses[i]);
}

// The tree a script instance's fields give under a script host's root.
TypeTree LayoutOf(MonoObject* instance, MonoClass* klass)
{
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeTransfer transfer(tree, kNoTransferInstructionFlags, nullptr, 0);
    transfer.BeginTransfer("Base", "MonoBehaviour", nullptr, kNoTransferFlags);
    TransferScriptingObject(transfer, instance, klass, nullptr);
    transfer.EndTransfer();
    return tree;
}

// Scripts are written in the native byte order only (the swapped form's seeds are those bytes too).
fuzz::Bytes Write(MonoObject* instance, MonoClass* klass)
{
    MemoryBlockWriter cacher(256);
    StreamedBinaryWrite<false> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    TransferScriptingObject(writer, instance, klass, nullptr);
    writer.GetCachedWriter().CompleteWriting();
    return cacher.Bytes();
}

MonoObject* New(MonoClass* klass)
{
    MonoObject* exception = nullptr;
    MonoObject* instance = scripting_object_new_and_invoke_default_constructor(klass, &exception);
    return exception == nullptr ? instance : nullptr;
}

void WriteSeeds(const std::string& folder)
{
    StartScripting();
    for (uint8_t c = 0; c < kClassCount; ++c)
    {
        MonoObject* instance = New(s_Classes[c]);
        if (instance == nullptr)
            continue;
        const ScriptingGCHandle handle = scripting_gchandle_new(instance);
        for (uint8_t form = 0; form < fuzz::kRecordFormCount; ++form)
        {
            fuzz::Bytes seed{c, form};
            if (form == fuzz::kRecordSafeStoredLayout)
                fuzz::Append(seed, fuzz::StoredLayout(LayoutOf(instance, s_Classes[c])));
            fuzz::Append(seed, Write(instance, s_Classes[c]));
            fuzz::WriteSeed(folder, std::string(kClasses[c]) + "-form" + std::to_string(form), seed);
        }
        scripting_gchandle_free(handle);
    }
    fuzz::WriteLegacyParticleArraySeeds(folder, fuzz::Bytes{uint8_t(kClassCount), 0});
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
    const uint8_t selector = input.Byte() % (kClassCount + 1);
    const uint8_t form = input.Byte() % fuzz::kRecordFormCount;
    if (selector == kClassCount)
    {
        fuzz::RunLegacyParticleArray(input.Cursor(), size_t(input.End() - input.Cursor()));
        return 0;
    }
    MonoClass* klass = s_Classes[selector];
    MonoObject* instance = New(klass);
    if (instance == nullptr)
        return 0;
    const ScriptingGCHandle handle = scripting_gchandle_new(instance);
    TypeTree tree(kMemTypeTree);
    bool layoutRead = true;
    if (form == fuzz::kRecordSafeOwnLayout)
        tree = LayoutOf(instance, klass);
    if (form == fuzz::kRecordSafeStoredLayout)
    {
        const uint8_t* cursor = input.Cursor();
        layoutRead = ReadTypeTree(tree, cursor, input.End(), int(kSerializedFileCurrentVersion), false);
        input.SetCursor(cursor);
    }
    if (layoutRead)
    {
        BlockedBytes blocks(input.Rest());
        if (form == fuzz::kRecordStreamed)
        {
            StreamedBinaryRead<false> reader;
            reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
            TransferScriptingObject(reader, instance, klass, nullptr);
            reader.GetCachedReader().End();
        }
        else if (form == fuzz::kRecordStreamedSwapped)
        {
            StreamedBinaryRead<true> reader;
            reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
            TransferScriptingObject(reader, instance, klass, nullptr);
            reader.GetCachedReader().End();
        }
        else
        {
            SafeBinaryRead reader;
            reader.Init(tree.Root(), 0, int64_t(blocks.Length()), kNoTransferInstructionFlags)
                .InitRead(blocks.Cacher(), 0, blocks.Length());
            if (reader.BeginTransfer("Base", "MonoBehaviour", nullptr, true) != 0)
            {
                TransferScriptingObject(reader, instance, klass, nullptr);
                reader.EndTransfer();
            }
        }
        // What was read writes out again.
        Write(instance, klass);
    }
    scripting_gchandle_free(handle);
    return 0;
}
