#pragma once
// Versioned handles of playable graph nodes. Scripts hold only handles: a pooled node's version
// goes up when its playable is destroyed, so every handle made before tells that it is stale.
// The managed handle value has the same layout (node address, then version). Main thread.
#include <cstdint>

class Playable;

struct HNode
{
    uint32_t m_Version = 0;
    Playable* m_Playable = nullptr;
};

struct HPlayable
{
    HNode* m_Node = nullptr;
    uint32_t m_Version = 0;

    // Fresh nodes start at this version, so a zeroed handle (version 0) never matches one.
    static constexpr uint32_t kFirstNodeVersion = 10;
    static const HPlayable Null;

    bool IsValid() const { return m_Node != nullptr && m_Node->m_Version == m_Version; }
    // The node's playable when the handle is valid, else null.
    Playable* GetPlayable() const { return IsValid() ? m_Node->m_Playable : nullptr; }
};
