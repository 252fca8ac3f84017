// The cluster-input manager: its stored entries through every read form, then a master's frame
// (every entry reads its device, on a closed loopback port, whatever its stored type and index),
// the script calls, and the entries' state written and read back as a slave takes it; or, with the
// first byte odd, a peer's entry states read into a manager of two declared and one added entry
// (a short message stops the reader; the cluster transfer keeps the node's own state then).
#include <cstdlib>

#include "Runtime/ClusterInput/ClusterInputManager.h"
#include "Runtime/ClusterInput/ClusterInputModule.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Tests/Fuzz/FuzzRecord.h"

namespace
{
// A port nothing listens on: devices are made, their connections refused.
const char kClosedServer[] = "127.0.0.1:9";

ClusterInputManager* Produce()
{
    ClusterInputManager* manager = static_cast<ClusterInputManager*>(
        Object::Produce(TypeOf<ClusterInputManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    manager->Reset();
    return manager;
}

// Two declared entries (an axis and a tracker) and one a script added (custom).
void AddEntries(ClusterInputManager& manager)
{
    manager.m_Inputs.emplace_back("Wand", "Wand", kClosedServer, 3, kClusterInputAxis);
    manager.m_Inputs.emplace_back("Head", "Head", "", 40, kClusterInputTracker);
    manager.AddInput("Shared", "", "", 0, kClusterInputCustom);
}

fuzz::Bytes States(ClusterInputManager& manager)
{
    MemoryBlockWriter cacher(256);
    StreamedBinaryWrite<false> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    manager.VirtualTransferState(writer);
    writer.GetCachedWriter().CompleteWriting();
    return cacher.Bytes();
}

bool ReadStates(ClusterInputManager& manager, const fuzz::Bytes& bytes)
{
    BlockedBytes blocks(bytes);
    StreamedBinaryRead<false> reader;
    reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
    const bool read = manager.ReadState(reader);
    reader.GetCachedReader().End();
    return read;
}

// The stored form through the manager's own transfer (its template lives with the class).
template<bool kSwap>
fuzz::Bytes Stored(ClusterInputManager& manager)
{
    MemoryBlockWriter cacher(256);
    StreamedBinaryWrite<kSwap> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    manager.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    return cacher.Bytes();
}

void WriteSeeds(const std::string& folder)
{
    fuzz::StartRuntime();
    ClusterInputManager* manager = Produce();
    AddEntries(*manager);
    manager->m_AddedInputs.front().SetAxis(0.5F);
    fuzz::Bytes states{1};
    fuzz::Append(states, States(*manager));
    fuzz::WriteSeed(folder, "states", states);
    // The record seeds carry the mode byte first; every type, an index out of the devices' range.
    manager->m_Inputs.emplace_back("Fire", "Stick", kClosedServer, 31, kClusterInputButton);
    manager->m_Inputs.emplace_back("Odd", "Stick", kClosedServer, -1, ClusterInputType(7));
    for (uint8_t form = 0; form < fuzz::kRecordFormCount; ++form)
    {
        fuzz::Bytes seed{0, form};
        if (form == fuzz::kRecordSafeStoredLayout)
        {
            TypeTree tree;
            GenerateTypeTree(*manager, tree, kNoTransferInstructionFlags);
            fuzz::Append(seed, fuzz::StoredLayout(tree));
        }
        fuzz::Append(seed, form == fuzz::kRecordStreamedSwapped ? Stored<true>(*manager) : Stored<false>(*manager));
        fuzz::WriteSeed(folder, "entries-form" + std::to_string(form), seed);
    }
    DestroySingleObject(manager);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    InitializeClusterInputModule();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    ClusterInputManager* manager = Produce();
    if ((input.Byte() & 1) != 0)
    {
        AddEntries(*manager);
        // Read whole, the entries hold exactly the bytes they were given, a button byte as 0 or 1
        // (what follows the three states is ignored).
        const fuzz::Bytes rest = input.Rest();
        if (ReadStates(*manager, rest))
        {
            fuzz::Bytes expected(rest.begin(), rest.begin() + 3 * kClusterInputStateSize);
            for (size_t at = 0; at < expected.size(); at += kClusterInputStateSize)
                expected[at] = expected[at] != 0 ? 1 : 0;
            if (States(*manager) != expected)
                abort();
        }
    }
    else if (fuzz::ReadRecord(*manager, input))
    {
        // Every stored entry reads its device at whatever server it names: only the closed port.
        for (ClusterInput& entry : manager->m_Inputs)
        {
            ClusterInput::GetInputTypeIDString(entry.m_Type);
            if (!entry.m_ServerUrl.empty())
                entry.m_ServerUrl = kClosedServer;
        }
        manager->Update();
        GetClusterInputModule()->Update();
        std::vector<core::string> names;
        for (const ClusterInput& entry : manager->m_Inputs)
            names.push_back(entry.m_Name);
        for (const core::string& name : names)
        {
            manager->CheckConnectionToServer(name);
            manager->AddInput(name, "Stick", kClosedServer, 2, kClusterInputButton);
            manager->EditInput(name, "Stick", "", 2, kClusterInputButton);
        }
        manager->AddInput("Added", "Stick", kClosedServer, 99, kClusterInputTracker);
        manager->Update();
        // The entries' states as the master sends them, read back as a slave with the same entries.
        const fuzz::Bytes states = States(*manager);
        if (!ReadStates(*manager, states) || States(*manager) != states)
            abort();
    }
    GetClusterInputModule()->Reset();
    DestroySingleObject(manager);
    return 0;
}
