#pragma once
// Node of the lock-free containers: a link that the container owns and three payload words that
// belong to the user. Payload words are read and written as relaxed atomics, because a container
// may still read a node's payload (and then discard what it read) while its new holder writes it.
#include <atomic>
#include <cstdint>

// A pointer-sized word with relaxed atomic access that reads and writes like a plain void*.
class AtomicWord
{
public:
    AtomicWord() = default;
    AtomicWord(void* value) { Store(value); }
    AtomicWord(const AtomicWord& other) { Store(other.Load()); }
    AtomicWord& operator=(void* value)
    {
        Store(value);
        return *this;
    }
    AtomicWord& operator=(const AtomicWord& other)
    {
        Store(other.Load());
        return *this;
    }
    operator void*() const { return Load(); }
    void* Load() const { return __atomic_load_n(&m_Value, __ATOMIC_RELAXED); }
    void Store(void* value) { __atomic_store_n(&m_Value, value, __ATOMIC_RELAXED); }

private:
    void* m_Value = nullptr;
};

struct AtomicNode
{
    AtomicNode* _next = nullptr;
    AtomicWord data[3];

    AtomicNode* Next() const { return __atomic_load_n(&_next, __ATOMIC_ACQUIRE); }
    // Sets the link; returns the previous one.
    AtomicNode* Link(AtomicNode* next) { return __atomic_exchange_n(&_next, next, __ATOMIC_ACQ_REL); }
    void SetNext(AtomicNode* next) { __atomic_store_n(&_next, next, __ATOMIC_RELEASE); }
};

static_assert(sizeof(AtomicNode) == 4 * sizeof(void*), "a link and three payload words");

// A pointer and a 64-bit tag, changed together by one 16-byte compare-and-swap.
struct alignas(16) AtomicTaggedPointer
{
    AtomicNode* pointer;
    uint64_t tag;
};

// The block size of a stack or queue head made by CreateAtomicStack / CreateAtomicQueue.
constexpr unsigned kAtomicHeadBlock = 64;

namespace AtomicDetail
{
using Word128 = unsigned __int128;

inline Word128 Pack(AtomicNode* pointer, uint64_t tag)
{
    return Word128(uintptr_t(pointer)) | (Word128(tag) << 64);
}

// Reads the pair as two 8-byte loads; a torn read is harmless because the compare-and-swap that
// follows validates it.
inline AtomicTaggedPointer Load(const AtomicTaggedPointer& target)
{
    AtomicTaggedPointer result;
    result.tag = __atomic_load_n(&target.tag, __ATOMIC_ACQUIRE);
    result.pointer = __atomic_load_n(&target.pointer, __ATOMIC_ACQUIRE);
    return result;
}

// One lock cmpxchg16b (g++ -mcx16 with the __sync form; the __atomic form goes to libatomic).
inline bool CompareAndSwap(AtomicTaggedPointer& target, const AtomicTaggedPointer& expected, AtomicNode* newPointer,
                           uint64_t newTag)
{
    return __sync_bool_compare_and_swap(reinterpret_cast<Word128*>(&target), Pack(expected.pointer, expected.tag),
                                        Pack(newPointer, newTag));
}

// As CompareAndSwap; on failure, expected receives the pair found (one 16-byte read, so not torn).
inline bool CompareAndSwapObserve(AtomicTaggedPointer& target, AtomicTaggedPointer& expected, AtomicNode* newPointer,
                                  uint64_t newTag)
{
    const Word128 want = Pack(expected.pointer, expected.tag);
    const Word128 found =
        __sync_val_compare_and_swap(reinterpret_cast<Word128*>(&target), want, Pack(newPointer, newTag));
    if (found == want)
        return true;
    expected.pointer = reinterpret_cast<AtomicNode*>(uintptr_t(found));
    expected.tag = uint64_t(found >> 64);
    return false;
}

// Spins a growing number of pause hints after each failed compare-and-swap, so contended threads
// stop taking the head's cache line from each other on every attempt.
class Backoff
{
public:
    // most: the longest spin, in pause hints.
    explicit Backoff(uint32_t most = 64) : m_Most(most) {}
    void Pause()
    {
        for (uint32_t i = 0; i < m_Spins; ++i)
            __builtin_ia32_pause();
        if (m_Spins < m_Most)
            m_Spins *= 2;
    }

private:
    uint32_t m_Spins = 1;
    uint32_t m_Most;
};

inline void Store(AtomicTaggedPointer& target, AtomicNode* pointer, uint64_t tag)
{
    __atomic_store_n(&target.pointer, pointer, __ATOMIC_RELAXED);
    __atomic_store_n(&target.tag, tag, __ATOMIC_RELEASE);
}
} // namespace AtomicDetail
