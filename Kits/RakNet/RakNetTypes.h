#pragma once
// The peer-to-peer transport's address and identifier types, as the legacy networking layer uses
// them: an IPv4 address with a 16-bit port, and the 64-bit identifier of a peer with its system
// index. Plain values, no transport behind them.
#include <cstdint>
#include <string>

struct SystemAddress
{
    // Network byte order; all ones is unassigned.
    uint32_t binaryAddress = 0xFFFFFFFFu;
    uint16_t port = 0xFFFF;

    SystemAddress() = default;
    SystemAddress(uint32_t address, uint16_t portNumber) : binaryAddress(address), port(portNumber) {}

    // The dotted address, with ":" and the port when asked; "UNASSIGNED_SYSTEM_ADDRESS" when unassigned.
    std::string ToString(bool writePort = true) const;
    // Sets the address from dotted text or a host name, which is looked up ("localhost" reads
    // 127.0.0.1), with an optional ":port" that sets the port too; text that gives no address leaves
    // it unassigned (the port as it was).
    void SetBinaryAddress(const char* text);
    bool operator==(const SystemAddress& other) const
    {
        return binaryAddress == other.binaryAddress && port == other.port;
    }
    bool operator!=(const SystemAddress& other) const { return !(*this == other); }
};

extern const SystemAddress UNASSIGNED_SYSTEM_ADDRESS;

struct RakNetGUID
{
    uint64_t g = ~uint64_t(0);
    uint16_t systemIndex = 0xFFFF;

    // The decimal text of g.
    std::string ToString() const;
    // Reads the decimal text into g (0 when it holds no number) and leaves systemIndex unassigned.
    bool FromString(const char* source);
};
