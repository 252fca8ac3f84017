/*
 * Holds the provider pointer in an atomic: the release store pairs with the acquire load, so a
 * thread that sees the pointer also sees the table filled in before it was installed.
 */
#include "Runtime/Core/SystemInfo/SystemInfoProvider.h"

#include <atomic>

namespace
{
std::atomic<const SystemInfoProvider*> s_SystemInfoProvider{nullptr};
} // namespace

void SetSystemInfoProvider(const SystemInfoProvider* provider)
{
    s_SystemInfoProvider.store(provider, std::memory_order_release);
}

const SystemInfoProvider* GetSystemInfoProvider()
{
    return s_SystemInfoProvider.load(std::memory_order_acquire);
}
