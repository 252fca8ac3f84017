#pragma once
// The two flag sets that travel with a transfer: instruction flags for the whole pass, meta flags per
// field. They share bit values (0x4000 is cloning in one and align-after in the other), so they are
// distinct types.
#include <cstdint>

enum TransferInstructionFlags : uint32_t
{
    kNoTransferInstructionFlags = 0,
    kTransferSerializedFile = 0x00000001,
    kTransferSkipUnindexed = 0x00000020,
    kTransferSwapEndian = 0x00000200,
    kTransferCloning = 0x00004000,
    kTransferLoadingThread = 0x00800000,
    kTransferBlobData = 0x04000000
};

enum TransferMetaFlags : uint32_t
{
    kNoTransferFlags = 0,
    kMetaStrongReference = 0x00000040,
    kMetaUnindexed = 0x00001000,
    kMetaAlignAfter = 0x00004000,
    kMetaChildAligned = 0x00008000
};

// The meta flags of the element node of an array of T in a generated layout (0: none); vector
// value types that stored layouts mark specialise it.
template<class T>
struct StoredElementMetaFlags
{
    static constexpr uint32_t value = 0;
};

inline TransferMetaFlags operator|(TransferMetaFlags a, TransferMetaFlags b)
{
    return TransferMetaFlags(uint32_t(a) | uint32_t(b));
}
inline TransferInstructionFlags operator|(TransferInstructionFlags a, TransferInstructionFlags b)
{
    return TransferInstructionFlags(uint32_t(a) | uint32_t(b));
}

// Name of the outermost field of every object.
#define kTransferNameIdentifierBase "Base"
