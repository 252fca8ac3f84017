#pragma once
// TransferBase: what every transfer kind shares (the pass's instruction flags and a user-data
// pointer) and the version questions a class's Transfer asks. Streamed kinds always work on the
// current layout, so their version answers are those of the current version.
#include "Runtime/Persistence/Transfer/SerializeTraits.h"
#include "Runtime/Persistence/Transfer/TransferFlags.h"

class TransferBase
{
public:
    explicit TransferBase(TransferInstructionFlags flags = kNoTransferInstructionFlags) : m_Flags(flags) {}

    // Meta flag 1, for the lower subsystems' Transfer templates, which name it through their
    // transfer type (they cannot include this layer).
    static constexpr TransferMetaFlags kHideInEditorFlags = TransferMetaFlags(kHideInEditorMetaFlag);
    // Set on the nodes of three- and four-float vector and quaternion values.
    static constexpr TransferMetaFlags kVectorValueFlags = TransferMetaFlags(0x200000);

    TransferInstructionFlags GetFlags() const { return m_Flags; }
    bool HasFlags(uint32_t flags) const { return (uint32_t(m_Flags) & flags) == flags; }
    void SetFlags(TransferInstructionFlags flags) { m_Flags = flags; }
    void* GetUserData() const { return m_UserData; }
    void SetUserData(void* data) { m_UserData = data; }

    void SetVersion(int) {}
    bool IsOldVersion(int) const { return false; }
    bool IsVersionSmallerOrEqual(int) const { return false; }
    bool IsCurrentVersion() const { return true; }

    bool IsReading() const { return false; }
    bool IsWriting() const { return false; }
    bool IsSerializingForGameRelease() const { return true; }
    bool NeedsInstanceIDRemapping() const { return (uint32_t(m_Flags) & kTransferSerializedFile) != 0; }

protected:
    TransferInstructionFlags m_Flags;
    void* m_UserData = nullptr;
};

// True once a reader found the stored data corrupt (a bad count, a read past the end): the reader
// then reads zeros, so what follows is not to be trusted.
template<class TransferFunction>
bool TransferReadFailed(TransferFunction& transfer)
{
    if constexpr (requires { transfer.GetCachedReader().HasOutOfBoundsError(); })
        return transfer.GetCachedReader().HasOutOfBoundsError();
    else
        return false;
}
