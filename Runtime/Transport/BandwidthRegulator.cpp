/*
 * Keeps a byte budget that refills with elapsed time and is capped at the bucket's capacity.
 */
#include "Runtime/Transport/BandwidthRegulator.h"

#include <algorithm>
#include <cmath>

namespace SKIV
{
void BandwidthRegulator::Set(uint32_t now, uint32_t rate, float bucketFactor)
{
    m_Rate = rate;
    // A NaN factor would make the capacity undefined: treat it as the smallest bucket.
    const float factor = std::isnan(bucketFactor) ? 1.0f : std::max(1.0f, bucketFactor);
    const float capacity = float(rate) * factor;
    // Saturates, because casting a float beyond the uint32_t range is undefined.
    m_Capacity = capacity >= 4294967295.0f ? 0xFFFFFFFFu : uint32_t(capacity);
    m_Tokens = m_Capacity;
    m_LastRefill = now;
}

bool BandwidthRegulator::CanSend(uint32_t now, uint32_t bytes)
{
    // Capacity 0, from a zero rate or before Set, means unlimited.
    if (m_Capacity == 0)
        return true;
    // Time is in milliseconds: 50 ms at rate 30000 adds 1500 bytes. The unsigned difference stays
    // right when the clock wraps.
    const uint64_t refill = uint64_t(now - m_LastRefill) * m_Rate / 1000;
    m_Tokens = uint32_t(std::min<uint64_t>(m_Capacity, m_Tokens + refill));
    m_LastRefill = now;
    if (m_Tokens < bytes)
        return false;
    m_Tokens -= bytes;
    return true;
}

void BandwidthRegulator::AddPacketOverhead(uint32_t bytes)
{
    // Charges without refusing, and stops at 0 where the unsigned subtraction would wrap.
    m_Tokens = m_Tokens <= bytes ? 0 : m_Tokens - bytes;
}
} // namespace SKIV
