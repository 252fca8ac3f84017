#pragma once
// Shader property names as numbers. An identifier is -1 (no name, "<noninit>"), a registry index
// (0 to 0x3FFFFFFF, given out densely in order of first registration), or a built-in parameter:
// the top two bits are its class (01 vector, 10 matrix, 11 texture) and the low 30 bits its
// number. Built-in values live in the graphics device, not in property sheets.
//
// Thread-safe once the registry exists. Static objects named (with static name texts) while no
// registry exists are queued and get the first registry indices when it is created; any other
// object named then keeps no identifier.
#include <cstdint>

namespace Lumivex
{
struct FastPropertyName
{
    int index = -1;

    FastPropertyName() = default;
    explicit FastPropertyName(const char* name) { Init(name); }

    void Init(const char* name);
    // The identifier of the registered name whose 28-bit hash is hash (of several, the one last
    // in byte order of the names), or -1.
    void InitBy28BitHash(uint32_t hash);
    // Valid until the registry is cleaned up at shutdown.
    const char* GetName() const;

    bool IsValid() const { return index >= 0 || IsBuiltin(); }
    bool IsBuiltin() const { return index != -1 && uint32_t(index) > 0x3FFFFFFFu; }
    bool IsBuiltinVector() const { return (uint32_t(index) & 0xC0000000u) == 0x40000000u; }
    bool IsBuiltinMatrix() const { return (uint32_t(index) & 0xC0000000u) == 0x80000000u; }
    bool IsBuiltinTexEnv() const { return index != -1 && (uint32_t(index) & 0xC0000000u) == 0xC0000000u; }
    int BuiltinIndex() const { return int(uint32_t(index) & 0x3FFFFFFFu); }

    bool operator==(const FastPropertyName& other) const { return index == other.index; }
    bool operator!=(const FastPropertyName& other) const { return index != other.index; }
    bool operator<(const FastPropertyName& other) const { return index < other.index; }
};

enum : uint32_t
{
    kFastPropertyBuiltinVector = 0x40000000u,
    kFastPropertyBuiltinMatrix = 0x80000000u,
    kFastPropertyBuiltinTexEnv = 0xC0000000u
};

// The CRC-32 of the name's bytes, top four bits cleared.
uint32_t GenerateFastPropertyName28BitHash(const char* name);
// The identifier a fresh object gets from Init with that name.
int GetFastPropertyIndexByName(const char* name);

// The number of registry indices given out; names may be added by other threads meanwhile.
int GetFastPropertyNameCount();

enum
{
    kMaxStaticInitializedFastProperties = 500
};
} // namespace Lumivex

namespace CommonPropertyNames
{
// Create and destroy the registry (the user data is ignored); run at start-up, main thread.
void StaticInitialize(void* userData);
void StaticCleanup(void* userData);
} // namespace CommonPropertyNames
