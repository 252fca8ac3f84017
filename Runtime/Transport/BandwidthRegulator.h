#pragma once
// A token bucket limiting the bytes a relay connection sends per second. Belongs to the network
// thread; no locks.
#include <cstdint>

namespace SKIV
{
class BandwidthRegulator
{
public:
    void Reset() { *this = BandwidthRegulator(); }
    // The bucket holds rate × factor bytes (factor at least 1) and starts full.
    void Set(uint32_t now, uint32_t rate, float bucketFactor);
    // Refills for the time since the last call, then takes bytes when the bucket holds them.
    bool CanSend(uint32_t now, uint32_t bytes);
    void AddPacketOverhead(uint32_t bytes);

    uint32_t GetTokens() const { return m_Tokens; }
    uint32_t GetCapacity() const { return m_Capacity; }

private:
    uint32_t m_Rate = 0;
    uint32_t m_Capacity = 0;
    uint32_t m_Tokens = 0;
    uint32_t m_LastRefill = 0;
};
} // namespace SKIV
