#pragma once
// Definitions of a class's transfer slots (declared by TAVLO_DECLARE_OBJECT_SERIALIZE), and the
// Object forms of the passes that go through them. Include from the class's .cpp only: it pulls in
// every transfer kind.
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Persistence/Transfer/RemapPPtrTransfer.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"

// The streamed kinds and the remapper call the class's Transfer directly; the type-tree generator
// and the safe reader wrap it in the root node "Base" typed with the class name.
#define TAVLO_IMPLEMENT_OBJECT_SERIALIZE(klass)                                                                        \
    void klass::VirtualRedirectTransfer(StreamedBinaryWrite<false>& transfer)                                          \
    {                                                                                                                  \
        Transfer(transfer);                                                                                            \
    }                                                                                                                  \
    void klass::VirtualRedirectTransfer(StreamedBinaryRead<false>& transfer)                                           \
    {                                                                                                                  \
        Transfer(transfer);                                                                                            \
    }                                                                                                                  \
    void klass::VirtualRedirectTransfer(RemapPPtrTransfer& transfer)                                                   \
    {                                                                                                                  \
        Transfer(transfer);                                                                                            \
    }                                                                                                                  \
    void klass::VirtualRedirectTransfer(GenerateTypeTreeTransfer& transfer)                                            \
    {                                                                                                                  \
        transfer.BeginTransfer(kTransferNameIdentifierBase, klass::GetTypeString(), this, kNoTransferFlags);           \
        Transfer(transfer);                                                                                            \
        transfer.EndTransfer();                                                                                        \
    }                                                                                                                  \
    void klass::VirtualRedirectTransfer(StreamedBinaryRead<true>& transfer)                                            \
    {                                                                                                                  \
        Transfer(transfer);                                                                                            \
    }                                                                                                                  \
    void klass::VirtualRedirectTransfer(SafeBinaryRead& transfer)                                                      \
    {                                                                                                                  \
        transfer.BeginTransfer(kTransferNameIdentifierBase, klass::GetTypeString(), nullptr, true);                    \
        Transfer(transfer);                                                                                            \
        transfer.EndTransfer();                                                                                        \
    }                                                                                                                  \
    void klass::VirtualRedirectTransfer(StreamedBinaryWrite<true>& transfer)                                           \
    {                                                                                                                  \
        Transfer(transfer);                                                                                            \
    }

// Replaces tree with the layout of the object's own class, through its slot (the most derived
// class that fills the slots decides the fields and the root's type name).
void GenerateTypeTree(Object& object, TypeTree& tree, TransferInstructionFlags flags);
