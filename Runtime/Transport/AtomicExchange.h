#pragma once
// The swap by which the caller's thread and the network thread trade a channel's state-update
// slot: whatever one side puts in, the other takes out exactly once.
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <cstring>

template<class T>
T* SkivAtomicExchangePointer(std::atomic<T*>* address, T* value)
{
    T* old = address->load(std::memory_order_relaxed);
    while (!address->compare_exchange_weak(old, value, std::memory_order_seq_cst, std::memory_order_relaxed))
    {
    }
    return old;
}

namespace SKIV
{
// Address and port in network byte order, as the caller has them.
inline void InitInetAddress(sockaddr_in* address, uint32_t ip, uint16_t port)
{
    memset(address, 0, sizeof *address);
    address->sin_family = AF_INET;
    address->sin_addr.s_addr = ip;
    address->sin_port = port;
}
} // namespace SKIV
