#pragma once
// Per pass, the ascending distinct property ids its render state and programs read. Written when
// sub-programs are created and compiled (any thread) under the set's spin lock; read by the material
// code on every property change, so reads take no lock: they search an immutable copy of the ids,
// published after the writes that precede it and stamped with the set's version.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Shaders/ReadWriteSpinLock.h"

namespace Lumivex
{
struct PropertyNamesSet
{
    // Writers' lock; a reader takes it only to publish a copy after a write.
    ReadWriteSpinLock lock;
    // The writers' ids, under the lock.
    std::vector<int> names;

    PropertyNamesSet() : m_Version(uint64_t(NextSerial()) << 32) {}
    PropertyNamesSet(const PropertyNamesSet&) = delete;
    PropertyNamesSet& operator=(const PropertyNamesSet&) = delete;
    ~PropertyNamesSet()
    {
        for (const Snapshot* at = m_Published.load(std::memory_order_relaxed); at != nullptr;)
        {
            const Snapshot* older = at->older;
            TAVLO_FREE(kMemShader, const_cast<Snapshot*>(at));
            at = older;
        }
    }

    // Takes the exclusive lock.
    void Insert(int name)
    {
        WriteSpinLockScope scope(lock);
        InsertLocked(name);
    }
    template <class Ids>
    void InsertAll(const Ids& ids)
    {
        WriteSpinLockScope scope(lock);
        for (int id : ids)
            InsertLocked(id);
    }
    // Any thread, no lock once the ids written before it are published.
    bool Contains(int name)
    {
        uint64_t version;
        return Contains(name, version);
    }
    // The same, with the version the answer holds for.
    bool Contains(int name, uint64_t& version)
    {
        version = m_Version.load(std::memory_order_acquire);
        if (uint32_t(version) == 0)
            return false;
        const Snapshot* snapshot = m_Published.load(std::memory_order_acquire);
        if (snapshot == nullptr || snapshot->version != version)
            snapshot = Publish();
        if (snapshot != nullptr)
        {
            version = snapshot->version;
            return std::binary_search(snapshot->ids, snapshot->ids + snapshot->count, name);
        }
        // No memory for a copy: the writers' ids under the lock.
        ReadSpinLockScope scope(lock);
        version = m_Version.load(std::memory_order_relaxed);
        return std::binary_search(names.begin(), names.end(), name);
    }
    // An answer about a name holds while this stays. The low half counts the writes that added an
    // id; the high half tells this set from any other, earlier or later, at the same address.
    uint64_t GetVersion() const { return m_Version.load(std::memory_order_acquire); }

private:
    struct Snapshot
    {
        const Snapshot* older;
        uint64_t version;
        uint32_t count;
        int ids[1];
    };

    void InsertLocked(int name)
    {
        const auto at = std::lower_bound(names.begin(), names.end(), name);
        if (at != names.end() && *at == name)
            return;
        names.insert(at, name);
        m_Version.store(m_Version.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    // The copy of the current ids (null when there is no memory for one). A reader may still search
    // an older copy, so older copies are kept until the set goes: one per write that a read followed.
    const Snapshot* Publish()
    {
        WriteSpinLockScope scope(lock);
        const uint64_t version = m_Version.load(std::memory_order_relaxed);
        const Snapshot* published = m_Published.load(std::memory_order_relaxed);
        if (published != nullptr && published->version == version)
            return published;
        void* memory = TAVLO_MALLOC(kMemShader, sizeof(Snapshot) + sizeof(int) * (names.empty() ? 0 : names.size() - 1));
        if (memory == nullptr)
            return nullptr;
        Snapshot* snapshot = static_cast<Snapshot*>(memory);
        snapshot->older = published;
        snapshot->version = version;
        snapshot->count = uint32_t(names.size());
        std::copy(names.begin(), names.end(), snapshot->ids);
        m_Published.store(snapshot, std::memory_order_release);
        return snapshot;
    }

    static uint32_t NextSerial()
    {
        static std::atomic<uint32_t> s_Serial{0};
        return s_Serial.fetch_add(1, std::memory_order_relaxed) + 1;
    }

    std::atomic<uint64_t> m_Version;
    std::atomic<const Snapshot*> m_Published{nullptr};
};
} // namespace Lumivex
