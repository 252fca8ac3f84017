/*
 * Packs the state that a cluster's nodes share into one byte buffer and reads such a buffer back
 * into the scripting random generator and the managers. Writing and reading walk the sections in
 * the same order, with nothing in the bytes to name a section, so a change to one side needs the
 * same change on the other. The flag m_RejectingMessages lives from call to call and decides
 * whether a failed read is logged.
 */
#include "Runtime/ClusterRenderer/ClusterTransfer.h"

#include "Runtime/ClusterInput/ClusterInputManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Random/rand.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Persistence/MemoryCacheReader.h"
#include "Runtime/Persistence/MemoryCacheWriter.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Player/TimeManager.h"

#include <optional>

namespace
{
// The sections after the random words, written by the managers themselves.
void WriteManagedSections(StreamedBinaryWrite<false>& transfer)
{
    // A manager that does not exist writes nothing and leaves no mark, so sender and receiver must
    // have the same managers for the sections to line up.
    if (InputManager* input = GetInputManagerPtr())
        input->VirtualTransferState(transfer);
    if (TimeManager* time = GetTimeManagerPtr())
        time->VirtualTransferState(transfer);
    if (ClusterInputManager* clusterInput = GetClusterInputManagerPtr())
        clusterInput->VirtualTransferState(transfer);
}

bool WriteState(dynamic_array<uint8_t>& buffer)
{
    buffer.clear();
    MemoryCacheWriter memory(buffer);
    StreamedBinaryWrite<false> transfer;
    CachedWriter& writer = transfer.Init(kNoTransferInstructionFlags, BuildTargetSelection::NoTarget());
    writer.InitWrite(memory);
    Rand& random = GetScriptingRand();
    uint32_t words[4] = {random.x, random.y, random.z, random.w};
    writer.Write(words, sizeof(words));
    WriteManagedSections(transfer);
    // The writer's position must also match the buffer's length, so a count that disagrees with
    // the bytes stored is a failure too.
    return writer.CompleteWriting() && !writer.HasFailed() && writer.GetPosition() == buffer.size();
}

// Applies every section, or none: the time and cluster-input sections have fixed sizes, so the
// input section, read first, is taken only when they fit in what follows it. False when any
// section runs out of bytes or is reported damaged.
bool ReadState(const dynamic_array<uint8_t>& buffer)
{
    MemoryCacheReader memory(buffer);
    StreamedBinaryRead<false> transfer;
    CachedReader& reader = transfer.GetCachedReader();
    reader.InitRead(memory, 0, buffer.size());
    // The four random words take 4 * 4 = 16 bytes; an empty or 15-byte buffer ends here, before
    // any manager is asked to read.
    if (reader.GetBytesLeft() < 16)
        return false;
    uint32_t words[4];
    reader.Read(words, sizeof(words));
    TimeManager* time = GetTimeManagerPtr();
    ClusterInputManager* clusterInput = GetClusterInputManagerPtr();
    // Bytes that must remain behind the input section. With a 173-byte time record and no
    // cluster-input values this is 173, so a message cut right after the input section is refused
    // before the time manager reads.
    const size_t after = (time != nullptr ? TimeManager::kStateRecordSize : 0) +
                         (clusterInput != nullptr ? clusterInput->GetStateSize() : 0);
    if (InputManager* input = GetInputManagerPtr(); input != nullptr && !input->ReadState(transfer, after))
        return false;
    // Without an input manager the call above is skipped, and this is the check that keeps the
    // time manager from reading a short message.
    if (reader.HasOutOfBoundsError() || reader.GetBytesLeft() < after)
        return false;
    if (time != nullptr)
        time->VirtualTransferState(transfer);
    if (clusterInput != nullptr && !clusterInput->ReadState(transfer))
        return false;
    if (reader.HasOutOfBoundsError() || reader.End() > buffer.size())
        return false;
    // The words wait in a local array until the last check has passed, so a refused message never
    // moves the random sequence.
    Rand& random = GetScriptingRand();
    random.x = words[0];
    random.y = words[1];
    random.z = words[2];
    random.w = words[3];
    return true;
}
} // namespace

void ClusterTransfer::TransferToBuffer(dynamic_array<uint8_t>& buffer)
{
    if (!WriteState(buffer))
        ErrorString("Failed to write the cluster state.");
}

bool ClusterTransfer::TransferFromBuffer(const dynamic_array<uint8_t>& buffer)
{
    // Lives to the end of the call and so covers ReadState; it is engaged only when the previous
    // message was refused as well.
    std::optional<ScopedQuietLog> quiet;
    if (m_RejectingMessages)
        quiet.emplace();
    if (ReadState(buffer))
    {
        m_RejectingMessages = false;
        return true;
    }
    if (!m_RejectingMessages)
        ErrorString("The cluster state message does not parse; this frame keeps the node's own state.");
    // Set after the test above: set earlier, it would silence the first report of a run.
    m_RejectingMessages = true;
    return false;
}
