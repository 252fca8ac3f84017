// The input manager: its stored axes through every read form (reset first, as the loader makes
// one), then a frame's step and the queries scripts make; or, with the first byte odd, the
// live-state snapshot a peer sends.
#include "Runtime/Input/InputManager.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Tests/Fuzz/FuzzRecord.h"

namespace
{
InputManager* Produce()
{
    // The caller owns the manager and must end it with DestroySingleObject, as WriteSeeds and
    // LLVMFuzzerTestOneInput both do on their last steps.
    InputManager* input =
        static_cast<InputManager*>(Object::Produce(TypeOf<InputManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    input->Reset();
    return input;
}

// Writes through the same VirtualTransferState that the odd-byte branch of LLVMFuzzerTestOneInput
// reads with, so the layout of a snapshot seed follows that method without a second description
// here.
fuzz::Bytes Snapshot(InputManager& input)
{
    MemoryBlockWriter cacher(256);
    StreamedBinaryWrite<false> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    input.VirtualTransferState(writer);
    // Finish the cached writer before taking the bytes, because what it still buffers need not
    // have reached the cacher.
    writer.GetCachedWriter().CompleteWriting();
    return cacher.Bytes();
}

void WriteSeeds(const std::string& folder)
{
    fuzz::StartRuntime();
    InputManager* input = Produce();
    input->SetKeyState(13, true);
    input->SetJoystickPosition(3, 5, 0.5f);
    // The leading 1 is odd, which sends this seed to the snapshot branch.
    fuzz::Bytes snapshot{1};
    fuzz::Append(snapshot, Snapshot(*input));
    fuzz::WriteSeed(folder, "snapshot", snapshot);
    // The record seeds carry the mode byte first.
    for (uint8_t form = 0; form < fuzz::kRecordFormCount; ++form)
    {
        // The 0 is even and selects ReadRecord, which gets the input from the form byte on. The
        // seed for form 2, for example, starts with the bytes 0, 2.
        fuzz::Bytes seed{0, form};
        // This form carries its type tree between the form byte and the record, so the layout has
        // to be appended before the record's own bytes.
        if (form == fuzz::kRecordSafeStoredLayout)
        {
            TypeTree tree;
            GenerateTypeTree(*input, tree, kNoTransferInstructionFlags);
            fuzz::Append(seed, fuzz::StoredLayout(tree));
        }
        fuzz::Append(seed, form == fuzz::kRecordStreamedSwapped ? fuzz::WriteRecord<true>(*input)
                                                                : fuzz::WriteRecord<false>(*input));
        fuzz::WriteSeed(folder, "default-form" + std::to_string(form), seed);
    }
    DestroySingleObject(input);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    InputManager* manager = Produce();
    bool read = false;
    if ((input.Byte() & 1) != 0)
    {
        BlockedBytes blocks(input.Rest());
        StreamedBinaryRead<false> reader;
        reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
        manager->VirtualTransferState(reader);
        reader.GetCachedReader().End();
        read = true;
    }
    else
        read = fuzz::ReadRecord(*manager, input);
    // A record that could not be read skips the whole frame, but the manager is still destroyed
    // below. The snapshot branch sets read without a check, so its frame runs whatever the bytes
    // held.
    if (read)
    {
        // Key, stick and scroll are set before ProcessInput so that the step has live input to
        // work on. The queries follow the step, and InputEndFrame comes last to close the frame
        // they belong to.
        manager->SetKeyState(275, true);
        manager->SetJoystickPosition(1, 0, 0.7f);
        manager->m_MouseScrollDelta = Vector2f(1, 2);
        manager->ProcessInput(0.1f);
        for (const char* name : {"Horizontal", "Vertical", "Mouse ScrollWheel", "Submit", ""})
        {
            manager->GetAxis(name);
            manager->GetAxisRaw(name);
            manager->GetButton(name);
            manager->GetButtonDown(name);
        }
        for (const InputAxis& axis : manager->GetInputAxes())
        {
            axis.GetDescriptiveName(false);
            axis.GetDescriptiveName(true);
        }
        int code = 0;
        manager->ConfigureButton(code);
        manager->InputEndFrame();
    }
    DestroySingleObject(manager);
    return 0;
}
