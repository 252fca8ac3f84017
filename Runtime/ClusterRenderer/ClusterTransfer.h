#pragma once
// The state that every node of a cluster shares each frame, as one message: the scripting random
// generator's four words, the input manager's state, the time manager's state and the cluster-input
// values, in that order, native little-endian with no header of its own. Main thread.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

class ClusterTransfer
{
public:
    // Replaces the buffer's contents with this node's state.
    void TransferToBuffer(dynamic_array<uint8_t>& buffer);
    // Takes over the state in the buffer (bytes after the message are ignored). A message that does
    // not parse as a whole changes nothing: the node keeps its own state. False then. The first of a
    // run of such messages is logged (with what its readers report); the rest of the run is not,
    // and the next message that parses ends the run.
    bool TransferFromBuffer(const dynamic_array<uint8_t>& buffer);

private:
    bool m_RejectingMessages = false;
};
