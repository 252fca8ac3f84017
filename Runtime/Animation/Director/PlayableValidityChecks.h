#pragma once
// The check every internal call that acts on a playable handle runs first: a never-created handle,
// a null handle and a deleted node each raise their own managed exception; otherwise the playable
// the node points to is returned.
#include "Runtime/Animation/Director/HPlayable.h"
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Mono/ScriptingExceptions.h"

// Raising unwinds past the caller's frame: callers hold nothing that needs destroying.
inline Playable& PlayableValidityChecks(const HPlayable& handle)
{
    if (handle.m_Version == 0)
        Scripting::RaiseInvalidOperationException(
            "This playable is invalid. To create a valid playable, please use the Create method for your playable "
            "type");
    if (handle.m_Node == nullptr)
        Scripting::RaiseNullException("This playable is null. Call IsValid() on playables to verify that they are "
                                      "valid before calling methods on them.");
    if (handle.m_Node->m_Version != handle.m_Version)
        Scripting::RaiseInvalidOperationException("This playable is invalid. It may have been deleted.");
    if (handle.m_Node->m_Playable == nullptr)
        Scripting::RaiseNullException("(null)");
    return *handle.m_Node->m_Playable;
}
