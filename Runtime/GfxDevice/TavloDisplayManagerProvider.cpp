/*
 * Keeps the installed display table in one atomic pointer; the release store pairs with the
 * acquire load, so a reader sees the entries written before installation.
 */
#include "Runtime/GfxDevice/TavloDisplayManager.h"

#include <atomic>

namespace
{
std::atomic<const TavloDisplayManagerProvider*> s_DisplayManagerProvider{nullptr};
} // namespace

void SetTavloDisplayManagerProvider(const TavloDisplayManagerProvider* provider)
{
    s_DisplayManagerProvider.store(provider, std::memory_order_release);
}

const TavloDisplayManagerProvider* GetTavloDisplayManagerProvider()
{
    return s_DisplayManagerProvider.load(std::memory_order_acquire);
}
